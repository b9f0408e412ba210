/*
 * Passes events and signals between threads; each object has its own mutex and condition variable,
 * and events are copied in and out. The ring's Post overwrites or drops rather than block, and its
 * reader alternates Take with WaitNotEmpty. The play queue has no limit and drops nothing. A
 * signal stays set for later waiters until Reset.
 */
#include "player/PlayerEvents.h"

void TPlayerEventRing::Post(const TQueuedEvent& event) {
  std::lock_guard<std::mutex> lock(FLock);
  // Adding SlotCount keeps the index from going negative: an empty ring with FRead 0 gives (0 - 1
  // + 10) % 10 = 9, which the FCount test then ignores.
  const int newest = (FRead + FCount - 1 + SlotCount) % SlotCount;
  if (FCount == 0 || FSlots[newest].Kind != event.Kind) {
    if (FCount == SlotCount)
      FRead = (FRead + 1) % SlotCount;  // the oldest event gives way
    else
      ++FCount;
  }
  // After a replacement FCount is unchanged, so this is the newest slot again.
  FSlots[(FRead + FCount - 1) % SlotCount] = event;
  FNotEmpty.notify_all();
}

bool TPlayerEventRing::Take(TQueuedEvent& event) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FCount == 0) return false;
  event = FSlots[FRead];
  FRead = (FRead + 1) % SlotCount;
  --FCount;
  return true;
}

bool TPlayerEventRing::WaitNotEmpty(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(FLock);
  return FNotEmpty.wait_for(lock, timeout, [this] { return FCount > 0; });
}

void TPlayThreadQueue::Push(const TPlayThreadEvent& event) {
  std::lock_guard<std::mutex> lock(FLock);
  FEvents.push_back(event);
  FChanged.notify_one();
}

TPlayThreadEvent TPlayThreadQueue::Wait() {
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return !FEvents.empty(); });
  const TPlayThreadEvent event = FEvents.front();
  FEvents.pop_front();
  return event;
}

void TPlayerSignal::Set() {
  // Notify under the lock: a waiter may free the signal as soon as it sees it set.
  std::lock_guard<std::mutex> lock(FLock);
  FSet = true;
  FChanged.notify_all();
}

void TPlayerSignal::Reset() {
  std::lock_guard<std::mutex> lock(FLock);
  FSet = false;
}

bool TPlayerSignal::IsSet() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FSet;
}

bool TPlayerSignal::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(FLock);
  return FChanged.wait_for(lock, timeout, [this] { return FSet; });
}
