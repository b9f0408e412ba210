#pragma once
// The picture views of the crop and effects dialogs: a black area of a fixed size that shows a picture centred
// and fitted (its shape kept, pixels repeated or left out, never blended, so the user sees the real pixels), and
// the same with a rubber band on top that the user drags and sizes to choose a part of the picture.
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QWidget>

class TBitmap24;

// The rectangle a picture of the given size takes when it is fitted into a view and centred; empty when either
// size is empty. Small pictures are enlarged.
QRect FitPicture(const QSize& picture, const QSize& view);

class TPictureView : public QWidget {
public:
  TPictureView(int width, int height, QWidget* parent = nullptr);

  // The picture to show (copied); an empty one leaves the view black.
  void SetPicture(const TBitmap24& picture);
  void SetPicture(const QImage& picture);
  void Clear();
  const QImage& Picture() const { return FPicture; }
  // Where the fitted picture lies in the view (left, top inclusive; right, bottom exclusive); empty without one.
  QRect PictureRect() const { return FPictureRect; }

protected:
  void paintEvent(QPaintEvent* event) override;
  // Draws what lies over the picture (the band); nothing here.
  virtual void PaintOverlay(class QPainter& painter);

private:
  QImage FPicture;
  QRect FPictureRect;
};

// A picture view with a rubber band: a dashed rectangle with eight handles. Inside the band the mouse moves it,
// on a handle it sizes it; it never leaves the view and never gets smaller than MinimumBandSize. The band is
// kept in view coordinates as floating-point numbers (a band set from picture pixels of a large picture falls
// between the view's pixels).
class TRubberBandView : public TPictureView {
  Q_OBJECT
public:
  TRubberBandView(int width, int height, QWidget* parent = nullptr);

  static constexpr double MinimumBandSize = 4;
  static constexpr int HandleSize = 7;

  QRectF Band() const { return FBand; }
  // Sets the band (no signal: only the user's changes are reported).
  void SetBand(const QRectF& band);
  // The whole view.
  QRectF WholeView() const { return QRectF(0, 0, width(), height()); }

signals:
  // The user moved or sized the band; sent for every step of the mouse.
  void BandResized(const QRectF& band);

protected:
  void PaintOverlay(QPainter& painter) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  // What a press at a point grabs: which edges follow the mouse (all four: the band moves).
  struct TGrip {
    bool Left = false, Top = false, Right = false, Bottom = false;
    bool Any() const { return Left || Top || Right || Bottom; }
  };
  TGrip GripAt(const QPointF& point) const;
  void SetCursorFor(const TGrip& grip);
  QRectF Dragged(const QPointF& to) const;

  QRectF FBand;
  TGrip FGrip;        // what the mouse is dragging, nothing when no button is down
  QPointF FPressAt;   // where the drag started
  QRectF FPressBand;  // the band when it started
};
