/*
 * Carries output settings from a profile into a task, from the task into the drop-down boxes, and
 * from changed boxes back into the task. Applying a profile and changing a box both end with a new
 * size estimate and the ready state. Selection works by comparing text, so the strings built here
 * from task values must be spelled like the profile's list items, units included. Snapshots copy
 * the same group of task values out and back.
 */
#include "model/OutputSettings.h"

#include <cmath>

#include "ffbind/MyUtils.h"
#include "model/Format.h"
#include "model/ProfileCatalogue.h"
#include "model/Task.h"
#include "model/TextValues.h"

namespace {
constexpr const char* DefaultEncoderText = "Default";

// Items are replaced before selecting, because Select searches the new list and drops any index
// left from the old one.
void FillBox(TBoxContent& box, const std::string& list, const std::string& selection) {
  box.Items = SplitValueList(list);
  box.Select(selection);
}

// Each text starts with the count, since Video_sizeChange reads the channel number back from the
// first character.
std::string ChannelItemText(int channels) {
  switch (channels) {
    case 1: return "1 Channel Mono";
    case 2: return "2 Channels Stereo";
    case 6: return "6 Channels";
    default: return std::to_string(channels);
  }
}
}  // namespace

std::string TBoxContent::Text() const {
  // The range check covers both -1 and an index beyond the end of the list.
  return ItemIndex >= 0 && ItemIndex < static_cast<int>(Items.size()) ? Items[static_cast<std::size_t>(ItemIndex)]
                                                                       : std::string();
}

// With duplicate items the first match wins.
void TBoxContent::Select(const std::string& text) {
  ItemIndex = -1;
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (SameText(Items[i], text)) {
      ItemIndex = static_cast<int>(i);
      return;
    }
  }
}

void FillSettingBoxes(TTree& t, TFormat& p, TSettingBoxes& b) {
  // A profile width of 0 marks an audio-only profile: its video boxes are emptied, while the audio
  // boxes below are filled either way.
  if (p.Width != 0) {
    FillBox(b.Video_size, p.SizeList, std::to_string(t.Width) + "*" + std::to_string(t.Height));
    // A size the list does not offer shows the list's last size; the task keeps its own until one is picked.
    if (b.Video_size.ItemIndex < 0 && !b.Video_size.Items.empty())
      b.Video_size.ItemIndex = static_cast<int>(b.Video_size.Items.size()) - 1;
    // Copied after the fallback above, so both size boxes show the same item.
    b.Video_size1 = b.Video_size;
    // Whole kbps: 1500000 selects "1500 kbps". The audio rate further down keeps its fraction, as
    // lists may hold items such as "96.5 kbps".
    FillBox(b.video_quality, p.VideoBitrateList, std::to_string(t.Video_Bitrate / 1000) + " kbps");
    b.video_quality1 = b.video_quality;
    FillBox(b.Video_FrameRate, p.FrameRateList, DecimalText(t.Frame_Rate) + " fps");
    // Both defaults are set before the box is filled, so the selection finds "Default" in a list
    // that was empty.
    if (p.VideoEnclist.empty()) p.VideoEnclist = DefaultEncoderText;
    if (t.VideoEncoder.empty()) t.VideoEncoder = DefaultEncoderText;
    FillBox(b.Video_Encoder, p.VideoEnclist, t.VideoEncoder);
  } else {
    b.Video_size.Clear();
    b.video_quality.Clear();
    b.Video_size1.Clear();
    b.video_quality1.Clear();
    b.Video_FrameRate.Clear();
    b.Video_Encoder.Clear();
  }
  FillBox(b.audio_quality, p.AudioBitrateList, DecimalText(static_cast<double>(t.Audio_Bitrate) / 1000.0) + " kbps");
  b.audio_quality1 = b.audio_quality;
  FillBox(b.Audio_SampleRate, p.SampleRateList, std::to_string(t.Sample_Rate) + " Hz");
  FillBox(b.Channels, p.ChannelList, ChannelItemText(t.Channels));
  if (p.AudioEnclist.empty()) p.AudioEnclist = DefaultEncoderText;
  if (t.AudioEncoder.empty()) t.AudioEncoder = DefaultEncoderText;
  FillBox(b.Audio_Encoder, p.AudioEnclist, t.AudioEncoder);
}

