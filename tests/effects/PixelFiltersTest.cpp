// Saturation, mosaic, blur, the five-point kernels and noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "EffectTestImages.h"
#include "effects/EffectRandom.h"
#include "effects/PixelFilters.h"

namespace {

TEST(Saturation, MixesEachChannelWithTheGreyValue) {
  struct TCase {
    int Factor;
    TPx Colour, Red, White, Black;
  };
  // Pixels (blue, green, red): a colour with grey value m = 311 div 3 = 103, pure red, white, black.
  const TCase cases[] = {
      // Factor 1 (level -255): every channel becomes m + 1, m + 2 for a channel at 255.
      {1, {104, 104, 104}, {86, 86, 87}, {255, 255, 255}, {1, 1, 1}},
      // 256 keeps the colours, up to +1.
      {256, {11, 101, 202}, {1, 1, 255}, {255, 255, 255}, {1, 1, 1}},
      {356, {0, 100, 240}, {0, 0, 255}, {255, 255, 255}, {1, 1, 1}},
      // 511 (level +255) nearly doubles the distance from grey.
      {511, {0, 98, 255}, {0, 0, 255}, {255, 255, 255}, {1, 1, 1}},
      // The old-film fading at level 30.
      {8, {101, 104, 107}, {84, 84, 92}, {255, 255, 255}, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    TBitmap24 image = ImageOf({{{10, 100, 201}, {0, 0, 255}}, {{255, 255, 255}, {0, 0, 0}}});
    ApplySaturation(image, c.Factor);
    EXPECT_EQ(PixelsOf(image), (TPxRows{{c.Colour, c.Red}, {c.White, c.Black}})) << "factor " << c.Factor;
  }
}

// Pixel (x, y) of memory row y holds blue x, green y: the result shows where each sample came from.
TBitmap24 PositionImage(int w, int h) {
  TPxRows rows(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rows[y].push_back({x, y, 50});
  return ImageOf(rows);
}

TEST(Mosaic, FillsBlocksWithTheSampleNearTheirMiddle) {
  struct TCase {
    int Size, W, H;
    TPxRows Expected;
  };
  const TCase cases[] = {
      // Size 1 shifts the picture by one pixel down and left, repeating the last column and the top row.
      {1, 3, 3,
       {{{1, 1, 50}, {2, 1, 50}, {2, 1, 50}},
        {{1, 2, 50}, {2, 2, 50}, {2, 2, 50}},
        {{1, 2, 50}, {2, 2, 50}, {2, 2, 50}}}},
      {2, 3, 3,
       {{{1, 1, 50}, {1, 1, 50}, {2, 1, 50}},
        {{1, 1, 50}, {1, 1, 50}, {2, 1, 50}},
        {{1, 2, 50}, {1, 2, 50}, {2, 2, 50}}}},
      // Blocks at the right and the top are narrower; their samples are limited to the last column and row.
      {3, 5, 4,
       {{{2, 2, 50}, {2, 2, 50}, {2, 2, 50}, {4, 2, 50}, {4, 2, 50}},
        {{2, 2, 50}, {2, 2, 50}, {2, 2, 50}, {4, 2, 50}, {4, 2, 50}},
        {{2, 2, 50}, {2, 2, 50}, {2, 2, 50}, {4, 2, 50}, {4, 2, 50}},
        {{2, 3, 50}, {2, 3, 50}, {2, 3, 50}, {4, 3, 50}, {4, 3, 50}}}},
      {30, 2, 2, {{{1, 1, 50}, {1, 1, 50}}, {{1, 1, 50}, {1, 1, 50}}}},
  };
  for (const auto& c : cases) {
    TBitmap24 image = PositionImage(c.W, c.H);
    ApplyMosaic(image, c.Size);
    EXPECT_EQ(PixelsOf(image), c.Expected) << "size " << c.Size;
  }
}

// The five-point kernels written down as plainly as possible: every pixel in memory order, every channel, reading
// the buffer as it is at that moment.
using TKernel = std::function<int(int pl, int pr, int ql, int qr, int c)>;
void PlainFivePoint(TBitmap24& image, int d, const TKernel& k) {
  const int w = image.Width(), h = image.Height();
  auto at = [&](int x, int y, int ch) -> std::uint8_t& { return image.Bits()[y * image.Stride() + 3 * x + ch]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const int yb = std::max(0, y - d), ya = std::min(h - 1, y + d);
        const int xl = std::max(0, x - d), xr = std::min(w - 1, x + d);
        at(x, y, ch) = static_cast<std::uint8_t>(
            std::clamp(k(at(xl, yb, ch), at(xr, yb, ch), at(xl, ya, ch), at(xr, ya, ch), at(x, y, ch)), 0, 255));
      }
}
const TKernel BlurKernel = [](int a, int b, int c, int d, int) { return (a + b + c + d) >> 2; };
const TKernel SharpenKernel = [](int a, int b, int c, int d, int e) { return (a + b + c + d - 10 * e) / -6; };
const TKernel EmbossKernel = [](int a, int b, int c, int d, int e) {
  return (4 * a + 4 * b - 4 * c - 4 * d + 10 * e) / 10;
};

TEST(FivePointKernels, WorkInPlaceInMemoryOrder) {
  // Worked by hand: the rows below are read with their new values, the row itself partly so at the bottom and
  // top, e.g. blur of (1, 0) = (new 60 + old 60 + 90 + 150) >> 2 = 90; sharpen of (1, 1) = -735 / -6 = 122.
  const TGreyRows ramp = {{0, 30, 60}, {90, 120, 150}, {180, 210, 240}};
  const TGreyRows mixed = {{100, 90, 80}, {120, 100, 60}, {70, 130, 110}};
  struct TCase {
    const char* Name;
    void (*Filter)(TBitmap24&, int);
    TGreyRows Input, Expected;
  };
  const TCase cases[] = {
      {"blur", ApplyBlur, ramp, {{60, 90, 105}, {135, 146, 161}, {167, 175, 180}}},
      {"sharpen", ApplySharpen, ramp, {{0, 0, 45}, {85, 122, 167}, {200, 234, 255}}},
      {"sharpen", ApplySharpen, mixed, {{98, 90, 78}, {135, 107, 32}, {43, 163, 114}}},
      {"emboss", ApplyEmboss, ramp, {{0, 0, 0}, {0, 0, 0}, {24, 104, 102}}},
      {"emboss", ApplyEmboss, mixed, {{88, 85, 82}, {109, 96, 30}, {72, 112, 71}}},
  };
  for (const auto& c : cases) {
    TBitmap24 image = GreyImage(c.Input);
    c.Filter(image, 1);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(ChannelOf(image, ch), c.Expected) << c.Name << " channel " << ch;
  }
}

TEST(FivePointKernels, MatchThePlainFormulaAtEveryDistanceAndSize) {
  // Sizes around 2 x distance, where the limited columns and rows meet.
  const int sizes[][2] = {{1, 1}, {2, 3}, {5, 4}, {7, 21}, {21, 7}, {33, 19}};
  for (const auto& size : sizes)
    for (int d = 1; d <= 10; ++d) {
      const TBitmap24 source = RandomImage(size[0], size[1], static_cast<std::uint32_t>(d * 100 + size[0]));
      struct {
        const char* Name;
        void (*Filter)(TBitmap24&, int);
        const TKernel& Kernel;
      } const filters[] = {{"sharpen", ApplySharpen, SharpenKernel}, {"emboss", ApplyEmboss, EmbossKernel}};
      for (const auto& f : filters) {
        TBitmap24 ours = source, plain = source;
        f.Filter(ours, d);
        PlainFivePoint(plain, d, f.Kernel);
        EXPECT_EQ(PixelsOf(ours), PixelsOf(plain)) << f.Name << " " << size[0] << "x" << size[1] << " d=" << d;
      }
      // Blur level d: passes at the distances 1, 2, ..., d.
      TBitmap24 ours = source, plain = source;
      ApplyBlur(ours, d);
      for (int r = 1; r <= d; ++r) PlainFivePoint(plain, r, BlurKernel);
      EXPECT_EQ(PixelsOf(ours), PixelsOf(plain)) << "blur " << size[0] << "x" << size[1] << " level " << d;
    }
}

TEST(Noise, AddsUniformDrawsAroundEachValue) {
  TEffectRandom random(42);
  // Amount 1 draws only 0 and subtracts 0.
  TBitmap24 image = RandomImage(17, 5, 3);
  const TBitmap24 before = image;
  ApplyNoise(image, 1, random);
  EXPECT_EQ(PixelsOf(image), PixelsOf(before));

  // Amount 3 on 100: Random(3) - 1 gives 99, 100 and 101, each about a third of the time.
  TBitmap24 grey(200, 100);
  grey.Fill(100, 100, 100);
  ApplyNoise(grey, 3, random);
  std::map<int, int> counts;
  for (const auto& row : PixelsOf(grey))
    for (const TPx& p : row) ++counts[p.B], ++counts[p.G], ++counts[p.R];
  ASSERT_EQ(counts.size(), 3u);
  for (int v : {99, 100, 101}) EXPECT_NEAR(counts[v], 20000, 600) << v;

  // Amount 255 spans 127 down and 127 up; the results are limited to 0..255.
  struct TCase {
    int Value, Low, High;
  };
  for (const TCase& c : {TCase{128, 1, 255}, TCase{0, 0, 127}, TCase{255, 128, 255}}) {
    TBitmap24 flat(100, 100);
    flat.Fill(static_cast<std::uint8_t>(c.Value), static_cast<std::uint8_t>(c.Value), static_cast<std::uint8_t>(c.Value));
    ApplyNoise(flat, 255, random);
    int low = 255, high = 0;
    for (const auto& row : ChannelOf(flat, 1))
      for (int v : row) low = std::min(low, v), high = std::max(high, v);
    EXPECT_EQ(low, c.Low) << c.Value;
    EXPECT_EQ(high, c.High) << c.Value;
  }
}

TEST(EffectRandom, DrawsStayInRangeAndCoverIt) {
  TEffectRandom random(7);
  EXPECT_EQ(random.Random(0), 0);
  EXPECT_EQ(random.Random(-5), 0);
  std::map<int, int> seen;
  for (int i = 0; i < 10000; ++i) ++seen[random.Random(10)];
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen.begin()->first, 0);
  EXPECT_EQ(seen.rbegin()->first, 9);
  for (const auto& [value, count] : seen) EXPECT_NEAR(count, 1000, 150) << value;
}

}  // namespace
