// The picture stage: decoded pictures turned upright and through the hooks, then one decoded (or filtered)
// picture for one video output: frame-rate synchronisation (duplicating or dropping pictures), crop, scale,
// pad with the pad colour, the preview, and the hand-over to the encoder.
// The decoded picture is handed to the encoder as it is whenever nothing has to change in it; a crop alone only
// moves the plane pointers of a reference; scaling and padding write into a picture of the encoder's size whose
// buffers come from a pool of the output stream.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ThreadedScaler.h"
#include "engine/Transcoder.h"
#include "ffbind/FFUtils.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {
constexpr int PictureAlign = 32;    // row alignment the scaler's vector code likes
constexpr int PicturePadding = 64;  // readers may look a little past the last row

bool Addressable(const AVPixFmtDescriptor* desc) {
  return desc && !(desc->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL));
}

// The planes of a picture moved by (top, left) pixels: a crop, or the inner area of a padded picture.
bool OffsetPlanes(AVPixelFormat format, std::uint8_t* const src[], const int lineSize[], int top, int left,
                  std::uint8_t* dst[4]) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (!Addressable(desc)) return false;
  int steps[4];
  av_image_fill_max_pixsteps(steps, nullptr, desc);
  for (int p = 0; p < 4; ++p) {
    dst[p] = src[p];
    if (!src[p]) continue;
    const bool chroma = (p == 1 || p == 2) && desc->nb_components > 2;
    const int y = chroma ? top >> desc->log2_chroma_h : top;
    const int x = chroma ? left >> desc->log2_chroma_w : left;
    dst[p] = src[p] + static_cast<std::ptrdiff_t>(y) * lineSize[p] + static_cast<std::ptrdiff_t>(x) * steps[p];
  }
  return true;
}

void FillRow(std::uint8_t* row, int count, int bytes, unsigned value, bool bigEndian) {
  if (bytes == 1) {
    std::memset(row, static_cast<int>(value), count);
    return;
  }
  const std::uint8_t high = static_cast<std::uint8_t>(value >> 8), low = static_cast<std::uint8_t>(value);
  for (int i = 0; i < count; ++i) {
    row[2 * i] = bigEndian ? high : low;
    row[2 * i + 1] = bigEndian ? low : high;
  }
}

// Fills the border around the inner area with the pad colour (Y, U, V). Planar YUV and grey pictures only.
bool FillBorder(AVFrame* picture, int top, int bottom, int left, int right, const int yuv[3]) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
  if (!Addressable(desc) || (desc->flags & AV_PIX_FMT_FLAG_RGB) ||
      av_pix_fmt_count_planes(static_cast<AVPixelFormat>(picture->format)) != desc->nb_components)
    return false;
  const int depth = desc->comp[0].depth;
  if (depth > 16) return false;
  const int bytes = depth > 8 ? 2 : 1;
  const bool bigEndian = desc->flags & AV_PIX_FMT_FLAG_BE;
  for (int c = 0; c < desc->nb_components; ++c) {
    const bool chroma = desc->nb_components > 2 && (c == 1 || c == 2);
    const bool alpha = (desc->nb_components == 2 && c == 1) || c == 3;
    const unsigned value = alpha ? (1u << depth) - 1 : static_cast<unsigned>(yuv[c]) << (depth - 8);
    const int sw = chroma ? desc->log2_chroma_w : 0, sh = chroma ? desc->log2_chroma_h : 0;
    const int width = AV_CEIL_RSHIFT(picture->width, sw), height = AV_CEIL_RSHIFT(picture->height, sh);
    const int innerTop = top >> sh, innerLeft = left >> sw;
    const int innerBottom = innerTop + AV_CEIL_RSHIFT(picture->height - top - bottom, sh);
    const int innerRight = innerLeft + AV_CEIL_RSHIFT(picture->width - left - right, sw);
    std::uint8_t* plane = picture->data[desc->comp[c].plane];
    const int lineSize = picture->linesize[desc->comp[c].plane];
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * lineSize;
      if (y < innerTop || y >= innerBottom) {
        FillRow(row, width, bytes, value, bigEndian);
      } else {
        FillRow(row, innerLeft, bytes, value, bigEndian);
        if (innerRight < width) FillRow(row + innerRight * bytes, width - innerRight, bytes, value, bigEndian);
      }
    }
  }
  return true;
}
}  // namespace

