// What the display gets: the rectangle of each picture, the size of the area, pictures shown again on request,
// pictures stored sideways, the waveform of a file without pictures, the hook and bitmap subtitles.
#include <fstream>

#include "PlayerTestSupport.h"

namespace {
constexpr std::int64_t Second = 1000000;

// Mean luma of a rectangle of a kept picture.
double MeanLumaOf(const TShownPicture& picture, int x, int y, int w, int h) {
  double sum = 0;
  for (int row = y; row < y + h; ++row)
    for (int col = x; col < x + w; ++col) sum += picture.Luma[static_cast<std::size_t>(row) * picture.Width + col];
  return sum / (w * h);
}
}  // namespace

TEST(PictureRect, KeepsTheShapeCentredOrFillsTheArea) {
  const struct {
    int DisplayW, DisplayH, PictureW, PictureH;
    AVRational Sar;
    float Aspect;
    TDisplayRect Rect;
  } cases[] = {
      {280, 209, 320, 240, {1, 1}, 0, {1, 0, 278, 209}},      // the preview panel: 209 x 4/3 = 278.67 -> 278
      {280, 209, 640, 360, {1, 1}, 0, {0, 25, 280, 158}},     // wide: bands top and bottom (157.5 -> 158)
      {320, 240, 240, 320, {1, 1}, 0, {70, 0, 180, 240}},     // upright phone picture: bands left and right
      {320, 240, 720, 576, {16, 15}, 0, {0, 0, 320, 240}},    // PAL 4:3 from its sample aspect ratio
      {320, 240, 720, 576, {64, 45}, 0, {0, 30, 320, 180}},   // PAL 16:9
      {320, 240, 352, 288, {0, 1}, 0, {14, 0, 292, 240}},     // unknown sample aspect ratio counts as square
      {320, 240, 320, 240, {1, 1}, -1, {0, 0, 320, 240}},     // below 0: fills the area
      {400, 100, 320, 240, {1, 1}, -1, {0, 0, 400, 100}},
      {320, 240, 320, 240, {1, 1}, 2.0f, {0, 40, 320, 160}},  // a forced ratio
      {321, 241, 320, 240, {1, 1}, 0, {0, 0, 320, 241}},      // odd area: 241 x 4/3 = 321.3 -> 320 (even)
  };
  for (const auto& c : cases) {
    const TDisplayRect rect = PictureRect(c.DisplayW, c.DisplayH, c.PictureW, c.PictureH, c.Sar, c.Aspect);
    EXPECT_EQ(rect, c.Rect) << c.DisplayW << "x" << c.DisplayH << " " << c.PictureW << "x" << c.PictureH << " got "
                            << rect.Left << "," << rect.Top << " " << rect.Width << "x" << rect.Height;
  }
}

TEST_F(PlayerTest, TheDisplayTakesTheSizeTheProgramGivesOrItsOwn) {
  const struct {
    int HandlerWidth, HandlerHeight;  // 0: the handler leaves the size
    int ModeWidth, ModeHeight;
  } cases[] = {{0, 0, 320, 240}, {200, 100, 200, 100}};
  for (const auto& c : cases) {
    Player->SetScreenWidth(0);
    Player->SetScreenHeight(0);
    Log.SetScreenWidth = c.HandlerWidth;
    Log.SetScreenHeight = c.HandlerHeight;
    ASSERT_TRUE(OpenFile(FixturePath("h264_aac.mp4"), true));
    ASSERT_TRUE(WaitUntil([&] { return Display.PictureCount() > 0 && !Display.Modes().empty(); }, 10000));
    EXPECT_EQ(Display.Modes().back(), std::make_pair(c.ModeWidth, c.ModeHeight));
    EXPECT_EQ(Player->ScreenWidth(), c.ModeWidth);
    const TDisplayRect rect = Display.LastPicture().Rect;
    EXPECT_TRUE(rect.Width == c.ModeWidth || rect.Height == c.ModeHeight) << "the picture touches two sides";
  }
}

