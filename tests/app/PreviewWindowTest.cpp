// The engine's own preview window on the desktop: made and drawn on the window thread for a worker that shows
// frames, captioned with the frame's time; once the user closed it, the worker's preview ends.
#include <atomic>
#include <thread>

#include <QApplication>

#include "AppTestSupport.h"
#include "app/PreviewWindow.h"
#include "app/QtDispatcher.h"
#include "engine/Previewer.h"
#include "ffbind/Bitmap24.h"
#include "ffbind/FFUtils.h"

namespace {
TQtPreviewWindow* FindPreviewWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<TQtPreviewWindow*>(w)) return window;
  return nullptr;
}

// Shows one frame from a worker thread, handling the window thread's events meanwhile.
bool ShowFromWorker(TPreviewer& previewer, const TBitmap24& frame, std::int64_t pts) {
  std::atomic<bool> done{false};
  bool shown = false;
  std::thread worker([&] {
    shown = previewer.Show(frame, 1, pts);
    done = true;
  });
  WaitFor([&] { return done.load(); }, 10000);
  worker.join();
  return shown;
}
}  // namespace

TEST(PreviewWindow, ShowsTheWorkersFramesUntilClosed) {
  TQtMainThreadDispatcherScope dispatcher;
  InstallPreviewWindowFactory(MakeQtPreviewWindow);
  {
    TPreviewer previewer;
    TBitmap24 frame(64, 48);
    frame.Fill(0, 0, 255);  // red
    ASSERT_TRUE(ShowFromWorker(previewer, frame, 1500000));
    TQtPreviewWindow* window = FindPreviewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(64, 48));
    EXPECT_EQ(window->windowTitle().toStdString(), TimeText(1500000));
    EXPECT_EQ(window->Picture().pixelColor(32, 24), QColor(255, 0, 0));

    frame.Fill(255, 0, 0);  // blue
    ASSERT_TRUE(ShowFromWorker(previewer, frame, 1540000));
    EXPECT_EQ(window->Picture().pixelColor(32, 24), QColor(0, 0, 255));

    window->close();
    EXPECT_FALSE(ShowFromWorker(previewer, frame, 1580000));
  }
  // The previewer takes its window with it.
  Settle();
  EXPECT_EQ(FindPreviewWindow(), nullptr);
  InstallPreviewWindowFactory(nullptr);
}
