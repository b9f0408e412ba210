#pragma once
// The output-setting boxes of a task as data: the main window's "Resolution:", "Video Bit Rate:" and
// "Audio Bit Rate:" lists and the profile settings dialog's lists, filled from the task's profile; the
// rules by which a changed box writes its value into the task; the estimated output size; and applying a
// profile to tasks.
#include <cstdint>
#include <string>
#include <vector>

struct TTree;
struct TFormat;
class TProfileCatalogue;

// One drop-down list: its items and the selected one (-1: none).
struct TBoxContent {
  std::vector<std::string> Items;
  int ItemIndex = -1;
  // The text the list shows: the selected item, or "" with none selected.
  std::string Text() const;
  // Selects the item equal to text (compared without regard to case); none when there is no such item.
  void Select(const std::string& text);
  void Clear() { Items.clear(), ItemIndex = -1; }
};

struct TSettingBoxes {
  // main window
  TBoxContent Video_size;
  TBoxContent video_quality;
  TBoxContent audio_quality;
  // profile settings dialog
  TBoxContent Video_size1;
  TBoxContent video_quality1;
  TBoxContent Video_FrameRate;
  TBoxContent Video_Encoder;
  TBoxContent audio_quality1;
  TBoxContent Audio_SampleRate;
  TBoxContent Channels;
  TBoxContent Audio_Encoder;
};

// Fills the boxes for task T from its profile P (= the catalogue entry at T's ProfileIndex). An empty encoder
// list of the profile becomes "Default" in the profile itself, and an empty encoder of the task becomes
// "Default" in the task.
void FillSettingBoxes(TTree& task, TFormat& profile, TSettingBoxes& boxes);

// The boxes whose change reaches the task.
enum class TSettingBox {
  Video_size,
  Video_size1,
  video_quality,
  video_quality1,
  audio_quality,
  audio_quality1,
  Video_FrameRate,
  Video_Encoder,
  AspectRatio,
  Norm,
  Audio_SampleRate,
  Channels,
  Audio_Encoder,
  Audio_Volume,
};

// What the profile settings dialog puts back on "Cancel": the task as it was when the dialog was opened, its
// profile values (Width .. Formate) with the aspect ratio, the volume, the estimated size, the state and the
// profile it goes by (a profile saved meanwhile stays in the catalogue).
struct TSettingsSnapshot {
  int ProfileIndex = -1;
  std::string ProfileName;
  int Width = 0;
  int Height = 0;
  std::int64_t Video_Bitrate = 0;
  double Frame_Rate = 0;
  std::int64_t Sample_Rate = 0;
  std::int64_t Audio_Bitrate = 0;
  int Channels = 0;
  int Interpolation = 0;
  int ResizeStyle = 0;
  int Zoom = 0;
  std::string AudioEncoder;
  std::string VideoEncoder;
  int Norm = 0;
  int Formate = 0;
  std::string AspectRatio;
  int Volume = -1;
  std::string EstimatedSize;
  std::string State;
};
TSettingsSnapshot TakeSettingsSnapshot(const TTree& task);
void RestoreSettingsSnapshot(const TSettingsSnapshot& snapshot, TTree& task);

// The texts the boxes show when one of them changed. A dialog box and its main-window twin show the same
// selection, so one text stands for both.
struct TSettingTexts {
  std::string Video_size{};
  std::string video_quality{};
  std::string audio_quality{};
  std::string Video_FrameRate{};
  std::string Video_Encoder{};
  std::string AspectRatio{};
  std::string Norm{};
  std::string Audio_SampleRate{};
  std::string Channels{};
  std::string Audio_Encoder{};
  std::string Audio_Volume{};
};

// Takes the boxes' values over into the task after box `changed` changed: the resolution or a bit rate
// when that box (or its twin) changed, then every value of the dialog's boxes; texts that do not parse keep
// the task's value. The task becomes "Ready" with a new estimated size.
void Video_sizeChange(TTree& task, TSettingBox changed, const TSettingTexts& texts);

// The value rules, one by one.
void TakeResolution(TTree& task, const std::string& text);          // "640*480", "Keep Original ..."
void TakeVideoBitrate(TTree& task, const std::string& text);        // "1500 kbps" -> 1500000
void TakeAudioBitrate(TTree& task, const std::string& text);        // "96.5 kbps" -> 96500
// The number at the start of a text, up to the first character that is neither a digit nor "." ("29.97 fps"
// -> 29.97, "25x" -> 25). False when there is none.
bool LeadingNumber(const std::string& text, double& value);

// Estimated output size of the task over duration (microseconds): megabytes with two decimals + " MB",
// 1 MB being 1000 kB.
std::string EstimateSize(const TTree& task, std::int64_t duration);

// Applies profile `index` to one task. A task without video takes only audio-only profiles; false when it
// does not take it. The task gets the profile's values, an estimated size and the state "Ready", and the
// boxes (when given) are filled for it.
bool ApplyProfileToTask(TTree& task, TProfileCatalogue& catalogue, int index, TSettingBoxes* boxes = nullptr);
// Applies profile `index` to the tasks in visiting order; returns how many took it. The boxes show the last
// task that took it.
int ApplyProfile(TProfileCatalogue& catalogue, int index, const std::vector<TTree*>& tasks,
                 TSettingBoxes* boxes = nullptr);

// Which nodes a profile choice visits, from the task list's nodes in tree order (level 0 = task node) and
// their selection: it starts at the task node above the first selected node and visits that node and the
// selected nodes after it, as many visits as nodes are selected; only task nodes take the profile. Returns
// the positions (in nodes) of the task nodes to apply to.
struct TNodeRef {
  int Level = 0;
  bool Selected = false;
};
std::vector<std::size_t> TasksToApply(const std::vector<TNodeRef>& nodes);
