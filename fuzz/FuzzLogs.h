#pragma once
// Quiet logs for the targets on the media libraries: neither their lines nor ours slow the run down.
#include "ffbind/FFLogger.h"

extern "C" {
#include <libavutil/log.h>
}

inline void QuietLogs() {
  Logger().SetLogLevel(llQuiet);
  av_log_set_level(AV_LOG_QUIET);
}
