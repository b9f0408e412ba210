#pragma once
// The engine's threads: one worker (TConvertThread) per running task, and short-lived threads that deliver a
// task's end. Both free themselves when their body returns; whoever needs to know when that happened waits on a
// signal the body sets as its very last step.
#include <functional>

// Priority of the worker threads, applied as the thread's nice value. Raising a thread above normal needs a
// privilege most users do not have; the system then refuses and the thread simply runs at normal priority.
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

int NiceValueOf(TThreadPriority priority);
// Applies the priority to the calling thread only. False when the system refused.
bool SetCurrentThreadPriority(TThreadPriority priority);

// Runs body on a new worker thread at the priority. Throws std::system_error when no thread can be made.
void StartConvertThread(TThreadPriority priority, std::function<void()> body);
// Runs body on a new short-lived thread at normal priority. Throws std::system_error when no thread can be made.
void StartShortLivedThread(std::function<void()> body);
