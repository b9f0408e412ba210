#pragma once
// The conversion engine as the rest of the program sees it: a component that keeps an ordered list of
// conversion tasks (TFFmpeg), starts them one after another or several at a time on worker threads, lets the
// caller pause, resume and stop them, and reports progress, preview frames, a per-frame drawing hook and the
// end of each task through events.
//
// Threads (who calls what):
//   caller (normally the main thread)  every operation below
//   worker of a task (TConvertThread)  the task's run; OnCustomHook; OnProgress / OnPreviewBitmap unless they
//                                      are handed to the main thread (TriggerEventInMainThread); starting the
//                                      next task when its own ends
//   short-lived termination threads    OnTerminate in threaded mode, one record after another in the order the
//                                      tasks ended
// In sequential mode (StartTask with 0) everything, every event included, runs on the caller's thread.
//
// Locks, never taken in the other order: FTerminateLock (held while a termination is delivered and, in
// sequential mode, while OnTerminate runs) -> FRunLock (run counters, short). The progress, preview and hook
// locks are each held while their record is filled and the handler runs, also while a handed-over handler waits
// for the main thread; the main thread never takes them. Waits of the caller for a worker run the pending
// main-thread calls meanwhile (TaskSignal.h).
//
// Handlers must not free tasks (RemoveTask, ClearTasks, destroying the component) from inside a sequential run.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ConvertThread.h"
#include "engine/EngineTypes.h"
#include "engine/TaskSignal.h"

class TFFmpeg;
class TBitmap24;

// The engine's base component: a name and a free tag for the owner.
class TFFBaseComponent {
public:
  virtual ~TFFBaseComponent() = default;
  std::string Name;
  std::intptr_t Tag = 0;
};

class TCustomFFEngine;
// Every event receives the component as its sender first.
using TCustomHookEvent = std::function<void(TCustomFFEngine* sender, PHookInfo info)>;
using TPreviewBitmapEvent = std::function<void(TCustomFFEngine* sender, const TPreviewInfo& info)>;
using TProgressEvent = std::function<void(TCustomFFEngine* sender, PProgressInfo info)>;
using TTerminateEvent = std::function<void(TCustomFFEngine* sender, const TTerminateInfo& info)>;

// An event: assign a handler (or nullptr) at any time, also while tasks run. A delivery that has already
// taken the old handler still completes with it.
template <typename THandler>
class TEventProperty {
public:
  TEventProperty& operator=(THandler handler) {
    auto shared = handler ? std::make_shared<const THandler>(std::move(handler)) : nullptr;
    std::lock_guard<std::mutex> lock(FLock);
    FHandler = std::move(shared);
    return *this;
  }
  TEventProperty& operator=(std::nullptr_t) { return *this = THandler(); }
  explicit operator bool() const { return Get() != nullptr; }
  std::shared_ptr<const THandler> Get() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FHandler;
  }

private:
  mutable std::mutex FLock;
  std::shared_ptr<const THandler> FHandler;
};

class TCustomFFEngine : public TFFBaseComponent {
public:
  static constexpr int TaskCapacity = 20;     // inputs and outputs per task
  static constexpr int InitialVerbosity = 1;  // of every new task

  TCustomFFEngine();
  // Stops the running tasks (waiting for them) and frees every task.
  ~TCustomFFEngine() override;
  TCustomFFEngine(const TCustomFFEngine&) = delete;
  TCustomFFEngine& operator=(const TCustomFFEngine&) = delete;

  // ---- libraries ----------------------------------------------------------------------------------------------
  bool LibrariesLoaded() const;
  // Loads the engine's library set from the folder; on false, LastError() holds the loader's text.
  bool LoadLibraries(const std::string& folder);

  // ---- tasks --------------------------------------------------------------------------------------------------
  // AddTask, AddInputFile, SetOutputFile, RemoveTask and StartTask raise "Cannot <name> while working." from
  // StartTask until ClearTasks. A task index outside the list raises std::out_of_range.
  //
  // Creates a task for the input file (options: applied before the file is opened; an empty FileName becomes
  // fileName). Returns the task's index, or -1 with the reason in LastError().
  int AddTask(const std::string& fileName, const TInputOptions* options = nullptr);
  // Another input of the task (at most 20). False with the reason in LastError().
  bool AddInputFile(int taskIndex, const std::string& fileName, const TInputOptions* options = nullptr);
  // An output of the task (at most 20 output slots); options.Join joins all inputs into it. False with the
  // reason in LastError(); the caller should then remove the task.
  bool SetOutputFile(int taskIndex, const std::string& fileName, const TOutputOptions* options = nullptr);
  void RemoveTask(int taskIndex);
  // Frees every task and resets the run state. Raises "Cannot ClearTasks while working." while a run has not
  // ended yet.
  void ClearTasks();
  // Runs the tasks: threadCount > 0 runs up to that many at a time on worker threads and returns at once (each
  // ending task starts the next); 0 or less runs them one after another on the calling thread and returns when
  // all have ended. After the last task a termination record with TaskIndex -1 follows.
  void StartTask(int threadCount);
  // Holds every running worker at its pause gate; returns when each is held (no more output, no events).
  void PauseTasks();
  void ResumeTasks();
  // No further task is started; running tasks are asked to stop (with wait: and waited for), tasks that never
  // started end with Finished false.
  void StopTasks(bool wait);
  int TaskCount() const;
  TOutputOptions ReadOutputOptions(int taskIndex, int outputIndex) const;
  void InitInputOptions(TInputOptions& options) const { ::InitInputOptions(options); }
  void InitOutputOptions(TOutputOptions& options) const { ::InitOutputOptions(options); }
  // Reason of the last failed AddTask, AddInputFile, SetOutputFile or LoadLibraries.
  const std::string& LastError() const { return FLastError; }

