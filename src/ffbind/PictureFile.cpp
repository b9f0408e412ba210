/*
 * Turns a picture into one encoded image on disk. The format picks a codec and a pixel layout from
 * a table, the bitmap is brought into a frame of that layout, the encoder makes a packet from it
 * and the packet's bytes become the file. The palette format is filled by FillPaletted; the others
 * go through the scaler. The FFmpeg objects sit in owning pointers, so an early return frees them.
 */
#include "ffbind/PictureFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "ffbind/FFUtils.h"
#include "ffbind/Handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

struct TFormatCodec {
  const char* Extension;
  AVCodecID Codec;
  AVPixelFormat PixelFormat;
};
// Indexed by the TPictureFormat value, so the rows must keep the order of that enum.
constexpr TFormatCodec FormatCodecs[PictureFormatCount] = {
    {".JPG", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ444P},  // no colour subsampling at the highest quality
    {".BMP", AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24},
    {".TGA", AV_CODEC_ID_TARGA, AV_PIX_FMT_BGR24},
    {".TIFF", AV_CODEC_ID_TIFF, AV_PIX_FMT_RGB24},
    {".GIF", AV_CODEC_ID_GIF, AV_PIX_FMT_PAL8},
    {".PNG", AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24},
};

// A palette of 6 x 7 x 6 levels of red, green and blue (252 colours) and the nearest entry of each pixel, with
// the error spread to the neighbours (Floyd-Steinberg): a still picture keeps its gradients.
void FillPaletted(const TBitmap24& picture, AVFrame* frame) {
  constexpr int Levels[3] = {6, 7, 6};
  auto* palette = reinterpret_cast<std::uint32_t*>(frame->data[1]);
  // The colour cube fills entries 0 to 251; the last four stay opaque black and no pixel refers to
  // them.
  for (int i = 0; i < 256; ++i) palette[i] = 0xff000000u;
  for (int r = 0; r < Levels[0]; ++r)
    for (int g = 0; g < Levels[1]; ++g)
      for (int b = 0; b < Levels[2]; ++b) {
        // Must match the index formula used for the pixels below. The brightest entry is (5 * 7 +
        // 6) * 6 + 5 = 251.
        const int index = (r * Levels[1] + g) * Levels[2] + b;
        palette[index] = 0xff000000u | (std::uint32_t(r * 255 / (Levels[0] - 1)) << 16) |
                         (std::uint32_t(g * 255 / (Levels[1] - 1)) << 8) | std::uint32_t(b * 255 / (Levels[2] - 1));
      }
  const int w = picture.Width();
  // Pixel x keeps its error in cell x + 1. The spare cell at each end takes what spills over the
  // left and right edges, so the loop needs no edge checks.
  std::vector<int> error(static_cast<std::size_t>(w + 2) * 3 * 2, 0);  // this row and the next, per channel
  for (int y = 0; y < picture.Height(); ++y) {
    int* here = error.data() + (y % 2) * (w + 2) * 3;
    int* next = error.data() + ((y + 1) % 2) * (w + 2) * 3;
    // This half still holds the errors of the row before, which are used up; left in place they
    // would be added again.
    std::fill(next, next + (w + 2) * 3, 0);
    const std::uint8_t* row = picture.ScanLine(y);
    std::uint8_t* out = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
    for (int x = 0; x < w; ++x) {
      int level[3];
      int value[3];
      for (int c = 0; c < 3; ++c) {
        // The bitmap's bytes are blue, green, red.
        const int wanted = std::clamp(row[x * 3 + 2 - c] + here[(x + 1) * 3 + c] / 16, 0, 255);
        // Rounds to the nearest level. A red of 120 gives (120 * 5 + 127) / 255 = 2, shown as 2 *
        // 255 / 5 = 102, which leaves a rest of 18.
        level[c] = (wanted * (Levels[c] - 1) + 127) / 255;
        value[c] = level[c] * 255 / (Levels[c] - 1);
        const int rest = wanted - value[c];
        // The shares are kept in sixteenths and divided when read: a rest of 18 adds 126 to the
        // right, then 54, 90 and 18 below, together 18 * 16.
        here[(x + 2) * 3 + c] += rest * 7;
        next[x * 3 + c] += rest * 3;
        next[(x + 1) * 3 + c] += rest * 5;
        next[(x + 2) * 3 + c] += rest;
      }
      out[x] = static_cast<std::uint8_t>((level[0] * Levels[1] + level[1]) * Levels[2] + level[2]);
    }
  }
}

}  // namespace