TEST_F(PlayerTest, PausedPicturesAreShownAgainOnRequest) {
  ASSERT_TRUE(OpenFile(FixturePath("flash_beep.mp4"), true));
  ASSERT_TRUE(WaitUntil([&] { return Display.PictureCount() > 0; }, 10000));
  ServeMainThread(300);
  const TShownPicture paused = Display.LastPicture();
  EXPECT_EQ(paused.Rect, (TDisplayRect{0, 0, 320, 240}));

  struct TStep {
    const char* What;
    std::function<void()> Do;
    TDisplayRect Rect;
  };
  const TStep steps[] = {
      {"uncovered", [&] { Display.Expose(); }, {0, 0, 320, 240}},
      {"stretched", [&] { Player->SetAspectRatio(-1); }, {0, 0, 320, 240}},
      {"resized", [&] { Display.Resize(400, 200); }, {0, 0, 400, 200}},
      {"forced 2:1", [&] { Player->SetAspectRatio(2.0f); }, {0, 0, 400, 200}},
      {"own shape", [&] { Player->SetAspectRatio(0); }, {67, 0, 266, 200}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.What);
    const std::size_t before = Display.PictureCount();
    step.Do();
    ASSERT_TRUE(WaitUntil([&] { return Display.PictureCount() > before; }, 5000)) << "shown again at once";
    const TShownPicture again = Display.LastPicture();
    EXPECT_EQ(again.Time, paused.Time);
    EXPECT_EQ(again.Rect, step.Rect);
  }
  EXPECT_EQ(Player->ScreenWidth(), 400);
  EXPECT_TRUE(Player->IsPaused());
}

TEST_F(PlayerTest, PicturesStoredSidewaysAreShownUpright) {
  // Each file is stored turned; shown upright its 160x96 grey picture has a red block in the top left corner and
  // a green one in the top right corner.
  Display.KeepLuma = true;
  for (const char* file : {"turned90.mp4", "turned180.mp4", "turned270.mp4"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(OpenFile(FixturePath(file), true));
    EXPECT_EQ(Log.FrameWidth, 160);
    EXPECT_EQ(Log.FrameHeight, 96);
    ASSERT_TRUE(WaitUntil([&] { return Display.PictureCount() > 0; }, 10000));
    const TShownPicture picture = Display.LastPicture();
    ASSERT_EQ(picture.Width, 160);
    ASSERT_EQ(picture.Height, 96);
    EXPECT_EQ(picture.Rect, (TDisplayRect{0, 24, 320, 192}));
    EXPECT_NEAR(MeanLumaOf(picture, 8, 4, 24, 16), 82, 6) << "red, top left";
    EXPECT_NEAR(MeanLumaOf(picture, 128, 4, 24, 16), 145, 6) << "green, top right";
    EXPECT_NEAR(MeanLumaOf(picture, 60, 60, 40, 24), 126, 6) << "grey";
    const TBitmap24& frame = Player->CurrentFrame();
    ASSERT_EQ(frame.Width(), 160);
    ASSERT_EQ(frame.Height(), 96);
    const std::uint8_t* topLeft = frame.ScanLine(8) + 8 * 3;  // blue, green, red
    EXPECT_GT(topLeft[2], 200);
    EXPECT_LT(topLeft[1], 60);
  }
}

TEST_F(PlayerTest, AFileWithoutPicturesShowsItsWaveform) {
  Display.KeepLuma = true;
  ASSERT_TRUE(OpenFile(FixturePath("audio.wav")));
  EXPECT_EQ(Player->VideoStreamIndex(), -1);
  ASSERT_TRUE(WaitUntil([&] { return Log.LastPosition() >= Second / 2; }, 10000));
  const TShownPicture wave = Display.LastPicture();
  ASSERT_EQ(wave.Width, 320);
  ASSERT_EQ(wave.Height, 240);
  EXPECT_EQ(wave.Rect, (TDisplayRect{0, 0, 320, 240}));
  EXPECT_EQ(wave.Time, -1);
  // Two channels: two bands of 120 rows with a white line between them; each band has bars on both sides of
  // its centre line (rows 60 and 180), as high as the sound is loud (an eighth of full scale here: 6 rows of
  // the 54 that full scale would reach).
  auto white = [&](int x, int y) { return wave.Luma[static_cast<std::size_t>(y) * wave.Width + x] > 200; };
  int line = 0;
  for (int x = 0; x < 320; ++x) line += white(x, 120);
  EXPECT_EQ(line, 320);
  for (int centre : {60, 180}) {
    int above = 0, below = 0, beyond = 0;
    for (int x = 0; x < 320; ++x) {
      above += white(x, centre - 3);
      below += white(x, centre + 3);
      beyond += white(x, centre - 10) + white(x, centre + 10);
    }
    EXPECT_GT(above, 20) << centre;
    EXPECT_GT(below, 20) << centre;
    EXPECT_EQ(beyond, 0) << centre;
  }
  // Paused, the same waveform stays.
  Player->Pause();
  ServeMainThread(100);
  const TShownPicture first = Display.LastPicture();
  ServeMainThread(100);
  EXPECT_EQ(Display.LastPicture().Luma, first.Luma);
}

TEST_F(PlayerTest, TheHookChangesEveryPictureAndItsFailuresAreLogged) {
  TLogCapture logLines;
  std::vector<std::int64_t> times;
  Player->SetHook(true);
  Player->OnHook = [&times](TCustomPlayer*, TBitmap24& bitmap, std::int64_t pts) {
    times.push_back(pts);
    bitmap.Fill(0, 0, 255);  // red
  };
  ASSERT_TRUE(OpenFile(FixturePath("flash_beep.mp4")));
  ASSERT_TRUE(WaitUntil([&] { return Display.PictureCount() > 5; }, 10000));
  TShownPicture picture = Display.LastPicture();
  EXPECT_NEAR(picture.MeanV, 240, 4) << "red";
  EXPECT_NEAR(picture.MeanU, 90, 4);
  Player->Stop(true);
  ASSERT_GT(times.size(), 5u);
  // Every picture's time, one picture (40 ms) apart unless one was skipped.
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GT(times[i], times[i - 1]);
    EXPECT_EQ((times[i] - times[i - 1]) % 40000, 0);
  }

  Player->OnHook = [](TCustomPlayer*, TBitmap24& bitmap, std::int64_t) {
    bitmap.Fill(0, 0, 255);
    throw std::runtime_error("no paint left");
  };
  ASSERT_TRUE(OpenFile(FixturePath("flash_beep.mp4")));
  ASSERT_TRUE(WaitUntil([&] { return Display.LastPicture().Time >= 200000; }, 10000));
  picture = Display.LastPicture();
  EXPECT_NEAR(picture.MeanV, 128, 2) << "the picture stays as it was";
  EXPECT_TRUE(logLines.Contains("Error occurs OnHook: no paint left"));
  Player->Stop(true);  // before the log is given back
}

