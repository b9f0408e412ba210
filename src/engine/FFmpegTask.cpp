#include "engine/FFmpegTask.h"

#include <exception>
#include <system_error>

#include "engine/Previewer.h"
#include "ffbind/FFLogger.h"

std::mutex& PreviewLock() {
  static std::mutex lock;
  return lock;
}

TFFmpeg::TFFmpeg(int capacity) : TCustomFFmpeg(capacity) {}

TFFmpeg::~TFFmpeg() {
  StopRunning(true);
  WaitUntilIdle();
  try {
    ReleaseFiles();  // the base destructor would only reach its own version
  } catch (const std::exception& e) {
    Logger().Log(this, llError, e.what());
  }
  std::shared_ptr<TPreviewer> previewer;
  {
    std::lock_guard<std::mutex> lock(PreviewLock());
    previewer = std::move(FPreviewer);
  }
}

void TFFmpeg::Reset() {
  TCustomFFmpeg::Reset();
  Options.Verbose = 1;
  FHook.Reset();
  ResetBitmapConverter(FPreviewConverter);
  FLastPreview = 0;
  std::lock_guard<std::mutex> lock(FStateLock);
  FState = tsCreated;
  FException = false;
  FExceptionMsg.clear();
}

void TFFmpeg::ReleaseFiles() {
  TCustomFFmpeg::ReleaseFiles();
  FHook.Modules().Release();
}

void TFFmpeg::AttachCustomHook(THookDelivery delivery) {
  if (!delivery) {
    FHook.AttachCustomHook(nullptr);
    return;
  }
  // The picture stage converts the picture; the handler runs on the task's own thread, as every event does.
  FHook.AttachCustomHook([this, delivery = std::move(delivery)](TBitmap24& bitmap, int frameNumber,
                                                                std::int64_t pts, bool& update, bool& stopHook) {
    const bool ran = RunOnTaskThread([&] {
      FGate.Pass();
      delivery(*this, bitmap, frameNumber, pts, update, stopHook);
      FGate.Pass();
    });
    if (!ran) update = false;  // the run was stopped under it
  });
}

// ---- option records -------------------------------------------------------------------------------------

void TFFmpeg::StoreInputOptions(int index, const TInputOptions& options) {
  if (index >= 0 && index < MaxFiles) FInputOptions[index] = options;
}

void TFFmpeg::StoreOutputOptions(int index, const TOutputOptions& options) {
  if (index < 0 || index >= MaxFiles) return;
  FOutputOptions[index] = options;
  FOutputStored[index] = true;
}

void TFFmpeg::ResetInputOptions(int index) {
  if (index >= 0 && index < MaxFiles) InitInputOptions(FInputOptions[index]);
}

void TFFmpeg::ResetOutputOptions(int index) {
  if (index < 0 || index >= MaxFiles) return;
  InitOutputOptions(FOutputOptions[index]);
  FOutputStored[index] = false;
}

TOutputOptions TFFmpeg::OutputOptions(int index) const {
  if (index >= 0 && index < MaxFiles && FOutputStored[index]) return FOutputOptions[index];
  return TOutputOptions{};
}

// ---- the run ----------------------------------------------------------------------------------------------

bool TFFmpeg::Claim(bool threaded) {
  {
    std::lock_guard<std::mutex> lock(FStateLock);
    if (FState != tsCreated) return false;
    FState = tsRunning;
    FHasWorker = threaded;
    FException = false;
    FExceptionMsg.clear();
    FWorkerDone->Reset();
  }
  // From now on a pause waits for this task to stand at its gate, even before its worker got going.
  FGate.Enter();
  return true;
}

void TFFmpeg::Launch(bool threaded, TThreadPriority priority) {
  if (OutputFileCount() <= 0) {
    Fail("At least one output file must be specified");
    return;
  }
  if (InputFileCount() <= 0) {
    Fail("At least one input file must be specified");
    return;
  }
  if (!threaded) {
    Execute();
    FWorkerDone->Set();
    return;
  }
  try {
    StartConvertThread(priority, [this, done = FWorkerDone] {
      Execute();
      done->Set();  // the last touch: the task may be freed from here on
    });
  } catch (const std::system_error& e) {
    {
      std::lock_guard<std::mutex> lock(FStateLock);
      FHasWorker = false;
    }
    Fail(e.what());
  }
}

void TFFmpeg::Fail(const std::string& message) {
  // The task ends before it ran: the failure is its result, its files are released, and it terminates here.
  Logger().Log(this, llQuiet, message);
  {
    std::lock_guard<std::mutex> lock(FStateLock);
    FException = true;
    FExceptionMsg = message;
  }
  try {
    ReleaseFiles();
  } catch (const std::exception& e) {
    Logger().Log(this, llQuiet, e.what());
  }
  Terminate();
  FGate.Leave();
  FWorkerDone->Set();
}

