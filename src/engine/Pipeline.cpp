#include "engine/Pipeline.h"

#include <pthread.h>

#include <chrono>

#include "engine/Transcoder.h"
#include "ffbind/MainThread.h"

namespace {
// Queue sizes: a few pictures on each hand-over, so memory does not grow (two decoded pictures wait for the
// picture stage; three of the encoder's size, which are smaller, for the encoder); other work (sound, packets,
// reports) is small, but its number is bounded too.
constexpr int DecodedPicturesQueued = 2;
constexpr int EncoderPicturesQueued = 3;
constexpr std::size_t ItemsPerQueue = 64;
constexpr std::size_t SoundQueued = 32;
// On the main thread the waits look at the main thread's pending calls this often.
constexpr std::chrono::milliseconds MainThreadStep(5);

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Thrown on a stage thread when the run was stopped under it; it only ends that thread.
struct TPipelineStopped {};
}  // namespace

bool TPipeline::TQueue::HasRoom() const { return Pictures < PictureLimit && Items.size() < ItemsPerQueue; }

TPipeline::TPipeline(TTranscoder& run, TStageTimes& times, bool pictureStage, bool soundStage)
    : FRun(run), FTimes(times), FPictureStage(pictureStage), FSoundStage(soundStage),
      FReader(std::this_thread::get_id()) {
  FToPictures.PictureLimit = DecodedPicturesQueued;
  FToEncoder.PictureLimit = EncoderPicturesQueued;
  FTimes.Threads = true;
  try {
    if (FPictureStage) Launch(&TPipeline::PictureThread, stPicture, "brenlow-picture");
    Launch(&TPipeline::EncoderThread, stEncode, "brenlow-encode");
    if (FSoundStage) Launch(&TPipeline::SoundThread, stSound, "brenlow-sound");
  } catch (...) {
    Abort();
    for (std::thread& thread : FThreads) thread.join();
    throw;
  }
}

TPipeline::~TPipeline() {
  Abort();
  {
    std::unique_lock<std::mutex> lock(FLock);
    WaitForThreads(lock);
  }
  for (std::thread& thread : FThreads) thread.join();
}

void TPipeline::Launch(void (TPipeline::*body)(), TStageId stage, const char* name) {
  FRun.Task.StageThreadAdded();  // counted by the pause gate from now on
  try {
    FThreads.emplace_back([this, body, stage, name] {
      pthread_setname_np(pthread_self(), name);
      {
        TStageClock clock(FTimes, stage);
        try {
          (this->*body)();
        } catch (const TPipelineStopped&) {
          // the run was stopped: nothing more to do
        } catch (...) {
          Fail(std::current_exception());
        }
      }
      FRun.Task.StageThreadRemoved();
      std::lock_guard<std::mutex> lock(FLock);
      ++FEnded;
      FChanged.notify_all();
    });
  } catch (...) {
    FRun.Task.StageThreadRemoved();
    throw;
  }
  if (stage == stSound) FSoundThread = FThreads.back().get_id();
}

// ---- waiting ----------------------------------------------------------------------------------------------------

template <class TReady>
bool TPipeline::Wait(std::unique_lock<std::mutex>& lock, TReady ready, TWaitKind kind) {
  const bool reader = OnReader();
  const bool mainThread = reader && IsMainThread();
  const auto done = [&] { return FAborted || ready() || (reader && !FCalls.empty()); };
  if (ready() && !(reader && !FCalls.empty())) return !FAborted;
  const auto start = std::chrono::steady_clock::now();
  FRun.Task.RunThreadWaits(true);
  while (true) {
    if (mainThread) {
      // The calls already handed over to the main thread run first: a thread of the run may wait for one.
      lock.unlock();
      ProcessPendingMessages();
      lock.lock();
      FChanged.wait_for(lock, MainThreadStep, done);
    } else {
      FChanged.wait(lock, done);
    }
    // The reading thread runs what the other stages handed over: they wait for it, and may be what this
    // wait waits for.
    while (reader && !FCalls.empty() && !FAborted) {
      THandedCall* call = FCalls.front();
      FCalls.pop_front();
      call->Started = true;
      lock.unlock();
      FRun.Task.RunThreadWaits(false);
      try {
        TStageScope scope(stHandlers);
        (*call->Call)();
      } catch (...) {
        call->Failure = std::current_exception();
      }
      FRun.Task.RunThreadWaits(true);
      lock.lock();
      call->Done = true;
      FChanged.notify_all();
    }
    if (FAborted || ready()) break;
  }
  FRun.Task.RunThreadWaits(false);
  if (TStageClock* clock = TStageClock::Current()) {
    if (kind == wtRoom)
      clock->AddHeldUp(Since(start));
    else
      clock->AddIdle(Since(start));
  }
  return !FAborted;
}

