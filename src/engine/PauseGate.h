#pragma once
// The pause gate of one task. Pausing must stop all progress of a task: no packet read or written, no event
// raised, until it is resumed. The worker passes the gate at the top of every loop iteration and before and
// after every event it raises; while the gate is closed it waits there. Nothing suspends a thread from outside.
//
// The pausing side can wait until the worker is really held, so that "paused" means the output file does not
// grow any more. (A worker may be waiting for the main thread to run one of its events; the main thread's waits
// run those calls, after which the worker reaches its gate.)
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
  // True when the worker is held at the gate or is not inside a run; false when the time ran out first.
  bool WaitUntilHeld(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(FLock);
    return FChanged.wait_for(lock, timeout, [this] { return !FPaused || FHeld || !FActive; });
  }

  // ---- the worker side --------------------------------------------------------------------------------------
  // Waits while the gate is closed.
  void Pass() {
    std::unique_lock<std::mutex> lock(FLock);
    if (!FPaused) return;
    FHeld = true;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return !FPaused; });
    FHeld = false;
  }
  // The run begins / ends.
  void Enter() {
    std::lock_guard<std::mutex> lock(FLock);
    FActive = true;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(FLock);
    FActive = false;
    FChanged.notify_all();
  }

private:
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  bool FPaused = false;
  bool FActive = false;
  bool FHeld = false;  // the worker stands at the gate
};
