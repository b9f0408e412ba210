/*
 * Charges a thread's processor time to the stage it works for and formats the totals for the log.
 * A clock registers itself for its thread; each switch adds the time since the last one to the
 * stage that was running. Lines only formats, so a clock's last slice is missing until it switches
 * or ends.
 */
#include "engine/StageTimes.h"

#include <sys/resource.h>

#include <ctime>

#include "engine/OptionValues.h"
#include "ffbind/FFmpegException.h"

namespace {
thread_local TStageClock* t_clock = nullptr;

std::int64_t ThreadCpuNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Indexed by TStageId, so the order must follow that enum.
const char* const StageNames[StageCount] = {"read+decode", "picture", "encode+mux", "sound", "handlers"};
}  // namespace

TStageClock::TStageClock(TStageTimes& times, TStageId stage)
    : FTimes(times), FBase(stage), FStage(stage), FLast(ThreadCpuNanoseconds()), FOuter(t_clock) {
  t_clock = this;
}

TStageClock::~TStageClock() {
  // Switching to the same stage just charges the time since the last switch.
  Switch(FStage);
  t_clock = FOuter;
}

TStageId TStageClock::Switch(TStageId stage) {
  const std::int64_t now = ThreadCpuNanoseconds();
  FTimes.Cpu[FStage] += static_cast<double>(now - FLast) / 1e9;
  FLast = now;
  const TStageId previous = FStage;
  FStage = stage;
  return previous;
}

TStageClock* TStageClock::Current() { return t_clock; }

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::vector<std::string> TStageTimes::Lines() const {
  TCNumericLocale numbers;
  std::vector<std::string> lines;
  lines.push_back(Threads ? "stage times (s):    cpu    idle  held up" : "stage times (s):    cpu  (one thread)");
  double stages = 0;
  for (int s = 0; s < StageCount; ++s) {
    stages += Cpu[s];
    if (Threads)
      lines.push_back(FormatText("  %-12s %8.2f %7.2f %8.2f", StageNames[s], Cpu[s], Idle[s], HeldUp[s]));
    else
      lines.push_back(FormatText("  %-12s %8.2f", StageNames[s], Cpu[s]));
  }
  // What no stage clock saw, such as threads that keep none: 10 s for the process less 7 s in the
  // stages gives 3 s. Never shown below zero.
  lines.push_back(FormatText("  %-12s %8.2f", "codec/scaler", ProcessCpu > stages ? ProcessCpu - stages : 0.0));
  lines.push_back(FormatText("  %-12s %8.2f in %.2f s wall (%.2f cores)", "all", ProcessCpu, Wall,
                             Wall > 0 ? ProcessCpu / Wall : 0.0));
  return lines;
}
