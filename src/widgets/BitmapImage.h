#pragma once
// Pictures of the media core (TBitmap24: BGR, rows bottom-up, padded) as Qt images.
#include <QImage>

class TBitmap24;

// A deep copy of the bitmap as a 24-bit image (a null image for an empty bitmap).
QImage BitmapToImage(const TBitmap24& bitmap);
