// The video thread: packets to pictures (time stamps, frame skipping), a filter graph that turns them upright and
// ends in planar 4:2:0, the picture queue of two with the target time of each picture, and the hook.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "ffbind/DisplayRotation.h"
#include "ffbind/FFLogger.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/MyUtils.h"
#include "player/PlaySession.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

void TPlaySession::VideoThreadMain() {
  TCustomPlayer::MarkPipelineThread();
  TFramePtr picture = MakeFrame();
  for (;;) {
    while (Paused && !AbortRequest && !FVideoQueue.Aborted() && !PausedAtSeek && StartPausedCount == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (GetFilteredPicture(picture.get()) <= 0) break;
    if (AfterSeek && Flushed) {
      AfterSeek = false;
      PausedAtSeek = false;
    }
    // An unknown time is NaN here (0 is a time like any other: the first picture after a seek to the start).
    const double pts = picture->pts != AV_NOPTS_VALUE ? picture->pts * av_q2d(FVideoStream->time_base) : NAN;
    if (QueuePicture(picture.get(), pts, picture->pkt_pos) < 0) break;
    Player.FPictureDecoded.Set();
    EndReported = false;
    // Opened paused: the first pictures are decoded and shown all the same.
    if (const int count = StartPausedCount; count != 0) StartPausedCount = count > 1 ? 0 : count + 1;
  }
  FGraph.reset();
  ResetBitmapConverter(FHookConverter);
}

int TPlaySession::GetFilteredPicture(AVFrame* out) {
  TFramePtr decoded = MakeFrame();
  for (;;) {
    if (FGraph) {
      const int result = av_buffersink_get_frame(FGraphSink, out);
      if (result >= 0) {
        // The picture's own shape, for the display rectangle.
        if (out->sample_aspect_ratio.num <= 0) out->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(FGraphSink);
        return 1;
      }
      if (result != AVERROR(EAGAIN)) return -1;
    }
    const int got = GetVideoFrame(decoded.get());
    if (got < 0) return -1;
    if (got == 0) continue;
    if (!FGraph || decoded->width != FGraphWidth || decoded->height != FGraphHeight ||
        decoded->format != FGraphFormat) {
      if (!BuildVideoGraph(decoded.get())) {
        Logger().LogFormat(&Player, llError, "%s: cannot set up the video filters", FileName.c_str());
        return -1;
      }
    }
    if (av_buffersrc_add_frame(FGraphSource, decoded.get()) < 0) return -1;
  }
}

int TPlaySession::GetVideoFrame(AVFrame* frame) {
  AVCodecContext* decoder = FVideoDecoder.get();
  if (FVideoPending) {
    const int result = avcodec_receive_frame(decoder, frame);
    if (result == 0) return AcceptDecodedPicture(frame);
    FVideoPending = false;
    // The decoder has given back everything it held at the end of the file.
    if (FLastWasEndPacket && !EndReported) Player.ReportPosition(*this);
    return 0;
  }
  bool isFlush = false;
  if (FVideoQueue.Get(FVideoPacket.get(), isFlush, true) < 0) return -1;
  if (isFlush) {
    FlushVideo();
    return 0;
  }
  // An empty packet drains the decoder; once it is drained, further ones are answered with "end of file",
  // which is no error here.
  FLastWasEndPacket = FVideoPacket->size == 0 && !FVideoPacket->data;
  avcodec_send_packet(decoder, FLastWasEndPacket ? nullptr : FVideoPacket.get());
  av_packet_unref(FVideoPacket.get());
  FVideoPending = true;
  return 0;
}

int TPlaySession::AcceptDecodedPicture(AVFrame* frame) {
  // Which time stamp to trust: count how often each kind went backwards, and take the presentation time stamp
  // when it failed less often (or when there is no decoding time stamp).
  if (frame->pkt_dts != AV_NOPTS_VALUE) {
    if (FLastDts != AV_NOPTS_VALUE && frame->pkt_dts <= FLastDts) ++FDtsFaults;
    FLastDts = frame->pkt_dts;
  }
  if (frame->pts != AV_NOPTS_VALUE) {
    if (FLastPts != AV_NOPTS_VALUE && frame->pts <= FLastPts) ++FPtsFaults;
    FLastPts = frame->pts;
  }
  if (frame->pts == AV_NOPTS_VALUE || (FPtsFaults >= FDtsFaults && frame->pkt_dts != AV_NOPTS_VALUE))
    frame->pts = frame->pkt_dts;  // which may be unknown as well
  // Frame skipping: while the refresh finds pictures late the skip factor grows and only every n-th picture is
  // passed on.
  std::lock_guard<std::mutex> lock(FPictLock);
  FSkipCounter += 1.0f;
  if (FSkipCounter >= FSkipFactor) {
    FSkipCounter -= std::max(FSkipFactor, 1.0f);
    return 1;
  }
  ++Skipped;
  av_frame_unref(frame);
  return 0;
}

void TPlaySession::FlushVideo() {
  avcodec_flush_buffers(FVideoDecoder.get());
  FVideoPending = false;
  FLastWasEndPacket = false;
  FDtsFaults = FPtsFaults = 0;
  FLastDts = FLastPts = AV_NOPTS_VALUE;
  {
    // The pictures still queued are from before the seek: due at once, so the refresh throws them away.
    std::unique_lock<std::mutex> lock(FPictLock);
    for (TPictureSlot& slot : FPictures) slot.TargetTime = 0;
    FPictChanged.wait(lock, [this] { return FPictSize == 0 || FVideoQueue.Aborted(); });
    FCurrentPos = -1;
    FLastFramePtsKnown = false;
    FLastFrameDelay = 0;
    FFrameTimer = NowSeconds();
    FSkipFactor = 1.0f;
    FSkipCounter = 0.0f;
  }
  Flushed = true;
}

bool TPlaySession::BuildVideoGraph(const AVFrame* frame) {
  FGraphFormat = -1;
  AVRational aspect = FVideoDecoder->sample_aspect_ratio;
  if (aspect.num <= 0 || aspect.den <= 0) aspect = frame->sample_aspect_ratio;
  if (aspect.num <= 0 || aspect.den <= 0) aspect = {0, 1};
  // Planar 4:2:0 only; any scaler the graph needs for a change of format works bilinear.
  static const AVPixelFormat planar420[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
  if (!BuildUprightGraph(FGraph, FGraphSource, FGraphSink, frame, FVideoStream->time_base, aspect, Rotation, planar420,
                         "flags=bilinear"))
    return false;
  FGraphWidth = frame->width;
  FGraphHeight = frame->height;
  FGraphFormat = frame->format;
  return true;
}

int TPlaySession::QueuePicture(AVFrame* picture, double pts, std::int64_t pos) {
  std::unique_lock<std::mutex> lock(FPictLock);
  // A picture without a time stamp takes the decoder's clock, which then advances by one picture's duration.
  if (!std::isnan(pts))
    FVideoClock = pts;
  else
    pts = FVideoClock;
  FVideoClock += FFrameDuration * (1.0 + 0.5 * picture->repeat_pict);
  if (FPictSize >= PictureQueueSize && !RefreshPending) FSkipFactor = std::max(0.95f, FSkipFactor * 0.95f);
  FPictChanged.wait(lock, [this] { return FPictSize < PictureQueueSize || FVideoQueue.Aborted(); });
  if (FVideoQueue.Aborted()) return -1;

  TPictureSlot& slot = FPictures[FPictWrite];
  const int width = picture->width & ~1, height = picture->height & ~1;
  if (!slot.Allocated || slot.Width != width || slot.Height != height) {
    // The play thread prepares the display for the new size first.
    slot.Allocated = false;
    FWantedWidth = width;
    FWantedHeight = height;
    PlayQueue->Push({peAllocPicture});
    FPictChanged.wait(lock, [this, &slot] { return slot.Allocated || FVideoQueue.Aborted(); });
    if (FVideoQueue.Aborted()) return -1;
  }
  lock.unlock();

  // The slot is not read while it waits to be filled: the refresh only looks at queued slots.
  av_frame_unref(slot.Picture.get());
  av_frame_move_ref(slot.Picture.get(), picture);
  slot.SubtitlesBlended = false;
  RunHook(slot.Picture.get(), pts);
  slot.Pts = pts;
  slot.Pos = pos;
  FPictWrite = (FPictWrite + 1) % PictureQueueSize;

  lock.lock();
  slot.TargetTime = TargetTime(pts);
  ++FPictSize;
  return 0;
}

void TPlaySession::RunHook(AVFrame* picture, double pts) {
  if (!Player.Hook()) return;
  const auto handler = Player.OnHook.Get();
  if (!handler) return;
  const int width = picture->width & ~1, height = picture->height & ~1;
  // The decoder may still hold this picture as a reference: the hook writes into a copy of its own.
  if (av_frame_make_writable(picture) < 0) return;
  if (!FrameToBitmap(FHookConverter, picture->data, picture->linesize, AV_PIX_FMT_YUV420P, height, width)) {
    Logger().Log(&Player, llError, "Cannot initialize the toRGB conversion context");
    return;
  }
  TBitmap24& bitmap = *FHookConverter.Bitmap;
  try {
    (*handler)(&Player, bitmap, RoundHalfEven(pts * 1000000.0) - StartTime);
  } catch (const std::exception& e) {
    Logger().Log(&Player, llError, std::string("Error occurs OnHook: ") + e.what());
    return;
  } catch (...) {
    Logger().Log(&Player, llError, "Error occurs OnHook: unknown error");
    return;
  }
  if (!BitmapToFrame(FHookConverter, bitmap, picture->data, picture->linesize, AV_PIX_FMT_YUV420P, height, width))
    Logger().Log(&Player, llError, "Cannot initialize the fromRGB conversion context");
}