void TFFmpeg::Execute() {
  {
    std::lock_guard<std::mutex> lock(FStateLock);
    FWorkerId = std::this_thread::get_id();
  }
  FGate.Pass();  // paused before it started: not even the headers are written
  try {
    RunTask();
  } catch (const std::exception& e) {
    Logger().Log(this, llQuiet, e.what());
    std::lock_guard<std::mutex> lock(FStateLock);
    FException = true;
    FExceptionMsg = e.what();
  }
  // Each clean-up step on its own: a failing one must not keep the others, or the termination, from happening.
  try {
    CloseCodecs();
  } catch (const std::exception& e) {
    Logger().Log(this, llQuiet, e.what());
  }
  try {
    ReleaseFiles();
  } catch (const std::exception& e) {
    Logger().Log(this, llQuiet, e.what());
  }
  FGate.Pass();  // a paused task does not even report its end
  try {
    Terminate();
  } catch (const std::exception& e) {
    Logger().Log(this, llQuiet, e.what());
  }
  FGate.Leave();
}

void TFFmpeg::Terminate() {
  {
    std::lock_guard<std::mutex> lock(FStateLock);
    FState = tsTerminated;
    FHasWorker = false;
    FWorkerId = std::thread::id();
  }
  if (FTerminateDelivery) FTerminateDelivery(*this);
}

void TFFmpeg::StopRunning(bool wait) {
  {
    std::lock_guard<std::mutex> lock(FStateLock);
    if (FState != tsRunning) return;
    RequestStop();
  }
  FGate.Resume();
  if (wait && !OnWorkerThread() && !HandlingEventOf(this)) WaitWhileProcessingMessages(*FWorkerDone);
}

void TFFmpeg::TerminateUnstarted(bool wait) {
  {
    std::lock_guard<std::mutex> lock(FStateLock);
    if (FState != tsCreated) return;
    FState = tsTerminated;
    FTerminationDone->Reset();
  }
  try {
    StartShortLivedThread([this, done = FTerminationDone] {
      try {
        Terminate();
      } catch (const std::exception& e) {
        Logger().Log(this, llQuiet, e.what());
      }
      done->Set();  // the last touch of the task
    });
  } catch (const std::system_error&) {
    // No thread to spare: end it here instead.
    Terminate();
    FTerminationDone->Set();
  }
  // A handler of another task's end (sequential mode) holds the lock this end needs: it cannot wait for it.
  if (wait && !DeliveringTerminations()) WaitWhileProcessingMessages(*FTerminationDone);
}

void TFFmpeg::WaitUntilIdle() {
  if (!OnWorkerThread()) WaitWhileProcessingMessages(*FWorkerDone);
  WaitWhileProcessingMessages(*FTerminationDone);
}

bool TFFmpeg::Running() const {
  std::lock_guard<std::mutex> lock(FStateLock);
  return FState == tsRunning;
}

bool TFFmpeg::Terminated() const {
  std::lock_guard<std::mutex> lock(FStateLock);
  return FState == tsTerminated;
}

bool TFFmpeg::HasWorkerThread() const {
  std::lock_guard<std::mutex> lock(FStateLock);
  return FHasWorker;
}

bool TFFmpeg::OnWorkerThread() const {
  std::lock_guard<std::mutex> lock(FStateLock);
  return FWorkerId == std::this_thread::get_id();
}

bool TFFmpeg::Exception() const {
  std::lock_guard<std::mutex> lock(FStateLock);
  return FException;
}

std::string TFFmpeg::ExceptionMsg() const {
  std::lock_guard<std::mutex> lock(FStateLock);
  return FExceptionMsg;
}

// ---- call sites of the run ------------------------------------------------------------------------------

void TFFmpeg::ProgressReport(int fileIndex, std::int64_t totalDuration, std::int64_t currentTime,
                             std::int64_t totalSize, float bitRate, float quality, int fps, int frameNumber) {
  if (!FProgressDelivery) return;
  FGate.Pass();
  FProgressDelivery(*this, fileIndex, totalDuration, currentTime, totalSize, bitRate, quality, fps, frameNumber);
  FGate.Pass();
}

void TFFmpeg::PreprocessVideoFrame(int inputStream, AVFrame* frame, std::int64_t pts) {
  (void)inputStream;
  FHook.Preprocess(frame, pts, DeinterlaceEnabled(), Options.UsingFrameHooks);
}
