/*
 * Turns the engine's progress figures into a fraction and shows it as a redrawn bar or as one line
 * per report, and turns a first SIGINT or SIGTERM into a flag for the conversion to poll. The
 * remaining time counts from the printer's construction, so each conversion needs a new printer.
 * Finish belongs after the last Report, or the next message lands on the bar's line.
 */
#include "cli/CliProgress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

#include "ffbind/FFUtils.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/MyUtils.h"

TProgressPrinter::TProgressPrinter()
    : FTerminal(::isatty(STDERR_FILENO) == 1), FStart(std::chrono::steady_clock::now()) {}

void TProgressPrinter::Report(const TProgressInfo& info) {
  // -1 stands for unknown progress; the clamp keeps a time beyond the total from overfilling the
  // bar.
  const double fraction = info.TotalDuration > 0 && info.CurrentTime >= 0
                              ? std::clamp(static_cast<double>(info.CurrentTime) / info.TotalDuration, 0.0, 1.0)
                              : -1.0;
  const std::string percent = fraction >= 0 ? FormatText("%3d%%", static_cast<int>(fraction * 100)) : " ---";
  if (!FTerminal) {
    std::fprintf(stderr, "progress: %s frame=%d fps=%d time=%s size=%s bitrate=%.1f kbps\n", percent.c_str(),
                 info.FrameNumber, info.FPS, TimeText(std::max<std::int64_t>(info.CurrentTime, 0)).c_str(),
                 FormatFileSize(info.TotalSize).c_str(), info.BitRate);
    return;
  }
  constexpr int width = 30;
  const int filled = fraction >= 0 ? static_cast<int>(fraction * width + 0.5) : 0;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(width, '-');
  // The carriage return restarts the line, and the trailing spaces cover the end of a longer
  // previous text.
  std::fprintf(stderr, "\r[%s] %s  %4d fps  remaining %s   ", bar.c_str(), percent.c_str(), info.FPS,
               Remaining(fraction).c_str());
  FBarShown = true;
}

void TProgressPrinter::Finish() {
  if (FBarShown) std::fprintf(stderr, "\n");
  FBarShown = false;
}

std::string TProgressPrinter::Remaining(double fraction) const {
  if (fraction <= 0) return "--:--:--";
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
  // 30 seconds spent at fraction 0.25 give 30 * 0.75 / 0.25 = 90, shown as 00:01:30.
  const auto seconds = static_cast<long>(std::lround(elapsed * (1 - fraction) / fraction));
  return FormatText("%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

namespace {
// A signal handler may write this type; the flag is never cleared again.
volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int signal) {
  g_interrupted = 1;
  std::signal(signal, SIG_DFL);  // a second Ctrl+C ends the program at once
}
}  // namespace

void CatchInterrupts() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

void ReleaseInterrupts() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

bool Interrupted() { return g_interrupted != 0; }
