/*
 * Builds catalogue text for tests from plain values. A test fills a TEntryText, EntryText turns it
 * into one Profile element, and CatalogueText puts the joined entries inside the Product element.
 * Values are inserted unescaped, so markup characters in a field end up in the text as they are.
 */
#pragma once
// Small format.dat texts for the catalogue tests, written line by line in the file's layout.
#include <string>

// The defaults describe a complete video profile, so a test sets only the fields it is about.
struct TEntryText {
  int Number = 1;
  std::string Extension = ".mp4";
  std::string SubType;
  std::string IconName = "ICONMP4";
  int Category = 2;
  std::string Name = "Profile";
  std::string Description = "A profile.";
  std::string SizeList = "320*240,640*480";
  std::string FrameRateList = "25 fps,29.97 fps";
  std::string VideoBitrateList = "768 kbps,1000 kbps";
  std::string AudioBitrateList = "96.5 kbps,128 kbps";
  std::string SampleRateList = "44100 Hz,48000 Hz";
  std::string ChannelList = "1 Channel Mono,2 Channels Stereo";
  const char* AudioEnclist = "aac";  // nullptr: line absent; "": self-closing element
  const char* VideoEnclist = "x264,mpeg4";
  int Width = 640;
  // These settings are strings, so a test can also write a value that is no number.
  int Height = 480;
  std::string Video_Bitrate = "1000000";
  std::string Frame_Rate = "29970";
  std::string Sample_Rate = "44100";
  std::string Audio_Bitrate = "128000";
  std::string Channels = "2";
  const char* AudioEncoder = "";
  const char* VideoEncoder = "x264";
  // Unlike the encoder fields, an empty string here gives an opening and a closing tag; nullptr
  // still leaves the line out.
  const char* Norm = "1";
  const char* Formate = "3";
};

// A sound-only profile: no picture size, no video lists or encoders.
inline TEntryText AudioOnlyEntry(const std::string& name, const std::string& extension) {
  // Starts from the video defaults: SizeList, FrameRateList and VideoBitrateList keep their
  // values, while the VideoEnclist and VideoEncoder lines disappear.
  TEntryText e;
  e.Name = name;
  e.Extension = extension;
  e.Width = e.Height = 0;
  e.Video_Bitrate = "0";
  e.Frame_Rate = "0";
  e.VideoEnclist = nullptr;
  e.VideoEncoder = nullptr;
  return e;
}

inline std::string EntryText(const TEntryText& e) {
  // Keeps three cases apart: nullptr gives no line, "" a self-closing element and other text a
  // normal one. The null test must come first, as the next one reads the first character.
  auto optional = [](const char* element, const char* value) -> std::string {
    if (!value) return "";
    if (!*value) return "    <" + std::string(element) + "/>\n";
    return "    <" + std::string(element) + ">" + value + "</" + element + ">\n";
  };
  std::string t;
  t += "<Profile Number=\"" + std::to_string(e.Number) + "\" Extension=\"" + e.Extension + "\" SubType=\"" +
       e.SubType + "\" IconName=\"" + e.IconName + "\" categoryid=\"" + std::to_string(e.Category) + "\">\n";
  t += "  <Name>" + e.Name + "</Name>\n  <Lists>\n";
  t += "    <Description>" + e.Description + "</Description>\n";
  t += "    <SizeList>" + e.SizeList + "</SizeList>\n";
  t += "    <FrameRateList>" + e.FrameRateList + "</FrameRateList>\n";
  t += "    <VideoBitrateList>" + e.VideoBitrateList + "</VideoBitrateList>\n";
  t += "    <AudioBitrateList>" + e.AudioBitrateList + "</AudioBitrateList>\n";
  t += "    <SampleRateList>" + e.SampleRateList + "</SampleRateList>\n";
  t += "    <ChannelList>" + e.ChannelList + "</ChannelList>\n";
  t += optional("AudioEnclist", e.AudioEnclist);
  t += optional("VideoEnclist", e.VideoEnclist);
  // Width stands between Lists and Settings, whereas Height belongs inside Settings; keep this
  // order, as it is part of the layout.
  t += "  </Lists>\n  <Width>" + std::to_string(e.Width) + "</Width>\n  <Settings>\n";
  t += "    <Height>" + std::to_string(e.Height) + "</Height>\n";
  t += "    <Video_Bitrate>" + e.Video_Bitrate + "</Video_Bitrate>\n";
  t += "    <Frame_Rate>" + e.Frame_Rate + "</Frame_Rate>\n";
  t += "    <Sample_Rate>" + e.Sample_Rate + "</Sample_Rate>\n";
  t += "    <Audio_Bitrate>" + e.Audio_Bitrate + "</Audio_Bitrate>\n";
  t += "    <Channels>" + e.Channels + "</Channels>\n";
  // Fixed for every entry and different from each other, so a reader that mixes these elements up
  // is noticed.
  t += "    <Interpolation>1</Interpolation>\n    <ResizeStyle>2</ResizeStyle>\n    <Zoom>3</Zoom>\n";
  t += optional("AudioEncoder", e.AudioEncoder);
  t += optional("VideoEncoder", e.VideoEncoder);
  if (e.Norm) t += "    <Norm>" + std::string(e.Norm) + "</Norm>\n";
  if (e.Formate) t += "    <Formate>" + std::string(e.Formate) + "</Formate>\n";
  t += "  </Settings>\n</Profile>\n";
  return t;
}

// Takes any number of EntryText results joined together; an empty string gives a catalogue without
// profiles.
inline std::string CatalogueText(const std::string& entries) { return "<Product>\n" + entries + "</Product>\n"; }
