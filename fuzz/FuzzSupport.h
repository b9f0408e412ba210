#pragma once
// What every fuzz target shares: a quiet log (the libraries' and ours), and a check that stops the run with
// a message when a reader breaks one of its own promises (the fuzzer keeps the input that did it).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ffbind/FFLogger.h"

extern "C" {
#include <libavutil/log.h>
}

inline void QuietLogs() {
  static const bool done = [] {
    Logger().SetLogLevel(llQuiet);
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)done;
}

#define FUZZ_CHECK(condition, what)                                                        \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", std::string(what).c_str(),  \
                   __FILE__, __LINE__);                                                    \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)
