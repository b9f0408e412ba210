/*
 * Routes work to the main thread through one dispatcher, held in an atomic pointer, and calls
 * directly when there is none. The queue carries a call between threads: the caller pushes a
 * shared record, wakes the owner and sleeps; the owner pops it, runs it without the lock and marks
 * it done.
 */
#include "ffbind/MainThread.h"

#include <atomic>
#include <thread>

namespace {
// Recorded during static initialisation, which runs on the thread that starts the process.
const std::thread::id g_processMainThread = std::this_thread::get_id();
std::atomic<TMainThreadDispatcher*> g_dispatcher{nullptr};
}  // namespace

void InstallMainThreadDispatcher(TMainThreadDispatcher* dispatcher) { g_dispatcher.store(dispatcher); }
TMainThreadDispatcher* MainThreadDispatcher() { return g_dispatcher.load(); }

bool IsMainThread() {
  if (TMainThreadDispatcher* d = g_dispatcher.load()) return d->IsMainThread();
  return std::this_thread::get_id() == g_processMainThread;
}

void RunInMainThread(const std::function<void()>& fn) {
  TMainThreadDispatcher* d = g_dispatcher.load();
  if (!d || d->IsMainThread()) {
    fn();
    return;
  }
  d->RunInMainThread(fn);
}

void ProcessPendingMessages() {
  TMainThreadDispatcher* d = g_dispatcher.load();
  if (d && d->IsMainThread()) d->ProcessPendingMessages();
}

void THandOverQueue::RunAndWait(const std::function<void()>& fn, const std::function<void()>& wake) {
  auto call = std::make_shared<TCall>();
  // The caller's function is not copied: it outlives the call because the caller stays blocked
  // until Done is set.
  call->Fn = &fn;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FCalls.push_back(call);
  }
  // Runs outside the lock, since a wake that looks at the queue at once would otherwise deadlock.
  if (wake) wake();
  std::unique_lock<std::mutex> lock(FLock);
  FDone.wait(lock, [&] { return call->Done; });
  lock.unlock();
  if (call->Failure) std::rethrow_exception(call->Failure);
}

void THandOverQueue::RunPending() {
  for (;;) {
    std::shared_ptr<TCall> call;
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FCalls.empty()) return;
      // Taken off before it runs: a wait inside the call runs the calls behind it, never this one again.
      call = FCalls.front();
      FCalls.pop_front();
    }
    try {
      (*call->Fn)();
    } catch (...) {
      call->Failure = std::current_exception();
    }
    // Done is set under the lock so that a waiter cannot miss it between its check and its sleep.
    std::lock_guard<std::mutex> lock(FLock);
    call->Done = true;
    FDone.notify_all();
  }
}

bool THandOverQueue::Empty() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FCalls.empty();
}
