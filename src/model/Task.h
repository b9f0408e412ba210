#pragma once
// The record behind every node of the task list: a task (one source file or a merge group), an edit node
// ("Effect", "Clip", "Crop"), a merge member or a text line under an edit node. Child nodes use only a few
// fields (Caption; members also the source facts). Texts are UTF-8.
#include <cstdint>
#include <string>

// Texts of the "States" and "Profile"/"Estimated Size" columns.
inline constexpr const char* NoValueText = "---";
inline constexpr const char* StateReady = "Ready";
inline constexpr const char* StateWaiting = "Waiting";
inline constexpr const char* StateConverting = "Converting";
inline constexpr const char* StateDone = "Done";

struct TIntRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const TIntRect&) const = default;
};

// What the crop dialog keeps between openings: the source rectangle last derived from its band, the band
// in view coordinates (rounded), and the view's scale factors.
struct TCropDialogState {
  TIntRect Source;
  TIntRect Band;
  double ScaleX = 0;
  double ScaleY = 0;
};

struct TTree {
  std::string SourceFile;    // full path of the source
  std::string Caption;       // column "File Name"; the label of a child node
  int TaskID = 0;            // from the window's task counter; the engine task's UserTag
  std::string DurationText;  // column "Duration", HH:MM:SS
  std::string SizeText;      // column "Size"
  std::string ProfileName;   // column "Profile"; "---" until a profile is applied
  std::string EstimatedSize; // column "Estimated Size", "8.46 MB"; "---" until a profile is applied
  std::string State;         // column "States": "---", "Ready", "Waiting", "Converting", "Done"
  std::string OutputName;    // its file name without extension is the base of the output name
  std::int64_t Duration = 0; // microseconds
  int ProfileIndex = 0;      // applied profile, -1 = none
  bool HasAudio = false;
  bool HasVideo = false;
  int SourceWidth = 0;
  int SourceHeight = 0;
  std::string ProfileSubType;
  std::string OutputExt;
  int Width = 0;  // output picture size, both 0 = audio only
  int Height = 0;
  std::string AspectRatio;  // empty or "Auto" = keep the source's shape, else e.g. "4:3"
  std::int64_t Video_Bitrate = 0;  // bit/s
  double Frame_Rate = 0;           // 0 = keep
  std::int64_t Sample_Rate = 0;    // Hz
  std::int64_t Audio_Bitrate = 0;  // bit/s
  int Channels = 0;
  int Interpolation = 0;
  int ResizeStyle = 0;
  int Zoom = 0;
  std::string AudioEncoder;  // empty or "Default" = the container's default
  std::string VideoEncoder;
  int Norm = 0;
  int Volume = 0;  // -1 = keep the original volume
  int Formate = 0;
  bool EffectOn = false;
  bool EffectWholeFrame = false;
  double EffectScaleX = 0;
  double EffectScaleY = 0;
  TIntRect EffectArea;  // effect rectangle in source pixels
  TIntRect EffectView;  // the effects dialog's band in view coordinates
  int Brightness = 0, Mosaic = 0, Contrast = 0, Saturation = 0, Blur = 0, Sharpen = 0, Emboss = 0, Noise = 0,
      OldFilm = 0, Red = 0, Green = 0, Blue = 0;  // effect levels, 0 = off
  bool IsMerge = false;
  bool ClipOn = false;
  std::int64_t ClipStart = 0;  // microseconds
  std::int64_t ClipEnd = 0;
  bool CropOn = false;
  TCropDialogState CropDialogState;
  int CropLeft = 0, CropRight = 0, CropTop = 0, CropBottom = 0;  // crop rectangle in source pixels
};

// A fresh task node for a source that has just been examined: no profile yet, original volume, the output
// named after the source.
TTree NewSourceTask(int taskId, const std::string& sourceFile);
