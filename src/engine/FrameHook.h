#pragma once
// What happens to every decoded video frame of a task before it reaches the outputs: the frame counter,
// deinterlacing, and the hooks that may change the picture, either the custom hook (the picture as a 24-bit
// bitmap for the component's OnCustomHook) or the frame-hook modules ("vhook"). Runs on the run's picture stage.
//
// Decoded frames may share their buffers with the decoder's reference pictures, so a hook never works on them:
// the picture is deinterlaced or copied into a buffer of our own (from a pool that only grows), processed there,
// and the frame is then made to hold that picture instead.
#include <cstdint>
#include <functional>

#include "engine/Deinterlacer.h"
#include "engine/FrameHookModules.h"
#include "ffbind/FFUtils.h"
#include "ffbind/Handles.h"

class TFrameHook {
public:
  // The custom hook: the picture as a bitmap, the frame counter and the frame's time (microseconds); update
  // (true on entry) writes the bitmap back into the picture, stopHook ends the hook for the rest of the run.
  using TCustomHook =
      std::function<void(TBitmap24& bitmap, int frameNumber, std::int64_t pts, bool& update, bool& stopHook)>;

  explicit TFrameHook(const void* logSender) : FLogSender(logSender) {}

  void AttachCustomHook(TCustomHook hook) { FCustomHook = std::move(hook); }
  bool CustomHookAttached() const { return static_cast<bool>(FCustomHook); }
  TFrameHookModules& Modules() { return FModules; }
  // Decoded video frames so far (the frame number of the hook and of the preview).
  int FrameCounter() const { return FFrameCounter; }

  // One decoded video frame. pts: the frame's time in microseconds. modulesInUse is the task's flag that the
  // modules run; stopping the hook clears it too.
  void Preprocess(AVFrame* frame, std::int64_t pts, bool deinterlace, bool& modulesInUse);
  // Back to a fresh task: counter 0, hook detached, modules released, buffers freed.
  void Reset();

private:
  void RunCustomHook(AVFrame* picture, std::int64_t pts, bool& modulesInUse);
  void StopHook(bool& modulesInUse);
  TFramePtr CopyPicture(const AVFrame* frame);

  const void* FLogSender;
  int FFrameCounter = 0;
  TCustomHook FCustomHook;
  TFrameHookModules FModules;
  TBitmapConverter FConverter;
  TDeinterlacer FDeinterlacer;
  TBufferPoolPtr FCopyPool;  // the hook copy buffer
  int FCopySize = 0;
};
