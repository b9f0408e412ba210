#include "effects/OldFilm.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "effects/EffectImage.h"
#include "effects/EffectRandom.h"

TOLDLine::TOLDLine(TEffectRandom& random, int width) {
  X = random.Random(width);
  Speed = (random.Random(10) - 5) / 5.0;
  Life = random.Random(90) + 10;
  Thickness = random.Random(3) + 1;
}

void TOLDLine::Draw(TBitmap24& image) {
  // Round to nearest with halves to the even neighbour (the default rounding mode).
  const double column = std::nearbyint(X);
  if (column >= 0 && column < image.Width()) {
    const int x = static_cast<int>(column);
    for (int y = 0, h = image.Height(); y < h; ++y) {
      std::uint8_t* p = MemoryRow(image, y) + 3 * x;
      p[0] = Color.Blue;
      p[1] = Color.Green;
      p[2] = Color.Red;
    }
  }
  X += Speed;
  --Life;
  if (Life <= 0) Dead = true;
}

int ScratchLineCountFor(int oldFilm) { return oldFilm / 5 + 1; }

void RebuildScratchLines(TScratchLines& lines, int oldFilm, int width, TEffectRandom& random) {
  lines.clear();
  for (int i = 0, n = ScratchLineCountFor(oldFilm); i < n; ++i)
    lines.push_back(std::make_unique<TOLDLine>(random, width));
}

void DrawScratchLines(TScratchLines& lines, TBitmap24& image, TEffectRandom& random) {
  // The count is taken once: lines appended during the loop are only drawn when they land in a place the loop
  // has still to visit.
  for (std::size_t i = 0, n = lines.size(); i < n && i < lines.size(); ++i) {
    lines[i]->Draw(image);
    if (lines[i]->Dead) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      lines.push_back(std::make_unique<TOLDLine>(random, image.Width()));
    }
  }
}

bool ReadOldFilmFrame(TOldFilmFrameSource& source, TBitmap24& picture, const std::function<void()>& betweenTries) {
  source.DecodeNextFrame();  // skipped
  bool ok = source.DecodeNextFrame();
  // A clip that ends is rewound and read again. It gets two chances: a clip that gives nothing even then, or a
  // failure that is not the end of the clip (no video, no decoder), leaves the clip picture out for this frame.
  for (int rewinds = 0; !ok && rewinds < 2; ++rewinds) {
    if (!source.EndOfStream()) return false;
    if (betweenTries) betweenTries();
    source.Rewind();
    source.DecodeNextFrame();  // skipped
    ok = source.DecodeNextFrame();
  }
  return ok && source.GetBitmap(picture) && !picture.Empty();
}

void ScatterDust(TBitmap24& image, const TBitmap24& original, TEffectRandom& random) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(image.Width()) * image.Height();
  const std::uint64_t bytes = 3 * pixels;
  if (pixels == 0 || bytes > 0xffffffffull || original.ByteSize() < image.ByteSize()) return;
  std::uint8_t* e = image.Bits();
  const std::uint8_t* o = original.Bits();
  // Random(n) twice from each 64-bit number: the high 32 bits of (32-bit half) x n, drawn again when the low 32
  // bits fall below 2^32 mod n (rare), which keeps every position exactly uniform.
  const auto n = static_cast<std::uint32_t>(bytes);
  const std::uint32_t threshold = static_cast<std::uint32_t>(-n) % n;
  std::uint64_t state = random.State();
  std::uint64_t done = 0;
  auto take = [&](std::uint32_t half) {
    const std::uint64_t m = static_cast<std::uint64_t>(half) * n;
    if (static_cast<std::uint32_t>(m) < threshold || done == pixels) return;
    const auto k = static_cast<std::uint32_t>(m >> 32);
    e[k] = o[k];
    ++done;
  };
  while (done < pixels) {
    const std::uint64_t r = TEffectRandom::Step(state);
    take(static_cast<std::uint32_t>(r >> 32));
    take(static_cast<std::uint32_t>(r));
  }
  random.Seed(state);
}

