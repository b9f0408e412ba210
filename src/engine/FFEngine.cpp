/*
 * Keeps the list of conversion tasks, runs them on the calling thread or on workers, and passes
 * their progress, preview, hook and termination events to the application's handlers. Tasks get
 * their inputs and outputs before StartTask launches the first of them. Each ending task comes
 * back through DeliverTermination, which in a threaded run starts the next one and finally reports
 * the end of the whole run. FRunLock guards the counters and flags of the run, and each kind of
 * event has its own lock around its shared record. After a run, ClearTasks has to be called before
 * tasks can be added again.
 */
#include "engine/FFEngine.h"

#include <condition_variable>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "engine/FFmpegTask.h"
#include "ffbind/FFLoader.h"
#include "ffbind/FFLogger.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/MainThread.h"

// The termination threads still running; the component waits for them before it goes away, because they call
// its handler with the component as sender.
struct TCustomFFEngine::TActiveThreads {
  std::mutex Lock;
  std::condition_variable Changed;
  int Count = 0;

  void Add() {
    std::lock_guard<std::mutex> lock(Lock);
    ++Count;
  }
  void Remove() {
    std::lock_guard<std::mutex> lock(Lock);
    --Count;
    Changed.notify_all();
  }
  void WaitForNone() {
    std::unique_lock<std::mutex> lock(Lock);
    while (Count > 0) {
      // Waits in slices of 20 ms so that messages are processed in between. The lock is given up
      // meanwhile, since Remove needs it to bring the count down.
      if (Changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return Count == 0; })) break;
      lock.unlock();
      ProcessPendingMessages();  // a handler may be waiting for the main thread
      lock.lock();
    }
  }
};

// Termination threads hold a shared pointer to this counter too, so its mutex and condition
// outlive the component while a thread is still inside Remove.
TCustomFFEngine::TCustomFFEngine() : FTerminationThreads(std::make_shared<TActiveThreads>()) {}

TCustomFFEngine::~TCustomFFEngine() {
  {
    std::lock_guard<std::mutex> lock(FRunLock);
    // With nothing left to start, a task that ends from here on does not launch a successor in
    // DeliverTermination.
    FTasksToStart = 0;
    FPaused = false;
  }
  // First let every running task end (they still look themselves up in the list), then free them all.
  for (auto& task : FTasks) task->StopRunning(true);
  // The order matters: an ending task can still create a termination thread, so those threads are
  // waited for only once all tasks are idle.
  for (auto& task : FTasks) task->WaitUntilIdle();
  FTerminationThreads->WaitForNone();
  FTasks.clear();
}

// ---- libraries ----------------------------------------------------------------------------------------------

bool TCustomFFEngine::LibrariesLoaded() const { return LibrariesLoadedFor(EngineLibraries); }

bool TCustomFFEngine::LoadLibraries(const std::string& folder) {
  return LoadLibrariesFor(EngineLibraries, folder, FLastError);
}

// ---- tasks --------------------------------------------------------------------------------------------------

void TCustomFFEngine::CheckNotWorking(const char* operation) const {
  std::lock_guard<std::mutex> lock(FRunLock);
  // FWorking stays set after the last task has ended and is cleared in ClearTasks, so a finished
  // run still refuses these operations.
  if (FWorking) throw FFmpegException(FormatText("Cannot %s while working.", operation));
}

TFFmpeg& TCustomFFEngine::Task(int taskIndex) const {
  if (taskIndex < 0 || taskIndex >= static_cast<int>(FTasks.size()))
    throw std::out_of_range(FormatText("List index out of bounds (%d)", taskIndex));
  return *FTasks[static_cast<std::size_t>(taskIndex)];
}

// Looked up by address for each event, because RemoveTask shifts the indices. A task that is not
// in the list gives -1, as during AddTask, where previews are bound before the task is appended.
int TCustomFFEngine::IndexOf(const TFFmpeg& task) const {
  for (std::size_t i = 0; i < FTasks.size(); ++i)
    if (FTasks[i].get() == &task) return static_cast<int>(i);
  return -1;
}

int TCustomFFEngine::TaskCount() const { return static_cast<int>(FTasks.size()); }

TOutputOptions TCustomFFEngine::ReadOutputOptions(int taskIndex, int outputIndex) const {
  return Task(taskIndex).OutputOptions(outputIndex);
}