// One piece of the picture stage's work (Pipeline.h); true when it goes on to the encoding stage.
bool TTranscoder::PictureWork(TStageWork& work) {
  switch (work.Kind) {
    case TStageWork::wkPicture:
      ProcessPicture(work.Stream, work.Frame.get(), work.Pts, work.ReachesStart);
      return false;
    case TStageWork::wkFlushGraphs:
      FlushFilterGraphs(work.Stream);
      return false;
    case TStageWork::wkReport:
      TakeReportPart(*work.Report, stPicture);
      return true;
    default:
      return true;
  }
}

// A decoded picture of input stream `stream` shown at pts (microseconds): turned upright, through the hooks
// (every decoded picture counts for them), then to every output that encodes it, unless it is shown only
// before the start point.
void TTranscoder::ProcessPicture(int stream, AVFrame* frame, std::int64_t pts, bool reachesStart) {
  TStageScope scope(stPicture);
  TInputStream& ist = Ist[stream];
  if (!TurnUpright(ist, frame)) return;
  Task.PreprocessVideoFrame(stream, frame, pts);
  if (!reachesStart) return;
  for (TOutputStream& ost : Ost) {
    if (ost.SourceIndex != stream || !ost.EncodingNeeded || ost.Setup->Kind != AVMEDIA_TYPE_VIDEO) continue;
    if (ost.Graph)
      FilterVideoFrame(ost, ist, frame, pts);
    else
      VideoOutput(ost, ist, frame, pts);
  }
}

// The picture of the encoder's size that scaling and padding write into. Its buffers come from a pool of the
// output stream: while the encoder (or the queue in front of it) still holds the last one, the next picture
// takes another buffer of the pool instead of a new allocation.
void TTranscoder::MakeOutputPicture(TOutputStream& ost, const char* failure) {
  const AVCodecContext* enc = ost.Enc;
  const int size = av_image_get_buffer_size(enc->pix_fmt, enc->width, enc->height, PictureAlign);
  if (size <= 0) Raise(failure);
  ost.PicturePool.reset(av_buffer_pool_init(static_cast<std::size_t>(size) + PicturePadding, nullptr));
  ost.Picture = MakeFrame();
  if (!ost.PicturePool || !ost.Picture) Raise(failure);
  ost.Picture->width = enc->width;
  ost.Picture->height = enc->height;
  ost.Picture->format = enc->pix_fmt;
  if (!RenewOutputPicture(ost)) Raise(failure);
}

// A fresh buffer for the output picture; what it held before is not kept (every pixel is written again).
bool TTranscoder::RenewOutputPicture(TOutputStream& ost) {
  AVFrame* picture = ost.Picture.get();
  av_buffer_unref(&picture->buf[0]);
  picture->buf[0] = av_buffer_pool_get(ost.PicturePool.get());
  return picture->buf[0] &&
         av_image_fill_arrays(picture->data, picture->linesize, picture->buf[0]->data,
                              static_cast<AVPixelFormat>(picture->format), picture->width, picture->height,
                              PictureAlign) >= 0;
}

// A picture stored sideways (a phone's display matrix) is turned as it is shown before the hooks, the crop,
// the scaler, the filters and the preview see it: all of them work on the picture the user sees.
bool TTranscoder::TurnUpright(TInputStream& ist, AVFrame* frame) {
  if (!ist.Upright.Rotation()) return true;
  const AVFrame* turned = ist.Upright.Turn(frame);
  if (!turned) {
    FailOrLog("error turning picture upright");
    return false;
  }
  av_frame_unref(frame);
  if (av_frame_ref(frame, turned) < 0) Raise("Out of memory");
  return true;
}

