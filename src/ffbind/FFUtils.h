#pragma once
// Texts and picture conversion shared by the engine, the probe and the player.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/dict.h>
#include <libavutil/pixfmt.h>
}

#include "ffbind/Bitmap24.h"

struct SwsContext;

// The message for a failed open of fileName with the library's error code.
std::string OpenErrorText(const std::string& fileName, int errorCode);
// Microseconds as "HH:MM:SS.mmm" (hours not wrapped); "N/A" for the libraries' no-value marker.
std::string TimeText(std::int64_t microseconds);
// Media type (0 video, 1 audio, 2 data, 3 subtitle, 4 attachment) as text.
std::string MediaKindText(int codecType);
// The codec of a stream as text: "name(long name)", else a fallback from the id or the tag.
std::string CodecText(const AVCodecParameters* par, bool encoder);
// Value of key in a metadata set, or defaultText.
std::string MetadataText(const AVDictionary* metadata, const std::string& key, const std::string& defaultText);
// The libraries' own text for an error code.
std::string ErrorText(int errorCode);

// Conversion between decoded pictures and 24-bit bitmaps. One state per user (the engine keeps two per task,
// one for the hook and one for the preview; the probe and the player keep their own). Not locked.
struct TBitmapConverter {
  TBitmapConverter() = default;
  ~TBitmapConverter();
  TBitmapConverter(const TBitmapConverter&) = delete;
  TBitmapConverter& operator=(const TBitmapConverter&) = delete;

  static constexpr AVPixelFormat TargetFormat = AV_PIX_FMT_BGR24;
  std::unique_ptr<TBitmap24> Bitmap;
  std::vector<std::uint8_t> Buffer;   // conversion buffer
  std::uint8_t* Data[4] = {};         // picture description over the buffer
  int LineSize[4] = {};
  const std::uint8_t* CopiedPicture = nullptr;  // the buffer, or the caller's frame on the fast path
  SwsContext* ToRGB = nullptr;
  SwsContext* FromRGB = nullptr;
};

void ResetBitmapConverter(TBitmapConverter& state);
// Converts a picture into state.Bitmap (created and sized on first use). A BGR24 picture of even size whose
// line size equals the bitmap's row size is copied without conversion. False only when no scaler is available.
bool FrameToBitmap(TBitmapConverter& state, const std::uint8_t* const data[4], const int lineSize[4],
                   AVPixelFormat sourceFormat, int height, int width);
// Writes the bitmap back into a picture of the given format and size (the hook's "Update").
bool BitmapToFrame(TBitmapConverter& state, const TBitmap24& bitmap, std::uint8_t* const data[4],
                   const int lineSize[4], AVPixelFormat targetFormat, int height, int width);
