#pragma once
// TFFmpeg: one conversion task of the engine component. It is the transcoder (TCustomFFmpeg) plus what the
// component needs around a run: the stored option records, the run's state and result, its worker thread, the
// pause gate, the frame hooks and the preview, and the bindings to the component's four deliveries.
//
// Threads: the component's caller (normally the main thread) creates, configures, starts, pauses and stops the
// task; the run happens on the task's worker (TConvertThread) or, in sequential mode, on the caller, with the
// loop's later stages on threads of their own (Pipeline.h); every event of the run (hook, preview, progress) is
// raised on the worker or the caller all the same. A task that never ran is ended on a short-lived thread when
// the component stops all tasks. The run's state is guarded by FStateLock; everything under "run only" is
// touched by the run alone (the hooks and the preview by its picture stage).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/ConvertThread.h"
#include "engine/CustomFFmpeg.h"
#include "engine/EngineTypes.h"
#include "engine/FrameHook.h"
#include "engine/PauseGate.h"
#include "engine/TaskSignal.h"
#include "ffbind/FFUtils.h"

class TPreviewer;

// The task's preview flags.
inline constexpr int PreviewFlag = 1;        // the engine's own preview window
inline constexpr int PreviewBitmapFlag = 2;  // preview bitmaps through OnPreviewBitmap
inline constexpr std::int64_t PreviewInterval = 100000;  // microseconds between two previews

// Serialises changes of the tasks' preview flags (one lock for the whole process).
std::mutex& PreviewLock();

class TFFmpeg : public TCustomFFmpeg {
public:
  // ---- bindings to the component (set by the component before the run) --------------------------------
  using TProgressDelivery = std::function<void(TFFmpeg& task, int fileIndex, std::int64_t totalDuration,
                                               std::int64_t currentTime, std::int64_t totalSize, float bitRate,
                                               float quality, int fps, int frameNumber)>;
  using TPreviewDelivery = std::function<void(TFFmpeg& task, TBitmap24& bitmap, std::int64_t pts, int frameNumber)>;
  using THookDelivery = std::function<void(TFFmpeg& task, TBitmap24& bitmap, int frameNumber, std::int64_t pts,
                                           bool& update, bool& stopHook)>;
  using TTerminateDelivery = std::function<void(TFFmpeg& task)>;

  explicit TFFmpeg(int capacity);
  // Stops a running task, waiting for its worker, then releases its files.
  ~TFFmpeg() override;

  // Like new: files released, option defaults, run flags cleared, hooks detached, verbosity 1.
  void Reset() override;
  void ReleaseFiles() override;

  void BindProgress(TProgressDelivery delivery) { FProgressDelivery = std::move(delivery); }
  void BindPreview(TPreviewDelivery delivery) { FPreviewDelivery = std::move(delivery); }
  void BindTerminate(TTerminateDelivery delivery) { FTerminateDelivery = std::move(delivery); }
  void AttachCustomHook(THookDelivery delivery);

  // ---- stored option records (indexed like the files) -------------------------------------------------------
  void StoreInputOptions(int index, const TInputOptions& options);
  void StoreOutputOptions(int index, const TOutputOptions& options);
  void ResetInputOptions(int index);
  void ResetOutputOptions(int index);
  // A copy of the stored record, or a fresh default record where none is stored.
  TOutputOptions OutputOptions(int index) const;

  // ---- the run --------------------------------------------------------------------------------------------
  // Claims a task that never started for a run (on a worker thread of its own, or sequential); false when it
  // is running or has terminated.
  bool Claim(bool threaded);
  // Runs a claimed task: on a new worker thread at the priority, or (sequential) here and now. A task without
  // outputs or inputs fails at once and terminates.
  void Launch(bool threaded, TThreadPriority priority);
  // A running task is asked to stop and released from a pause; with wait the caller blocks until its worker
  // has ended (not when that worker is the caller itself or is waiting for the caller to handle its event).
  void StopRunning(bool wait);
  // A task that never started and has not terminated is terminated on a short-lived thread (its termination
  // arrives with Finished false); with wait the caller blocks until that thread has finished.
  void TerminateUnstarted(bool wait);
  // Blocks until neither a worker nor a termination thread of this task is active.
  void WaitUntilIdle();

