#pragma once
// The effect image is a TBitmap24: 3 bytes a pixel (blue, green, red), rows stored bottom-up and padded to 4 bytes.
// The filters walk it in memory order, so "memory row 0" is the lowest row of the picture and the row "above"
// memory row y is y + 1. The in-place filters read pixels they have already changed in the same pass, and the
// old-film dust addresses raw byte positions with the padding included, so this order is part of what they do.
#include <cstddef>
#include <cstdint>

#include "ffbind/Bitmap24.h"

// Memory row y (0 = the bottom row of the picture).
inline std::uint8_t* MemoryRow(TBitmap24& image, int y) {
  return image.Bits() + static_cast<std::size_t>(y) * image.Stride();
}
inline const std::uint8_t* MemoryRow(const TBitmap24& image, int y) {
  return image.Bits() + static_cast<std::size_t>(y) * image.Stride();
}
