#pragma once
// Helpers of the engine component's tests: an event recorder, a stand-in for the desktop program's main-thread
// hand-over, a thread-safe log capture, and independent readers of what the engine wrote (the ffmpeg and
// ffprobe tools).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/TestSupport.h"
#include "engine/FFEngine.h"
#include "ffbind/FFLogger.h"
#include "ffbind/MainThread.h"
#include "ffbind/MyUtils.h"

using namespace std::chrono_literals;

// Records the progress and termination events of an engine (attached on construction). Every wait is bounded.
class TEngineEvents {
public:
  struct TProgress {
    TProgressInfo Info;
    std::thread::id Thread;
    std::chrono::steady_clock::time_point At;
  };
  struct TTermination {
    TTerminateInfo Info;
    std::thread::id Thread;
  };

  explicit TEngineEvents(TCustomFFEngine& engine);

  // Extra work inside the handlers, with the recorder unlocked: after a report is recorded, before a task's end
  // is recorded.
  std::function<void(TCustomFFEngine* sender, const TProgressInfo& info)> ProgressAction;
  std::function<void(TCustomFFEngine* sender, const TTerminateInfo& info)> TerminateAction;

  std::vector<TProgress> Progress() const;
  std::vector<TTermination> Terminations() const;
  std::size_t ProgressCount() const;
  // Waits until the all-ended record (TaskIndex -1) arrived; on the main thread with a hand-over installed
  // the pending calls run meanwhile.
  bool WaitAllEnded(std::chrono::milliseconds timeout = 120s);
  // Waits until a progress report of the task has arrived.
  bool WaitProgressOf(int taskIndex, std::chrono::milliseconds timeout = 60s);

private:
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<TProgress> FProgress;
  std::vector<TTermination> FTerminations;
};

// The desktop program's main-thread hand-over, with the test's thread as the main thread: a call from another
// thread waits in a queue until the test thread runs the pending calls. Installed while alive.
class TTestMainThread : public TMainThreadDispatcher {
public:
  TTestMainThread();
  ~TTestMainThread() override;
  bool IsMainThread() const override { return std::this_thread::get_id() == FMain; }
  void RunInMainThread(const std::function<void()>& fn) override;
  void ProcessPendingMessages() override;
  // Calls that were handed over so far.
  int HandedOver() const;

private:
  struct TCall {
    const std::function<void()>* Fn;
    bool Done = false;
  };
  std::thread::id FMain;
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TCall*> FQueue;
  int FHandedOver = 0;
};

// Collects the log sink's lines from every thread while alive.
class TEngineLog {
public:
  TEngineLog();
  ~TEngineLog();
  bool Contains(const std::string& text, TLogLevel level) const;
  bool Contains(const std::string& text) const;
  int Count(const std::string& text) const;

private:
  mutable std::mutex FLock;
  std::vector<std::pair<TLogLevel, std::string>> FLines;
  TLogLevel FOldLevel;
};

// An output record whose option text holds the given lines ("vcodec=mpeg4\nan=1" ...).
TOutputOptions OutputWith(const std::string& optionText);
// Runs one task (input, output record) in sequential mode and clears the task list; returns the task's
// termination record.
TTerminateInfo RunOneTask(const std::string& input, const std::string& output, const TOutputOptions& record,
                          TCustomFFEngine* engine = nullptr);

// What the ffmpeg tool reads from a file: one hash per decoded video frame, in order.
std::vector<std::string> VideoFrameHashes(const std::string& file);
// All video frames as raw pictures of the pixel format, one after another.
std::string RawVideoFrames(const std::string& file, const std::string& pixelFormat);
// One entry of the first video (or audio) stream as ffprobe reports it ("width", "codec_name" ...).
std::string ProbeStream(const std::string& file, const std::string& streamSelector, const std::string& entry);
// The duration of the container in seconds as ffprobe reports it (-1 when unknown).
double ProbeDuration(const std::string& file);
