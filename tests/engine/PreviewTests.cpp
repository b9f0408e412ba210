// Preview bitmaps and the engine's own preview window (through a recording stand-in for the window).
#include <gtest/gtest.h>

#include <cctype>

#include "EngineTestSupport.h"
#include "engine/Previewer.h"
#include "ffbind/Bitmap24.h"

namespace {
// The 2-second clip read in real time, encoded at 5 frames a second: five decoded frames per encoded one.
int AddSlowTask(TCustomFFEngine& engine, const std::string& output) {
  TInputOptions input;
  input.ExtOptions = "re=1";
  const int task = engine.AddTask(FixturePath("h264_aac.mp4"), &input);
  TOutputOptions record = OutputWith("vcodec=mpeg4\nr=5\nan=1");
  EXPECT_TRUE(engine.SetOutputFile(task, output, &record)) << engine.LastError();
  return task;
}

// "HH:MM:SS.mmm"
bool IsTimeText(const std::string& text) {
  const std::string shape = "99:99:99.999";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return false;
  return true;
}

// A window that records what it is asked to do, and reports itself closed after a number of frames.
struct TWindowLog {
  std::mutex Lock;
  std::vector<std::pair<int, int>> Created;
  std::vector<std::string> Captions;
  int Destroyed = 0;
  bool AllOnMain = true;
  int CloseAfter = 1 << 30;
};

class TRecordingWindow : public TPreviewWindow {
public:
  explicit TRecordingWindow(TWindowLog& log) : FLog(log) {}
  ~TRecordingWindow() override {
    std::lock_guard<std::mutex> lock(FLog.Lock);
    ++FLog.Destroyed;
    FLog.AllOnMain = FLog.AllOnMain && IsMainThread();
  }
  bool ShowFrame(const std::string& caption, const TBitmap24& bitmap) override {
    std::lock_guard<std::mutex> lock(FLog.Lock);
    FLog.Captions.push_back(caption);
    FLog.AllOnMain = FLog.AllOnMain && IsMainThread() && bitmap.Width() == 320;
    return static_cast<int>(FLog.Captions.size()) < FLog.CloseAfter;
  }

private:
  TWindowLog& FLog;
};

struct TFactoryScope {
  explicit TFactoryScope(TWindowLog& log) {
    InstallPreviewWindowFactory([&log](int width, int height) -> std::unique_ptr<TPreviewWindow> {
      {
        std::lock_guard<std::mutex> lock(log.Lock);
        log.Created.emplace_back(width, height);
        log.AllOnMain = log.AllOnMain && IsMainThread();
      }
      return std::make_unique<TRecordingWindow>(log);
    });
  }
  ~TFactoryScope() { InstallPreviewWindowFactory(nullptr); }
};
}  // namespace

TEST(PreviewBitmap, AtMostOneEvery100MillisecondsNumberedByDecodedFrames) {
  TTestMainThread main;
  TFFEngine engine;
  engine.SetPreviewBitmap(true);
  TEngineEvents events(engine);
  struct TSeen {
    std::chrono::steady_clock::time_point At;
    int FrameNumber;
    std::int64_t PTS;
    int Width, Height;
    bool OnMain;
  };
  std::vector<TSeen> seen;
  engine.OnPreviewBitmap = [&](TCustomFFEngine*, const TPreviewInfo& info) {
    seen.push_back({std::chrono::steady_clock::now(), info.FrameNumber, info.PTS, info.Bitmap->Width(),
                    info.Bitmap->Height(), IsMainThread()});
  };
  AddSlowTask(engine, TempDir("preview") + "/out.avi");
  engine.StartTask(1);
  ASSERT_TRUE(events.WaitAllEnded());

  ASSERT_GE(seen.size(), 5u);
  EXPECT_LE(seen.size(), 22u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(seen[i].OnMain);
    EXPECT_EQ(seen[i].Width, 320);
    EXPECT_EQ(seen[i].Height, 240);
    // The decoded-frame count runs five times as fast as the encoded frames: 25 decoded frames a second of
    // output time, give or take the one output frame (five decoded ones) the frame-rate change holds back.
    EXPECT_NEAR(seen[i].FrameNumber, seen[i].PTS * 25 / 1e6, 6) << seen[i].PTS;
    if (i == 0) continue;
    EXPECT_GT(seen[i].FrameNumber, seen[i - 1].FrameNumber);
    // The handler runs a little after the engine looked at its clock (the hand-over to this thread waits for
    // it to look at its queue), so single gaps jitter; over the whole run the rate holds.
    EXPECT_GE(seen[i].At - seen[i - 1].At, 60ms);
  }
  const double spanMs = std::chrono::duration<double, std::milli>(seen.back().At - seen.front().At).count();
  EXPECT_LE(static_cast<double>(seen.size() - 1) * 100, spanMs + 30);
}

TEST(PreviewWindow, ShowsFramesOnTheMainThreadUntilTheUserClosesIt) {
  const struct {
    int CloseAfter;
  } cases[] = {{1 << 30}, {3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.CloseAfter);
    TTestMainThread main;
    TWindowLog log;
    log.CloseAfter = c.CloseAfter;
    TFactoryScope factory(log);
    TFFEngine engine;
    engine.SetPreview(true);
    TEngineEvents events(engine);
    AddSlowTask(engine, TempDir("window") + "/out.avi");
    engine.StartTask(1);
    ASSERT_TRUE(events.WaitAllEnded());
    engine.ClearTasks();

    std::lock_guard<std::mutex> lock(log.Lock);
    ASSERT_EQ(log.Created.size(), 1u) << "one window for the task";
    EXPECT_EQ(log.Created[0], std::make_pair(320, 240));
    EXPECT_EQ(log.Destroyed, 1);
    EXPECT_TRUE(log.AllOnMain) << "the window is only touched on the main thread";
    if (c.CloseAfter < 100)
      EXPECT_EQ(static_cast<int>(log.Captions.size()), c.CloseAfter) << "nothing more once closed";
    else
      EXPECT_GE(log.Captions.size(), 5u);
    for (const auto& caption : log.Captions)
      EXPECT_TRUE(IsTimeText(caption)) << caption;
    EXPECT_TRUE(events.Terminations()[0].Info.Finished);
  }
}

TEST(PreviewWindow, WithoutAWindowThePreviewSwitchesItselfOff) {
  TFFEngine engine;
  engine.SetPreview(true);
  const TTerminateInfo end = RunOneTask(FixturePath("h264_aac.mp4"), TempDir("nowin") + "/out.avi",
                                        OutputWith("vcodec=mpeg4\nan=1"), &engine);
  EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
}
