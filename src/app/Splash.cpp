#include "app/Splash.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "widgets/AppImages.h"

Tlogo_flash::Tlogo_flash(QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("logo_flash");
  setWindowTitle("Brenlow");
  setAttribute(Qt::WA_TranslucentBackground, false);
  const QPixmap picture = AppImages::SplashPicture();
  setFixedSize(picture.size());
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(picture);
  Image1->setGeometry(rect());
  Image1->installEventFilter(this);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(30);
  connect(Timer1, &QTimer::timeout, this, &Tlogo_flash::Timer1Timer);
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setInterval(2000);
  connect(Timer2, &QTimer::timeout, this, &Tlogo_flash::Timer2Timer);
  SetWindowAlpha(0);
}

void Tlogo_flash::CenterOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  move(area.left() + area.width() / 2 - width() / 2, area.top() + area.height() / 2 - height() / 2);
}

void Tlogo_flash::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FAlpha = 0;
  FFadingOut = false;
  Timer1->start();
}

void Tlogo_flash::Timer1Timer() {
  if (FAlpha > 255) {
    // Fully opaque: hold. The opacity stays at the top, so the fade-out that follows the hold (or a click
    // during it) starts from 255 at once instead of first climbing back over the top and holding again.
    FAlpha = 255;
    Timer1->stop();
    Timer2->start();
    SetWindowAlpha(FAlpha);
    return;
  }
  SetWindowAlpha(FAlpha);
  FAlpha = FFadingOut ? FAlpha - 10 : FAlpha + 15;
  if (FAlpha < 0) {
    Timer1->stop();
    accept();
  }
}

void Tlogo_flash::Timer2Timer() {
  FFadingOut = true;
  Timer2->stop();
  Timer1->start();
}

void Tlogo_flash::PictureClicked() {
  if (Timer1->isActive() && !FFadingOut) {
    FAlpha = 255;
    Timer1->stop();
    Timer2->start();
    SetWindowAlpha(255);
  } else if (Timer2->isActive()) {
    FFadingOut = true;
    Timer2->stop();
    Timer1->start();
  }
}

bool Tlogo_flash::eventFilter(QObject* watched, QEvent* event) {
  // A press and its release are one click: acting on both would make a click during the fade-in skip the
  // hold. A release counts only when its press was not seen (it began before the splash was there).
  if (watched == Image1) {
    if (event->type() == QEvent::MouseButtonPress) {
      FPressSeen = true;
      PictureClicked();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      if (!FPressSeen) PictureClicked();
      FPressSeen = false;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void Tlogo_flash::SetWindowAlpha(int alpha) {
  FWindowAlpha = std::clamp(alpha, 0, 255);
  // Platforms without a compositor (offscreen rendering, the minimal platform) cannot blend a window; they
  // would only complain at every step.
  static const bool canBlend =
      QGuiApplication::platformName() != "offscreen" && QGuiApplication::platformName() != "minimal";
  if (canBlend) setWindowOpacity(FWindowAlpha / 255.0);
}
