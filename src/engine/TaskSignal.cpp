#include "engine/TaskSignal.h"

#include "ffbind/MainThread.h"

void WaitWhileProcessingMessages(const TSignal& signal) {
  constexpr std::chrono::milliseconds step(20);
  // The calls already handed over run first: the thread waited for may be blocked on one of them right now.
  // (ProcessPendingMessages does nothing off the main thread.)
  do {
    ProcessPendingMessages();
  } while (!signal.WaitFor(step));
}

namespace {
thread_local const TEventScope* t_innermostScope = nullptr;
thread_local int t_terminationDepth = 0;
}  // namespace

TEventScope::TEventScope(const void* task) : FTask(task), FOuter(t_innermostScope) { t_innermostScope = this; }

TEventScope::~TEventScope() { t_innermostScope = FOuter; }

bool HandlingEventOf(const void* task) {
  for (const TEventScope* s = t_innermostScope; s; s = s->FOuter)
    if (s->FTask == task) return true;
  return false;
}

TTerminationScope::TTerminationScope() { ++t_terminationDepth; }
TTerminationScope::~TTerminationScope() { --t_terminationDepth; }
bool DeliveringTerminations() { return t_terminationDepth > 0; }
