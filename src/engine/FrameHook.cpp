/*
 * Counts each decoded picture and, when there is work to do, swaps it for a processed one.
 * Preprocess gets a private picture from the deinterlacer or from CopyPicture, lets either the
 * custom hook or the modules change it, and moves it into the caller's frame. The custom hook
 * works on a bitmap converted from the picture and back again. The caller's modulesInUse flag is
 * shared state: stopping the hook clears it along with the hook itself.
 */
#include "engine/FrameHook.h"

#include <exception>
#include <string>

#include "ffbind/FFLogger.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {
constexpr int PictureAlign = 32;    // row alignment the scaler's vector code likes
constexpr int PicturePadding = 64;  // readers may look a little past the last row
}  // namespace

void TFrameHook::Reset() {
  FFrameCounter = 0;
  FCustomHook = nullptr;
  FModules.Release();
  ResetBitmapConverter(FConverter);
  FDeinterlacer = TDeinterlacer();
  FCopyPool.reset();
  FCopySize = 0;
}

// Returns null on any failure. One pooled buffer holds all planes: for 1280x720 in yuv420p that is
// 1382400 bytes plus the padding.
TFramePtr TFrameHook::CopyPicture(const AVFrame* frame) {
  const auto format = static_cast<AVPixelFormat>(frame->format);
  const int size = av_image_get_buffer_size(format, frame->width, frame->height, PictureAlign);
  if (size < 0) return nullptr;
  // A smaller picture reuses the larger buffers. If the pool can't be made the size falls back to
  // 0, so the next picture tries again.
  if (!FCopyPool || size > FCopySize) {  // grows only
    FCopyPool.reset(av_buffer_pool_init(static_cast<std::size_t>(size) + PicturePadding, nullptr));
    FCopySize = FCopyPool ? size : 0;
  }
  TFramePtr copy = MakeFrame();
  if (!FCopyPool || !copy) return nullptr;
  // With the buffer in buf[0], the frame owns it, and the early returns below give it back to the
  // pool.
  copy->buf[0] = av_buffer_pool_get(FCopyPool.get());
  if (!copy->buf[0]) return nullptr;
  if (av_image_fill_arrays(copy->data, copy->linesize, copy->buf[0]->data, format, frame->width, frame->height,
                           PictureAlign) < 0)
    return nullptr;
  copy->format = frame->format;
  copy->width = frame->width;
  copy->height = frame->height;
  if (av_frame_copy(copy.get(), frame) < 0 || av_frame_copy_props(copy.get(), frame) < 0) return nullptr;
  return copy;
}

void TFrameHook::Preprocess(AVFrame* frame, std::int64_t pts, bool deinterlace, bool& modulesInUse) {
  ++FFrameCounter;
  const bool customHook = CustomHookAttached();
  // The counter has already advanced, so frame numbers also count pictures that nothing processes.
  if (!deinterlace && !customHook && !modulesInUse) return;

  TFramePtr picture;
  if (deinterlace) {
    picture = FDeinterlacer.Run(frame);
    // Hooks write in place, so a picture that shares its buffers is copied here. On failure it is
    // dropped, and the hooks fall back to a plain copy.
    if (picture && av_frame_make_writable(picture.get()) < 0) picture.reset();
    if (!picture) Logger().Log(FLogSender, llError, "Deinterlacing failed.");
  }
  if (!picture && (customHook || modulesInUse)) {
    // Without deinterlacing (or when it failed) the hooks work on a copy of the original picture.
    picture = CopyPicture(frame);
    if (!picture) {
      Logger().Log(FLogSender, llError, "hook buf malloc error.");
      return;
    }
  }
  // Reached without a picture when deinterlacing failed and no hook is active; the original frame
  // then goes on unchanged.
  if (!picture) return;

  // An attached custom hook takes precedence: the modules don't run beside it.
  if (customHook) {
    RunCustomHook(picture.get(), pts, modulesInUse);
  } else if (modulesInUse) {
    TFrameHookPicture planes{};
    for (int i = 0; i < 4; ++i) {
      planes.data[i] = picture->data[i];
      planes.linesize[i] = picture->linesize[i];
    }
    FModules.Process(planes, picture->format, picture->width, picture->height, pts);
  }
  // From here on the outputs see the processed picture.
  av_frame_unref(frame);
  // Moving overwrites the target without releasing it, hence the unref just before.
  av_frame_move_ref(frame, picture.get());
}

void TFrameHook::RunCustomHook(AVFrame* picture, std::int64_t pts, bool& modulesInUse) {
  const auto format = static_cast<AVPixelFormat>(picture->format);
  if (!FrameToBitmap(FConverter, picture->data, picture->linesize, format, picture->height, picture->width)) {
    Logger().Log(FLogSender, llError, "Cannot initialize the toRGB conversion context");
    StopHook(modulesInUse);
    return;
  }
  bool update = true;
  bool stopHook = false;
  try {
    FCustomHook(*FConverter.Bitmap, FFrameCounter, pts, update, stopHook);
  } catch (const std::exception& e) {
    Logger().Log(FLogSender, llError, std::string("Error occurs OnCustomHook: ") + e.what());
    // An exception discards the bitmap but doesn't detach the hook, so the next picture calls it
    // again unless stopHook was set before the throw.
    update = false;
  } catch (...) {
    Logger().Log(FLogSender, llError, "Error occurs OnCustomHook: unknown exception");
    update = false;
  }
  if (update &&
      !BitmapToFrame(FConverter, *FConverter.Bitmap, picture->data, picture->linesize, format, picture->height,
                     picture->width)) {
    Logger().Log(FLogSender, llError, "Cannot initialize the fromRGB conversion context");
    stopHook = true;
  }
  if (stopHook) StopHook(modulesInUse);
}

// Called only when the hook isn't running, so clearing the function can't destroy it in mid-call.
void TFrameHook::StopHook(bool& modulesInUse) {
  FCustomHook = nullptr;
  modulesInUse = false;
}
