/*
 * Turns small tables of numbers into 24-bit pictures and back, so that a test can compare a whole
 * picture with a literal. Each pixel is three bytes, blue first, and rows start Stride() bytes
 * apart, which steps over any padding. Coordinates are not checked.
 */
#include "EffectTestImages.h"

#include <ostream>
#include <random>

// GoogleTest finds this by argument lookup and prints failed pixels as (blue,green,red).
void PrintTo(const TPx& p, std::ostream* os) { *os << "(" << p.B << "," << p.G << "," << p.R << ")"; }

TBitmap24 ImageOf(const TPxRows& rows) {
  // The first row sets the width, so the others must be as long; no rows give a 0 x 0 picture.
  TBitmap24 image(static_cast<int>(rows.empty() ? 0 : rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < image.Height(); ++y) {
    std::uint8_t* p = image.Bits() + y * image.Stride();
    for (const TPx& px : rows[y]) {
      *p++ = static_cast<std::uint8_t>(px.B);
      *p++ = static_cast<std::uint8_t>(px.G);
      *p++ = static_cast<std::uint8_t>(px.R);
    }
  }
  return image;
}

TBitmap24 GreyImage(const TGreyRows& rows) {
  TPxRows px;
  for (const auto& row : rows) {
    px.emplace_back();
    for (int v : row) px.back().push_back({v, v, v});
  }
  return ImageOf(px);
}

TPx PixelAt(const TBitmap24& image, int x, int memoryRow) {
  const std::uint8_t* p = image.Bits() + memoryRow * image.Stride() + 3 * x;
  return {p[0], p[1], p[2]};
}

TPxRows PixelsOf(const TBitmap24& image) {
  TPxRows rows(image.Height());
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) rows[y].push_back(PixelAt(image, x, y));
  return rows;
}

TGreyRows ChannelOf(const TBitmap24& image, int channel) {
  TGreyRows rows(image.Height());
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      rows[y].push_back(image.Bits()[y * image.Stride() + 3 * x + channel]);
  return rows;
}

TBitmap24 RandomImage(int width, int height, std::uint32_t seed) {
  TBitmap24 image(width, height);
  std::mt19937 gen(seed);
  // The standard fixes the output of mt19937, so a seed gives the same bytes everywhere.
  for (std::size_t i = 0; i < image.ByteSize(); ++i) image.Bits()[i] = static_cast<std::uint8_t>(gen());
  return image;
}