void TCustomFFEngine::BindDeliveries(TFFmpeg& task, bool withProgressAndTermination) {
  // Binding happens in two steps. While AddTask opens the input only previews are delivered;
  // progress and termination follow once the task is certain to join the list, so a failed AddTask
  // cannot count as an ended task.
  if (!withProgressAndTermination) {
    task.BindPreview([this](TFFmpeg& t, TBitmap24& bitmap, std::int64_t pts, int frameNumber) {
      DeliverPreview(t, bitmap, pts, frameNumber);
    });
    return;
  }
  task.BindProgress([this](TFFmpeg& t, int fileIndex, std::int64_t totalDuration, std::int64_t currentTime,
                           std::int64_t totalSize, float bitRate, float quality, int fps, int frameNumber) {
    DeliverProgress(t, fileIndex, totalDuration, currentTime, totalSize, bitRate, quality, fps, frameNumber);
  });
  task.BindTerminate([this](TFFmpeg& t) { DeliverTermination(&t); });
}

void TCustomFFEngine::ApplyInput(TFFmpeg& task, int slot, const std::string& fileName, const TInputOptions* options) {
  if (!options) {
    task.ResetInputOptions(slot);
    return;
  }
  // The file name is filled in on a copy, so the caller's record stays as it was.
  TInputOptions input = *options;
  if (input.FileName.empty()) input.FileName = fileName;
  task.StoreInputOptions(slot, input);
  task.ApplyInputOptions(input);
}

int TCustomFFEngine::AddTask(const std::string& fileName, const TInputOptions* options) {
  CheckNotWorking("AddTask");
  // The task belongs to this local pointer until its input is open. Every failure after this point
  // destroys it, leaves the list unchanged and returns -1 with the reason in FLastError.
  auto task = std::make_unique<TFFmpeg>(TaskCapacity);
  try {
    if (LibrariesLoaded()) task->Reset();
    task->Options.Verbose = InitialVerbosity;
    // The preview setters reach only tasks already in the list, so a new one takes over the
    // current values here.
    task->SetPreviewFlag(PreviewFlag, FPreview);
    task->SetPreviewFlag(PreviewBitmapFlag, FPreviewBitmap);
    BindDeliveries(*task, false);
    ApplyInput(*task, 0, fileName, options);
    if (!task->OpenInput(fileName)) {
      FLastError = task->LastError();
      return -1;
    }
  } catch (const std::exception& e) {
    FLastError = e.what();
    return -1;
  }
  BindDeliveries(*task, true);
  FTasks.push_back(std::move(task));
  return static_cast<int>(FTasks.size()) - 1;
}

bool TCustomFFEngine::AddInputFile(int taskIndex, const std::string& fileName, const TInputOptions* options) {
  CheckNotWorking("AddInputFile");
  TFFmpeg& task = Task(taskIndex);
  const int slot = task.InputFileCount();
  if (slot >= task.Capacity()) {
    FLastError = FormatText("max input files %d reached", task.Capacity());
    return false;
  }
  try {
    ApplyInput(task, slot, fileName, options);
    if (task.OpenInput(fileName)) return true;
    FLastError = task.LastError();
  } catch (const std::exception& e) {
    FLastError = e.what();
  }
  // The number of open inputs is also the next slot, so a failed attempt clears the slot that the
  // next call will use again.
  task.ResetInputOptions(slot);
  return false;
}

bool TCustomFFEngine::SetOutputFile(int taskIndex, const std::string& fileName, const TOutputOptions* options) {
  CheckNotWorking("SetOutputFile");
  TFFmpeg& task = Task(taskIndex);
  const int slot = task.OutputFileCount();
  if (slot >= task.Capacity()) {
    FLastError = FormatText("max output files %d reached", task.Capacity());
    return false;
  }
  // Without options a default record holding just the file name is stored, and none of its values
  // are applied to the task.
  TOutputOptions output;
  if (options) output = *options;
  if (output.FileName.empty()) output.FileName = fileName;
  try {
    task.StoreOutputOptions(slot, output);
    if (options) task.ApplyOutputOptions(output);
    if (output.CustomHook)
      task.AttachCustomHook([this](TFFmpeg& t, TBitmap24& bitmap, int frameNumber, std::int64_t pts, bool& update,
                                   bool& stopHook) { DeliverHook(t, bitmap, frameNumber, pts, update, stopHook); });
    if (task.OpenOutput(fileName, output.Join) >= 0) {
      if (options) task.ApplyOutputStreamOptions(output);
      return true;
    }
    FLastError = task.LastError();
  } catch (const std::exception& e) {
    FLastError = e.what();
  }
  task.ResetOutputOptions(slot);
  return false;
}

void TCustomFFEngine::RemoveTask(int taskIndex) {
  CheckNotWorking("RemoveTask");
  Task(taskIndex);  // the index error
  // Tasks behind the removed one move down by one, so the indices a caller holds for them change.
  FTasks.erase(FTasks.begin() + taskIndex);
}

