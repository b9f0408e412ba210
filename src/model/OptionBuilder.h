#pragma once
// Turns a task into the engine's option records: the input (clip start in "Speed" mode, audio-only sources
// read without video) and the output (codecs from the encoder names, the container rules, crop margins,
// padding that keeps the picture's shape, clip times and a fresh output name).
#include <string>

#include "engine/EngineTypes.h"

struct TTree;

// What a run takes from outside the task: the window's output folder and preferences, the merge state.
struct TRunSettings {
  std::string OutputDir;      // the output folder (the folder box's text)
  std::string MergeDir;       // temporary folder of merge members (TProgramPaths::MergeDir)
  bool ClipAccuracy = true;   // clip mode "Accuracy" (false: "Speed")
  bool StopRequested = false; // set during the joining step of a merge run
  bool JoinNext = false;      // the next output joins its inputs
};

TInputOptions BuildInputOptions(const TTree& task, const TRunSettings& run);

// Fills out for the task; false (out untouched) for a task without a profile or one already "Done". The
// task's encoder names are normalised on the way: "Default" becomes empty and both are lower-cased.
bool BuildOutputOptions(TTree& task, const TRunSettings& run, TOutputOptions& out);

// folder + base + "_(new)" + ext, or with "_(new_" n ")" for the first n = 1, 2, ... whose file does not
// exist yet. folder gets a trailing separator when it has none.
std::string UniqueOutputName(const std::string& folder, const std::string& base, const std::string& ext);

// The padding that keeps the source's shape inside the profile's size W x H: the picture is scaled to
// Width x Height and bands of PadTop/PadBottom or PadLeft/PadRight fill the rest.
struct TPadding {
  int Width = 0;
  int Height = 0;
  int PadTop = 0;
  int PadBottom = 0;
  int PadLeft = 0;
  int PadRight = 0;
};
TPadding KeepShapePadding(int width, int height, int sourceWidth, int sourceHeight);

// Codec names for the encoder names of the profiles ("xvid" -> "libxvid", "aac" -> "libfaac", ...).
std::string VideoCodecForEncoder(const std::string& encoder);
std::string AudioCodecForEncoder(const std::string& encoder);
