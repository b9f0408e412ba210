// The whole pipeline: the rectangle, the order of the effects, the limits of the levels and the old-film parts.
#include <gtest/gtest.h>

#include "EffectTestImages.h"
#include "common/TestSupport.h"
#include "effects/ChannelTables.h"
#include "effects/FrameEffects.h"
#include "effects/OldFilmClipReader.h"
#include "effects/PixelFilters.h"

namespace {

// Pairs of member pointer and value let a test name just the levels it needs; the others keep
// their defaults. The default area is larger than the frames used here and relies on Apply cutting
// it to the frame.
TEffectSettings Levels(std::initializer_list<std::pair<std::int32_t TEffectSettings::*, int>> levels,
                       TEffectRect area = {0, 0, 10000, 10000}) {
  TEffectSettings s;
  s.EffectOn = true;
  s.EffectArea = area;
  for (const auto& [level, value] : levels) s.*level = value;
  return s;
}

// Pixels of the frame in picture order: row 0 is the top row.
TPxRows TopDown(const TBitmap24& frame) {
  TPxRows rows = PixelsOf(frame);
  std::reverse(rows.begin(), rows.end());
  return rows;
}

TEST(FrameEffects, EmptyOrOutsideRectanglesLeaveTheFrameAlone) {
  // Right and bottom are exclusive: in a frame 4 wide, columns end at 3, so an area starting at 4
  // is already outside, and one ending at 0 stops before the first column.
  const TEffectRect cases[] = {
      {0, 0, 0, 3},   // no width
      {0, 2, 4, 2},   // no height
      {3, 2, 1, 1},   // turned round
      {4, 0, 8, 3},   // right of the frame
      {0, 3, 4, 6},   // below it
      {-5, -5, 0, 0}, // above and left of it
  };
  for (const TEffectRect& area : cases) {
    TFrameEffects effects;
    TBitmap24 frame = RandomImage(4, 3, 11);
    const TBitmap24 before = frame;
    TEffectSettings s = Levels({{&TEffectSettings::Brightness, 50}, {&TEffectSettings::OldFilm, 20}}, area);
    EXPECT_TRUE(effects.Apply(frame, s).Empty());
    EXPECT_EQ(frame, before) << area.Left << "," << area.Top << "," << area.Right << "," << area.Bottom;
    // The stored area must survive as given; it is not replaced by the empty result.
    EXPECT_EQ(s.EffectArea, area);
  }
}

TEST(FrameEffects, OnlyTheRectangleChangesCountedFromTheTop) {
  TFrameEffects effects;
  TBitmap24 frame(4, 3);
  frame.Fill(100, 100, 100);
  // Level -255 maps every value to 0, so touched pixels turn black. The area covers columns 1 and
  // 2 of the two top rows, which are memory rows 2 and 1.
  TEffectSettings s = Levels({{&TEffectSettings::Brightness, -255}}, {1, 0, 3, 2});
  EXPECT_EQ(effects.Apply(frame, s), (TEffectRect{1, 0, 3, 2}));
  const TPx o{100, 100, 100}, x{0, 0, 0};
  EXPECT_EQ(TopDown(frame), (TPxRows{{o, x, x, o}, {o, x, x, o}, {o, o, o, o}}));

  // A rectangle reaching over the frame is cut to it.
  TBitmap24 second(4, 3);
  second.Fill(100, 100, 100);
  s.EffectArea = {2, 1, 50, 60};
  EXPECT_EQ(effects.Apply(second, s), (TEffectRect{2, 1, 4, 3}));
  EXPECT_EQ(TopDown(second), (TPxRows{{o, o, o, o}, {o, o, x, x}, {o, o, x, x}}));
}

TEST(FrameEffects, WholeFrameUsesEveryFrameSizeAndStoresIt) {
  TFrameEffects effects;
  // The 2 x 2 area is there to be ignored and overwritten once EffectWholeFrame is set.
  TEffectSettings s = Levels({{&TEffectSettings::Contrast, -128}}, {0, 0, 2, 2});
  s.EffectWholeFrame = true;
  // The second frame is larger both ways: reusing the 5 x 3 area stored by the first would leave
  // part of it unchanged. Contrast -128 turns every byte into 128, so a missed pixel shows.
  for (const auto& size : {std::pair{5, 3}, std::pair{8, 9}}) {
    TBitmap24 frame = RandomImage(size.first, size.second, 5);
    EXPECT_EQ(effects.Apply(frame, s), (TEffectRect{0, 0, size.first, size.second}));
    EXPECT_EQ(s.EffectArea, (TEffectRect{0, 0, size.first, size.second}));
    for (const auto& row : PixelsOf(frame))
      for (const TPx& p : row) ASSERT_EQ(p, (TPx{128, 128, 128}));
  }
}

TEST(FrameEffects, LevelsOutsideTheirRangesAreLimited) {
  using S = TEffectSettings;
  // The level is a member pointer, so one loop can test different fields. Given must act exactly
  // like Limited.
  struct TCase {
    std::int32_t S::*Level;
    int Given, Limited;
  };
  const TCase cases[] = {
      {&S::Brightness, 999, 255}, {&S::Contrast, -1000, -255}, {&S::Saturation, 300, 255},
      {&S::Mosaic, 99, 30},       {&S::Blur, 12, 10},          {&S::Blur, -4, 0},
      {&S::Sharpen, 11, 10},      {&S::Emboss, -1, 0},         {&S::Noise, 300, 255},
      {&S::OldFilm, 64, 30},      {&S::Red, -256, -255},       {&S::Blue, 1000, 255},
  };
  for (const auto& c : cases) {
    TFrameEffects given, limited;
    // Noise draws random numbers, so both objects need the same seed; otherwise the pictures would
    // differ even with equal levels.
    given.SeedRandom(9);
    limited.SeedRandom(9);
    TBitmap24 a = RandomImage(40, 40, 1), b = a;
    TEffectSettings sa = Levels({{c.Level, c.Given}}), sb = Levels({{c.Level, c.Limited}});
    given.Apply(a, sa);
    limited.Apply(b, sb);
    EXPECT_EQ(a, b) << c.Given << " -> " << c.Limited;
  }
}

TEST(FrameEffects, EffectsRunInTheFixedOrder) {
  using S = TEffectSettings;
  TFrameEffects effects;
  effects.SeedRandom(77);
  TBitmap24 frame = RandomImage(23, 17, 2);
  TBitmap24 expected = frame;
  TEffectSettings s = Levels({{&S::Brightness, 40}, {&S::Mosaic, 2}, {&S::Contrast, 60}, {&S::Saturation, -100},
                              {&S::Blur, 2}, {&S::Sharpen, 1}, {&S::Emboss, 2}, {&S::Noise, 30}, {&S::Red, -50},
                              {&S::Green, 70}, {&S::Blue, 20}});
  effects.Apply(frame, s);

  // Same seed as the pipeline's generator. The noise matches only if no earlier step of the
  // pipeline draws from it.
  TEffectRandom random(77);
  ApplyBrightness(expected, 40, 40, 40);
  ApplyMosaic(expected, 2);
  ApplyContrast(expected, 60);
  // The filter takes a factor instead of the level: 256 - 100 = 156.
  ApplySaturation(expected, 156);
  ApplyBlur(expected, 2);
  ApplySharpen(expected, 1);
  ApplyEmboss(expected, 2);
  ApplyNoise(expected, 30, random);
  // The colour levels run as three brightness passes after the noise. Each changes one channel, so
  // their order among themselves does not show in the result.
  ApplyBrightness(expected, -50, 0, 0);
  ApplyBrightness(expected, 0, 70, 0);
  ApplyBrightness(expected, 0, 0, 20);
  EXPECT_EQ(PixelsOf(frame), PixelsOf(expected));

  // Swapping two of them gives another picture: the order is what the test above checks.
  TBitmap24 swapped = RandomImage(23, 17, 2), straight = swapped;
  ApplyContrast(swapped, 60);
  ApplyBrightness(swapped, 40, 40, 40);
  ApplyBrightness(straight, 40, 40, 40);
  ApplyContrast(straight, 60);
  EXPECT_NE(PixelsOf(swapped), PixelsOf(straight));
}

TEST(FrameEffects, OldFilmFadesTheColoursAndSwitchesSaturationOff) {
  // Without scratch lines and without the clip only the fading is seen: level 30 gives the factor 128 - 120 = 8.
  for (int saturation : {0, 200, -255}) {
    TFrameEffects effects;
    TBitmap24 frame = ImageOf({{{10, 100, 201}, {0, 0, 255}}});
    // Saturation 0 is the plain case; 200 and -255 must give the same picture, because old film
    // takes the place of the saturation step.
    TEffectSettings s = Levels({{&TEffectSettings::OldFilm, 30}, {&TEffectSettings::Saturation, saturation}});
    effects.Apply(frame, s);
    // Factor 8 shrinks the distance between channels to 8/256: 201 - 10 = 191 becomes 107 - 101 =
    // 6, and 255 becomes 92 - 84 = 8.
    EXPECT_EQ(PixelsOf(frame), (TPxRows{{{101, 104, 107}, {84, 84, 92}}})) << "saturation " << saturation;
  }
}

TEST(FrameEffects, OldFilmMultipliesEverySecondClipPicture) {
  TOldFilmClipReader reader;
  ASSERT_TRUE(reader.OpenFile(FixturePath("grey_steps.avi"))) << reader.LastError();
  TFrameEffects effects;
  // The effects object gets a pointer to the reader, so the reader must live as long as it is set.
  effects.SetOldFilmSource(&reader);
  // Level 1: factor 124. The clip's second picture is grey 40, its fourth 120: (200 x 40) >> 8 = 31 and so on,
  // then the fading.
  const TPx expected[] = {{25, 17, 13}, {74, 51, 40}, {25, 17, 13}};
  // The clip has five pictures. The third call reads the fifth, meets the end, rewinds and lands
  // on the second again, so the first result returns. The clip's pictures are a flat grey, so
  // resizing them to 6 x 4 keeps all pixels equal.
  for (const TPx& e : expected) {
    TBitmap24 frame(6, 4);
    frame.Fill(200, 100, 50);
    TEffectSettings s = Levels({{&TEffectSettings::OldFilm, 1}});
    effects.Apply(frame, s);
    for (const auto& row : PixelsOf(frame))
      for (const TPx& p : row) ASSERT_EQ(p, e);
  }
  effects.SetOldFilmSource(nullptr);
}

TEST(FrameEffects, OldFilmWithTheShippedClipKeepsItsScratchLines) {
  TOldFilmClipReader reader;
  ASSERT_TRUE(reader.OpenFile(OldFilmClipPath(BinDir()))) << reader.LastError();
  TFrameEffects effects;
  effects.SetOldFilmSource(&reader);
  // A new object has no scratch lines until this call. The width matches the frames below, so the
  // lines start inside them. Level 30 gives 30 / 5 + 1 = 7 lines.
  effects.RebuildScratchLines(30, 64);
  EXPECT_EQ(effects.ScratchLineCount(), 7);
  TEffectSettings s = Levels({{&TEffectSettings::OldFilm, 30}});
  s.EffectWholeFrame = true;
  long before = 0, after = 0;
  // 150 frames: longer than the clip (it is rewound) and than any line's life (lines die and are replaced).
  for (int i = 0; i < 150; ++i) {
    // A new frame each time keeps the darkening from adding up over the loop.
    TBitmap24 frame(64, 48);
    frame.Fill(180, 180, 180);
    effects.Apply(frame, s);
    // A row of 64 pixels takes 192 bytes, a multiple of four, so there is no padding and both sums
    // cover the same bytes.
    before += 180L * 3 * 64 * 48;
    for (std::size_t k = 0; k < frame.ByteSize(); ++k) after += frame.Bits()[k];
  }
  EXPECT_EQ(effects.ScratchLineCount(), 7);
  // The film is bright but not white: it darkens the picture a little, never a lot.
  EXPECT_LT(after, before * 0.97);
  EXPECT_GT(after, before * 0.6);
  effects.SetOldFilmSource(nullptr);
}

TEST(FrameEffects, ProgramWideStateIsShared) {
  // Each call of FrameEffects() must reach the same object, or the count set here would be lost
  // before the next line reads it. Level 4 gives 4 / 5 + 1 = 1 line.
  FrameEffects().RebuildScratchLines(4, 320);
  EXPECT_EQ(FrameEffects().ScratchLineCount(), 1);
  FrameEffects().RebuildScratchLines(30, 320);
  EXPECT_EQ(FrameEffects().ScratchLineCount(), 7);
  TBitmap24 frame(8, 8);
  frame.Fill(10, 20, 30);
  // The shared object still holds seven lines, but old film is not switched on here, so they are
  // not drawn. Brightness 255 lifts 10, 20 and 30 past the top, where they are limited to 255.
  TEffectSettings s = Levels({{&TEffectSettings::Brightness, 255}});
  EXPECT_EQ(ApplyFrameEffects(frame, s), (TEffectRect{0, 0, 8, 8}));
  EXPECT_EQ(PixelAt(frame, 4, 4), (TPx{255, 255, 255}));
}

}  // namespace
