#pragma once
// The engine's own preview window (a task's "Preview" flag). The media core draws no windows itself: the
// desktop program installs a factory for the real window at start-up; without one (command line, tests that
// install none) no window can be shown and a task's preview simply switches itself off.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TBitmap24;

class TPreviewWindow {
public:
  virtual ~TPreviewWindow() = default;
  // Sets the caption and draws the picture at the top left of the client area. False once the user has closed
  // the window (it then shows nothing any more).
  virtual bool ShowFrame(const std::string& caption, const TBitmap24& bitmap) = 0;
};

// Makes the window for frames of width x height: a stay-on-top tool window with only a system menu, centred on
// the screen, whose client area has the frame's size; a left-button press anywhere in it drags the window.
// Always called on the main thread; the window is also destroyed there.
using TPreviewWindowFactory = std::function<std::unique_ptr<TPreviewWindow>(int width, int height)>;
// Installs the factory (an empty function removes it).
void InstallPreviewWindowFactory(TPreviewWindowFactory factory);

// One task's preview window. Used on the task's worker thread; every window call runs on the main thread.
class TPreviewer {
public:
  TPreviewer() = default;
  ~TPreviewer();  // closes the window on the main thread
  TPreviewer(const TPreviewer&) = delete;
  TPreviewer& operator=(const TPreviewer&) = delete;

  // Shows one frame; the window is made on the first one. The caption is the frame's time. False once the
  // window was closed or none could be made; later calls then do nothing.
  bool Show(const TBitmap24& bitmap, int frameNumber, std::int64_t pts);

private:
  std::unique_ptr<TPreviewWindow> FWindow;
  bool FClosed = false;
};
