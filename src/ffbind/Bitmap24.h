#pragma once
// The picture type handed between the parts of the program: 24 bits a pixel in the byte order blue, green,
// red; rows stored from the bottom up, each row padded to a multiple of 4 bytes (the layout of a bottom-up
// 24-bit DIB). The effects pipeline and the hook depend on this exact layout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBitmap24 {
public:
  TBitmap24() = default;
  TBitmap24(int width, int height) { SetSize(width, height); }

  // Resizes the picture. Contents are kept only when the size does not change; new memory is zeroed (black).
  void SetSize(int width, int height);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
  // Bytes per row: width x 3 rounded up to a multiple of 4.
  int Stride() const { return FStride; }
  static int StrideFor(int width) { return ((width * 24 + 31) / 32) * 4; }
  std::size_t ByteSize() const { return FPixels.size(); }

  // The first byte of the stored memory, which is the bottom row.
  std::uint8_t* Bits() { return FPixels.data(); }
  const std::uint8_t* Bits() const { return FPixels.data(); }
  // Row y counted from the top of the picture (0 = top row).
  std::uint8_t* ScanLine(int y) { return FPixels.data() + static_cast<std::size_t>(FHeight - 1 - y) * FStride; }
  const std::uint8_t* ScanLine(int y) const {
    return FPixels.data() + static_cast<std::size_t>(FHeight - 1 - y) * FStride;
  }

  void Fill(std::uint8_t blue, std::uint8_t green, std::uint8_t red);
  // Writes the picture as a Windows BMP file (the memory layout is already the file's pixel layout).
  bool SaveToBmp(const std::string& fileName) const;
  bool operator==(const TBitmap24& other) const = default;

private:
  int FWidth = 0;
  int FHeight = 0;
  int FStride = 0;
  std::vector<std::uint8_t> FPixels;
};
