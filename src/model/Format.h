#pragma once
// One profile of the catalogue, and the rule that splits its value lists into the items of the boxes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Menu categories of the profiles.
inline constexpr int CategoryRecent = 0;
inline constexpr int CategoryMpegVideo = 1;
inline constexpr int CategoryOtherVideo = 2;
inline constexpr int CategoryUserDefined = 14;

struct TFormat {
  int Number = 0;             // read, not used
  std::string Extension;      // ".mp4"; ".rm10" and ".rm20" choose a RealVideo encoder
  std::string SubType;        // "mpg1", "MPG1", "mpg2", "MPG2", "PS3 " or other text
  std::string IconName;       // picture drawn beside the profile in the menu
  int categoryid = 0;         // menu category (see above)
  std::string Name;
  std::string Description;
  std::string SizeList;          // "320*240,640*480" or items containing "Keep Original"
  std::string FrameRateList;     // "25 fps,29.97 fps"
  std::string VideoBitrateList;  // "768 kbps,1000 kbps"
  std::string AudioBitrateList;  // "128 kbps"
  std::string SampleRateList;    // "44100 Hz"
  std::string ChannelList;       // "1 Channel Mono,2 Channels Stereo"
  std::string AudioEnclist;      // encoder names; empty is offered as "Default"
  std::string VideoEnclist;
  int Width = 0;  // Width and Height 0: an audio-only profile
  int Height = 0;
  std::int64_t Video_Bitrate = 0;  // bit/s
  double Frame_Rate = 0;           // frames per second, 0 = keep the source's
  std::int64_t Sample_Rate = 0;    // Hz
  std::int64_t Audio_Bitrate = 0;  // bit/s
  int Channels = 0;
  int Interpolation = 0;  // kept and copied with the profile; the conversion does not use these three
  int ResizeStyle = 0;
  int Zoom = 0;
  std::string AudioEncoder;  // empty or "Default": the container's own choice
  std::string VideoEncoder;
  int Norm = 0;  // television norm handed to the engine
  int Formate = 0;

  bool IsVideoProfile() const { return Width != 0; }
};

// The output values a profile hands to a task, a task to a saved profile, and a saved profile back to the
// catalogue. The three records (TFormat, TTree, a User.ini section) name them alike.
template <typename TFrom, typename TTo>
void CopyProfileValues(const TFrom& from, TTo& to) {
  to.Width = from.Width;
  to.Height = from.Height;
  to.Video_Bitrate = from.Video_Bitrate;
  to.Frame_Rate = from.Frame_Rate;
  to.Sample_Rate = from.Sample_Rate;
  to.Audio_Bitrate = from.Audio_Bitrate;
  to.Channels = from.Channels;
  to.Interpolation = from.Interpolation;
  to.ResizeStyle = from.ResizeStyle;
  to.Zoom = from.Zoom;
  to.AudioEncoder = from.AudioEncoder;
  to.VideoEncoder = from.VideoEncoder;
  to.Norm = from.Norm;
  to.Formate = from.Formate;
}

// Splits a value list into items: whitespace and control characters before an item are skipped; an item
// that starts with a double quote runs to the closing quote (two quotes inside stand for one) and spaces
// after it are skipped; any other item runs to the next comma or the end, spaces included; a comma at the
// very end adds one empty item.
std::vector<std::string> SplitValueList(std::string_view text);
