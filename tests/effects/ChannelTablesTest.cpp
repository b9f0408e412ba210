// Brightness, contrast and colour channel tables.
#include <gtest/gtest.h>

#include "EffectTestImages.h"
#include "effects/ChannelTables.h"

namespace {

struct TTableCase {
  int Level;
  int Index;
  int Expected;
};

TEST(ChannelTables, BrightnessTableEntries) {
  const TTableCase cases[] = {
      // +1 lifts black to 1 and keeps white at 255: the ramp would reach 256 and is limited.
      {1, 0, 1}, {1, 128, 129}, {1, 254, 255}, {1, 255, 255},
      {100, 0, 100}, {100, 128, 178}, {100, 255, 255},
      {255, 0, 255}, {255, 255, 255},
      // Negative levels pull white down to 255 + level.
      {-10, 0, 0}, {-10, 128, 123}, {-10, 255, 245},
      {-255, 0, 0}, {-255, 128, 0}, {-255, 255, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BrightnessTable(c.Level)[c.Index], c.Expected) << "level " << c.Level << " index " << c.Index;
  EXPECT_EQ(BrightnessTable(0), IdentityTable());
}

TEST(ChannelTables, ContrastTableEntries) {
  const TTableCase cases[] = {
      // -255 turns the range round: black becomes 255, white about 1.
      {-255, 0, 255}, {-255, 1, 254}, {-255, 128, 127}, {-255, 255, 1},
      // -128 makes every entry 128.
      {-128, 0, 128}, {-128, 77, 128}, {-128, 255, 128},
      {-64, 0, 64}, {-64, 56, 92}, {-64, 128, 128}, {-64, 255, 191},
      // Below the level everything is 0, from 256 - level on 255, a steep ramp between.
      {50, 49, 0}, {50, 50, 0}, {50, 51, 1}, {50, 129, 130}, {50, 205, 255}, {50, 206, 255},
      // From 128 on the ramp is gone and a threshold at 256 - level remains.
      {127, 127, 0}, {127, 128, 255},
      {200, 55, 0}, {200, 56, 255}, {200, 255, 255},
      {255, 0, 0}, {255, 1, 255},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ContrastTable(c.Level)[c.Index], c.Expected) << "level " << c.Level << " index " << c.Index;
  EXPECT_EQ(ContrastTable(0), IdentityTable());
}

TEST(ChannelTables, RampWritesOnlyItsRangeAndNothingWhenEmpty) {
  TChannelTable t{};
  t.fill(7);
  Ramp(t, 10, 0, 255, 10);  // end index not after the start: nothing
  Ramp(t, 20, 5, 3, 12);
  for (int v : t) ASSERT_EQ(v, 7);
  Ramp(t, 100, 10, 20, 110);  // step ((20 - 10 + 1) * 65536) / 10 = 72089
  EXPECT_EQ(t[99], 7);
  EXPECT_EQ(t[100], 10);
  EXPECT_EQ(t[101], 11);  // (655360 + 72089) >> 16
  EXPECT_EQ(t[105], 15);  // (655360 + 360445) >> 16 = 15.5
  EXPECT_EQ(t[110], 20);  // (655360 + 720890) >> 16 = 20.99
  EXPECT_EQ(t[111], 7);
}

TEST(ChannelTables, EachChannelHasItsOwnTable) {
  TBitmap24 image = ImageOf({{{10, 20, 30}, {255, 255, 255}}, {{0, 0, 0}, {128, 64, 32}}});
  // Red +100 only, green -255 only, blue unchanged.
  ApplyBrightness(image, 100, -255, 0);
  EXPECT_EQ(PixelsOf(image), (TPxRows{{{10, 0, 118}, {255, 0, 255}}, {{0, 0, 100}, {128, 0, 119}}}));

  TBitmap24 white = GreyImage({{255, 0}, {1, 254}});
  ApplyBrightness(white, 1, 1, 1);
  EXPECT_EQ(ChannelOf(white, 1), (TGreyRows{{255, 1}, {2, 255}}));

  TBitmap24 inverted = GreyImage({{0, 255, 128}});
  ApplyContrast(inverted, -255);
  EXPECT_EQ(ChannelOf(inverted, 2), (TGreyRows{{255, 1, 127}}));
}

}  // namespace
