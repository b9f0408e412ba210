#include "EngineTestSupport.h"

#include <algorithm>
#include <cstdlib>

// ---- TEngineEvents ----------------------------------------------------------------------------------------

TEngineEvents::TEngineEvents(TCustomFFEngine& engine) {
  engine.OnProgress = [this](TCustomFFEngine* sender, PProgressInfo info) {
    {
      // Notified under the lock: a waiter may destroy the recorder as soon as it sees the record.
      std::lock_guard<std::mutex> lock(FLock);
      // The info is copied, so the record does not depend on how long the engine keeps the object
      // behind the pointer.
      FProgress.push_back({*info, std::this_thread::get_id(), std::chrono::steady_clock::now()});
      FChanged.notify_all();
    }
    // FLock is not recursive: an action that calls Progress() or one of the waits would block
    // itself if the lock were still held here.
    if (ProgressAction) ProgressAction(sender, *info);
  };
  engine.OnTerminate = [this](TCustomFFEngine* sender, const TTerminateInfo& info) {
    // The action comes before the record, so a waiter released by that record finds the action's
    // work done. The closing record with index -1 belongs to no task and skips the action.
    if (TerminateAction && info.TaskIndex >= 0) TerminateAction(sender, info);
    std::lock_guard<std::mutex> lock(FLock);
    FTerminations.push_back({info, std::this_thread::get_id()});
    FChanged.notify_all();
  };
}

std::vector<TEngineEvents::TProgress> TEngineEvents::Progress() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FProgress;
}

std::vector<TEngineEvents::TTermination> TEngineEvents::Terminations() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FTerminations;
}

std::size_t TEngineEvents::ProgressCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FProgress.size();
}

// The condition is evaluated with FLock held, so it reads the lists directly and must not call
// Progress() or Terminations(). It is tested before the deadline, so a condition that already
// holds succeeds even with a timeout of 0.
bool TEngineEvents::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> lock(FLock);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    // A queued main-thread call signals the dispatcher's own condition variable, not this one, so
    // the wait is cut into 10 ms slices to look at that queue regularly.
    FChanged.wait_for(lock, 10ms);
    // The pending calls may be this recorder's handlers, which take FLock themselves; running them
    // with it held would deadlock.
    lock.unlock();
    ProcessPendingMessages();  // only does something on the main thread with a hand-over installed
    lock.lock();
  }
  return true;
}

// Records are never removed, so on a recorder used for a second run the -1 of the first run
// satisfies this at once.
bool TEngineEvents::WaitAllEnded(std::chrono::milliseconds timeout) {
  return WaitFor(
      [this] {
        return std::any_of(FTerminations.begin(), FTerminations.end(),
                           [](const TTermination& t) { return t.Info.TaskIndex == -1; });
      },
      timeout);
}

bool TEngineEvents::WaitProgressOf(int taskIndex, std::chrono::milliseconds timeout) {
  return WaitFor(
      [this, taskIndex] {
        return std::any_of(FProgress.begin(), FProgress.end(),
                           [taskIndex](const TProgress& p) { return p.Info.TaskIndex == taskIndex; });
      },
      timeout);
}

// ---- TTestMainThread --------------------------------------------------------------------------------------

TTestMainThread::TTestMainThread() : FMain(std::this_thread::get_id()) { InstallMainThreadDispatcher(this); }

TTestMainThread::~TTestMainThread() {
  // Threads still queued are blocked until their call has run, so the queue is emptied before the
  // dispatcher is removed. This works only on the constructing thread; elsewhere the call returns
  // at once.
  ProcessPendingMessages();
  InstallMainThreadDispatcher(nullptr);
}

void TTestMainThread::RunInMainThread(const std::function<void()>& fn) {
  // The main thread must not queue its own call: it would wait for a queue that only it can empty.
  if (IsMainThread()) {
    fn();
    return;
  }
  // The entry lives on the caller's stack and points to the caller's function. Both stay valid
  // because this method does not return before Done is set.
  TCall call{&fn};
  std::unique_lock<std::mutex> lock(FLock);
  ++FHandedOver;
  FQueue.push_back(&call);
  FChanged.notify_all();
  FChanged.wait(lock, [&] { return call.Done; });
}

void TTestMainThread::ProcessPendingMessages() {
  if (!IsMainThread()) return;
  std::unique_lock<std::mutex> lock(FLock);
  while (!FQueue.empty()) {
    TCall* call = FQueue.front();
    // Taken off the queue before it runs, so a nested ProcessPendingMessages inside the call goes
    // on with the next entry instead of repeating this one.
    FQueue.pop_front();
    // Unlocked during the call, so other threads can queue more work meanwhile; the loop picks
    // that up too.
    lock.unlock();
    (*call->Fn)();
    lock.lock();
    // Once Done is set and the lock released, the waiting thread may return and its entry is gone,
    // so call must not be used after this step.
    call->Done = true;
    FChanged.notify_all();
  }
}

