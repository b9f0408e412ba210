#pragma once
// A fixed-size picture area, black until a frame is drawn into it; a frame is scaled to fit and centred with
// its shape kept (black bands above and below, or left and right).
#include <QImage>
#include <QWidget>

class TBitmap24;

class TPreviewImage : public QWidget {
public:
  TPreviewImage(int width, int height, QWidget* parent = nullptr);
  void FillBlack();
  // An empty frame is not drawn.
  void DrawFrame(const TBitmap24& frame);
  const QImage& Picture() const { return FPicture; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QImage FPicture;
};
