#include "widgets/PictureView.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "ffbind/Bitmap24.h"
#include "ffbind/MyUtils.h"
#include "widgets/BitmapImage.h"

QRect FitPicture(const QSize& picture, const QSize& view) {
  if (picture.isEmpty() || view.isEmpty()) return QRect();
  const double pw = picture.width(), ph = picture.height();
  const double vw = view.width(), vh = view.height();
  int w = view.width(), h = view.height();
  // The side that meets the view's edge first fills it; the other keeps the shape.
  if (pw * vh >= ph * vw)
    h = static_cast<int>(std::max<std::int64_t>(1, RoundHalfEven(ph * vw / pw)));
  else
    w = static_cast<int>(std::max<std::int64_t>(1, RoundHalfEven(pw * vh / ph)));
  return QRect((view.width() - w) / 2, (view.height() - h) / 2, w, h);
}

// ---- TPictureView -----------------------------------------------------------------------------------------------

TPictureView::TPictureView(int width, int height, QWidget* parent) : QWidget(parent) {
  setFixedSize(width, height);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPictureView::SetPicture(const TBitmap24& picture) { SetPicture(BitmapToImage(picture)); }

void TPictureView::SetPicture(const QImage& picture) {
  FPicture = picture;
  FPictureRect = FitPicture(FPicture.size(), size());
  update();
}

void TPictureView::Clear() { SetPicture(QImage()); }

void TPictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  // Without smooth transformation the picture is scaled by taking the nearest pixel.
  if (!FPicture.isNull() && !FPictureRect.isEmpty()) painter.drawImage(FPictureRect, FPicture);
  PaintOverlay(painter);
}

void TPictureView::PaintOverlay(QPainter&) {}

// ---- TRubberBandView ------------------------------------------------------------------------------------------

TRubberBandView::TRubberBandView(int width, int height, QWidget* parent)
    : TPictureView(width, height, parent), FBand(0, 0, width, height) {
  setMouseTracking(true);
}

void TRubberBandView::SetBand(const QRectF& band) {
  FBand = band.normalized();
  update();
}

void TRubberBandView::PaintOverlay(QPainter& painter) {
  // The frame is drawn on the pixels just inside the band, so a band over the whole view stays visible.
  const QRectF frame = FBand.adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRect(frame);
  QPen dashes(Qt::black, 1, Qt::CustomDashLine);
  dashes.setDashPattern({3, 3});
  painter.setPen(dashes);
  painter.drawRect(frame);

  // Handles in the corners and the middles of the sides, kept inside the view.
  const double xs[3] = {FBand.left(), FBand.center().x(), FBand.right()};
  const double ys[3] = {FBand.top(), FBand.center().y(), FBand.bottom()};
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      if (i == 1 && j == 1) continue;
      const double half = HandleSize / 2.0;
      const double x = std::clamp(xs[i] - half, 0.0, width() - HandleSize * 1.0);
      const double y = std::clamp(ys[j] - half, 0.0, height() - HandleSize * 1.0);
      painter.drawRect(QRectF(x, y, HandleSize - 1, HandleSize - 1));
    }
}

TRubberBandView::TGrip TRubberBandView::GripAt(const QPointF& p) const {
  TGrip grip;
  const double reach = HandleSize / 2.0 + 1;
  const bool inX = p.x() >= FBand.left() - reach && p.x() <= FBand.right() + reach;
  const bool inY = p.y() >= FBand.top() - reach && p.y() <= FBand.bottom() + reach;
  if (!inX || !inY) return grip;
  // The handles sit on the corners and the middles of the sides; elsewhere inside the band it moves.
  const double cx = FBand.center().x(), cy = FBand.center().y();
  const bool nearLeft = std::abs(p.x() - FBand.left()) <= reach;
  const bool nearRight = !nearLeft && std::abs(p.x() - FBand.right()) <= reach;
  const bool nearTop = std::abs(p.y() - FBand.top()) <= reach;
  const bool nearBottom = !nearTop && std::abs(p.y() - FBand.bottom()) <= reach;
  const bool midX = std::abs(p.x() - cx) <= reach;
  const bool midY = std::abs(p.y() - cy) <= reach;
  if ((nearLeft || nearRight) && (nearTop || nearBottom || midY)) {
    grip.Left = nearLeft;
    grip.Right = nearRight;
    grip.Top = nearTop;
    grip.Bottom = nearBottom;
    return grip;
  }
  if ((nearTop || nearBottom) && midX) {
    grip.Top = nearTop;
    grip.Bottom = nearBottom;
    return grip;
  }
  if (FBand.contains(p)) grip.Left = grip.Top = grip.Right = grip.Bottom = true;
  return grip;
}

void TRubberBandView::SetCursorFor(const TGrip& g) {
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (g.Left && g.Right)
    shape = Qt::SizeAllCursor;
  else if ((g.Left && g.Top) || (g.Right && g.Bottom))
    shape = Qt::SizeFDiagCursor;
  else if ((g.Right && g.Top) || (g.Left && g.Bottom))
    shape = Qt::SizeBDiagCursor;
  else if (g.Left || g.Right)
    shape = Qt::SizeHorCursor;
  else if (g.Top || g.Bottom)
    shape = Qt::SizeVerCursor;
  setCursor(shape);
}

QRectF TRubberBandView::Dragged(const QPointF& to) const {
  const double w = width(), h = height();
  const QPointF d = to - FPressAt;
  QRectF r = FPressBand;
  if (FGrip.Left && FGrip.Right) {
    // Moving: the whole band follows the mouse as far as the view lets it.
    // (A band that already reaches over the view's edge cannot move further out.)
    const double dx = std::clamp(d.x(), std::min(0.0, -r.left()), std::max(0.0, w - r.right()));
    const double dy = std::clamp(d.y(), std::min(0.0, -r.top()), std::max(0.0, h - r.bottom()));
    return r.translated(dx, dy);
  }
  // Sizing: the grabbed edges follow, within the view, leaving at least the smallest size.
  // (The smallest size wins over the view's edge: a band is never turned inside out.)
  if (FGrip.Left) r.setLeft(std::min(std::max(r.left() + d.x(), 0.0), r.right() - MinimumBandSize));
  if (FGrip.Right) r.setRight(std::max(std::min(r.right() + d.x(), w), r.left() + MinimumBandSize));
  if (FGrip.Top) r.setTop(std::min(std::max(r.top() + d.y(), 0.0), r.bottom() - MinimumBandSize));
  if (FGrip.Bottom) r.setBottom(std::max(std::min(r.bottom() + d.y(), h), r.top() + MinimumBandSize));
  return r;
}

void TRubberBandView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  FGrip = GripAt(event->position());
  FPressAt = event->position();
  FPressBand = FBand;
  SetCursorFor(FGrip);
}

void TRubberBandView::mouseMoveEvent(QMouseEvent* event) {
  if (!FGrip.Any() || !(event->buttons() & Qt::LeftButton)) {
    SetCursorFor(GripAt(event->position()));
    return;
  }
  const QRectF band = Dragged(event->position());
  if (band == FBand) return;
  FBand = band;
  update();
  emit BandResized(FBand);
}

void TRubberBandView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  FGrip = TGrip();
  SetCursorFor(GripAt(event->position()));
}
