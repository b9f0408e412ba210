// The order in which a task's option records are applied. Each step may override the ones before it, so a
// field of the record always wins over the same setting in the record's option text.
#include <ctime>

#include "engine/FFmpegOptions.h"
#include "engine/OptionValues.h"

void TFFmpegOptions::ApplyInputOptions(const TInputOptions& input) {
  TCNumericLocale numbers;
  ApplyOptionText(input.ExtOptions, 5);
  ApplyOptionText(input.ExtOptions, 2);
  // An empty field means "not given": it must not clear an "f" line of the option text.
  if (!input.FileFormat.empty()) ApplyOption("f", input.FileFormat);
  if (input.StartTime != NoTimeValue) Options.StartTime = input.StartTime;
  if (input.ProgramId >= 0) Options.ProgramId = input.ProgramId;
}

void TFFmpegOptions::ApplyOutputOptions(const TOutputOptions& output) {
  TCNumericLocale numbers;
  const std::string& text = output.ExtOptions;

  // 1. target
  static const char* const targets[] = {nullptr, "vcd", "svcd", "dvd"};
  if (output.Target >= 1 && output.Target <= 3)
    ApplyTarget(targets[output.Target], output.TVNorm == 1 ? "pal" : output.TVNorm == 2 ? "ntsc" : "auto",
                output.DefaultNorm == 1 ? "pal" : "ntsc");

  // 2. codecs
  ApplyOptionText(text, 2);
  if (!output.AudioCodec.empty()) ApplyOption("acodec", output.AudioCodec);
  if (!output.VideoCodec.empty()) ApplyOption("vcodec", output.VideoCodec);
  if (!output.SubtitleCodec.empty()) ApplyOption("scodec", output.SubtitleCodec);

  // 3. presets (after the codecs: a short preset name is looked up with the codec's name in front)
  ApplyOptionText(text, 1);
  if (!output.AudioPreset.empty()) ApplyPreset("apre", output.AudioPreset);
  if (!output.VideoPreset.empty()) ApplyPreset("vpre", output.VideoPreset);
  if (!output.SubtitlePreset.empty()) ApplyPreset("spre", output.SubtitlePreset);

  // 4. everything else of the option text
  ApplyOptionText(text, 5);

  // 5. the remaining fields
  if (!output.FileFormat.empty()) ApplyOption("f", output.FileFormat);
  if (output.PacketSize > 0) SetGenericOption("packetsize", std::to_string(output.PacketSize));
  if (output.MuxRate > 0) SetGenericOption("muxrate", std::to_string(output.MuxRate));
  if (output.MuxDelay > 0) Options.MuxMaxDelay = output.MuxDelay;
  if (output.MuxPreload > 0) Options.MuxPreload = output.MuxPreload;
  if (output.DisableAudio) Options.AudioDisable = true;
  if (output.AudioVolume >= 0) Options.AudioVolume = output.AudioVolume;
  if (output.AudioChannels > 0) Options.AudioChannels = output.AudioChannels, Options.AudioChannelsGiven = true;
  if (output.AudioSampleRate > 0) Options.AudioSampleRate = output.AudioSampleRate, Options.AudioSampleRateGiven = true;
  if (output.AudioBitrate > 0) SetGenericOption("ab", std::to_string(output.AudioBitrate));
  if (output.AudioBitrateTolerance > 0) SetGenericOption("abt", std::to_string(output.AudioBitrateTolerance));
  Options.AudioLanguage = output.AudioLanguage;
  Options.AudioSyncMethod = output.AudioSync;
  ApplyTag(AVMEDIA_TYPE_AUDIO, output.AudioTag);
  if (output.DisableVideo) Options.VideoDisable = true;
  ApplyOption("r", output.FrameRate);
  ApplyOption("aspect", output.FrameAspect);
  const struct {
    const char* Name;
    int Value;
  } crops[] = {{"croptop", output.CropTop}, {"cropbottom", output.CropBottom}, {"cropleft", output.CropLeft},
               {"cropright", output.CropRight}};
  for (const auto& crop : crops)
    if (crop.Value >= 0) ApplyCrop(crop.Name, std::to_string(crop.Value));
  if (output.PadTop >= 0) Options.FramePadTop = output.PadTop;
  if (output.PadBottom >= 0) Options.FramePadBottom = output.PadBottom;
  if (output.PadLeft >= 0) Options.FramePadLeft = output.PadLeft;
  if (output.PadRight >= 0) Options.FramePadRight = output.PadRight;
  ColorToYUV(output.PadColor & 0xFFFFFF, Options.PadColor);
  // Rates from fields are taken as given: no low-bitrate warning here.
  const struct {
    const char* Name;
    int Value;
  } rates[] = {{"g", output.GopSize},          {"vb", output.VideoBitrate},
               {"maxrate", output.VideoMaxRate}, {"minrate", output.VideoMinRate},
               {"bt", output.VideoBitrateTolerance}, {"bufsize", output.VideoBufferSize}};
  for (const auto& rate : rates)
    if (rate.Value > 0) SetGenericOption(rate.Name, std::to_string(rate.Value));
  Options.VideoSyncMethod = output.VideoSync;
  ApplyTag(AVMEDIA_TYPE_VIDEO, output.VideoTag);
  Options.VideoLanguage = output.VideoLanguage;
  if (output.DisableSubtitle) Options.SubtitleDisable = true;
  Options.SubtitleLanguage = output.SubtitleLanguage;
  Options.InputSync = output.InputSync;
  if (output.CopyTimestamps) Options.CopyTs = true;
  if (output.StartTime != NoTimeValue) Options.StartTime = output.StartTime;
  if (output.RecordingTime != NoTimeValue) {
    Options.RecordingTime = output.RecordingTime;
    Options.ProgressTotal = output.RecordingTime;
  }
  ApplyMetadataTimestamp(output.Metadata.Timestamp);
  if (output.Metadata.Year > 0) Options.Metadata.emplace_back("year", std::to_string(output.Metadata.Year));
  if (output.Metadata.Track > 0) Options.Metadata.emplace_back("track", std::to_string(output.Metadata.Track));
  const struct {
    const char* Key;
    const std::string& Value;
  } tags[] = {{"title", output.Metadata.Title},         {"author", output.Metadata.Author},
              {"copyright", output.Metadata.Copyright}, {"comment", output.Metadata.Comment},
              {"album", output.Metadata.Album},         {"genre", output.Metadata.Genre}};
  for (const auto& tag : tags)
    if (!tag.Value.empty()) Options.Metadata.emplace_back(tag.Key, tag.Value);

  // 6. the frame size, after the crops: a size always means the size after cropping
  ApplyOptionText(text, 3);
  ApplyOption("s", output.FrameSize);

  // 7. the filter text
  ApplyOptionText(text, 4);
  ApplyOption("vfilters", output.VideoFilters);
}

void TFFmpegOptions::ApplyOutputStreamOptions(const TOutputOptions& output) {
  TCNumericLocale numbers;
  ApplyOptionText(output.ExtOptions, 0);
}

// A date-time of the record (days since 1899-12-30, the time of day as the fraction, local time) as the output
// timestamp in seconds since 1970. The zone's offset is the one in force on that date, so dates in summer time
// come out right too; 0 stands for now.
void TFFmpegOptions::ApplyMetadataTimestamp(double timestamp) {
  if (timestamp < 0) return;
  if (timestamp == 0) {
    Options.RecordingTimestamp = static_cast<std::int64_t>(std::time(nullptr));
    return;
  }
  const std::int64_t localSeconds = RoundHalfEven((timestamp - 25569.0) * 86400.0);
  const std::time_t asUtc = static_cast<std::time_t>(localSeconds);
  std::tm fields{};
  gmtime_r(&asUtc, &fields);  // the local wall-clock fields
  fields.tm_isdst = -1;
  Options.RecordingTimestamp = static_cast<std::int64_t>(mktime(&fields));
}