const char* PictureFormatExtension(int format) {
  return FormatCodecs[format >= 0 && format < PictureFormatCount ? format : 0].Extension;
}

bool SavePictureFile(const TBitmap24& picture, TPictureFormat format, const std::string& fileName, std::string& error) {
  if (picture.Empty()) {
    error = "no picture";
    return false;
  }
  const TFormatCodec& kind = FormatCodecs[format >= 0 && format < PictureFormatCount ? format : 0];
  const AVCodec* codec = avcodec_find_encoder(kind.Codec);
  if (!codec) {
    error = std::string("no encoder for ") + kind.Extension;
    return false;
  }
  TCodecContextPtr context(avcodec_alloc_context3(codec));
  TFramePtr frame(av_frame_alloc());
  TPacketPtr packet(av_packet_alloc());
  if (!context || !frame || !packet) {
    error = ErrorText(AVERROR(ENOMEM));
    return false;
  }
  context->width = picture.Width();
  context->height = picture.Height();
  context->pix_fmt = kind.PixelFormat;
  // A video encoder does not open without a time base; for a single picture its value has no
  // effect on the image.
  context->time_base = {1, 25};
  if (kind.Codec == AV_CODEC_ID_MJPEG) {
    // The highest quality: the finest quantiser everywhere.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA;
    context->qmin = context->qmax = 1;
    context->color_range = AVCOL_RANGE_JPEG;
  }
  int result = avcodec_open2(context.get(), codec, nullptr);
  frame->format = kind.PixelFormat;
  frame->width = picture.Width();
  frame->height = picture.Height();
  // With the fixed-quantiser flag the JPEG encoder takes its quality from the frame, so the
  // context's value is repeated here.
  frame->quality = context->global_quality;
  // Needs the format and size set above. For the palette format it also allocates data[1], where
  // FillPaletted writes the colours.
  if (result >= 0) result = av_frame_get_buffer(frame.get(), 0);
  if (result < 0) {
    error = ErrorText(result);
    return false;
  }
  if (kind.PixelFormat == AV_PIX_FMT_PAL8) {
    FillPaletted(picture, frame.get());
  } else {
    TSwsContextPtr converter(sws_getContext(picture.Width(), picture.Height(), AV_PIX_FMT_BGR24, picture.Width(),
                                            picture.Height(), kind.PixelFormat, SWS_BICUBIC | SWS_ACCURATE_RND,
                                            nullptr, nullptr, nullptr));
    if (!converter) {
      error = "cannot convert the picture";
      return false;
    }
    // The bitmap's rows go from the bottom up: start at the top row and step backwards.
    const std::uint8_t* source[4] = {picture.ScanLine(0), nullptr, nullptr, nullptr};
    const int pitches[4] = {-picture.Stride(), 0, 0, 0};
    sws_scale(converter.get(), source, pitches, 0, picture.Height(), frame->data, frame->linesize);
  }
  result = avcodec_send_frame(context.get(), frame.get());
  // The null frame tells the encoder that no more input follows, so it hands out the packet even
  // if it would otherwise wait for further frames.
  if (result >= 0) result = avcodec_send_frame(context.get(), nullptr);
  if (result >= 0) result = avcodec_receive_packet(context.get(), packet.get());
  if (result < 0) {
    error = ErrorText(result);
    return false;
  }

  // Written beside its final name and renamed: a failed write never leaves half a picture under that name.
  const std::filesystem::path target = std::filesystem::u8path(fileName);
  std::filesystem::path temporary = target;
  // Appended to the full name, "a.png" becoming "a.png.part", so the file lies in the target's
  // folder and the rename stays within one file system.
  temporary += ".part";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    error = ErrorText(AVERROR(errno));
    return false;
  }
  const bool written = std::fwrite(packet->data, 1, static_cast<std::size_t>(packet->size), file) ==
                       static_cast<std::size_t>(packet->size);
  // Closing flushes the buffered bytes, so a full disk may show only here; the result counts as
  // much as that of the write.
  const bool closed = std::fclose(file) == 0;
  std::error_code failure;
  if (written && closed) std::filesystem::rename(temporary, target, failure);
  if (!written || !closed || failure) {
    // The text is taken before the removal, which overwrites failure with its own result.
    error = failure ? failure.message() : "the picture could not be written";
    std::filesystem::remove(temporary, failure);
    return false;
  }
  return true;
}
