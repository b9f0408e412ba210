#pragma once
// Writes a picture into an image file with FFmpeg's own image encoders, so every format of the snapshot list is
// written the same way whatever image plugins the desktop happens to have (Qt writes neither GIF nor TGA).
#include <string>

#include "ffbind/Bitmap24.h"

// The snapshot formats, in the order of the preferences' "Format:" list.
enum TPictureFormat { pfJpeg, pfBmp, pfTga, pfTiff, pfGif, pfPng };
inline constexpr int PictureFormatCount = 6;

// The file extension of a format with its point, in capitals (".JPG" ... ".PNG"); ".JPG" for a value out of range.
const char* PictureFormatExtension(int format);

// Encodes the picture in the format (JPEG at its highest quality; GIF with 256 colours chosen for the picture)
// and writes it to fileName. Nothing is left behind when it fails: false with the reason in error.
bool SavePictureFile(const TBitmap24& picture, TPictureFormat format, const std::string& fileName, std::string& error);