  // ---- properties ---------------------------------------------------------------------------------------------
  bool Preview() const { return FPreview; }
  void SetPreview(bool value);
  bool PreviewBitmap() const { return FPreviewBitmap; }
  void SetPreviewBitmap(bool value);
  int ProgressInterval() const { return FProgressInterval; }
  // Milliseconds between two progress reports of a task; 100 or less becomes 100.
  void SetProgressInterval(int milliseconds);
  TThreadPriority ThreadPriority() const { return FThreadPriority; }
  void SetThreadPriority(TThreadPriority value) { FThreadPriority = value; }
  bool TriggerEventInMainThread() const { return FTriggerEventInMainThread; }
  void SetTriggerEventInMainThread(bool value) { FTriggerEventInMainThread = value; }
  std::string About = "Brenlow conversion engine";
  std::string Version() const { return "3.2"; }

  // ---- events -------------------------------------------------------------------------------------------------
  TEventProperty<TCustomHookEvent> OnCustomHook;        // on the worker thread, never handed over
  TEventProperty<TPreviewBitmapEvent> OnPreviewBitmap;  // main thread when TriggerEventInMainThread
  TEventProperty<TProgressEvent> OnProgress;            // main thread when TriggerEventInMainThread
  TEventProperty<TTerminateEvent> OnTerminate;          // threaded mode: a short-lived thread of its own

protected:
  TFFmpeg& Task(int taskIndex) const;

private:
  void CheckNotWorking(const char* operation) const;
  int IndexOf(const TFFmpeg& task) const;
  void StartNextTask();
  void BindDeliveries(TFFmpeg& task, bool withProgressAndTermination);
  // Stores and applies the options of the task's input slot (an empty FileName becomes the file's name), or
  // resets the slot when there are none.
  void ApplyInput(TFFmpeg& task, int slot, const std::string& fileName, const TInputOptions* options);
  // The component's side of the four deliveries.
  void DeliverProgress(TFFmpeg& task, int fileIndex, std::int64_t totalDuration, std::int64_t currentTime,
                       std::int64_t totalSize, float bitRate, float quality, int fps, int frameNumber);
  void DeliverPreview(TFFmpeg& task, TBitmap24& bitmap, std::int64_t pts, int frameNumber);
  void DeliverHook(TFFmpeg& task, TBitmap24& bitmap, int frameNumber, std::int64_t pts, bool& update,
                   bool& stopHook);
  void DeliverTermination(TFFmpeg* task);
  void SendTerminateRecord(const TTerminateInfo& record, const std::shared_ptr<const TTerminateEvent>& handler,
                           const TFFmpeg* task);
  // Runs a progress or preview handler: on the main thread when wanted (the worker waiting), else right here.
  void CallEvent(TFFmpeg& task, const std::function<void()>& call);

  // ---- the caller's thread (the list changes only while no run is active) ------------------------------
  std::vector<std::unique_ptr<TFFmpeg>> FTasks;
  std::string FLastError;

  // ---- properties read by the workers -------------------------------------------------------------------
  std::atomic<bool> FPreview{false};
  std::atomic<bool> FPreviewBitmap{false};
  std::atomic<int> FProgressInterval{500};
  std::atomic<TThreadPriority> FThreadPriority{tpNormal};
  std::atomic<bool> FTriggerEventInMainThread{true};

  // ---- run state, guarded by FRunLock -------------------------------------------------------------------
  mutable std::mutex FRunLock;
  int FFinishedCount = 0;
  int FNextIndex = -1;
  int FTasksToStart = 0;
  bool FAllEnded = false;
  bool FThreaded = false;
  bool FWorking = false;
  bool FPaused = false;

  // ---- deliveries ---------------------------------------------------------------------------------------
  std::recursive_mutex FTerminateLock;  // a task that fails at its start terminates inside another's delivery
  TTerminateInfo FTerminateInfo;
  TSignalPtr FLastTermination;  // guarded by FTerminateLock: the records are handed on in order
  struct TActiveThreads;
  std::shared_ptr<TActiveThreads> FTerminationThreads;
  std::mutex FProgressLock;
  TProgressInfo FProgressInfo;
  std::mutex FPreviewLock;
  TPreviewInfo FPreviewInfo;
  std::mutex FHookLock;
  THookInfo FHookInfo;
};

// The component as the program places it (its instance is named FFEngine).
class TFFEngine final : public TCustomFFEngine {};
