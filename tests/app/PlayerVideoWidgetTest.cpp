// The player's picture area as a widget: the real player draws a file into it; the picture is painted into the
// player's rectangle with black around it, survives being painted again while paused, follows a new size of
// the widget, and goes black when the file is closed.
#include <QApplication>
#include <QImage>
#include <QTest>

#include "AppTestSupport.h"
#include "app/QtDispatcher.h"
#include "common/TestSupport.h"
#include "player/Player.h"
#include "widgets/PlayerVideoWidget.h"

namespace {

bool IsBlack(QRgb pixel) { return qRed(pixel) < 8 && qGreen(pixel) < 8 && qBlue(pixel) < 8; }

// Counts the columns of a row that are not black.
int PictureColumns(const QImage& image, int row) {
  int count = 0;
  for (int x = 0; x < image.width(); ++x) count += !IsBlack(image.pixel(x, row));
  return count;
}

class PlayerVideoWidget : public ::testing::Test {
protected:
  void SetUp() override {
    if (!MainThreadDispatcher()) Dispatcher = std::make_unique<TQtMainThreadDispatcherScope>();
    Widget = std::make_unique<TPlayerVideoWidget>();
    Widget->setObjectName("display");
    Widget->resize(280, 209);
    Widget->show();
    Settle();
  }
  void TearDown() override {
    Player.Stop(true);
    Widget.reset();
  }
  std::unique_ptr<TQtMainThreadDispatcherScope> Dispatcher;
  std::unique_ptr<TPlayerVideoWidget> Widget;
  TFFPlayer Player;
};

TEST_F(PlayerVideoWidget, APausedPictureFillsThePlayersRectangleAndIsPaintedAgain) {
  ASSERT_TRUE(Player.Open(FixturePath("h264_aac.mp4"), Widget.get(), true)) << Player.LastError();
  EXPECT_TRUE(Widget->IsAttached());
  ASSERT_TRUE(WaitFor([&] { return Widget->PictureCount() > 0 && !Widget->Snapshot().isNull(); }, 10000));
  Settle();

  // A 320 x 240 picture in 280 x 209: 278 columns wide, one black column on either side.
  const TDisplayRect rect = PictureRect(280, 209, 320, 240, {1, 1}, 0);
  const QImage shown = Widget->Snapshot();
  ASSERT_EQ(shown.size(), QSize(280, 209));
  EXPECT_EQ(PictureColumns(shown, 104), rect.Width);
  EXPECT_TRUE(IsBlack(shown.pixel(0, 104)));
  EXPECT_TRUE(IsBlack(shown.pixel(279, 104)));
  EXPECT_FALSE(IsBlack(shown.pixel(rect.Left, 104)));

  // What the window paints is that picture, also after the widget was hidden and shown again.
  Widget->hide();
  Widget->show();
  Settle();
  const QImage painted = Widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(painted.size(), QSize(280, 209));
  for (const QPoint at : {QPoint(140, 104), QPoint(rect.Left + 10, 20), QPoint(0, 104)})
    EXPECT_EQ(painted.pixel(at), shown.pixel(at)) << at.x() << "," << at.y();
  EXPECT_TRUE(Player.IsPaused());
}

TEST_F(PlayerVideoWidget, ANewSizeIsTakenAtOnceAndClosingLeavesItBlack) {
  ASSERT_TRUE(Player.Open(FixturePath("h264_aac.mp4"), Widget.get(), true)) << Player.LastError();
  ASSERT_TRUE(WaitFor([&] { return !Widget->Snapshot().isNull(); }, 10000));

  // 400 x 300 has the picture's own shape: the paused picture is shown again from edge to edge.
  Widget->resize(400, 300);
  ASSERT_TRUE(WaitFor([&] { return PictureColumns(Widget->Snapshot(), 150) == 400; }, 5000));
  EXPECT_EQ(Player.ScreenWidth(), 400);

  Player.Stop(true);
  Settle();
  EXPECT_FALSE(Widget->IsAttached());
  EXPECT_TRUE(Widget->Snapshot().isNull());
  const QImage painted = Widget->grab().toImage();
  EXPECT_TRUE(IsBlack(painted.pixel(200, 150)));
}

TEST_F(PlayerVideoWidget, AClickGivesItTheFocus) {
  QWidget window;
  auto* other = new QWidget(&window);
  other->setFocusPolicy(Qt::StrongFocus);
  Widget->setParent(&window);
  window.show();
  QApplication::setActiveWindow(&window);
  other->setFocus();
  ASSERT_TRUE(WaitFor([&] { return other->hasFocus(); }, 2000));
  QTest::mouseClick(Widget.get(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(WaitFor([&] { return Widget->hasFocus(); }, 2000));
  Widget->setParent(nullptr);
}

}  // namespace