void TCustomFFEngine::ClearTasks() {
  {
    std::lock_guard<std::mutex> lock(FRunLock);
    // FWorking alone does not block this call: once FAllEnded is set, clearing is the way back to
    // a state where tasks can be added.
    if (FWorking && !FAllEnded) throw FFmpegException("Cannot ClearTasks while working.");
  }
  // Done without FRunLock, because a worker that is still ending needs that lock in
  // DeliverTermination while its task waits for it.
  FTasks.clear();  // each task waits for its worker and releases its files
  FLastError.clear();
  std::lock_guard<std::mutex> lock(FRunLock);
  FFinishedCount = 0;
  FNextIndex = -1;
  FTasksToStart = 0;
  FAllEnded = FThreaded = FWorking = FPaused = false;
}

// ---- the run ------------------------------------------------------------------------------------------------

void TCustomFFEngine::StartTask(int threadCount) {
  CheckNotWorking("StartTask");
  bool threaded;
  {
    std::lock_guard<std::mutex> lock(FRunLock);
    FFinishedCount = 0;
    FNextIndex = 0;
    FTasksToStart = static_cast<int>(FTasks.size());
    threaded = FThreaded = threadCount > 0;
    FWorking = true;
    // With nothing to run nothing will ever end either; ClearTasks must not be refused for that.
    FAllEnded = FTasks.empty();
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(FRunLock);
      if (FTasksToStart <= 0) break;
    }
    StartNextTask();
    // Threaded, only the first threadCount tasks start here. With 5 tasks and a count of 2, two
    // are launched and three remain, and each ending task then starts one more, so at most two run
    // at a time. With a count of 0 or less the loop runs all tasks in turn on this thread.
    if (threaded && --threadCount == 0) break;
  }
}

void TCustomFFEngine::StartNextTask() {
  TFFmpeg* task = nullptr;
  bool threaded;
  {
    std::lock_guard<std::mutex> lock(FRunLock);
    // Checked again under the lock, since StopTasks may have set the number to 0 after the caller
    // looked. Taking the index under the same lock keeps two ending tasks from picking the same
    // successor.
    if (FTasksToStart <= 0) return;
    --FTasksToStart;
    task = FTasks[static_cast<std::size_t>(FNextIndex++)].get();
    threaded = FThreaded;
    if (!task->Claim(threaded)) return;  // running or terminated already: not started again
    // Milliseconds to microseconds: the minimum of 100 becomes 100000.
    task->SetProgressInterval(static_cast<std::int64_t>(FProgressInterval) * 1000);
    // A task started during a pause begins with its gate closed. FRunLock is held here and in
    // PauseTasks, so a pause cannot slip in between reading the flag and closing the gate.
    if (threaded && FPaused) task->Gate().Pause();
  }
  // Outside the lock: in an unthreaded run the task's end is delivered on this same thread, and
  // DeliverTermination takes FRunLock, which is not recursive.
  task->Launch(threaded, FThreadPriority);
}

void TCustomFFEngine::PauseTasks() {
  // Closing the gates and waiting for the workers are separate steps. The wait happens without
  // FRunLock, which a worker may need before it reaches its gate, and messages are processed
  // meanwhile for handlers that need the main thread.
  std::vector<TFFmpeg*> paused;
  {
    std::lock_guard<std::mutex> lock(FRunLock);
    FPaused = true;
    for (auto& task : FTasks)
      if (task->Running() && task->HasWorkerThread()) {
        task->Gate().Pause();
        paused.push_back(task.get());
      }
  }
  for (TFFmpeg* task : paused) {
    // A call from the task's own thread, or from inside one of its events, would wait for itself
    // and never return.
    if (task->OnWorkerThread() || HandlingEventOf(task)) continue;
    while (!task->Gate().WaitUntilHeld(std::chrono::milliseconds(10))) ProcessPendingMessages();
  }
}

void TCustomFFEngine::ResumeTasks() {
  std::lock_guard<std::mutex> lock(FRunLock);
  FPaused = false;
  for (auto& task : FTasks) task->Gate().Resume();
}

void TCustomFFEngine::StopTasks(bool wait) {
  {
    std::lock_guard<std::mutex> lock(FRunLock);
    // Cleared before any task is stopped, otherwise the first one to end would start the next.
    FTasksToStart = 0;
    FPaused = false;
  }
  for (std::size_t i = 0; i < FTasks.size(); ++i) {
    TFFmpeg& task = *FTasks[i];
    // The run counts as ended only when FFinishedCount reaches the size of the list, so tasks that
    // were not started have to be ended here as well.
    if (task.Running())
      task.StopRunning(wait);
    else
      task.TerminateUnstarted(wait);  // nothing for a task that has terminated
  }
}

