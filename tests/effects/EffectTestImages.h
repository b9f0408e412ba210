#pragma once
// Small pictures for the effect tests, written and read in memory order: row 0 is the bottom row of the picture.
#include <cstdint>
#include <vector>

#include "ffbind/Bitmap24.h"

struct TPx {
  int B = 0, G = 0, R = 0;
  bool operator==(const TPx&) const = default;
};
void PrintTo(const TPx& p, std::ostream* os);

using TGreyRows = std::vector<std::vector<int>>;
using TPxRows = std::vector<std::vector<TPx>>;

// rows[y][x] is the pixel at column x of memory row y.
TBitmap24 ImageOf(const TPxRows& rows);
// All three channels alike.
TBitmap24 GreyImage(const TGreyRows& rows);
TPxRows PixelsOf(const TBitmap24& image);
// One channel (0 blue, 1 green, 2 red) of every pixel.
TGreyRows ChannelOf(const TBitmap24& image, int channel);
TPx PixelAt(const TBitmap24& image, int x, int memoryRow);
// Reproducible noise pictures; padding bytes hold noise too.
TBitmap24 RandomImage(int width, int height, std::uint32_t seed);