TEST_F(PlayerTest, BitmapSubtitlesAreBlendedAtTheirTimesTextOnesAreNotShown) {
  const std::string dir = TempDir("subtitles");
  const std::string bitmap = dir + "/bitmap.mkv", text = dir + "/text.mkv";
  std::string error;
  // A white box from 0.3 s to 0.7 s over the black picture.
  ASSERT_TRUE(MakeBitmapSubtitleFile(FixturePath("flash_beep.mp4"), bitmap, {{300, 700, 100, 100, 64, 32}}, error))
      << error;
  {
    std::ofstream srt(dir + "/text.srt");
    srt << "1\n00:00:00,300 --> 00:00:00,700\nSOME WORDS\n";
  }
  int status = 0;
  RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(FixturePath("flash_beep.mp4")) + " -i " +
                 ShellQuote(dir + "/text.srt") + " -map 0:v -map 1 -c:v copy -c:s srt " + ShellQuote(text),
             &status);
  ASSERT_EQ(status, 0);
  const struct {
    std::string File;
    bool Shown;
  } cases[] = {{bitmap, true}, {text, false}};
  Display.KeepLuma = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    ASSERT_TRUE(OpenFile(c.File));
    EXPECT_GE(Player->VideoStreamIndex(), 0);
    ASSERT_TRUE(WaitForPictureAt(Second));
    Player->Stop(true);
    const auto pictures = Display.Pictures();
    int during = 0, after = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const TShownPicture& p = pictures[i];
      if (p.Time >= 320000 && p.Time <= 680000) {
        ++during;
        EXPECT_NEAR(MeanLumaOf(p, 100, 100, 64, 32), c.Shown ? 235 : 16, 3) << p.Time;
        EXPECT_NEAR(MeanLumaOf(p, 200, 160, 64, 32), 16, 3) << p.Time;
      } else if (p.Time >= 720000 && p.Time < Second) {
        ++after;
        EXPECT_NEAR(MeanLumaOf(p, 100, 100, 64, 32), 16, 3) << p.Time;
      }
    }
    EXPECT_GT(during, 5);
    EXPECT_GT(after, 3);
  }
}
