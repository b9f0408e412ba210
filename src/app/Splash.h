#pragma once
// The splash window shown while the program starts: a borderless picture that fades in, holds for two
// seconds and fades out, then closes. A click while it fades in makes it opaque at once and starts the hold;
// a click during the hold starts the fade-out at once.
#include <QDialog>
#include <QTimer>

class QLabel;

class Tlogo_flash : public QDialog {
  Q_OBJECT
public:
  explicit Tlogo_flash(QWidget* parent = nullptr);

  // The fade steps: every Timer1 tick (30 ms) the opacity goes up by 15 or down by 10 (of 255); Timer2 is
  // the hold of 2000 ms.
  QTimer* Timer1 = nullptr;
  QTimer* Timer2 = nullptr;
  QLabel* Image1 = nullptr;

  int Alpha() const { return FAlpha; }
  bool FadingOut() const { return FFadingOut; }
  // The opacity last given to the window, 0 to 255.
  int WindowAlpha() const { return FWindowAlpha; }

  // Places the window in the middle of the screen.
  void CenterOnScreen();

public slots:
  void Timer1Timer();
  void Timer2Timer();

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void PictureClicked();
  void SetWindowAlpha(int alpha);

  int FAlpha = 0;
  bool FFadingOut = false;
  int FWindowAlpha = 0;
  bool FPressSeen = false;
};
