#include "effects/PixelFilters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/EffectImage.h"
#include "effects/EffectRandom.h"

namespace {
// One pass of a filter that looks at the pixel itself (C) and at its four diagonal neighbours at distance d: P
// is the row d below (memory row y - d), Q the row d above, each limited to the picture, and the columns are x - d
// and x + d, limited the same way. The pass runs in place, in memory order, so rows below have already been
// changed when they are read.
//
// When P and Q are both other rows than the current one, every result of the row depends only on those rows
// and on the pixel itself, so the middle of the row can run as one flat byte loop that the compiler vectorises;
// only the first and last d columns need the limited columns. Rows near the bottom and the top, where P or Q is
// the row itself, keep the strict left-to-right order.
template <typename Kernel>
void FivePointPass(TBitmap24& image, int d, Kernel kernel) {
  const int w = image.Width();
  const int h = image.Height();
  if (w <= 0 || h <= 0 || d < 1) return;
  auto pixel = [&](std::uint8_t* cur, const std::uint8_t* below, const std::uint8_t* above, int x) {
    const int l = 3 * std::max(0, x - d);
    const int r = 3 * std::min(w - 1, x + d);
    std::uint8_t* c = cur + 3 * x;
    for (int k = 0; k < 3; ++k) c[k] = kernel(below[l + k], below[r + k], above[l + k], above[r + k], c[k]);
  };
  for (int y = 0; y < h; ++y) {
    std::uint8_t* cur = MemoryRow(image, y);
    const std::uint8_t* below = MemoryRow(image, std::max(0, y - d));
    const std::uint8_t* above = MemoryRow(image, std::min(h - 1, y + d));
    if (below == cur || above == cur) {
      for (int x = 0; x < w; ++x) pixel(cur, below, above, x);
      continue;
    }
    const int midFrom = std::min(d, w);           // first column whose left neighbour is x - d
    const int midTo = std::max(midFrom, w - d);   // columns before this have their right neighbour at x + d
    for (int x = 0; x < midFrom; ++x) pixel(cur, below, above, x);
    [](std::uint8_t* __restrict c, const std::uint8_t* __restrict p, const std::uint8_t* __restrict q, int from,
       int to, int off, Kernel k) {
      for (int i = from; i < to; ++i) c[i] = k(p[i - off], p[i + off], q[i - off], q[i + off], c[i]);
    }(cur, below, above, 3 * midFrom, 3 * midTo, 3 * d, kernel);
    for (int x = midTo; x < w; ++x) pixel(cur, below, above, x);
  }
}
}  // namespace

void ApplySaturation(TBitmap24& image, int factor) {
  // Each channel x becomes m + 1 - w(m) + w(x), with m the pixel's grey value and w(x) = ((x + 1) * factor) >> 8.
  // The first part depends on the pixel (a table over b + g + r), the second only on the byte itself, so a row is
  // done in two passes: the pixel part is spread over the pixel's three bytes, then one flat byte loop (which the
  // compiler vectorises) adds w(x) and limits the result. w(x) is worked out in 16 bits: for factor = 256 + f',
  // ((x + 1) * factor) >> 8 = (x + 1) + (((x + 1) * f') >> 8).
  std::array<std::int16_t, 768> grey{};
  for (int s = 0; s < 768; ++s) {
    const int m = s / 3;
    grey[s] = static_cast<std::int16_t>(m + 1 - (((m + 1) * factor) >> 8));
  }
  const std::uint16_t whole = factor >= 256 ? 0xffff : 0;
  const auto low = static_cast<std::uint16_t>(factor & 255);
  const int w = image.Width();
  std::vector<std::int16_t> pixelPart(static_cast<std::size_t>(3) * w);
  std::int16_t* __restrict part = pixelPart.data();
  for (int y = 0, h = image.Height(); y < h; ++y) {
    std::uint8_t* __restrict p = MemoryRow(image, y);
    for (int x = 0; x < w; ++x) {
      const std::int16_t g = grey[p[3 * x] + p[3 * x + 1] + p[3 * x + 2]];
      part[3 * x] = g;
      part[3 * x + 1] = g;
      part[3 * x + 2] = g;
    }
    for (int i = 0, n = 3 * w; i < n; ++i) {
      const auto x1 = static_cast<std::uint16_t>(p[i] + 1);
      const auto wx = static_cast<std::int16_t>((x1 & whole) + static_cast<std::uint16_t>(static_cast<std::uint16_t>(x1 * low) >> 8));
      auto v = static_cast<std::int16_t>(part[i] + wx);
      v = v < 0 ? 0 : v;
      v = v > 255 ? 255 : v;
      p[i] = static_cast<std::uint8_t>(v);
    }
  }
}