void ResizeBilinear(const TBitmap24& source, TBitmap24& target) {
  const std::uint32_t sw = source.Width(), sh = source.Height();
  const std::uint32_t dw = target.Width(), dh = target.Height();
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return;
  const std::uint32_t ax = ((sw - 1) * 65536u) / dw;
  const std::uint32_t ay = ((sh - 1) * 65536u) / dh;
  // Per destination column: its first source byte and the fraction fx.
  std::vector<std::uint32_t> columnByte(dw), columnFraction(dw);
  for (std::uint32_t i = 0; i < dw; ++i) {
    const std::uint32_t cx = i * ax;
    columnByte[i] = 3 * (cx >> 16);
    columnFraction[i] = cx & 0xffff;
  }
  // Each channel is ((e - h0) A + h0 B + (f - h1) C + h1 D) >> 16 with A, B the left and right pixel of the row
  // below and C, D of the row above. Rewritten as eA + fC + h0 (B - A) + h1 (D - C) (the same integer), the
  // parts that do not depend on the destination column are worked out once per source column and row. The right
  // neighbour of the last source column only ever gets the weight 0 (a source one pixel wide); it is taken from
  // the column itself so that nothing outside the row is read.
  std::vector<std::int32_t> vertical(3 * sw), lowerStep(3 * sw), upperStep(3 * sw);
  for (std::uint32_t j = 0; j < dh; ++j) {
    const std::uint32_t cy = j * ay;
    const std::uint32_t y0 = cy >> 16;
    const std::uint32_t y1 = y0 + 1 < sh ? y0 + 1 : y0;
    const std::uint32_t fy = cy & 0xffff;
    const auto e = static_cast<std::int32_t>(65536 - fy);
    const auto f = static_cast<std::int32_t>(fy + 1);
    const std::uint8_t* r0 = MemoryRow(source, static_cast<int>(y0));
    const std::uint8_t* r1 = MemoryRow(source, static_cast<int>(y1));
    for (std::uint32_t k = 0; k < 3 * sw; ++k) {
      vertical[k] = e * r0[k] + f * r1[k];
      const std::uint32_t right = k + 3 < 3 * sw ? k + 3 : k;
      lowerStep[k] = r0[right] - r0[k];
      upperStep[k] = r1[right] - r1[k];
    }
    std::uint8_t* out = MemoryRow(target, static_cast<int>(j));
    for (std::uint32_t i = 0; i < dw; ++i, out += 3) {
      const auto fx = static_cast<std::int64_t>(columnFraction[i]);
      const auto h0 = static_cast<std::int32_t>((e * fx) >> 16);
      const auto h1 = static_cast<std::int32_t>((f * fx) >> 16);
      const std::uint32_t b = columnByte[i];
      for (std::uint32_t k = 0; k < 3; ++k)
        out[k] = static_cast<std::uint8_t>((vertical[b + k] + h0 * lowerStep[b + k] + h1 * upperStep[b + k]) >> 16);
    }
  }
}

void MultiplyImage(TBitmap24& image, const TBitmap24& factors) {
  if (image.Width() != factors.Width() || image.Height() != factors.Height()) return;
  const int n = 3 * image.Width();
  for (int y = 0, h = image.Height(); y < h; ++y) {
    std::uint8_t* __restrict e = MemoryRow(image, y);
    const std::uint8_t* __restrict f = MemoryRow(factors, y);
    for (int i = 0; i < n; ++i) e[i] = static_cast<std::uint8_t>((e[i] * f[i]) >> 8);
  }
}

void ApplyOldFilmOverlay(TBitmap24& image, TScratchLines& lines, TEffectRandom& random, TOldFilmFrameSource* source,
                         const std::function<void()>& betweenTries, TOldFilmWork& work) {
  work.Original = image;
  DrawScratchLines(lines, image, random);
  ScatterDust(image, work.Original, random);
  if (!source || !ReadOldFilmFrame(*source, work.Original, betweenTries)) return;
  work.Film.SetSize(image.Width(), image.Height());
  ResizeBilinear(work.Original, work.Film);
  MultiplyImage(image, work.Film);
}
