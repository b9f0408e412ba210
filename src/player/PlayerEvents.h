#pragma once
// The preview player's event plumbing: handler slots that threads may read while the owner assigns them, the
// ring of position and state events that the event thread hands to the user interface, and the queue of the play
// thread's own events (refresh, display, quit).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

// An event handler that may be (re)assigned at any time. Threads take a reference with Get(); a delivery that has
// taken the old handler completes with it. The slot's state is shared, so a thread may read it after the owner
// has gone.
template <typename THandler>
class TPlayerEventSlot {
public:
  struct TState {
    std::mutex Lock;
    std::shared_ptr<const THandler> Handler;
    std::shared_ptr<const THandler> Get() {
      std::lock_guard<std::mutex> lock(Lock);
      return Handler;
    }
  };

  TPlayerEventSlot& operator=(THandler handler) {
    auto shared = handler ? std::make_shared<const THandler>(std::move(handler)) : nullptr;
    std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Handler = std::move(shared);
    return *this;
  }
  TPlayerEventSlot& operator=(std::nullptr_t) { return *this = THandler(); }
  explicit operator bool() const { return Get() != nullptr; }
  std::shared_ptr<const THandler> Get() const { return FState->Get(); }
  std::shared_ptr<TState> Shared() const { return FState; }

private:
  std::shared_ptr<TState> FState = std::make_shared<TState>();
};

// One queued user-interface event.
enum TQueuedEventKind { qeNone = 0, qePosition = 1, qeState = 2, qeEndOfDelivery = 3 };
struct TQueuedEvent {
  TQueuedEventKind Kind = qeNone;
  TPlayState State = psPlay;
  std::int64_t Position = 0;
  bool operator==(const TQueuedEvent&) const = default;
};

// Ten slots. An event of the same kind as the newest one waiting replaces it (only the latest position waits);
// when all slots are taken the oldest event is dropped.
class TPlayerEventRing {
public:
  static constexpr int SlotCount = 10;
  void Post(const TQueuedEvent& event);
  // The oldest waiting event; false when there is none.
  bool Take(TQueuedEvent& event);
  // Waits until an event waits (true) or the time is up (false).
  bool WaitNotEmpty(std::chrono::milliseconds timeout);

private:
  std::mutex FLock;
  std::condition_variable FNotEmpty;
  TQueuedEvent FSlots[SlotCount];
  int FRead = 0;   // the oldest event
  int FCount = 0;
};

// The play thread's events, with the numbers the player's design gives them.
enum TPlayThreadEventType {
  peResize = 16,         // the display area changed its size
  peExpose = 17,         // the display area needs its picture again
  peAllocPicture = 24,   // the video thread needs a picture slot of a new size
  peRefresh = 25,        // time to look at the picture queue
  peQuit = 26,           // close the file and end the play thread
  peDisplayChange = 27,  // the aspect ratio changed: show again
};
struct TPlayThreadEvent {
  TPlayThreadEventType Type = peRefresh;
  int Width = 0;
  int Height = 0;
};

// A plain blocking queue: any thread pushes, the play thread waits.
class TPlayThreadQueue {
public:
  void Push(const TPlayThreadEvent& event);
  TPlayThreadEvent Wait();

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TPlayThreadEvent> FEvents;
};

// A manual-reset signal: set, reset, wait with a time limit.
class TPlayerSignal {
public:
  explicit TPlayerSignal(bool initiallySet) : FSet(initiallySet) {}
  void Set();
  void Reset();
  bool IsSet() const;
  // True when the signal was set within the time.
  bool WaitFor(std::chrono::milliseconds timeout) const;

private:
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  bool FSet;
};
