#pragma once
// Handing work to the program's main thread. The media core never includes the windowing toolkit: where it has
// to run something on the main thread (an event handler that touches windows) it goes through the dispatcher
// that the desktop program installs at start-up. Without one (tests, the command line) RunInMainThread calls
// at once on the calling thread and ProcessPendingMessages does nothing.
//
// Waiting rule: a wait on the main thread for one of the core's own threads runs ProcessPendingMessages between
// its checks, because that thread may itself be waiting for a call handed over to the main thread. Such a wait
// runs the handed-over calls (and lets the windows repaint) but never the user's input, timers or other queued
// work: a click during the wait must not re-enter the engine or the player in the middle of a call.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class TMainThreadDispatcher {
public:
  virtual ~TMainThreadDispatcher() = default;
  virtual bool IsMainThread() const = 0;
  // Runs fn on the main thread and returns when it has returned.
  virtual void RunInMainThread(const std::function<void()>& fn) = 0;
  // Runs the calls handed over to the main thread so far (only called on the main thread). Nothing else is
  // handled here: no input, no timers.
  virtual void ProcessPendingMessages() = 0;
};

// Installs (or, with nullptr, removes) the dispatcher. Not owned.
void InstallMainThreadDispatcher(TMainThreadDispatcher* dispatcher);
TMainThreadDispatcher* MainThreadDispatcher();
// True on the program's main thread (the thread that started the process, unless a dispatcher says otherwise).
bool IsMainThread();
void RunInMainThread(const std::function<void()>& fn);
void ProcessPendingMessages();

// The calls handed over to a thread and not run yet. A caller queues its call and waits until the owning
// thread has run it; the owner runs the queued calls in the order they came whenever it looks (its event loop,
// or a wait that processes pending messages).
class THandOverQueue {
public:
  // Queues fn, calls wake (which tells the owning thread that a call waits) and blocks until the call has
  // run. An exception that fn raised is raised again here, on the caller's thread.
  void RunAndWait(const std::function<void()>& fn, const std::function<void()>& wake);
  // Runs the calls queued so far, in order (on the owning thread). A call may wait in its turn and so run
  // further calls from inside; each runs once.
  void RunPending();
  bool Empty() const;

private:
  struct TCall {
    const std::function<void()>* Fn = nullptr;
    std::exception_ptr Failure;
    bool Done = false;
  };
  mutable std::mutex FLock;
  std::condition_variable FDone;
  std::deque<std::shared_ptr<TCall>> FCalls;
};
