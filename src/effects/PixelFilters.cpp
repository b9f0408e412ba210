#include "effects/PixelFilters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/EffectImage.h"
#include "effects/EffectRandom.h"

namespace {
inline std::uint8_t ClampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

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
  // grey[s] is the part that depends on the pixel's grey value m = s div 3 (s = blue + green + red),
  // part[x] the part of one channel.
  std::array<int, 768> grey{};
  std::array<int, 256> part{};
  for (int s = 0; s < 768; ++s) {
    const int m = s / 3;
    grey[s] = m + 1 - (((m + 1) * factor) >> 8);
  }
  for (int x = 0; x < 256; ++x) part[x] = ((x + 1) * factor) >> 8;
  const int w = image.Width();
  for (int y = 0, h = image.Height(); y < h; ++y) {
    std::uint8_t* p = MemoryRow(image, y);
    for (int x = 0; x < w; ++x, p += 3) {
      const int b = p[0], g = p[1], r = p[2];
      const int base = grey[b + g + r];
      p[0] = ClampByte(base + part[b]);
      p[1] = ClampByte(base + part[g]);
      p[2] = ClampByte(base + part[r]);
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
  // Weights 1, 1, 1, 1 around and -10 in the middle, divided by their sum -6.
  FivePointPass(image, distance, [](int pl, int pr, int ql, int qr, int c) {
    return ClampByte((pl + pr + ql + qr - 10 * c) / -6);
  });
}

void ApplyEmboss(TBitmap24& image, int distance) {
  // Weights 4, 4 below, -4, -4 above and 10 in the middle, divided by their sum 10.
  FivePointPass(image, distance, [](int pl, int pr, int ql, int qr, int c) {
    return ClampByte((4 * pl + 4 * pr - 4 * ql - 4 * qr + 10 * c) / 10);
  });
}

void ApplyNoise(TBitmap24& image, int amount, TEffectRandom& random) {
  if (amount < 1) return;
  TSmallRandomDraws draws(random, static_cast<std::uint32_t>(std::min(amount, 65535)));
  const int half = amount >> 1;
  const int n = 3 * image.Width();
  for (int y = 0, h = image.Height(); y < h; ++y) {
    std::uint8_t* p = MemoryRow(image, y);
    // Blue, green, red of each pixel in turn, each with its own draw.
    for (int i = 0; i < n; ++i) p[i] = ClampByte(p[i] + static_cast<int>(draws.Next()) - half);
  }
  random = draws.Generator();
}
