#include "widgets/PlayerVideoWidget.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

extern "C" {
#include <libswscale/swscale.h>
}

TPlayerVideoWidget::TPlayerVideoWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  setAutoFillBackground(false);
}

TPlayerVideoWidget::~TPlayerVideoWidget() = default;

bool TPlayerVideoWidget::Attach(TPlayerDisplayEvents* events, std::string& error) {
  if (!events) {
    error = "no player";
    return false;
  }
  std::lock_guard<std::mutex> lock(FLock);
  FEvents = events;
  FModeWidth = FModeHeight = 0;
  FWidth = width();
  FHeight = height();
  return true;
}

void TPlayerVideoWidget::Detach() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FEvents = nullptr;
    FPicture = QImage();
    FModeWidth = FModeHeight = 0;
  }
  // The player's thread never waits for the window thread: the repaint is only queued.
  QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void TPlayerVideoWidget::ClientSize(int& width, int& height) const {
  std::lock_guard<std::mutex> lock(FLock);
  width = FWidth;
  height = FHeight;
}

bool TPlayerVideoWidget::SetMode(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  std::lock_guard<std::mutex> lock(FLock);
  FModeWidth = width;
  FModeHeight = height;
  return true;
}

void TPlayerVideoWidget::ShowPicture(const TDisplayPicture& picture, const TDisplayRect& rect) {
  if (picture.Width <= 0 || picture.Height <= 0 || rect.Width <= 0 || rect.Height <= 0) return;
  // Converted and scaled on the player's thread in one pass; the window thread only copies the result.
  QImage image(rect.Width, rect.Height, QImage::Format_RGB32);
  if (image.isNull()) return;
  FScaler.reset(sws_getCachedContext(FScaler.release(), picture.Width, picture.Height, AV_PIX_FMT_YUV420P,
                                     rect.Width, rect.Height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr));
  if (!FScaler) return;
  uint8_t* target[4] = {image.bits(), nullptr, nullptr, nullptr};
  int targetPitch[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
  sws_scale(FScaler.get(), picture.Planes, picture.Pitches, 0, picture.Height, target, targetPitch);
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FEvents) return;  // let go of meanwhile
    FPicture = std::move(image);
    FRect = rect;
  }
  ++FPictureCount;
  // One repaint waits at a time: a window thread that falls behind does not collect a queue of them.
  if (!FRepaintQueued.exchange(true))
    QMetaObject::invokeMethod(
        this,
        [this] {
          FRepaintQueued = false;
          update();
        },
        Qt::QueuedConnection);
}

bool TPlayerVideoWidget::IsAttached() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FEvents != nullptr;
}

QImage TPlayerVideoWidget::Snapshot() const {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FPicture.isNull()) return QImage();
  }
  QImage area(size(), QImage::Format_RGB32);
  QPainter painter(&area);
  PaintArea(painter);
  return area;
}

void TPlayerVideoWidget::Clear() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FPicture = QImage();
  }
  update();
}

void TPlayerVideoWidget::PaintArea(QPainter& painter) const {
  painter.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
  std::lock_guard<std::mutex> lock(FLock);
  if (FPicture.isNull()) return;
  // The player's rectangle lies in its drawing area; that area fills the widget.
  const int modeWidth = FModeWidth > 0 ? FModeWidth : width();
  const int modeHeight = FModeHeight > 0 ? FModeHeight : height();
  const double sx = static_cast<double>(width()) / modeWidth;
  const double sy = static_cast<double>(height()) / modeHeight;
  const QRect target(qRound(FRect.Left * sx), qRound(FRect.Top * sy), qRound(FRect.Width * sx),
                     qRound(FRect.Height * sy));
  if (target.size() == FPicture.size())
    painter.drawImage(target.topLeft(), FPicture);
  else
    painter.drawImage(target, FPicture);
}

void TPlayerVideoWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintArea(painter);
  std::lock_guard<std::mutex> lock(FLock);
  // Nothing to paint while a file is open (it was opened before the widget showed): ask for the picture.
  if (FEvents && FPicture.isNull()) FEvents->DisplayExposed();
}

void TPlayerVideoWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  std::lock_guard<std::mutex> lock(FLock);
  FWidth = width();
  FHeight = height();
  if (FEvents) FEvents->DisplayResized(FWidth, FHeight);
}

void TPlayerVideoWidget::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
}
