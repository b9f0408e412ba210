#pragma once
// The arguments of "brenlow-cli convert": read and checked before anything is converted, so a mistyped option
// never leaves half a batch converted.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "effects/EffectSettings.h"

struct TTree;
struct TFormat;

struct TConvertOptions {
  std::vector<std::string> Files;
  std::string Profile;    // index or name; empty: Setup.ini's Default
  std::string OutputDir;  // empty: the current directory
  std::string LogLevel;   // empty: the log stays silent

  // What the output-setting boxes would take, as the texts they would show.
  std::optional<std::string> Size;          // "640*480" or "Keep Original"
  std::optional<std::string> VideoBitrate;  // "1500 kbps"
  std::optional<std::string> AudioBitrate;  // "96.5 kbps"
  std::optional<double> FrameRate;          // 0: the source's rate
  std::optional<std::string> AspectRatio;   // "Auto", "16:9", "1.85"
  std::optional<std::int64_t> SampleRate;
  std::optional<int> Channels;
  std::optional<int> Volume;  // -1: the original volume
  std::optional<std::string> VideoEncoder;
  std::optional<std::string> AudioEncoder;

  bool ClipOn = false;
  std::int64_t ClipStart = 0, ClipEnd = 0;  // microseconds
  std::optional<bool> ClipAccuracy;         // empty: the preferences' clip mode

  bool CropOn = false;
  int CropLeft = 0, CropTop = 0, CropRight = 0, CropBottom = 0;

  bool EffectsOn = false;
  TEffectSettings Effects;  // levels and, with --effect-area, the rectangle
  bool EffectAreaGiven = false;

  // The first option that only a video profile can take, or "" when none is given.
  std::string VideoOnlyOption() const;
};

// Reads the arguments. False with the reason in error; notes (levels that were limited to their range) are
// appended to warnings.
bool ParseConvertArguments(const std::vector<std::string>& args, TConvertOptions& options, std::string& error,
                           std::vector<std::string>& warnings);

// Changes the task the way the output-setting boxes and the clip, crop and effects dialogs would. False with
// the reason when the task's source cannot take them (a crop outside the picture).
bool ApplyConvertOptions(const TConvertOptions& options, TTree& task, std::string& error);
