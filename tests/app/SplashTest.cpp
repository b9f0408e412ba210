// The splash: fade in, hold, fade out, and what a click does in each phase. The timers' ticks are driven by
// the test, so nothing waits for real time.
#include <QLabel>
#include <QTest>

#include "AppTestSupport.h"
#include "app/Splash.h"

namespace {

// Ticks Timer1 until it stops or the window closes; returns the alphas shown on the way.
std::vector<int> TickFades(Tlogo_flash& splash) {
  std::vector<int> alphas;
  while (splash.Timer1->isActive() && splash.isVisible() && alphas.size() < 200) {
    splash.Timer1Timer();
    alphas.push_back(splash.WindowAlpha());
  }
  return alphas;
}

TEST(Splash, FadesInHoldsOnceAndFadesOutThenCloses) {
  Tlogo_flash splash;
  EXPECT_EQ(splash.size(), QSize(450, 227));
  splash.show();
  EXPECT_TRUE(splash.Timer1->isActive());
  EXPECT_EQ(splash.Timer1->interval(), 30);
  EXPECT_EQ(splash.Timer2->interval(), 2000);
  EXPECT_FALSE(splash.Timer2->isActive());

  const std::vector<int> fadeIn = TickFades(splash);
  ASSERT_EQ(fadeIn.size(), 19u);  // 0, 15, ... 255 in 18 ticks, then the tick that starts the hold
  for (std::size_t i = 0; i < 18; ++i) EXPECT_EQ(fadeIn[i], static_cast<int>(15 * i));
  EXPECT_EQ(fadeIn.back(), 255);
  EXPECT_TRUE(splash.Timer2->isActive());
  EXPECT_FALSE(splash.FadingOut());

  splash.Timer2Timer();
  EXPECT_TRUE(splash.FadingOut());
  EXPECT_FALSE(splash.Timer2->isActive());
  const std::vector<int> fadeOut = TickFades(splash);
  ASSERT_EQ(fadeOut.size(), 26u);  // 255, 245, ... 5, then it closes
  EXPECT_EQ(fadeOut.front(), 255);
  EXPECT_EQ(fadeOut.back(), 5);
  EXPECT_FALSE(splash.isVisible());
  EXPECT_EQ(splash.result(), QDialog::Accepted);
  EXPECT_FALSE(splash.Timer2->isActive());
}

TEST(Splash, AClickWhileFadingInShowsItAtOnceAndStartsTheHold) {
  Tlogo_flash splash;
  splash.show();
  for (int i = 0; i < 3; ++i) splash.Timer1Timer();
  QTest::mouseClick(splash.Image1, Qt::LeftButton);
  EXPECT_EQ(splash.WindowAlpha(), 255);
  EXPECT_FALSE(splash.Timer1->isActive());
  EXPECT_TRUE(splash.Timer2->isActive());
  EXPECT_FALSE(splash.FadingOut());
}

TEST(Splash, AClickDuringTheHoldStartsTheFadeOutAtOnce) {
  Tlogo_flash splash;
  splash.show();
  TickFades(splash);
  ASSERT_TRUE(splash.Timer2->isActive());
  QTest::mouseClick(splash.Image1, Qt::LeftButton);
  EXPECT_TRUE(splash.FadingOut());
  EXPECT_TRUE(splash.Timer1->isActive());
  EXPECT_FALSE(splash.Timer2->isActive());
  splash.Timer1Timer();
  splash.Timer1Timer();
  EXPECT_EQ(splash.WindowAlpha(), 245);
  // A click while it fades out changes nothing.
  QTest::mouseClick(splash.Image1, Qt::LeftButton);
  EXPECT_TRUE(splash.FadingOut());
  EXPECT_FALSE(splash.Timer2->isActive());
}

}  // namespace