void TPipeline::WaitForThreads(std::unique_lock<std::mutex>& lock) {
  const auto ended = [this] { return FEnded == static_cast<int>(FThreads.size()); };
  if (Wait(lock, ended, wtWork)) return;
  // Stopped: nothing is handed over any more, but a thread may still wait for the main thread.
  const bool mainThread = OnReader() && IsMainThread();
  while (!ended()) {
    if (!mainThread) {
      FChanged.wait(lock, ended);
      continue;
    }
    lock.unlock();
    ProcessPendingMessages();
    lock.lock();
    FChanged.wait_for(lock, MainThreadStep, ended);
  }
}

void TPipeline::RunHandedOverCalls() {
  std::unique_lock<std::mutex> lock(FLock);
  if (!FCalls.empty()) Wait(lock, [] { return true; }, wtWork);
}

bool TPipeline::RunOnReader(const std::function<void()>& call) {
  if (OnReader()) {
    TStageScope scope(stHandlers);
    call();
    return true;
  }
  THandedCall handed{&call, nullptr};
  {
    std::unique_lock<std::mutex> lock(FLock);
    if (FAborted) return false;
    FCalls.push_back(&handed);
    FChanged.notify_all();
    Wait(lock, [&] { return handed.Done; }, wtWork);
    if (!handed.Started) {
      // Stopped before the reading thread took the call: it never runs.
      std::erase(FCalls, &handed);
      return false;
    }
    if (!handed.Done) FChanged.wait(lock, [&] { return handed.Done; });
  }
  if (handed.Failure) std::rethrow_exception(handed.Failure);
  return true;
}

// ---- failures -----------------------------------------------------------------------------------------------------

void TPipeline::Fail(std::exception_ptr failure) {
  std::lock_guard<std::mutex> lock(FLock);
  if (!FFailure && !FAborted) FFailure = failure;  // the first failure is the one reported
  FAborted = true;
  FChanged.notify_all();
}

void TPipeline::Abort() {
  std::lock_guard<std::mutex> lock(FLock);
  FAborted = true;
  FChanged.notify_all();
}

void TPipeline::RaiseFailure(std::unique_lock<std::mutex>& lock) {
  std::exception_ptr failure = FFailure;
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
  Raise("The run's stages were stopped");
}

// ---- hand-overs -----------------------------------------------------------------------------------------------------

void TPipeline::Push(TQueue& queue, TStageWork work, std::unique_lock<std::mutex>& lock) {
  if (!Wait(lock, [&] { return queue.HasRoom(); }, wtRoom)) RaiseFailure(lock);
  if (work.Frame) ++queue.Pictures;
  queue.Items.push_back(std::move(work));
  FChanged.notify_all();
}

TStageWork TPipeline::Pop(TQueue& queue, std::unique_lock<std::mutex>& lock) {
  if (!Wait(lock, [&] { return !queue.Items.empty(); }, wtWork)) throw TPipelineStopped();
  TStageWork work = std::move(queue.Items.front());
  queue.Items.pop_front();
  if (work.Frame) --queue.Pictures;
  FChanged.notify_all();
  return work;
}

