#pragma once
// What the converting commands share: the progress display on stderr and the Ctrl+C handling that stops a
// conversion cleanly.
#include <chrono>
#include <string>

#include "engine/EngineTypes.h"

// Progress on stderr: a bar that rewrites itself on a terminal, one line per report otherwise.
class TProgressPrinter {
public:
  TProgressPrinter();

  void Report(const TProgressInfo& info);
  // Ends the bar's line (when one is shown).
  void Finish();

private:
  std::string Remaining(double fraction) const;

  bool FTerminal;
  bool FBarShown = false;
  std::chrono::steady_clock::time_point FStart;
};

// Ctrl+C and SIGTERM only raise a flag that the conversion reads at its next progress report, so the output still
// gets its trailer and stays playable; a second Ctrl+C ends the program at once.
void CatchInterrupts();
// Back to the default handling.
void ReleaseInterrupts();
bool Interrupted();
