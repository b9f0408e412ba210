#pragma once
// A manual-reset signal (set / reset / wait), and the one way the engine waits for one of its own threads.
//
// Waiting rule: the main thread must never sit blocked on a worker that may itself be waiting for the main
// thread (a progress or preview event handed over with RunInMainThread). Every wait of the engine therefore
// checks in short steps and, on the main thread, runs the pending main-thread calls between the steps.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class TSignal {
public:
  explicit TSignal(bool initiallySet) : FSet(initiallySet) {}

  void Set() {
    // Notify under the lock: a waiter may free the signal as soon as it sees it set.
    std::lock_guard<std::mutex> lock(FLock);
    FSet = true;
    FChanged.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(FLock);
    FSet = false;
  }
  bool IsSet() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FSet;
  }
  void Wait() const {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return FSet; });
  }
  // True when the signal was set within the time.
  bool WaitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(FLock);
    return FChanged.wait_for(lock, timeout, [this] { return FSet; });
  }

private:
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  bool FSet;
};
// Signals are shared with the threads that set them, so a thread may set its signal after the object that
// started it has gone.
using TSignalPtr = std::shared_ptr<TSignal>;

// Waits until the signal is set, checking every 20 ms; on the main thread the pending main-thread calls run
// before the first check and between the checks.
void WaitWhileProcessingMessages(const TSignal& signal);

// Marks, for as long as it lives, that the calling thread runs a handler of one of the task's events. A thread
// never waits for a task whose event it is handling: that task is itself waiting for the handler to return.
class TEventScope {
public:
  explicit TEventScope(const void* task);
  ~TEventScope();
  TEventScope(const TEventScope&) = delete;
  TEventScope& operator=(const TEventScope&) = delete;

private:
  friend bool HandlingEventOf(const void* task);
  const void* FTask;
  const TEventScope* FOuter;  // scopes nest: a handler may run other tasks' pending main-thread calls
};
bool HandlingEventOf(const void* task);

// Marks, for as long as it lives, that the calling thread delivers task ends while holding the component's
// termination lock. Such a thread must not wait for another task's end: that end needs the same lock.
class TTerminationScope {
public:
  TTerminationScope();
  ~TTerminationScope();
  TTerminationScope(const TTerminationScope&) = delete;
  TTerminationScope& operator=(const TTerminationScope&) = delete;
};
bool DeliveringTerminations();
