// The ring of events on their way to the user interface: a run of one kind waits as its latest event only, and
// when the ring is full the oldest event gives way.
#include <gtest/gtest.h>

#include "player/PlayerEvents.h"

namespace {
TQueuedEvent Position(std::int64_t at) { return {qePosition, psPlay, at}; }
TQueuedEvent State(TPlayState state) { return {qeState, state, 0}; }

std::vector<TQueuedEvent> TakeAll(TPlayerEventRing& ring) {
  std::vector<TQueuedEvent> taken;
  TQueuedEvent event;
  while (ring.Take(event)) taken.push_back(event);
  return taken;
}
}  // namespace

TEST(PlayerEventRing, RunsOfOneKindCoalesceAndTheOldestGivesWay) {
  std::vector<TQueuedEvent> alternating, kept;
  for (int i = 0; i < 12; ++i) alternating.push_back(i % 2 ? State(psPause) : Position(i));
  kept.assign(alternating.begin() + 2, alternating.end());
  const struct {
    const char* What;
    std::vector<TQueuedEvent> Posted;
    std::vector<TQueuedEvent> Taken;
  } cases[] = {
      {"nothing", {}, {}},
      {"a burst of positions", {Position(1), Position(2), Position(3)}, {Position(3)}},
      {"states between positions", {Position(1), State(psPause), Position(2), Position(3), State(psResume)},
       {Position(1), State(psPause), Position(3), State(psResume)}},
      {"states coalesce too", {State(psEnd), State(psStop)}, {State(psStop)}},
      {"twelve of two kinds", alternating, kept},
  };
  for (const auto& c : cases) {
    TPlayerEventRing ring;
    for (const TQueuedEvent& e : c.Posted) ring.Post(e);
    EXPECT_EQ(TakeAll(ring), c.Taken) << c.What;
  }
}

TEST(PlayerEventRing, TakingAndPostingInTurnKeepsTheOrder) {
  // The user interface takes one event while two arrive: the ring fills up, drops its oldest, and what comes out
  // is still in the order it went in, the newest last.
  TPlayerEventRing ring;
  std::vector<TQueuedEvent> taken;
  for (int round = 0; round < 25; ++round) {
    ring.Post(Position(round));
    ring.Post(State(psPause));
    TQueuedEvent event;
    ASSERT_TRUE(ring.Take(event));
    taken.push_back(event);
  }
  const auto rest = TakeAll(ring);
  EXPECT_EQ(rest.size(), static_cast<std::size_t>(TPlayerEventRing::SlotCount - 1));
  taken.insert(taken.end(), rest.begin(), rest.end());
  std::int64_t last = -1;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (taken[i].Kind == qePosition) {
      EXPECT_GT(taken[i].Position, last);
      last = taken[i].Position;
    }
  }
  EXPECT_EQ(last, 24);
  EXPECT_EQ(taken.back(), State(psPause));
  EXPECT_FALSE(ring.WaitNotEmpty(std::chrono::milliseconds(1)));
}
