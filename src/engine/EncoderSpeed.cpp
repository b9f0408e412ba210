#include "engine/EncoderSpeed.h"

#include <cstring>

namespace {
struct TSpeedOption {
  const char* Encoder;
  const char* Key;
  const char* Value;
};

// Measured on two cores at 720p with a bit rate given: each stays near the H.264 encoder's default preset
// or faster (bench/profiles.sh).
constexpr TSpeedOption SpeedOptions[] = {
    // x265's "medium" runs at half the speed of "fast" for a few per cent of size; its own log lines
    // (a banner and the settings) would go straight to the terminal.
    {"libx265", "preset", "fast"},
    {"libx265", "x265-params", "log-level=error"},
    // libvpx's defaults (good quality, speed 1, one thread per tile row) are the slowest usable settings.
    {"libvpx-vp9", "deadline", "good"},
    {"libvpx-vp9", "cpu-used", "4"},
    {"libvpx-vp9", "row-mt", "1"},
    {"libvpx", "deadline", "good"},
    {"libvpx", "cpu-used", "4"},
    // SVT-AV1's preset 10 is faster than real time at 720p; the library's default has moved between versions.
    {"libsvtav1", "preset", "10"},
};
}  // namespace

void AddEncoderSpeedOptions(const AVCodecContext* encoder, AVDictionary** dictionary) {
  if (!encoder || !encoder->codec) return;
  for (const TSpeedOption& option : SpeedOptions)
    if (std::strcmp(encoder->codec->name, option.Encoder) == 0)
      av_dict_set(dictionary, option.Key, option.Value, AV_DICT_DONT_OVERWRITE);
}