void ApplyMosaic(TBitmap24& image, int size) {
  const int w = image.Width();
  const int h = image.Height();
  if (size < 1 || w <= 0 || h <= 0) return;
  // The sample sits at half the block size, rounded up, from the block's first column and row. For size 1 that
  // is the next pixel up and to the right, which no earlier block has filled: the picture moves by one pixel.
  const int offset = size / 2 + size % 2;
  const int blocksPerRow = (w + size - 1) / size;
  std::vector<std::array<std::uint8_t, 3>> colours(blocksPerRow);
  for (int by = 0; by < h; by += size) {
    const std::uint8_t* sampleRow = MemoryRow(image, std::min(by + offset, h - 1));
    // Every sample of this band of blocks is taken before any of its blocks is filled. That is the same as
    // filling block by block: a sample lies in its own block, in the next block to the right (size 1) or in
    // a band not filled yet.
    for (int i = 0; i < blocksPerRow; ++i) {
      const std::uint8_t* s = sampleRow + 3 * std::min(i * size + offset, w - 1);
      colours[i] = {s[0], s[1], s[2]};
    }
    // All rows of a band are alike: the first is filled block by block, the others are copies of it.
    std::uint8_t* first = MemoryRow(image, by);
    for (int i = 0; i < blocksPerRow; ++i) {
      const auto c = colours[i];
      std::uint8_t* p = first + 3 * i * size;
      for (int x = i * size, xEnd = std::min(x + size, w); x < xEnd; ++x, p += 3) {
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
      }
    }
    for (int y = by + 1, yEnd = std::min(by + size, h); y < yEnd; ++y)
      std::memcpy(MemoryRow(image, y), first, static_cast<std::size_t>(3) * w);
  }
}

void ApplyBlur(TBitmap24& image, int passes) {
  for (int r = 1; r <= passes; ++r)
    FivePointPass(image, r, [](int pl, int pr, int ql, int qr, int) {
      return static_cast<std::uint8_t>((pl + pr + ql + qr) >> 2);
    });
}

void ApplySharpen(TBitmap24& image, int distance) {
  // Weights 1, 1, 1, 1 around and -10 in the middle, divided by their sum -6: (sum - 10c) div -6, that is
  // (10c - sum) div 6. A negative quotient is limited to 0 anyway, so only t >= 0 needs dividing, and for
  // 0 <= t <= 2550 the quotient t div 6 is exactly (t * 10923) >> 16 (16-bit arithmetic the compiler vectorises).
  FivePointPass(image, distance, [](int pl, int pr, int ql, int qr, int c) {
    const auto t = static_cast<std::int16_t>(10 * c - (pl + pr + ql + qr));
    const std::uint16_t q = t <= 0 ? 0 : static_cast<std::uint16_t>((static_cast<std::uint32_t>(t) * 10923u) >> 16);
    return static_cast<std::uint8_t>(q > 255 ? 255 : q);
  });
}

void ApplyEmboss(TBitmap24& image, int distance) {
  // Weights 4, 4 below, -4, -4 above and 10 in the middle, divided by their sum 10. As with sharpen only a
  // positive sum is divided; for 0 <= t <= 4590, t div 10 is exactly (t * 6554) >> 16.
  FivePointPass(image, distance, [](int pl, int pr, int ql, int qr, int c) {
    const auto t = static_cast<std::int16_t>(4 * (pl + pr) - 4 * (ql + qr) + 10 * c);
    const std::uint16_t q = t <= 0 ? 0 : static_cast<std::uint16_t>((static_cast<std::uint32_t>(t) * 6554u) >> 16);
    return static_cast<std::uint8_t>(q > 255 ? 255 : q);
  });
}

void ApplyNoise(TBitmap24& image, int amount, TEffectRandom& random) {
  if (amount < 1) return;
  const auto n = static_cast<std::uint16_t>(std::min(amount, 255));
  const auto half = static_cast<std::int16_t>(amount >> 1);
  // Each row first gets its draws: 16-bit numbers mapped onto 0..amount-1 by multiplying (Random(amount)), in
  // flat 16-bit loops the compiler vectorises. A draw whose low product half falls below 65536 mod amount would
  // make some results more likely; such a draw is replaced by an exact one-by-one draw, so every draw stays
  // uniform.
  const auto threshold = static_cast<std::uint16_t>(65536u % n);
  const int bytes = 3 * image.Width();
  std::vector<std::uint16_t> rawDraws(static_cast<std::size_t>(bytes) + 3), rowDraws(static_cast<std::size_t>(bytes));
  std::uint64_t state = random.State();
  for (int y = 0, h = image.Height(); y < h; ++y) {
    std::uint16_t* __restrict raw = rawDraws.data();
    std::int16_t* __restrict d = reinterpret_cast<std::int16_t*>(rowDraws.data());
    for (int i = 0; i < bytes; i += 4) {
      const std::uint64_t r = TEffectRandom::Step(state);
      raw[i] = static_cast<std::uint16_t>(r);
      raw[i + 1] = static_cast<std::uint16_t>(r >> 16);
      raw[i + 2] = static_cast<std::uint16_t>(r >> 32);
      raw[i + 3] = static_cast<std::uint16_t>(r >> 48);
    }
    std::uint16_t rejected = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::uint32_t m = static_cast<std::uint32_t>(raw[i]) * n;
      rejected |= static_cast<std::uint16_t>(static_cast<std::uint16_t>(m) < threshold);
      d[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(m >> 16) - half);
    }
    if (rejected) {
      TEffectRandom local(state);
      TSmallRandomDraws exact(local, n);
      for (int i = 0; i < bytes; ++i)
        if (static_cast<std::uint16_t>(raw[i] * n) < threshold)
          d[i] = static_cast<std::int16_t>(exact.Next() - half);
      state = exact.Generator().State();
    }
    std::uint8_t* __restrict p = MemoryRow(image, y);
    // Blue, green, red of each pixel in turn, each with its own draw.
    for (int i = 0; i < bytes; ++i) {
      auto v = static_cast<std::int16_t>(p[i] + d[i]);
      v = v < 0 ? 0 : v;
      p[i] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
    }
  }
  random.Seed(state);
}
