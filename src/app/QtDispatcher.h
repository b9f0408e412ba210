#pragma once
// The desktop program's hand-over to the main thread for the media core: a call made on the window thread
// runs at once; a call from any other thread is queued to the window thread and the caller waits until it
// has run (a blocking queued call). Pending calls are dispatched by processing the window thread's events.
#include "ffbind/MyUtils.h"

class TQtMainThreadDispatcher : public TMainThreadDispatcher {
public:
  bool IsMainThread() const override;
  void RunInMainThread(const std::function<void()>& fn) override;
  void ProcessPendingMessages() override;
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
