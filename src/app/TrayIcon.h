#pragma once
// The notification-area icon ("TrayIcon1") with its menu ("TrayPopupMenu2"). It is visible only while the main
// window is minimised to the notification area. A press on it brings the window to the front and opens the
// menu at the cursor; a double click (or "Open Window") restores the window. Desktops without a
// notification area have no icon: the window then minimises the ordinary way.
#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

class TTrayIcon : public QObject {
  Q_OBJECT
public:
  explicit TTrayIcon(QWidget* window);
  ~TTrayIcon() override;

  // The desktop offers a notification area.
  static bool Available();

  QSystemTrayIcon* Icon = nullptr;
  QMenu* Menu = nullptr;
  QAction* OpenWindowAction = nullptr;
  QAction* PauseAction = nullptr;  // "Pause" / "Resume" of a run, in step with the progress window
  QAction* ExitAction = nullptr;

  void Show();
  void Hide();
  bool IsVisible() const;
  // One of the progress pictures (0 to 10) and the hint shown over the icon.
  void SetProgress(int step, const QString& hint);
  int ProgressStep() const { return FStep; }

signals:
  void Pressed();           // the main window comes to the front
  void OpenWindowRequested();
  void PauseRequested();
  void ExitRequested();

private:
  void PopupMenu();

  int FStep = 0;
};
