#include "app/TrayIcon.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "widgets/AppImages.h"

TTrayIcon::TTrayIcon(QWidget* window) : QObject(window) {
  TrayIcon1 = new QSystemTrayIcon(AppImages::TrayProgressIcon(0), this);
  TrayIcon1->setObjectName("TrayIcon1");
  TrayIcon1->setToolTip("Brenlow");
  TrayPopupMenu2 = new QMenu(window);
  TrayPopupMenu2->setObjectName("TrayPopupMenu2");
  OpenWindow1 = TrayPopupMenu2->addAction("Open Window");
  OpenWindow1->setObjectName("OpenWindow1");
  Pause1 = TrayPopupMenu2->addAction("Pause");
  Pause1->setObjectName("Pause1");
  Pause1->setEnabled(false);  // until a run starts
  TrayPopupMenu2->addSeparator();
  TrayExit1 = TrayPopupMenu2->addAction("Exit");
  TrayExit1->setObjectName("TrayExit1");
  connect(OpenWindow1, &QAction::triggered, this, &TTrayIcon::OpenWindowRequested);
  connect(Pause1, &QAction::triggered, this, &TTrayIcon::PauseRequested);
  connect(TrayExit1, &QAction::triggered, this, &TTrayIcon::ExitRequested);
  // The menu is not attached as the icon's context menu: it opens on every button, after the window came
  // to the front.
  connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      case QSystemTrayIcon::DoubleClick:
        TrayPopupMenu2->hide();
        emit OpenWindowRequested();
        break;
      case QSystemTrayIcon::Trigger:
      case QSystemTrayIcon::Context:
      case QSystemTrayIcon::MiddleClick:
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

void TTrayIcon::Show() { TrayIcon1->show(); }
void TTrayIcon::Hide() { TrayIcon1->hide(); }
bool TTrayIcon::IsVisible() const { return TrayIcon1->isVisible(); }

void TTrayIcon::SetProgress(int step, const QString& hint) {
  FStep = step;
  TrayIcon1->setIcon(AppImages::TrayProgressIcon(step));
  TrayIcon1->setToolTip(hint);
}

void TTrayIcon::PopupMenu() { TrayPopupMenu2->popup(QCursor::pos()); }
