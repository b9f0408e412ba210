/*
 * Keeps a finished picture of the widget's size: drawing and blackening change that picture and
 * ask for a repaint, which copies it to the screen unscaled.
 */
#include "widgets/PreviewImage.h"

#include <QPainter>

#include "ffbind/Bitmap24.h"
#include "ffbind/MyUtils.h"
#include "widgets/BitmapImage.h"

TPreviewImage::TPreviewImage(int width, int height, QWidget* parent)
    : QWidget(parent), FPicture(width, height, QImage::Format_RGB32) {
  setFixedSize(width, height);
  setAttribute(Qt::WA_OpaquePaintEvent);
  FPicture.fill(Qt::black);
}

void TPreviewImage::FillBlack() {
  FPicture.fill(Qt::black);
  update();
}

void TPreviewImage::DrawFrame(const TBitmap24& frame) {
  if (frame.Empty()) return;
  const double w = FPicture.width();
  const double h = FPicture.height();
  const double a = frame.Width() / w;
  const double b = frame.Height() / h;
  QRect target;
  // The larger ratio sets the scale, so the frame fits both ways. A 1920x1080 frame in a 320x320
  // area gives a = 6 and b = 3.375: the height becomes 1080 / 6 = 180 and the margin (320 - 180) /
  // 2 = 70.
  if (a >= b) {
    const int margin = static_cast<int>(RoundHalfEven((h - frame.Height() / a) / 2));
    target = QRect(0, margin, FPicture.width(), FPicture.height() - 2 * margin);
  } else {
    const int margin = static_cast<int>(RoundHalfEven((w - frame.Width() / b) / 2));
    target = QRect(margin, 0, FPicture.width() - 2 * margin, FPicture.height());
  }
  FPicture.fill(Qt::black);
  QPainter painter(&FPicture);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, BitmapToImage(frame));
  painter.end();
  update();
}

void TPreviewImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, FPicture);
}
