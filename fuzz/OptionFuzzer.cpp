// One option applied to the option state of a fresh task, as a task's option text or a command line gives it:
// the name up to the first "=" (or NUL), the value after it. Refused options raise the engine's own error;
// anything else (a crash, a hang, another exception) is a fault. The whole input is also applied as option
// text, in the group its first byte picks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzLogs.h"
#include "FuzzSupport.h"
#include "engine/FFmpegOptions.h"
#include "ffbind/FFmpegException.h"

namespace {
// The task's transcoder side without files: no output to add streams to, frame hooks only recorded.
class TFuzzOptions : public TFFmpegOptions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find_first_of(std::string("=\0", 2));
  const std::string name = bytes.substr(0, split);
  const std::string value = split == std::string::npos ? std::string() : bytes.substr(split + 1);

  {
    TFuzzOptions options;
    try {
      options.ApplyOption(name, value);
    } catch (const FFmpegException&) {
    }
  }
  if (!bytes.empty()) {
    TFuzzOptions options;
    try {
      options.ApplyOptionText(bytes.substr(1), static_cast<unsigned char>(bytes[0]) % 6);
    } catch (const FFmpegException&) {
    }
  }
  return 0;
}