void TTranscoder::VideoOutput(TOutputStream& ost, TInputStream& ist, AVFrame* in, std::int64_t pts) {
  TOutputStreamSetup& setup = *ost.Setup;
  AVCodecContext* enc = ost.Enc;

  // 1.-2. how many pictures this one becomes on the output's time line
  const double syncIpts = static_cast<double>(pts - Options.StartTime) / AV_TIME_BASE / av_q2d(enc->time_base);
  const double delta = syncIpts - static_cast<double>(setup.SyncOpts);
  std::int64_t frames = 1;
  const auto drop = [&] {
    ++DropFrames;
    ++DupDropEvents;
    if (Options.Verbose > 2) Log(llVerbose, "*** drop!");
  };
  if (Options.VideoSyncMethod != 0) {
    const bool variable = Options.VideoSyncMethod == 2 ||
                          (Options.VideoSyncMethod == -1 &&
                           (OutputContext(ost.FileIndex)->oformat->flags & AVFMT_VARIABLE_FPS));
    if (delta < -1.1)
      frames = 0;
    else if (variable) {
      if (delta <= -0.6)
        frames = 0;
      else if (delta > 0.6)
        setup.SyncOpts = std::llrint(syncIpts);
    } else if (delta > 1.1)
      frames = std::llrint(delta);
    if (frames == 0) {
      drop();
    } else if (frames > 1) {
      DupFrames += static_cast<int>(frames - 1);
      ++DupDropEvents;
      if (Options.Verbose > 2) Log(llVerbose, FormatText("*** %d dup!", static_cast<int>(frames - 1)));
    }
  } else {
    setup.SyncOpts = std::llrint(syncIpts);
    // The encoder takes no picture at or before the time of the previous one.
    if (setup.LastVideoPts != NoPts && setup.SyncOpts <= setup.LastVideoPts) {
      frames = 0;
      drop();
    }
  }
  // 3.
  frames = std::min<std::int64_t>(frames, static_cast<std::int64_t>(Options.MaxFrames[0]) - setup.FrameNumber);
  if (frames <= 0) return;

  // 4.-6. crop, size change, scale, pad
  const bool filtered = ost.Graph != nullptr;
  const auto format = static_cast<AVPixelFormat>(in->format);
  std::uint8_t* source[4] = {in->data[0], in->data[1], in->data[2], in->data[3]};
  int sourceWidth = in->width, sourceHeight = in->height;
  if (!filtered) {
    const int croppedWidth = in->width - ost.LeftBand - ost.RightBand;
    const int croppedHeight = in->height - ost.TopBand - ost.BottomBand;
    if (croppedWidth != ost.ResampleWidth || croppedHeight != ost.ResampleHeight || in->format != ost.ResamplePixFmt) {
      const std::string message =
          FormatText("Input Stream #%d.%d frame size changed to %dx%d, %s", ist.FileIndex, ist.StreamIndex, in->width,
                     in->height, av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "none");
      Log(llQuiet, message);
      if (!ost.Resample) Raise(message);
      ost.TopBand = static_cast<int>(static_cast<std::int64_t>(in->height) * setup.CropTop / ost.ScalerMadeForHeight) & ~1;
      ost.BottomBand =
          static_cast<int>(static_cast<std::int64_t>(in->height) * setup.CropBottom / ost.ScalerMadeForHeight) & ~1;
      ost.LeftBand = static_cast<int>(static_cast<std::int64_t>(in->width) * setup.CropLeft / ost.ScalerMadeForWidth) & ~1;
      ost.RightBand =
          static_cast<int>(static_cast<std::int64_t>(in->width) * setup.CropRight / ost.ScalerMadeForWidth) & ~1;
      ost.ResampleWidth = in->width - ost.LeftBand - ost.RightBand;
      ost.ResampleHeight = in->height - ost.TopBand - ost.BottomBand;
      ost.ResamplePixFmt = in->format;
      ost.Scaler.reset(MakeThreadedScaler(ost.ResampleWidth, ost.ResampleHeight, format,
                                          enc->width - setup.PadLeft - setup.PadRight,
                                          enc->height - setup.PadTop - setup.PadBottom, enc->pix_fmt,
                                          Task.ScalerFlags()));
      if (!ost.Scaler) Raise("Cannot get resampling context");
    }
    if (ost.Crop) {
      if (!OffsetPlanes(format, in->data, in->linesize, ost.TopBand, ost.LeftBand, source)) {
        FailOrLog("error cropping picture");
        return;
      }
      sourceWidth = ost.ResampleWidth;
      sourceHeight = ost.ResampleHeight;
    }
  }

  AVFrame* picture = in;
  if (ost.Picture && (ost.Resample || ost.Pad)) {
    picture = ost.Picture.get();
    // The encoder may still hold the previous picture; then the new one takes a buffer of its own.
    if (!av_frame_is_writable(picture) && !RenewOutputPicture(ost))
      Raise("Cannot allocate temp picture, check pix fmt");
    std::uint8_t* inner[4];
    if (!OffsetPlanes(static_cast<AVPixelFormat>(picture->format), picture->data, picture->linesize, setup.PadTop,
                      setup.PadLeft, inner)) {
      FailOrLog("error padding picture");
      return;
    }
    if (ost.Resample) {
      if (!ScalePicture(ost.Scaler.get(), in, source, sourceWidth, sourceHeight, picture, inner,
                        enc->width - setup.PadLeft - setup.PadRight, enc->height - setup.PadTop - setup.PadBottom)) {
        FailOrLog("error scaling picture");
        return;
      }
    } else {
      if (sourceWidth + setup.PadLeft + setup.PadRight != picture->width ||
          sourceHeight + setup.PadTop + setup.PadBottom != picture->height || in->format != picture->format)
        Raise(FormatText("Input Stream #%d.%d frame size changed to %dx%d, %s", ist.FileIndex, ist.StreamIndex,
                         in->width, in->height, av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "none"));
      av_image_copy(inner, picture->linesize, const_cast<const std::uint8_t**>(source), in->linesize, format,
                    sourceWidth, sourceHeight);
    }
    if (ost.Pad && !FillBorder(picture, setup.PadTop, setup.PadBottom, setup.PadLeft, setup.PadRight, setup.PadColor)) {
      FailOrLog("error padding picture");
      return;
    }
    picture->sample_aspect_ratio = enc->sample_aspect_ratio;
  } else if (ost.Crop && !filtered) {
    picture = ost.CropView.get();
    av_frame_unref(picture);
    if (av_frame_ref(picture, in) < 0) Raise("Out of memory");
    for (int p = 0; p < 4; ++p) picture->data[p] = source[p];
    picture->width = sourceWidth;
    picture->height = sourceHeight;
  }
  if (picture->width != enc->width || picture->height != enc->height || picture->format != enc->pix_fmt)
    Raise(FormatText("Input Stream #%d.%d frame size changed to %dx%d, %s", ist.FileIndex, ist.StreamIndex, in->width,
                     in->height, av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "none"));

  // 7. the pictures to write
  picture->interlaced_frame = in->interlaced_frame;
  picture->top_field_first = setup.TopFieldFirst != -1 ? setup.TopFieldFirst : in->top_field_first;
  picture->quality = Options.SameQuality ? in->quality : enc->global_quality;
  for (std::int64_t i = 0; i < frames; ++i) {
    if (Task.StopRequested()) break;
    picture->pts = setup.SyncOpts;
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    if (Task.PreviewFlagsSet()) Task.PreviewFrame(picture, enc);
    SendPicture(ost, picture);
    setup.LastVideoPts = setup.SyncOpts;
    ++setup.SyncOpts;
    ++setup.FrameNumber;
  }
}

// To the encoder: at once, or as a reference of its own to the encoding stage.
void TTranscoder::SendPicture(TOutputStream& ost, AVFrame* picture) {
  if (!Pipeline) {
    EncodeFrame(ost, picture);
    return;
  }
  TStageWork work{TStageWork::wkEncode};
  work.Stream = OutputStreamNumber(ost);
  work.Frame = MakeFrame();
  if (!work.Frame || av_frame_ref(work.Frame.get(), picture) < 0) Raise("Out of memory");
  Pipeline->SendToEncoder(std::move(work));
}
