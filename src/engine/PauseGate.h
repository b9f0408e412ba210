#pragma once
// The pause gate of one task. Pausing must stop all progress of a task: no packet read or written, no event
// raised, until it is resumed. Every thread of the run passes the gate before each piece of work it takes on
// (the reading loop at the top of every iteration, the other stages of a pipelined run before each item) and
// before and after every event; while the gate is closed it waits there. Nothing suspends a thread from outside.
//
// The pausing side can wait until the run is really held, so that "paused" means the output file does not
// grow any more: every thread of the run then stands at the gate or waits for another thread of the run (an
// empty or full queue), which cannot give it anything while the others stand at the gate. (A thread may be
// waiting for the main thread to run one of its events; the main thread's waits run those calls, after which
// the thread reaches its gate.)
#include <chrono>
#include <condition_variable>
#include <mutex>

class TPauseGate {
public:
  // ---- the pausing side -------------------------------------------------------------------------------------
  void Pause() {
    std::lock_guard<std::mutex> lock(FLock);
    FPaused = true;
  }
  void Resume() {
    std::lock_guard<std::mutex> lock(FLock);
    FPaused = false;
    FChanged.notify_all();
  }
  bool Paused() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FPaused;
  }
  // True when the run is held (no thread of it at work) or is not running; false when the time ran out first.
  bool WaitUntilHeld(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(FLock);
    return FChanged.wait_for(lock, timeout, [this] { return !FPaused || FWorking <= 0 || !FActive; });
  }

  // ---- the run's side ---------------------------------------------------------------------------------------
  // Waits while the gate is closed.
  void Pass() {
    std::unique_lock<std::mutex> lock(FLock);
    if (!FPaused) return;
    --FWorking;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return !FPaused; });
    ++FWorking;
  }
  // The run begins (its first thread counts as at work until it reaches the gate) / ends.
  void Enter() {
    std::lock_guard<std::mutex> lock(FLock);
    FActive = true;
    FWorking = 1;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(FLock);
    FActive = false;
    FWorking = 0;
    FChanged.notify_all();
  }
  // Further threads of the run: counted from before they start until they have ended.
  void AddThread() {
    std::lock_guard<std::mutex> lock(FLock);
    ++FWorking;
  }
  void RemoveThread() {
    std::lock_guard<std::mutex> lock(FLock);
    --FWorking;
    FChanged.notify_all();
  }
  // A thread of the run begins / ends waiting for another thread of the run.
  void BeginWait() { RemoveThread(); }
  void EndWait() { AddThread(); }

private:
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  bool FPaused = false;
  bool FActive = false;
  int FWorking = 0;  // threads of the run neither at the gate nor waiting for another thread of the run
};
