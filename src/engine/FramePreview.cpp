// A task's preview: at most one frame per 100 ms of wall-clock time, either as a bitmap for the component's
// OnPreviewBitmap or in the engine's own preview window. Runs on the run's picture stage for every video frame
// handed to an encoder while a preview flag is set.
#include <chrono>

#include "engine/FFmpegTask.h"
#include "engine/Previewer.h"
#include "ffbind/FFLogger.h"

namespace {
std::int64_t WallClockMicroseconds() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void TFFmpeg::SetPreviewFlag(int flag, bool on) {
  std::shared_ptr<TPreviewer> closing;
  {
    std::lock_guard<std::mutex> lock(PreviewLock());
    FPreviewFlags = on ? (FPreviewFlags | flag) : (FPreviewFlags & ~flag);
    if (!(FPreviewFlags & PreviewFlag)) closing = std::move(FPreviewer);
  }
  // The window closes outside the lock: closing it waits for the main thread.
}

int TFFmpeg::PreviewFlags() const {
  std::lock_guard<std::mutex> lock(PreviewLock());
  return FPreviewFlags;
}

void TFFmpeg::PreviewFrame(const AVFrame* picture, const AVCodecContext* encoder) {
  // The flags are read at entry and only the bits this frame switched off are cleared afterwards; the lock is
  // not held while the frame is shown, because showing it may wait for the main thread, which may itself be
  // waiting for the lock to change the flags.
  const int flags = PreviewFlags();
  if (!flags) return;
  const int cleared = RunPreview(flags, picture, encoder);
  if (cleared) SetPreviewFlag(cleared, false);
}

int TFFmpeg::RunPreview(int flags, const AVFrame* picture, const AVCodecContext* encoder) {
  const std::int64_t now = WallClockMicroseconds();
  if (now - FLastPreview <= PreviewInterval) return 0;
  FLastPreview = now;

  const int flag = (flags & PreviewBitmapFlag) ? PreviewBitmapFlag : PreviewFlag;
  if (!FrameToBitmap(FPreviewConverter, picture->data, picture->linesize, encoder->pix_fmt, encoder->height,
                     encoder->width)) {
    Logger().Log(this, llError, "Cannot initialize the toRGB conversion context");
    return flag;
  }
  const std::int64_t pts = picture->pts == AV_NOPTS_VALUE
                               ? NoTimeValue
                               : av_rescale_q(picture->pts, encoder->time_base, AVRational{1, 1000000});
  TBitmap24& bitmap = *FPreviewConverter.Bitmap;
  // The picture is converted here (the picture stage); the event is raised on the task's own thread.
  const int frameNumber = FrameCounter();
  if (flag == PreviewBitmapFlag) {
    if (FPreviewDelivery)
      RunOnTaskThread([&] {
        FGate.Pass();
        FPreviewDelivery(*this, bitmap, pts, frameNumber);
        FGate.Pass();
      });
    return 0;
  }
  std::shared_ptr<TPreviewer> previewer;
  {
    std::lock_guard<std::mutex> lock(PreviewLock());
    if (!FPreviewer) FPreviewer = std::make_shared<TPreviewer>();
    previewer = FPreviewer;
  }
  bool shown = true;
  RunOnTaskThread([&] {
    FGate.Pass();
    shown = previewer->Show(bitmap, frameNumber, pts);
    FGate.Pass();
  });
  return shown ? 0 : PreviewFlag;
}