void TPipeline::Send(TStageWork work) {
  std::unique_lock<std::mutex> lock(FLock);
  Push(FPictureStage ? FToPictures : FToEncoder, std::move(work), lock);
}

void TPipeline::SendSound(std::shared_ptr<TSoundWork> work, TStageWork turn) {
  {
    std::unique_lock<std::mutex> lock(FLock);
    if (!Wait(lock, [this] { return FToSound.size() < SoundQueued; }, wtRoom)) RaiseFailure(lock);
    FToSound.push_back(work);
    FChanged.notify_all();
  }
  turn.Sound = std::move(work);
  Send(std::move(turn));
}

void TPipeline::SendPacket(TReadyPacket packet) {
  TStageWork work{TStageWork::wkPackets};
  work.Packets.push_back(std::move(packet));
  Send(std::move(work));
}

void TPipeline::SendToEncoder(TStageWork work) {
  std::unique_lock<std::mutex> lock(FLock);
  if (!Wait(lock, [this] { return FToEncoder.HasRoom(); }, wtRoom)) throw TPipelineStopped();
  if (work.Frame) ++FToEncoder.Pictures;
  FToEncoder.Items.push_back(std::move(work));
  FChanged.notify_all();
}

void TPipeline::Barrier() {
  int reached;
  {
    std::lock_guard<std::mutex> lock(FLock);
    reached = FBarriers;
  }
  Send(TStageWork{TStageWork::wkBarrier});
  std::unique_lock<std::mutex> lock(FLock);
  if (!Wait(lock, [&] { return FBarriers > reached; }, wtWork)) RaiseFailure(lock);
}

void TPipeline::Finish() {
  if (FSoundStage) {
    std::unique_lock<std::mutex> lock(FLock);
    if (!Wait(lock, [this] { return FToSound.size() < SoundQueued; }, wtRoom)) RaiseFailure(lock);
    FToSound.push_back(nullptr);  // the end
    FChanged.notify_all();
  }
  Send(TStageWork{TStageWork::wkEnd});
  std::unique_lock<std::mutex> lock(FLock);
  WaitForThreads(lock);
  if (FAborted) RaiseFailure(lock);
}

// ---- the stage threads ------------------------------------------------------------------------------------------

void TPipeline::PictureThread() {
  while (true) {
    TStageWork work;
    {
      std::unique_lock<std::mutex> lock(FLock);
      work = Pop(FToPictures, lock);
    }
    FRun.Task.StageWaitWhilePaused();
    const bool end = work.Kind == TStageWork::wkEnd;
    if (FRun.PictureWork(work)) SendToEncoder(std::move(work));
    if (end) return;
  }
}

void TPipeline::EncoderThread() {
  while (true) {
    TStageWork work;
    {
      std::unique_lock<std::mutex> lock(FLock);
      work = Pop(FToEncoder, lock);
      if (work.Kind == TStageWork::wkEnd) return;
      if (work.Kind == TStageWork::wkBarrier) {
        ++FBarriers;
        FChanged.notify_all();
        continue;
      }
      // Sound is written at its place in the run: wait until the sound thread has done it.
      if (work.Sound && !Wait(lock, [&] { return work.Sound->Done; }, wtWork)) return;
    }
    FRun.Task.StageWaitWhilePaused();
    FRun.EncoderWork(work);
  }
}

void TPipeline::SoundThread() {
  while (true) {
    std::shared_ptr<TSoundWork> work;
    {
      std::unique_lock<std::mutex> lock(FLock);
      if (!Wait(lock, [this] { return !FToSound.empty(); }, wtWork)) return;
      work = std::move(FToSound.front());
      FToSound.pop_front();
      FChanged.notify_all();
    }
    if (!work) return;
    FRun.Task.StageWaitWhilePaused();
    FCurrentSound = work.get();
    FRun.SoundWork(*work);
    FCurrentSound = nullptr;
    std::lock_guard<std::mutex> lock(FLock);
    work->Done = true;
    FChanged.notify_all();
  }
}
