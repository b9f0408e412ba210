/*
 * Produces the display texts for errors, times and codecs, and moves pictures between library
 * frames and bottom-up 24-bit bitmaps. The text functions keep no state. The picture functions
 * work on a TBitmapConverter that carries its buffer and scaler contexts from call to call, so a
 * run of equal-sized frames reuses them. FrameToBitmap fills the state's own bitmap, BitmapToFrame
 * writes a given bitmap back with a second context, and ResetBitmapConverter releases everything
 * and leaves the state ready for reuse.
 */
#include "ffbind/FFUtils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "ffbind/FFmpegException.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

std::string OpenErrorText(const std::string& fileName, int errorCode) {
  const char* pattern;
  if (errorCode == -42 || errorCode == AVERROR_INVALIDDATA)
    pattern = "%s: Unknown format";
  else if (errorCode == -33)
    pattern =
        "%s: Incorrect image filename syntax.\r\nUse '%%d' to specify the image number:\r\n  for img1.jpg, img2.jpg, "
        "..., use 'img%%d.jpg';\r\n  for img001.jpg, img002.jpg, ..., use 'img%%03d.jpg'.";
  else if (errorCode == -22)
    pattern = "%s: Error while parsing header";
  else if (errorCode == -12)
    pattern = "%s: memory allocation error occurred";
  else if (errorCode == -5)
    pattern = "%s: I/O error occurred\r\nUsually that means that input file is truncated and/or corrupted.";
  else if (errorCode == -2)
    pattern = "%s: no such file or directory";
  else
    pattern = "%s: Error while opening file";
  std::string text;
  // Only %s and %% are expanded, by hand, so a percent sign inside the file name is copied as it
  // stands. The pattern text "img%%03d.jpg" comes out as "img%03d.jpg".
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      text += fileName;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      text += '%';
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}

std::string TimeText(std::int64_t t) {
  // The marker has to be caught before the arithmetic, which would turn it into a meaningless
  // time.
  if (t == AV_NOPTS_VALUE) return "N/A";
  const std::int64_t hours = t / 1000000 / 60 / 60;
  const std::int64_t minutes = (t / 1000000 / 60) % 60;
  const std::int64_t seconds = (t / 1000000) % 60;
  // Cuts the rest below a second to milliseconds without rounding: 3723456789 gives 01:02:03.456.
  const std::int64_t millis = (t % 1000000) * 1000 / 1000000;
  return FormatText("%.2d:%.2d:%.2d.%.3d", static_cast<int>(hours), static_cast<int>(minutes),
                    static_cast<int>(seconds), static_cast<int>(millis));
}

std::string MediaKindText(int codecType) {
  switch (codecType) {
    case AVMEDIA_TYPE_VIDEO: return "Video";
    case AVMEDIA_TYPE_AUDIO: return "Audio";
    case AVMEDIA_TYPE_DATA: return "Data";
    case AVMEDIA_TYPE_SUBTITLE: return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT: return "Attachment";
    default: return "Unknown";
  }
}

namespace {
// Text of nothing but white space makes b meet e and gives an empty string. The casts matter
// because isspace is undefined for negative char values.
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}
}  // namespace

// Falls back step by step: the registered encoder or decoder, the fixed MPEG-TS name, the
// descriptor's name cut to 32 characters, and last the container's tag. A null par gives empty
// text.
std::string CodecText(const AVCodecParameters* par, bool encoder) {
  if (!par) return "";
  const AVCodec* codec = encoder ? avcodec_find_encoder(par->codec_id) : avcodec_find_decoder(par->codec_id);
  if (codec) {
    const std::string longName = codec->long_name ? Trim(codec->long_name) : "";
    if (longName.empty()) return codec->name;
    return std::string(codec->name) + "(" + longName + ")";
  }
  if (par->codec_id == AV_CODEC_ID_MPEG2TS) return "mpeg2ts";
  // The stream's own codec name: what the libraries know about the id even without a codec for it.
  if (const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id); d && d->name && *d->name)
    return Trim(d->name).substr(0, 32);
  const std::uint32_t tag = par->codec_tag;
  // The tag holds its first character in the lowest byte: 0x31637661 splits into a, v, c, 1 and is
  // shown as "avc1 / 0x31637661". One byte outside 32 to 126 leaves just the number, so tag 0
  // gives "0x0000".
  const char c[4] = {static_cast<char>(tag & 0xff), static_cast<char>((tag >> 8) & 0xff),
                     static_cast<char>((tag >> 16) & 0xff), static_cast<char>((tag >> 24) & 0xff)};
  bool printable = true;
  for (char ch : c) printable = printable && static_cast<unsigned char>(ch) >= 32 && static_cast<unsigned char>(ch) <= 126;
  if (printable) return FormatText("%c%c%c%c / 0x%04X", c[0], c[1], c[2], c[3], tag);
  return FormatText("0x%04x", tag);
}

std::string MetadataText(const AVDictionary* metadata, const std::string& key, const std::string& defaultText) {
  // Flags of 0 ask for the whole key regardless of case. An entry with an empty value counts as
  // found and does not give the default.
  const AVDictionaryEntry* e = av_dict_get(metadata, key.c_str(), nullptr, 0);
  return e && e->value ? std::string(e->value) : defaultText;
}

std::string ErrorText(int errorCode) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(errorCode, text, sizeof text) < 0) std::snprintf(text, sizeof text, "Error number %d", errorCode);
  return text;
}

