#include "widgets/BitmapImage.h"

#include <cstring>

#include "ffbind/Bitmap24.h"

QImage BitmapToImage(const TBitmap24& bitmap) {
  if (bitmap.Empty()) return QImage();
  // The byte order blue, green, red is Qt's BGR888; only the row order and the padding differ.
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
  if (image.isNull()) return image;
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap.Width()) * 3;
  for (int y = 0; y < bitmap.Height(); ++y) std::memcpy(image.scanLine(y), bitmap.ScanLine(y), rowBytes);
  return image;
}
