#pragma once
// The desktop program's hand-over to the main thread for the media core. A call made on the window thread runs
// at once; a call from any other thread is queued and the caller waits until the window thread has run it.
//
// The calls wait in a queue of their own rather than among the window thread's events. The window's event loop
// is woken for them and runs them like any other event; a wait inside the engine or the player
// (ProcessPendingMessages) runs only them and the pending repaints. Running the whole event loop there would
// hand the user's clicks, the timers and the queued ends of tasks to code that is in the middle of an engine
// call (a "Pause" click reaching the engine while it waits for a stop).
#include <memory>

#include "ffbind/MainThread.h"

class QObject;

class TQtMainThreadDispatcher : public TMainThreadDispatcher {
public:
  // Made on the window thread, after the application object.
  TQtMainThreadDispatcher();
  ~TQtMainThreadDispatcher() override;

  bool IsMainThread() const override;
  void RunInMainThread(const std::function<void()>& fn) override;
  // The queued calls, then the repaints they (and anything before them) asked for.
  void ProcessPendingMessages() override;
  // Calls from other threads are waiting to run.
  bool HasPendingCalls() const { return !FCalls.Empty(); }

private:
  THandOverQueue FCalls;
  // Lives on the window thread; the wake-up events are sent to it. A wake-up left over when the dispatcher
  // goes is dropped with it.
  std::unique_ptr<QObject> FReceiver;
};

// Installs one dispatcher for the program's lifetime (after the application object exists) and removes it
// again when destroyed.
class TQtMainThreadDispatcherScope {
public:
  TQtMainThreadDispatcherScope();
  ~TQtMainThreadDispatcherScope();
  TQtMainThreadDispatcherScope(const TQtMainThreadDispatcherScope&) = delete;
  TQtMainThreadDispatcherScope& operator=(const TQtMainThreadDispatcherScope&) = delete;

private:
  TQtMainThreadDispatcher FDispatcher;
};