void TakeResolution(TTree& t, const std::string& text) {
  if (text.find("Keep Original") != std::string::npos) {
    t.Width = t.SourceWidth;
    t.Height = t.SourceHeight;
  }
  // This test runs whatever the one above found. "640*480" splits at index 3 into "640" and "480".
  const std::size_t star = text.find('*');
  if (star != std::string::npos) {
    ParseInteger(std::string_view(text).substr(0, star), t.Width);
    ParseInteger(std::string_view(text).substr(star + 1), t.Height);
  }
}

void TakeVideoBitrate(TTree& t, const std::string& text) {
  if (text.empty()) return;
  std::int64_t kbps = 0;
  // Without a space, find returns npos and the whole text is parsed, so "1500" works like "1500
  // kbps".
  if (!ParseInteger(std::string_view(text).substr(0, text.find(' ')), kbps)) kbps = t.Video_Bitrate / 1000;
  t.Video_Bitrate = kbps * 1000;
}

void TakeAudioBitrate(TTree& t, const std::string& text) {
  if (text.empty()) return;
  double kbps = 0;
  if (!ParseDecimal(std::string_view(text).substr(0, text.find(' ')), kbps))
    kbps = static_cast<double>(t.Audio_Bitrate) / 1000.0;
  // Rounding absorbs the binary error of a decimal fraction times 1000, so the rate is a whole
  // number of bits.
  t.Audio_Bitrate = RoundHalfEven(kbps * 1000.0);
}

bool LeadingNumber(const std::string& text, double& value) {
  std::size_t end = 0;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
  // A sign ends the scan as any other character does, so "-5" leaves an empty prefix.
  return ParseDecimal(std::string_view(text).substr(0, end), value);
}

// Size and bit rates are read only when their own box changed. The size box may be showing the
// list's last item in place of a size it does not offer, and reading it on every change would
// overwrite the task's real size.
void Video_sizeChange(TTree& t, TSettingBox changed, const TSettingTexts& x) {
  switch (changed) {
    case TSettingBox::Video_size:
    case TSettingBox::Video_size1:
      TakeResolution(t, x.Video_size);
      break;
    case TSettingBox::video_quality:
    case TSettingBox::video_quality1:
      TakeVideoBitrate(t, x.video_quality);
      break;
    case TSettingBox::audio_quality:
    case TSettingBox::audio_quality1:
      TakeAudioBitrate(t, x.audio_quality);
      break;
    default:
      break;
  }
  // "Default" may be stored here as it stands; BuildOutputOptions later turns it into an empty
  // name.
  t.VideoEncoder = x.Video_Encoder;
  double number = 0;
  if (LeadingNumber(x.Video_FrameRate, number)) t.Frame_Rate = number;
  t.AspectRatio = x.AspectRatio;
  ParseInteger(x.Norm, t.Norm);
  t.AudioEncoder = x.Audio_Encoder;
  // LeadingNumber accepts fractions, but a sample rate must be whole: "44100 Hz" is taken,
  // "44100.5 Hz" leaves the task's rate.
  if (LeadingNumber(x.Audio_SampleRate, number) && number == std::floor(number)) t.Sample_Rate = static_cast<std::int64_t>(number);
  if (!x.Channels.empty()) ParseInteger(x.Channels.substr(0, 1), t.Channels);
  // -1 stands for the original volume, and BuildOutputOptions then sets none.
  if (!ParseInteger(x.Audio_Volume, t.Volume)) t.Volume = -1;
  t.State = StateReady;
  // Comes last because the estimate reads the bit rates taken above.
  t.EstimatedSize = EstimateSize(t, t.Duration);
}

