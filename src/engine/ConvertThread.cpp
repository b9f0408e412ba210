#include "engine/ConvertThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

int NiceValueOf(TThreadPriority priority) {
  static constexpr int nice[] = {19, 10, 5, 0, -5, -10, -20};
  return nice[priority < tpIdle || priority > tpTimeCritical ? tpNormal : priority];
}

bool SetCurrentThreadPriority(TThreadPriority priority) {
  // On Linux the nice value belongs to the thread (its kernel task id), not to the whole process.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  return ::setpriority(PRIO_PROCESS, tid, NiceValueOf(priority)) == 0;
}

namespace {
void Launch(const char* name, std::function<void()> body, bool setPriority, TThreadPriority priority) {
  std::thread thread([name, setPriority, priority, body = std::move(body)] {
    pthread_setname_np(pthread_self(), name);
    // A new thread inherits the nice value of the thread that made it (often another worker), so the priority
    // is always set, also to normal.
    if (setPriority) SetCurrentThreadPriority(priority);
    body();
  });
  thread.detach();
}
}  // namespace

void StartConvertThread(TThreadPriority priority, std::function<void()> body) {
  Launch("brenlow-task", std::move(body), true, priority);
}

void StartShortLivedThread(std::function<void()> body) {
  // Normal priority on purpose: a worker at low priority must not slow down the handler of its end. Raising it
  // back may be refused, which is harmless.
  Launch("brenlow-done", std::move(body), true, tpNormal);
}
