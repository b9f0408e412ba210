/*
 * Shows an icon in the notification area and turns presses on it and choices from its menu into
 * signals; restoring, pausing and exiting are left to whoever is connected. The icon stays hidden
 * until Show. This object owns the icon, while the window owns both this object and the menu.
 */
#include "app/TrayIcon.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "widgets/AppImages.h"

TTrayIcon::TTrayIcon(QWidget* window) : QObject(window) {
  Icon = new QSystemTrayIcon(AppImages::TrayProgressIcon(0), this);
  Icon->setObjectName("TrayIcon1");
  Icon->setToolTip("Brenlow");
  Menu = new QMenu(window);
  Menu->setObjectName("TrayPopupMenu2");
  OpenWindowAction = Menu->addAction("Open Window");
  OpenWindowAction->setObjectName("OpenWindow1");
  PauseAction = Menu->addAction("Pause");
  PauseAction->setObjectName("Pause1");
  PauseAction->setEnabled(false);  // until a run starts
  Menu->addSeparator();
  ExitAction = Menu->addAction("Exit");
  ExitAction->setObjectName("TrayExit1");
  connect(OpenWindowAction, &QAction::triggered, this, &TTrayIcon::OpenWindowRequested);
  connect(PauseAction, &QAction::triggered, this, &TTrayIcon::PauseRequested);
  connect(ExitAction, &QAction::triggered, this, &TTrayIcon::ExitRequested);
  // The menu is not attached as the icon's context menu: it opens on every button, after the window came
  // to the front.
  connect(Icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      case QSystemTrayIcon::DoubleClick:
        // The first press of a double click may already have arrived as a Trigger and opened the
        // menu, so it is closed before the window is restored.
        Menu->hide();
        emit OpenWindowRequested();
        break;
      case QSystemTrayIcon::Trigger:
      case QSystemTrayIcon::Context:
      case QSystemTrayIcon::MiddleClick:
        // Emitted before the menu opens, so that a directly connected slot has raised the window
        // by then and it does not cover the menu.
        emit Pressed();
        PopupMenu();
        break;
      default:
        break;
    }
  });
}

TTrayIcon::~TTrayIcon() = default;

bool TTrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TTrayIcon::Show() { Icon->show(); }
void TTrayIcon::Hide() { Icon->hide(); }
bool TTrayIcon::IsVisible() const { return Icon->isVisible(); }

void TTrayIcon::SetProgress(int step, const QString& hint) {
  FStep = step;
  Icon->setIcon(AppImages::TrayProgressIcon(step));
  Icon->setToolTip(hint);
}

// Unlike exec, popup returns at once, so the activation handler does not wait for the menu to
// close.
void TTrayIcon::PopupMenu() { Menu->popup(QCursor::pos()); }