TBitmapConverter::~TBitmapConverter() { ResetBitmapConverter(*this); }

// Swapping with a temporary vector gives the memory back, which clear() would not do. The contexts
// are set to null because the destructor calls this again and the next conversion passes them to
// sws_getCachedContext.
void ResetBitmapConverter(TBitmapConverter& state) {
  state.Bitmap.reset();
  std::vector<std::uint8_t>().swap(state.Buffer);
  std::fill(std::begin(state.Data), std::end(state.Data), nullptr);
  std::fill(std::begin(state.LineSize), std::end(state.LineSize), 0);
  state.CopiedPicture = nullptr;
  sws_freeContext(state.ToRGB);
  state.ToRGB = nullptr;
  sws_freeContext(state.FromRGB);
  state.FromRGB = nullptr;
}

bool FrameToBitmap(TBitmapConverter& state, const std::uint8_t* const data[4], const int lineSize[4],
                   AVPixelFormat sourceFormat, int height, int width) {
  if (width <= 0 || height <= 0 || !data || !data[0]) return false;
  if (!state.Bitmap) state.Bitmap = std::make_unique<TBitmap24>();
  TBitmap24& bmp = *state.Bitmap;
  // The bitmap is resized before the conversion is attempted, so a later false leaves it at the
  // new size without the new picture copied in.
  bmp.SetSize(width, height);

  const bool convert = sourceFormat != TBitmapConverter::TargetFormat || (width & 1) || (height & 1) ||
                       lineSize[0] != bmp.Stride();
  int copyLineSize = lineSize[0];
  if (convert) {
    // Rows of the buffer are aligned for the scaler's vector code; each is copied with the bitmap's row size.
    const int size = av_image_get_buffer_size(TBitmapConverter::TargetFormat, width, height, 32);
    if (size < 0) return false;
    // The buffer only grows here. The extra 32 bytes leave room to move the start forward by up to
    // 31.
    if (state.Buffer.size() < static_cast<std::size_t>(size) + 32) state.Buffer.resize(static_cast<std::size_t>(size) + 32);
    std::uint8_t* base = state.Buffer.data();
    // An address with remainder 8 moves on by 24; the outer remainder turns a step of 32 into 0
    // for an address already aligned.
    base += (32 - reinterpret_cast<std::uintptr_t>(base) % 32) % 32;
    // Refilled on each conversion, since a resize may have moved the buffer and the picture size
    // may have changed.
    av_image_fill_arrays(state.Data, state.LineSize, base, TBitmapConverter::TargetFormat, width, height, 32);
    // The result must replace the old pointer: when size or format differ, the call frees the old
    // context and returns another. Source and target sizes are equal, so only the format changes.
    state.ToRGB = sws_getCachedContext(state.ToRGB, width, height, sourceFormat, width, height,
                                       TBitmapConverter::TargetFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!state.ToRGB) return false;
    if (sws_scale(state.ToRGB, data, lineSize, 0, height, state.Data, state.LineSize) <= 0) return false;
    state.CopiedPicture = state.Data[0];
    copyLineSize = state.LineSize[0];
  } else {
    state.CopiedPicture = data[0];
  }
  // The smaller of the two row sizes keeps the copy from reading past a source row or writing past
  // a bitmap row.
  const int rowBytes = std::min(std::abs(copyLineSize), bmp.Stride());
  for (int y = 0; y < height; ++y)
    std::memcpy(bmp.ScanLine(y), state.CopiedPicture + static_cast<std::ptrdiff_t>(y) * copyLineSize, rowBytes);
  return true;
}

// Uses only FromRGB of the state, so the bitmap need not be the state's own. Its size must match
// the picture exactly; a mismatch returns false instead of scaling.
bool BitmapToFrame(TBitmapConverter& state, const TBitmap24& bitmap, std::uint8_t* const data[4],
                   const int lineSize[4], AVPixelFormat targetFormat, int height, int width) {
  if (width <= 0 || height <= 0 || bitmap.Width() != width || bitmap.Height() != height || !data || !data[0])
    return false;
  // Matching pixels are copied directly, width * 3 bytes a row, leaving any padding in the frame
  // untouched. A negative line size fails this test and goes through the scaler.
  if (targetFormat == TBitmapConverter::TargetFormat && lineSize[0] >= width * 3) {
    for (int y = 0; y < height; ++y)
      std::memcpy(data[0] + static_cast<std::ptrdiff_t>(y) * lineSize[0], bitmap.ScanLine(y), width * 3);
    return true;
  }
  // For an odd width the chroma comes from the full-width picture: the scaler's halving shortcut reads one
  // pixel past the right edge, which puts a stray colour into the last chroma column.
  const int flags = SWS_BICUBIC | ((width & 1) ? SWS_FULL_CHR_H_INP : 0);
  state.FromRGB = sws_getCachedContext(state.FromRGB, width, height, TBitmapConverter::TargetFormat, width, height,
                                       targetFormat, flags, nullptr, nullptr, nullptr);
  if (!state.FromRGB) return false;
  // The bitmap is stored bottom-up: start at the top row and walk upwards through memory.
  const std::uint8_t* src[4] = {bitmap.ScanLine(0), nullptr, nullptr, nullptr};
  const int srcStride[4] = {-bitmap.Stride(), 0, 0, 0};
  // The scaler returns the number of rows written, so zero or a negative error code counts as
  // failure.
  return sws_scale(state.FromRGB, src, srcStride, 0, height, data, lineSize) > 0;
}
