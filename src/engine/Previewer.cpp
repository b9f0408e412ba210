/*
 * Keeps one window factory for the whole process behind a mutex; a previewer makes its window from
 * it on the first frame, in the main thread.
 */
#include "engine/Previewer.h"

#include <mutex>

#include "ffbind/Bitmap24.h"
#include "ffbind/FFUtils.h"
#include "ffbind/MainThread.h"

namespace {
std::mutex g_factoryLock;
TPreviewWindowFactory& Factory() {
  static TPreviewWindowFactory factory;
  return factory;
}

// Returns a copy, so the lock is free again before the factory runs.
TPreviewWindowFactory CurrentFactory() {
  std::lock_guard<std::mutex> lock(g_factoryLock);
  return Factory();
}
}  // namespace

void InstallPreviewWindowFactory(TPreviewWindowFactory factory) {
  std::lock_guard<std::mutex> lock(g_factoryLock);
  Factory() = std::move(factory);
}

TPreviewer::~TPreviewer() {
  if (FWindow) RunInMainThread([this] { FWindow.reset(); });
}

bool TPreviewer::Show(const TBitmap24& bitmap, int /*frameNumber*/, std::int64_t pts) {
  if (FClosed) return false;
  const std::string caption = TimeText(pts);
  RunInMainThread([&] {
    if (!FWindow) {
      if (TPreviewWindowFactory factory = CurrentFactory()) FWindow = factory(bitmap.Width(), bitmap.Height());
      if (!FWindow) {
        // Latched for good: later frames return false without another trip to the main thread.
        FClosed = true;
        return;
      }
    }
    if (!FWindow->ShowFrame(caption, bitmap)) FClosed = true;
  });
  return !FClosed;
}