int TTestMainThread::HandedOver() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FHandedOver;
}

// ---- TEngineLog -------------------------------------------------------------------------------------------

TEngineLog::TEngineLog() : FOldLevel(Logger().LogLevel()) {
  Logger().SetLogLevel(llDebug);
  // Lines are taken on the thread that logs them, so none waits for the main thread to process its
  // queue; FLock orders the writers.
  Logger().TriggerEventInMainThread = false;
  Logger().OnLog = [this](const void*, std::uint32_t, TLogLevel level, const std::string& text) {
    std::lock_guard<std::mutex> lock(FLock);
    FLines.emplace_back(level, text);
  };
}

TEngineLog::~TEngineLog() {
  // The sink captures this object, so it is detached before the members go away.
  Logger().OnLog = nullptr;
  Logger().TriggerEventInMainThread = true;
  Logger().SetLogLevel(FOldLevel);
}

// Matches the whole line and its level, unlike the overload without a level, which accepts a part
// of a line.
bool TEngineLog::Contains(const std::string& text, TLogLevel level) const {
  std::lock_guard<std::mutex> lock(FLock);
  return std::any_of(FLines.begin(), FLines.end(), [&](const auto& l) { return l.first == level && l.second == text; });
}

bool TEngineLog::Contains(const std::string& text) const { return Count(text) > 0; }

int TEngineLog::Count(const std::string& text) const {
  std::lock_guard<std::mutex> lock(FLock);
  // Counts lines, not occurrences: a line that holds the text twice adds 1.
  return static_cast<int>(std::count_if(FLines.begin(), FLines.end(),
                                        [&](const auto& l) { return l.second.find(text) != std::string::npos; }));
}

// ---- running and reading ----------------------------------------------------------------------------------

TOutputOptions OutputWith(const std::string& optionText) {
  TOutputOptions record;
  record.ExtOptions = optionText;
  return record;
}

TTerminateInfo RunOneTask(const std::string& input, const std::string& output, const TOutputOptions& record,
                          TCustomFFEngine* engine) {
  TFFEngine own;
  TCustomFFEngine& e = engine ? *engine : own;
  TTerminateInfo result;
  // Starts as a failure, so a run that raises no termination for this task cannot look like a
  // success.
  result.ExceptionMsg = "the task did not run";
  result.Exception = true;
  const int task = e.AddTask(input);
  if (task < 0) {
    result.ExceptionMsg = "AddTask: " + e.LastError();
    return result;
  }
  if (!e.SetOutputFile(task, output, &record)) {
    result.ExceptionMsg = "SetOutputFile: " + e.LastError();
    return result;
  }
  // The handler below refers to local variables, so the earlier one is kept and put back before
  // returning. It gets no events of this run.
  auto previous = e.OnTerminate.Get();
  e.OnTerminate = [&](TCustomFFEngine*, const TTerminateInfo& info) {
    if (info.TaskIndex == task) result = info;
  };
  // With 0 threads the handler has run on this thread by the time the call returns, so result
  // needs no lock.
  e.StartTask(0);
  e.OnTerminate = previous ? *previous : TTerminateEvent();
  e.ClearTasks();  // ready for the next run
  return result;
}

std::vector<std::string> VideoFrameHashes(const std::string& file) {
  const std::string out = RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -map 0:v:0 -f framemd5 -");
  std::vector<std::string> hashes;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    // A last line without a line break ends at the end of the text; at then becomes size + 1 and
    // the loop stops.
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // Header lines start with '#'; in a frame row the hash is the last comma-separated field.
    // Everything behind the comma is kept, a leading blank included, so compare hashes with others
    // from this function.
    const std::size_t comma = line.rfind(',');
    if (comma != std::string::npos) hashes.push_back(line.substr(comma + 1));
  }
  return hashes;
}

std::string RawVideoFrames(const std::string& file, const std::string& pixelFormat) {
  return RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -map 0:v:0 -f rawvideo -pix_fmt " +
                    pixelFormat + " -");
}

std::string ProbeStream(const std::string& file, const std::string& streamSelector, const std::string& entry) {
  std::string out = RunCommand("ffprobe -v error -select_streams " + streamSelector + " -show_entries stream=" +
                               entry + " -of default=noprint_wrappers=1:nokey=1 " + ShellQuote(file));
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // The tool ends its answer with a line break; "160\n" is returned as "160", so callers can
  // compare plain text.
  return out;
}

double ProbeDuration(const std::string& file) {
  const std::string out = RunCommand("ffprobe -v error -show_entries format=duration -of "
                                     "default=noprint_wrappers=1:nokey=1 " + ShellQuote(file));
  char* end = nullptr;
  const double d = std::strtod(out.c_str(), &end);
  // If no number could be read, as with "N/A" or empty output, strtod leaves end at the start and
  // the result is -1.
  return end == out.c_str() ? -1 : d;
}