  bool Running() const;
  bool Terminated() const;
  // Whether the task runs on a worker thread of its own (threaded mode).
  bool HasWorkerThread() const;
  // Whether the calling thread is the one that runs this task.
  bool OnWorkerThread() const;
  bool Exception() const;
  std::string ExceptionMsg() const;
  TPauseGate& Gate() { return FGate; }

  // ---- preview --------------------------------------------------------------------------------------------
  // Sets or clears a preview flag (under the preview lock); clearing the window's flag closes the window.
  void SetPreviewFlag(int flag, bool on);
  int PreviewFlags() const;

  // ---- hooks ----------------------------------------------------------------------------------------------
  int FrameCounter() const { return FHook.FrameCounter(); }

protected:
  void WaitWhilePaused() override { FGate.Pass(); }
  void StageWaitWhilePaused() override { FGate.Pass(); }
  void StageThreadAdded() override { FGate.AddThread(); }
  void StageThreadRemoved() override { FGate.RemoveThread(); }
  void RunThreadWaits(bool waiting) override { waiting ? FGate.BeginWait() : FGate.EndWait(); }
  bool ProgressConnected() const override { return static_cast<bool>(FProgressDelivery); }
  void ProgressReport(int fileIndex, std::int64_t totalDuration, std::int64_t currentTime, std::int64_t totalSize,
                      float bitRate, float quality, int fps, int frameNumber) override;
  void PreprocessVideoFrame(int inputStream, AVFrame* frame, std::int64_t pts) override;
  bool PreviewFlagsSet() const override { return PreviewFlags() != 0; }
  void PreviewFrame(const AVFrame* picture, const AVCodecContext* encoder) override;
  bool CustomHookAttached() const override { return FHook.CustomHookAttached(); }
  int AddFrameHookModule(const std::vector<std::string>& words) override { return FHook.Modules().Add(words); }

private:
  enum TState { tsCreated, tsRunning, tsTerminated };
  void Execute();
  void Fail(const std::string& message);
  void Terminate();
  // Runs one preview of the picture (the flags read at entry); returns the flags to clear.
  int RunPreview(int flags, const AVFrame* picture, const AVCodecContext* encoder);

  // ---- guarded by FStateLock ------------------------------------------------------------------------------
  mutable std::mutex FStateLock;
  TState FState = tsCreated;
  bool FHasWorker = false;
  std::thread::id FWorkerId;
  bool FException = false;
  std::string FExceptionMsg;
  // Set while no worker / no termination thread is active; shared with those threads, which set them last.
  TSignalPtr FWorkerDone = std::make_shared<TSignal>(true);
  TSignalPtr FTerminationDone = std::make_shared<TSignal>(true);

  // ---- set up by the caller before the run, read by the run -------------------------------------------
  TProgressDelivery FProgressDelivery;
  TPreviewDelivery FPreviewDelivery;
  TTerminateDelivery FTerminateDelivery;
  std::array<TInputOptions, MaxFiles> FInputOptions;
  std::array<TOutputOptions, MaxFiles> FOutputOptions;
  std::array<bool, MaxFiles> FOutputStored{};

  TPauseGate FGate;

  // ---- preview: flags and window guarded by PreviewLock() ---------------------------------------------
  int FPreviewFlags = 0;
  std::shared_ptr<TPreviewer> FPreviewer;

  // ---- run only ------------------------------------------------------------------------------------------
  TFrameHook FHook{this};
  TBitmapConverter FPreviewConverter;
  std::int64_t FLastPreview = 0;  // wall-clock microseconds of the last preview
};