// ---- properties ---------------------------------------------------------------------------------------------

void TCustomFFEngine::SetPreview(bool value) {
  FPreview = value;
  for (auto& task : FTasks) task->SetPreviewFlag(PreviewFlag, value);
}

void TCustomFFEngine::SetPreviewBitmap(bool value) {
  FPreviewBitmap = value;
  for (auto& task : FTasks) task->SetPreviewFlag(PreviewBitmapFlag, value);
}

// Values below 100 ms are raised to 100, so 20 becomes 100. A task receives the interval when it
// is started, so a change does not reach tasks already running.
void TCustomFFEngine::SetProgressInterval(int milliseconds) { FProgressInterval = milliseconds <= 100 ? 100 : milliseconds; }

// ---- deliveries ---------------------------------------------------------------------------------------------

void TCustomFFEngine::CallEvent(TFFmpeg& task, const std::function<void()>& call) {
  // An exception of a handler ends the task's run with the handler's message, also when the handler ran on the
  // main thread (where it must not escape into the main thread's own loop).
  std::exception_ptr failure;
  // The exception is kept in failure and thrown again further down, on the thread that delivers
  // the event, whichever thread the handler ran on.
  auto run = [&] {
    TEventScope scope(&task);
    try {
      call();
    } catch (...) {
      failure = std::current_exception();
    }
  };
  if (FTriggerEventInMainThread && !IsMainThread())
    RunInMainThread(run);
  else
    run();
  if (!failure) return;
  // An FFmpegException passes unchanged; everything else is turned into one, so the task has a
  // single type to deal with.
  try {
    std::rethrow_exception(failure);
  } catch (const FFmpegException&) {
    throw;
  } catch (const std::exception& e) {
    throw FFmpegException(e.what());
  } catch (...) {
    throw FFmpegException("unknown exception in an event handler");
  }
}

void TCustomFFEngine::DeliverProgress(TFFmpeg& task, int fileIndex, std::int64_t totalDuration,
                                      std::int64_t currentTime, std::int64_t totalSize, float bitRate, float quality,
                                      int fps, int frameNumber) {
  // Fetched once, so the test and the call below use the same handler even if the property is
  // changed in between.
  const auto handler = OnProgress.Get();
  if (!handler) return;
  // Held during the handler call, because the handler gets the address of the one shared record.
  // Progress handlers of parallel tasks therefore run one after another.
  std::lock_guard<std::mutex> lock(FProgressLock);
  FProgressInfo.TaskIndex = IndexOf(task);
  FProgressInfo.FileIndex = fileIndex;
  FProgressInfo.FrameNumber = frameNumber;
  FProgressInfo.FPS = fps;
  FProgressInfo.Quality = quality;
  FProgressInfo.BitRate = bitRate;
  FProgressInfo.TotalSize = totalSize;
  FProgressInfo.CurrentTime = currentTime;
  FProgressInfo.TotalDuration = totalDuration;
  CallEvent(task, [&] { (*handler)(this, &FProgressInfo); });
}

void TCustomFFEngine::DeliverPreview(TFFmpeg& task, TBitmap24& bitmap, std::int64_t pts, int frameNumber) {
  const auto handler = OnPreviewBitmap.Get();
  if (!handler) return;
  std::lock_guard<std::mutex> lock(FPreviewLock);
  FPreviewInfo.TaskIndex = IndexOf(task);
  FPreviewInfo.Bitmap = &bitmap;
  FPreviewInfo.FrameNumber = frameNumber;
  FPreviewInfo.PTS = pts;
  CallEvent(task, [&] { (*handler)(this, FPreviewInfo); });
}

void TCustomFFEngine::DeliverHook(TFFmpeg& task, TBitmap24& bitmap, int frameNumber, std::int64_t pts, bool& update,
                                  bool& stopHook) {
  const auto handler = OnCustomHook.Get();
  if (!handler) return;
  // Always on the worker: the handler changes the picture of the frame being converted. An exception goes to
  // the hook, which logs it and leaves the frame as it was.
  std::lock_guard<std::mutex> lock(FHookLock);
  FHookInfo.TaskIndex = IndexOf(task);
  FHookInfo.Bitmap = &bitmap;
  FHookInfo.FrameNumber = frameNumber;
  FHookInfo.PTS = pts;
  FHookInfo.Update = update;
  FHookInfo.StopHook = stopHook;
  {
    TEventScope scope(&task);
    (*handler)(this, &FHookInfo);
  }
  // The flags go in with the caller's values and come back as the handler left them. If it throws,
  // these lines are skipped and the caller's values stay.
  update = FHookInfo.Update;
  stopHook = FHookInfo.StopHook;
}