std::string EstimateSize(const TTree& t, std::int64_t duration) {
  // A source whose duration the probe could not tell (-1) has no size to estimate; "-0.00 MB" would be
  // nonsense.
  if (duration < 0) duration = 0;
  // Bits per second become kB per second: 1500000 video and 128000 audio give 187.5 + 16 = 203.5,
  // so 60 seconds come to 12.21 MB.
  const double kilobytesPerSecond =
      static_cast<double>(t.Audio_Bitrate) / 1000.0 / 8.0 + static_cast<double>(t.Video_Bitrate) / 1000.0 / 8.0;
  const double megabytes = static_cast<double>(duration) / 1000000.0 * kilobytesPerSecond / 1000.0;
  return LocalizeDecimal(FixedText(megabytes, 2)) + " MB";
}

namespace {
// What a snapshot holds, from a task into the snapshot or back.
template <typename TFrom, typename TTo>
void CopySnapshotValues(const TFrom& from, TTo& to) {
  // One template serves taking and restoring, so a value added here is copied both ways; it needs
  // a field of the same name in TTree and TSettingsSnapshot.
  to.ProfileIndex = from.ProfileIndex;
  to.ProfileName = from.ProfileName;
  CopyProfileValues(from, to);
  to.AspectRatio = from.AspectRatio;
  to.Volume = from.Volume;
  to.EstimatedSize = from.EstimatedSize;
  to.State = from.State;
}
}  // namespace

TSettingsSnapshot TakeSettingsSnapshot(const TTree& task) {
  TSettingsSnapshot snapshot;
  CopySnapshotValues(task, snapshot);
  return snapshot;
}

void RestoreSettingsSnapshot(const TSettingsSnapshot& snapshot, TTree& task) { CopySnapshotValues(snapshot, task); }

bool ApplyProfileToTask(TTree& t, TProfileCatalogue& catalogue, int index, TSettingBoxes* boxes) {
  // Both refusals come before the first write, so a task that does not take the profile is left
  // unchanged.
  if (!catalogue.IsValidIndex(index)) return false;
  TFormat& p = catalogue.Profiles[static_cast<std::size_t>(index)];
  if (!t.HasVideo && p.Width != 0) return false;
  t.ProfileIndex = index;
  t.ProfileName = p.Name;
  t.ProfileSubType = p.SubType;
  t.OutputExt = p.Extension;
  // Must precede the estimate, which uses the profile's bit rates, and the filling of the boxes,
  // which looks up the task's new values.
  CopyProfileValues(p, t);
  t.EstimatedSize = EstimateSize(t, t.Duration);
  t.State = StateReady;
  if (boxes) FillSettingBoxes(t, p, *boxes);
  return true;
}

int ApplyProfile(TProfileCatalogue& catalogue, int index, const std::vector<TTree*>& tasks, TSettingBoxes* boxes) {
  int took = 0;
  // Null entries are skipped and not counted. Each task that takes the profile refills the same
  // boxes.
  for (TTree* t : tasks)
    if (t && ApplyProfileToTask(*t, catalogue, index, boxes)) ++took;
  return took;
}

std::vector<std::size_t> TasksToApply(const std::vector<TNodeRef>& nodes) {
  std::vector<std::size_t> tasks;
  std::size_t selected = 0;
  // The list's size serves as "no selected node found yet".
  std::size_t first = nodes.size();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].Selected) continue;
    if (first == nodes.size()) first = i;
    ++selected;
  }
  if (selected == 0) return tasks;
  std::size_t at = first;
  while (at > 0 && nodes[at].Level > 0) --at;  // up to the task node the selection starts in
  // The task node reached by climbing uses up the first visit. With levels 0, 1, 1, 0 and nodes 1
  // and 2 selected, the two visits go to nodes 0 and 1, and only position 0 is returned.
  for (std::size_t visit = 0; visit < selected; ++visit) {
    if (visit > 0) {
      ++at;
      while (at < nodes.size() && !nodes[at].Selected) ++at;
      if (at >= nodes.size()) break;
    }
    if (nodes[at].Level == 0) tasks.push_back(at);
  }
  return tasks;
}
