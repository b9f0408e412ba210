/*
 * Sizes, fills and saves the 24-bit picture, whose pixel buffer goes into a BMP file unchanged
 * behind a 54-byte header.
 */
#include "ffbind/Bitmap24.h"

#include <cstdio>
#include <cstring>
#include <memory>

void TBitmap24::SetSize(int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  // Returning before the assign is what keeps the pixels. Negative sizes are already 0 here, so
  // (-5, 10) gives an empty buffer.
  if (width == FWidth && height == FHeight) return;
  FWidth = width;
  FHeight = height;
  FStride = StrideFor(width);
  FPixels.assign(static_cast<std::size_t>(FStride) * height, 0);
}

void TBitmap24::Fill(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* p = ScanLine(y);
    for (int x = 0; x < FWidth; ++x, p += 3) {
      p[0] = blue;
      p[1] = green;
      p[2] = red;
    }
  }
}

namespace {
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = v & 0xff;
  p[1] = v >> 8;
}
// Writes the low byte first, as BMP requires, whatever the machine's own byte order.
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xff;
}
}  // namespace

bool TBitmap24::SaveToBmp(const std::string& fileName) const {
  std::uint8_t header[54] = {};
  const std::uint32_t imageSize = static_cast<std::uint32_t>(FPixels.size());
  header[0] = 'B';
  header[1] = 'M';
  Put32(header + 2, 54 + imageSize);
  Put32(header + 10, 54);
  Put32(header + 14, 40);
  Put32(header + 18, static_cast<std::uint32_t>(FWidth));
  // A positive height declares the rows bottom-up, matching ScanLine.
  Put32(header + 22, static_cast<std::uint32_t>(FHeight));
  Put16(header + 26, 1);
  Put16(header + 28, 24);
  Put32(header + 34, imageSize);
  Put32(header + 38, 2835);  // 72 dpi
  Put32(header + 42, 2835);
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(fileName.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  if (std::fwrite(header, 1, sizeof header, f.get()) != sizeof header) return false;
  if (imageSize && std::fwrite(FPixels.data(), 1, imageSize, f.get()) != imageSize) return false;
  // Written data may still sit in the stream's buffer, so a full disk can show up only here; the
  // result of the later fclose is not seen.
  return std::fflush(f.get()) == 0;
}