// Called with a task, it reports that task's end and then starts another or finds the run
// complete. Called with null, it goes straight to the record for the whole run.
void TCustomFFEngine::DeliverTermination(TFFmpeg* task) {
  // Recursive, because an unthreaded handler runs on this thread with the lock held and may end
  // further tasks, whose terminations arrive here again.
  std::unique_lock<std::recursive_mutex> lock(FTerminateLock);
  std::optional<TTerminationScope> delivering(std::in_place);
  if (task) {
    if (const auto handler = OnTerminate.Get()) {
      FTerminateInfo.TaskIndex = IndexOf(*task);
      FTerminateInfo.Finished = task->Finished();
      FTerminateInfo.Exception = task->Exception();
      FTerminateInfo.ExceptionMsg = task->ExceptionMsg();
      SendTerminateRecord(FTerminateInfo, handler, task);
    }
    bool allEnded = false;
    bool startNext = false;
    {
      std::lock_guard<std::mutex> run(FRunLock);
      ++FFinishedCount;
      // The end of the run is considered only when no task is left to start. Otherwise a threaded
      // run starts the next one here, while in an unthreaded run the loop in StartTask does so.
      if (FTasksToStart <= 0)
        allEnded = FFinishedCount >= static_cast<int>(FTasks.size());
      else
        startNext = FThreaded;
    }
    if (startNext) {
      // Scope and lock are released first, so starting the next task does not hold up the
      // termination of others.
      delivering.reset();
      lock.unlock();
      StartNextTask();  // on the ending task's thread
      return;
    }
    if (!allEnded) return;
  }
  // Every task of the run has ended.
  const auto handler = OnTerminate.Get();
  bool threaded;
  {
    std::lock_guard<std::mutex> run(FRunLock);
    threaded = FThreaded;
    // Handed to a thread of its own, the record may be handled (and ClearTasks called) before this thread got
    // any further: the run counts as ended from the moment the record leaves.
    if (threaded || !handler) FAllEnded = true;
  }
  if (handler) {
    FTerminateInfo = TTerminateInfo{-1, true, false, std::string()};
    SendTerminateRecord(FTerminateInfo, handler, nullptr);
    // Unthreaded, the flag follows the handler: StartTask is still looping over the tasks below
    // this call, so ClearTasks is refused from inside the handler.
    if (!threaded) {
      std::lock_guard<std::mutex> run(FRunLock);
      FAllEnded = true;
    }
  }
}

void TCustomFFEngine::SendTerminateRecord(const TTerminateInfo& record,
                                          const std::shared_ptr<const TTerminateEvent>& handler, const TFFmpeg* task) {
  // The handler is captured by value, which keeps it alive until a later thread has called it. Its
  // exceptions end here in the log, since one leaving a thread's function would end the program.
  auto call = [this, handler](const TTerminateInfo& info) {
    try {
      (*handler)(this, info);
    } catch (const std::exception& e) {
      Logger().Log(this, llError, e.what());
    } catch (...) {
      Logger().Log(this, llError, "unknown exception in OnTerminate");
    }
  };
  bool threaded;
  {
    std::lock_guard<std::mutex> run(FRunLock);
    threaded = FThreaded;
  }
  if (!threaded) {
    TEventScope scope(task);
    call(record);
    return;
  }
  // Each record on a short-lived thread of its own; a record waits until the one before it was handled, so
  // the handler sees the tasks' ends in the order they happened and the all-ended record last.
  TSignalPtr previous = FLastTermination;
  auto handled = std::make_shared<TSignal>(false);
  FLastTermination = handled;
  auto active = FTerminationThreads;
  // Counted before the thread exists, so the destructor cannot find a count of 0 while one is
  // about to start.
  active->Add();
  try {
    // The record is captured as a copy, because FTerminateInfo is filled again for the next ending
    // task.
    StartShortLivedThread([call, record, previous, handled, active] {
      if (previous) previous->Wait();
      call(record);
      handled->Set();
      active->Remove();  // the last touch: the component may go away from here on
    });
  } catch (const std::system_error&) {
    // When no thread can be created, the same steps run on this one, so the order is kept and the
    // count still returns to 0.
    if (previous) previous->Wait();
    call(record);
    handled->Set();
    active->Remove();
  }
}
