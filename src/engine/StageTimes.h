#pragma once
// The run's own time counters: processor time spent in each stage of the transcoding loop, and, in a
// pipelined run, the wall time each stage's thread spent waiting (for work, or for room in the next stage's
// queue). Logged with the final report; they show where a run's time goes and which stage limits it.
//
// Each thread of a run keeps a TStageClock; the stage functions say which stage their work belongs to with a
// TStageScope, which charges the thread's processor time since the last switch to the stage that was running.
// In a run without threads the one thread switches between all stages.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum TStageId { stRead, stPicture, stEncode, stSound, stHandlers, StageCount };

struct TStageTimes {
  std::array<double, StageCount> Cpu{};         // seconds of processor time
  std::array<double, StageCount> Idle{};        // seconds waiting for work (a pipelined run's threads)
  std::array<double, StageCount> HeldUp{};      // seconds waiting for room in the next stage's queue
  double Wall = 0;                              // seconds, the whole run
  double ProcessCpu = 0;                        // seconds of processor time of the whole process meanwhile
  bool Threads = false;                         // the stages had threads of their own

  // The table, one line per stage.
  std::vector<std::string> Lines() const;
};

// One thread's clock. Only that thread uses it.
class TStageClock {
public:
  TStageClock(TStageTimes& times, TStageId stage);
  ~TStageClock();  // charges the rest to the stage that runs
  TStageClock(const TStageClock&) = delete;
  TStageClock& operator=(const TStageClock&) = delete;

  // The thread waited so long (wall time) for work or for room.
  void AddIdle(double seconds) { FTimes.Idle[FBase] += seconds; }
  void AddHeldUp(double seconds) { FTimes.HeldUp[FBase] += seconds; }
  TStageId Switch(TStageId stage);  // returns the stage that ran before
  // The calling thread's clock, or nullptr.
  static TStageClock* Current();

private:
  TStageTimes& FTimes;
  TStageId FBase;
  TStageId FStage;
  std::int64_t FLast;  // thread processor time at the last switch, nanoseconds
  TStageClock* FOuter;
};

// The work of its lifetime belongs to the stage (nothing when the thread keeps no clock).
class TStageScope {
public:
  explicit TStageScope(TStageId stage) : FClock(TStageClock::Current()) {
    if (FClock) FPrevious = FClock->Switch(stage);
  }
  ~TStageScope() {
    if (FClock) FClock->Switch(FPrevious);
  }
  TStageScope(const TStageScope&) = delete;
  TStageScope& operator=(const TStageScope&) = delete;

private:
  TStageClock* FClock;
  TStageId FPrevious = stRead;
};

// Processor time of the whole process so far, seconds.
double ProcessCpuSeconds();
