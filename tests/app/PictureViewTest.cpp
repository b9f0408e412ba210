// The picture views of the crop and effects dialogs: where a picture is fitted, that it is shown pixel for pixel
// without blending, how the rubber band follows the mouse, and the geometry that turns the band into source
// pixels.
#include <QSignalSpy>

#include "AppTestSupport.h"
#include "PictureEditTestSupport.h"
#include "dialogs/PreviewFrames.h"
#include "widgets/PictureView.h"

namespace {

constexpr int ViewWidth = 280;
constexpr int ViewHeight = 209;

TEST(PictureView, FitsThePictureCentredKeepingItsShape) {
  const struct {
    QSize Picture;
    QRect Fitted;
  } cases[] = {
      {{1280, 720}, {0, 25, 280, 158}},  // wide: fills the width; 157.5 rounds to the even 158
      {{320, 240}, {0, 0, 279, 209}},    // a little wider than the view's shape is tall: fills the height
      {{160, 96}, {0, 20, 280, 168}},    // small pictures are enlarged
      {{96, 160}, {77, 0, 125, 209}},    // a phone's upright picture
      {{353, 241}, {0, 9, 280, 191}},    // odd sizes
      {{1, 1}, {35, 0, 209, 209}},
      {{0, 240}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Picture.width() << "x" << c.Picture.height());
    EXPECT_EQ(FitPicture(c.Picture, {ViewWidth, ViewHeight}), c.Fitted);
  }
}

TEST(PictureView, ShowsEveryPixelUnblendedOnBlack) {
  // Four pixels of clearly different colours: each must fill its quarter of the fitted square exactly.
  QImage picture(2, 2, QImage::Format_RGB32);
  const QColor colours[2][2] = {{Qt::red, Qt::green}, {Qt::blue, Qt::white}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) picture.setPixelColor(x, y, colours[y][x]);
  TPictureView view(ViewWidth, ViewHeight);
  view.SetPicture(picture);
  ASSERT_EQ(view.PictureRect(), QRect(35, 0, 209, 209));
  const QImage shown = view.grab().toImage();
  EXPECT_EQ(shown.pixelColor(10, 100), QColor(Qt::black));
  EXPECT_EQ(shown.pixelColor(270, 100), QColor(Qt::black));
  // Right beside the middle lines, where a smoothing scaler would mix the neighbours.
  const int middleX = 35 + 104, middleY = 104;
  for (int dy : {-1, 1})
    for (int dx : {-1, 1}) {
      const int x = middleX + dx * (dx < 0 ? 2 : 3), y = middleY + dy * (dy < 0 ? 2 : 3);
      EXPECT_EQ(shown.pixelColor(x, y), colours[dy > 0][dx > 0]) << x << "," << y;
    }

  view.Clear();
  EXPECT_TRUE(view.PictureRect().isEmpty());
  EXPECT_EQ(view.grab().toImage().pixelColor(140, 104), QColor(Qt::black));
}

TEST(PictureView, TheBandFollowsTheMouseAndStaysInTheView) {
  const QRectF start(50, 50, 100, 100);  // (50, 50) to (150, 150)
  const double min = TRubberBandView::MinimumBandSize;
  const struct {
    const char* What;
    QPointF From, To;
    QRectF Band;
  } cases[] = {
      {"moved from inside", {100, 100}, {120, 110}, {70, 60, 100, 100}},
      {"moved beyond the view's corner", {100, 100}, {1000, -1000}, {180, 0, 100, 100}},
      {"left edge beyond the view", {50, 100}, {-30, 100}, {0, 50, 150, 100}},
      {"bottom-right corner beyond the view", {150, 150}, {400, 400}, {50, 50, 230, 159}},
      {"top edge down past the bottom", {100, 50}, {100, 300}, {50, 150 - min, 100, min}},
      {"left edge right past the right", {50, 100}, {200, 100}, {150 - min, 50, min, 100}},
      {"a press beside the band", {20, 20}, {60, 60}, start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TRubberBandView view(ViewWidth, ViewHeight);
    view.show();
    view.SetBand(start);
    QSignalSpy resized(&view, &TRubberBandView::BandResized);
    Drag(&view, c.From, c.To, 5);
    EXPECT_EQ(view.Band(), c.Band);
    if (c.Band == start) {
      EXPECT_EQ(resized.count(), 0);
    } else {
      // Every step of the mouse is reported; the last report is where the band ended.
      EXPECT_GE(resized.count(), 1);
      EXPECT_LE(resized.count(), 5);
      EXPECT_EQ(resized.last().at(0).toRectF(), c.Band);
    }
  }
}

TEST(PictureView, TheGeometryTurnsTheBandIntoSourcePixels) {
  // A 1280x720 frame in the view: 280 x 158 view pixels from row 25, so 4.57 source pixels a view pixel across.
  const TDisplayGeometry g = TDisplayGeometry::Of(FitPicture({1280, 720}, {ViewWidth, ViewHeight}), 1280, 720);
  EXPECT_EQ((std::array{g.iL, g.iT, g.iR, g.iB}), (std::array{0, 25, 280, 183}));
  EXPECT_DOUBLE_EQ(g.sx, 1280.0 / 280);
  EXPECT_DOUBLE_EQ(g.sy, 720.0 / 158);

  // The whole view, limited to the picture, is the whole frame.
  const QRectF whole = g.LimitToPicture(QRectF(0, 0, ViewWidth, ViewHeight));
  EXPECT_EQ(whole, QRectF(0, 25, 280, 158));
  EXPECT_EQ(g.CropEdges(whole), (TIntRect{0, 0, 1280, 720}));
  EXPECT_EQ(g.EffectRect(QRectF(0, 0, ViewWidth, ViewHeight)), (TIntRect{0, 0, 1280, 720}));
  // The crop rounds the band to view pixels before scaling, the effects scale it as it is.
  const QRectF band(QPointF(10.4, 40.6), QPointF(100.5, 120.2));
  EXPECT_EQ(g.CropEdges(band), (TIntRect{46, 73, 457, 433}));   // 10, 16, 100, 95 view pixels
  EXPECT_EQ(g.EffectRect(band), (TIntRect{48, 71, 459, 434}));  // 10.4, 15.6, 100.5, 95.2
  // A rectangle of source pixels and back.
  const TIntRect source{700, 100, 720, 620};
  EXPECT_EQ(g.EffectRect(g.BandOver(source)), source);
  // A band in the black beside the picture keeps nothing of it rather than edges outside the frame.
  const TIntRect above = g.CropEdges(QRectF(QPointF(50, 0), QPointF(100, 20)));
  EXPECT_EQ(above.Top, 0);
  EXPECT_EQ(above.Bottom, 0);
}

}  // namespace
