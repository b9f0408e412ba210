// The output-setting boxes: list items, what they select, how a changed box writes the task, the size
// estimate, and applying a profile to tasks.
#include "CatalogueFixture.h"
#include "common/TestSupport.h"
#include "ffbind/MyUtils.h"
#include "model/Format.h"
#include "model/OutputSettings.h"
#include "model/ProfileCatalogue.h"
#include "model/Task.h"

namespace {
// Checks the path between a profile, a task and the output-setting boxes in both directions.
// Applying a profile copies its values into the task and fills the boxes from the task; a changed
// box writes its text back to the task and refreshes the state and the size estimate. The two
// helpers supply a catalogue with a video profile at 0 and an audio-only one at 1, and a 60-second
// source task whose duration is in microseconds.
TProfileCatalogue VideoAndAudioCatalogue() {
  TEntryText video;
  video.Name = "MP4 Video";
  video.SizeList = "Keep Original,320*240,640*480";
  video.VideoEnclist = "";  // offered as "Default"
  video.VideoEncoder = "";
  TEntryText audio = AudioOnlyEntry("MP3 Audio", ".mp3");
  audio.AudioEnclist = "";
  audio.AudioEncoder = "";
  audio.ChannelList = "1 Channel Mono,2 Channels Stereo,6 Channels";
  TProfileCatalogue c;
  c.ParseBuiltIn(CatalogueText(EntryText(video) + EntryText(audio)));
  return c;
}

TTree VideoTask() {
  TTree t = NewSourceTask(1, "/videos/holiday.avi");
  t.HasVideo = t.HasAudio = true;
  t.SourceWidth = 720;
  t.SourceHeight = 576;
  t.Duration = 60000000;
  return t;
}
}  // namespace

// Commas separate items unless they stand inside quotes, and a doubled quote inside quotes yields
// one quote. Blanks before an item are dropped but those after it stay. Text that follows a
// closing quote without a comma starts an item of its own, so "q"rest,z gives three items.
TEST(ValueLists, SplitRule) {
  // The end of the text needs care: "a,b," ends with an empty item because the comma comes last,
  // while in "a, " a blank follows the comma and no item is added. An empty or blank text gives no
  // items, not one empty item.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"1 Channel Mono,2 Channels Stereo", {"1 Channel Mono", "2 Channels Stereo"}},
      {"  25 fps, 29.97 fps ,30 fps", {"25 fps", "29.97 fps ", "30 fps"}},
      {"\"a, b\" ,c", {"a, b", "c"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"a,b,", {"a", "b", ""}},
      {"a, ", {"a"}},
      {",", {"", ""}},
      {"", {}},
      {"   ", {}},
      {"\"open", {"open"}},
      {"\"q\"rest,z", {"q", "rest", "z"}},
  };
  for (const auto& [text, items] : cases) EXPECT_EQ(SplitValueList(text), items) << "[" << text << "]";
}

TEST(SettingBoxes, VideoProfileFillsAndSelectsByTheTasksValues) {
  TProfileCatalogue c = VideoAndAudioCatalogue();
  TTree t = VideoTask();
  TSettingBoxes b;
  ASSERT_TRUE(ApplyProfileToTask(t, c, 0, &b));
  EXPECT_EQ(b.Video_size.Items, (std::vector<std::string>{"Keep Original", "320*240", "640*480"}));
  EXPECT_EQ(b.Video_size.Text(), "640*480");
  EXPECT_EQ(b.Video_size1.Text(), "640*480");
  EXPECT_EQ(b.video_quality.Text(), "1000 kbps");
  EXPECT_EQ(b.video_quality1.ItemIndex, b.video_quality.ItemIndex);
  EXPECT_EQ(b.Video_FrameRate.Text(), "29.97 fps");
  EXPECT_EQ(b.audio_quality.Text(), "128 kbps");
  EXPECT_EQ(b.Audio_SampleRate.Text(), "44100 Hz");
  EXPECT_EQ(b.Channels.Text(), "2 Channels Stereo");
  // Empty encoder list and encoder become "Default", in the catalogue and in the task.
  EXPECT_EQ(b.Video_Encoder.Items, (std::vector<std::string>{"Default"}));
  EXPECT_EQ(b.Video_Encoder.Text(), "Default");
  EXPECT_EQ(c.Profiles[0].VideoEnclist, "Default");
  EXPECT_EQ(t.VideoEncoder, "Default");
  EXPECT_EQ(b.Audio_Encoder.Items, (std::vector<std::string>{"aac"}));
  EXPECT_EQ(t.AudioEncoder, "Default");
  EXPECT_EQ(b.Audio_Encoder.ItemIndex, -1);  // "Default" is not among the profile's encoders

  // A size the list lacks shows the last size; the task keeps its own. 96.5 kbps is found by its decimal text.
  t.Width = 800;
  t.Height = 600;
  t.Audio_Bitrate = 96500;
  // Neither 12 fps nor six channels has an item in the video profile's lists. Unlike the size
  // boxes, which fall back to the last item, these boxes then select nothing, and Text() is empty
  // at index -1.
  t.Frame_Rate = 12;
  t.Channels = 6;
  FillSettingBoxes(t, c.Profiles[0], b);
  EXPECT_EQ(b.Video_size.Text(), "640*480");
  EXPECT_EQ(b.Video_size1.Text(), "640*480");
  EXPECT_EQ(t.Width, 800);
  EXPECT_EQ(b.audio_quality.Text(), "96.5 kbps");
  EXPECT_EQ(b.Video_FrameRate.ItemIndex, -1);
  EXPECT_EQ(b.Channels.ItemIndex, -1);
  EXPECT_EQ(b.Channels.Text(), "");
}

TEST(SettingBoxes, AudioProfileEmptiesTheVideoBoxes) {
  TProfileCatalogue c = VideoAndAudioCatalogue();
  TTree t = VideoTask();
  TSettingBoxes b;
  // Profile 0 goes first so that the video boxes hold items; without it, finding them empty below
  // would prove nothing.
  ApplyProfileToTask(t, c, 0, &b);
  ASSERT_TRUE(ApplyProfileToTask(t, c, 1, &b));
  for (const TBoxContent* box : {&b.Video_size, &b.video_quality, &b.Video_size1, &b.video_quality1, &b.Video_FrameRate,
                                 &b.Video_Encoder}) {
    EXPECT_TRUE(box->Items.empty());
    EXPECT_EQ(box->ItemIndex, -1);
  }
  EXPECT_EQ(b.Audio_Encoder.Items, (std::vector<std::string>{"Default"}));
  EXPECT_EQ(b.Audio_Encoder.Text(), "Default");
  t.Channels = 6;
  FillSettingBoxes(t, c.Profiles[1], b);
  EXPECT_EQ(b.Channels.Text(), "6 Channels");
}

// Unreadable text falls back to the task's own value, and each half of a size does so by itself:
// "wide*360" on a 400 by 300 task gives 400 by 360. A frame rate is read from its leading number,
// so "25x" gives 25. Bit rates are read in kbps, "96.5 kbps" becoming 96500.
TEST(SettingBoxes, ChangedBoxesWriteTheTask) {
  struct TCase {
    const char* What;
    // The box that changed decides whether the bit rate is written: with the frame-rate box here,
    // a video text of "1500 kbps" leaves 777777 alone.
    TSettingBox Box;
    TSettingTexts Texts;
    void (*Check)(const TTree&);
  } cases[] = {
      {"keep original size", TSettingBox::Video_size, {.Video_size = "Keep Original"},
       [](const TTree& t) { EXPECT_EQ(t.Width, 720); EXPECT_EQ(t.Height, 576); }},
      {"size item", TSettingBox::Video_size, {.Video_size = "640*480"},
       [](const TTree& t) { EXPECT_EQ(t.Width, 640); EXPECT_EQ(t.Height, 480); }},
      {"size from the dialog twin", TSettingBox::Video_size1, {.Video_size = "320*240"},
       [](const TTree& t) { EXPECT_EQ(t.Width, 320); EXPECT_EQ(t.Height, 240); }},
      {"size part not a number", TSettingBox::Video_size, {.Video_size = "wide*360"},
       [](const TTree& t) { EXPECT_EQ(t.Width, 400); EXPECT_EQ(t.Height, 360); }},
      {"size without star", TSettingBox::Video_size, {.Video_size = "big"},
       [](const TTree& t) { EXPECT_EQ(t.Width, 400); EXPECT_EQ(t.Height, 300); }},
      {"video bit rate", TSettingBox::video_quality, {.video_quality = "1500 kbps"},
       [](const TTree& t) { EXPECT_EQ(t.Video_Bitrate, 1500000); }},
      {"video bit rate not a number", TSettingBox::video_quality1, {.video_quality = "fast kbps"},
       [](const TTree& t) { EXPECT_EQ(t.Video_Bitrate, 777000); }},
      {"audio bit rate", TSettingBox::audio_quality, {.audio_quality = "96.5 kbps"},
       [](const TTree& t) { EXPECT_EQ(t.Audio_Bitrate, 96500); }},
      {"audio bit rate not a number", TSettingBox::audio_quality1, {.audio_quality = "high"},
       [](const TTree& t) { EXPECT_EQ(t.Audio_Bitrate, 64000); }},
      {"bit rate box not the one changed", TSettingBox::Video_FrameRate, {.video_quality = "1500 kbps"},
       [](const TTree& t) { EXPECT_EQ(t.Video_Bitrate, 777777); }},
      {"frame rate 29.97", TSettingBox::Video_FrameRate, {.Video_FrameRate = "29.97 fps"},
       [](const TTree& t) { EXPECT_DOUBLE_EQ(t.Frame_Rate, 29.97); }},
      {"frame rate 25", TSettingBox::Video_FrameRate, {.Video_FrameRate = "25"},
       [](const TTree& t) { EXPECT_DOUBLE_EQ(t.Frame_Rate, 25); }},
      {"frame rate 25x", TSettingBox::Video_FrameRate, {.Video_FrameRate = "25x"},
       [](const TTree& t) { EXPECT_DOUBLE_EQ(t.Frame_Rate, 25); }},
      {"frame rate not a number", TSettingBox::Video_FrameRate, {.Video_FrameRate = "fps"},
       [](const TTree& t) { EXPECT_DOUBLE_EQ(t.Frame_Rate, 15); }},
      {"sample rate, channels, norm", TSettingBox::Channels,
       {.Norm = "2", .Audio_SampleRate = "48000 Hz", .Channels = "6 Channels"},
       [](const TTree& t) { EXPECT_EQ(t.Sample_Rate, 48000); EXPECT_EQ(t.Channels, 6); EXPECT_EQ(t.Norm, 2); }},
      {"texts that are no numbers keep the values", TSettingBox::Channels,
       {.Norm = "PAL", .Audio_SampleRate = "Hz", .Channels = "Stereo"},
       [](const TTree& t) { EXPECT_EQ(t.Sample_Rate, 22050); EXPECT_EQ(t.Channels, 1); EXPECT_EQ(t.Norm, 1); }},
      {"volume kept", TSettingBox::Audio_Volume, {.Audio_Volume = "Keep original volume"},
       [](const TTree& t) { EXPECT_EQ(t.Volume, -1); }},
      {"volume 150", TSettingBox::Audio_Volume, {.Audio_Volume = "150"},
       [](const TTree& t) { EXPECT_EQ(t.Volume, 150); }},
      {"encoders and aspect", TSettingBox::Video_Encoder,
       {.Video_Encoder = "mpeg4", .AspectRatio = "16:9", .Audio_Encoder = "Default"},
       [](const TTree& t) {
         EXPECT_EQ(t.VideoEncoder, "mpeg4"); EXPECT_EQ(t.AspectRatio, "16:9"); EXPECT_EQ(t.AudioEncoder, "Default");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTree t = VideoTask();
    t.Width = 400;
    t.Height = 300;
    // Not a whole number of kbps, so the two ways of keeping the rate can be told apart:
    // unreadable text writes back the old rate in whole kbps, 777777 / 1000 = 777 and then 777000,
    // while an untouched rate still reads 777777.
    t.Video_Bitrate = 777777;
    t.Audio_Bitrate = 64000;
    t.Frame_Rate = 15;
    t.Sample_Rate = 22050;
    t.Channels = 1;
    t.Norm = 1;
    t.Volume = 80;
    // Every row must bring a finished task back to ready, even one whose text could not be read.
    t.State = StateDone;
    Video_sizeChange(t, c.Box, c.Texts);
    c.Check(t);
    EXPECT_EQ(t.State, StateReady);
    // Compared with a fresh estimate, this proves that the stored text was refreshed, not that the
    // formula is right; the fixed figures in the next test do that.
    EXPECT_EQ(t.EstimatedSize, EstimateSize(t, t.Duration));
  }
}

// The video and audio bits per second are added, multiplied by the seconds and divided by 8, with
// a megabyte of 1,000,000 bytes: (1000000 + 128000) * 60 / 8 = 8460000 bytes, or 8.46 MB. Two
// decimals are shown, so 144000 bytes reads 0.14 MB, and a negative duration gives zero.
TEST(EstimateSize, MegabytesOfTheBitRatesOverTheDuration) {
  SetDecimalSeparator('.');
  const struct {
    std::int64_t Duration, Video, Audio;
    const char* Text;
  } cases[] = {
      {60000000, 1000000, 128000, "8.46 MB"},
      {0, 1000000, 128000, "0.00 MB"},
      {3600000000LL, 0, 128000, "57.60 MB"},
      {1500000, 768000, 0, "0.14 MB"},
      {-1, 1000000, 128000, "0.00 MB"},  // the probe could not tell the duration
  };
  for (const auto& c : cases) {
    TTree t;
    t.Video_Bitrate = c.Video;
    t.Audio_Bitrate = c.Audio;
    EXPECT_EQ(EstimateSize(t, c.Duration), c.Text);
  }
  SetDecimalSeparator(',');
  TTree t;
  t.Video_Bitrate = 1000000;
  t.Audio_Bitrate = 128000;
  EXPECT_EQ(EstimateSize(t, 60000000), "8,46 MB");  // shown with the user's decimal separator
  // Puts the point back, since the separator would otherwise carry over to tests run later in the
  // same process.
  SetDecimalSeparator('.');
}

// ApplyProfile returns how many tasks took the profile; a task that is passed over keeps its
// index, name and state.
TEST(ApplyProfile, CopiesTheProfileAndSkipsTasksWithoutVideoForVideoProfiles) {
  SetDecimalSeparator('.');
  TProfileCatalogue c = VideoAndAudioCatalogue();
  TTree video = VideoTask();
  TTree audio = NewSourceTask(2, "/music/song.mp3");
  audio.HasAudio = true;
  audio.Duration = 60000000;
  TSettingBoxes boxes;
  EXPECT_EQ(ApplyProfile(c, 0, {&video, &audio}, &boxes), 1);
  EXPECT_EQ(video.ProfileIndex, 0);
  EXPECT_EQ(video.ProfileName, "MP4 Video");
  EXPECT_EQ(video.OutputExt, ".mp4");
  EXPECT_EQ(video.Width, 640);
  EXPECT_EQ(video.Height, 480);
  EXPECT_EQ(video.Video_Bitrate, 1000000);
  EXPECT_DOUBLE_EQ(video.Frame_Rate, 29.97);
  EXPECT_EQ(video.Sample_Rate, 44100);
  EXPECT_EQ(video.Channels, 2);
  EXPECT_EQ(video.Interpolation, 1);
  EXPECT_EQ(video.ResizeStyle, 2);
  EXPECT_EQ(video.Zoom, 3);
  EXPECT_EQ(video.Norm, 1);
  EXPECT_EQ(video.Formate, 3);
  EXPECT_EQ(video.State, StateReady);
  EXPECT_EQ(video.EstimatedSize, "8.46 MB");
  // The audio file keeps having no profile.
  EXPECT_EQ(audio.ProfileIndex, -1);
  EXPECT_EQ(audio.ProfileName, NoValueText);
  EXPECT_EQ(audio.State, NoValueText);
  // An audio-only profile fits both; the boxes show the last task that took it.
  audio.Duration = 30000000;
  EXPECT_EQ(ApplyProfile(c, 1, {&video, &audio}, &boxes), 2);
  EXPECT_EQ(video.ProfileName, "MP3 Audio");
  EXPECT_EQ(audio.ProfileName, "MP3 Audio");
  // 30 s * 128000 / 8 = 480000 bytes, with nothing added for video.
  EXPECT_EQ(audio.EstimatedSize, "0.48 MB");
  EXPECT_TRUE(boxes.Video_size.Items.empty());
  // No such profile: nothing happens.
  EXPECT_EQ(ApplyProfile(c, 5, {&video}, &boxes), 0);
  EXPECT_EQ(video.ProfileIndex, 1);
}

// There are as many visits as selected nodes. The first goes to the task that owns the first
// selected node, even if that task is not selected itself; the others go to the selected nodes
// after it in tree order, and a child uses up a visit without yielding a task. With 1, 3 and 6
// selected the visits are 0, 1 and 3, so task 6 is not reached.
TEST(ApplyProfile, VisitsFromTheTaskOfTheFirstSelectedNode) {
  // Tree order: task 0 (child 1, 2), task 3 (child 4), task 5, task 6.
  auto nodes = [](const std::vector<int>& selected) {
    std::vector<TNodeRef> n = {{0, false}, {1, false}, {1, false}, {0, false}, {1, false}, {0, false}, {0, false}};
    for (int s : selected) n[static_cast<std::size_t>(s)].Selected = true;
    return n;
  };
  const std::pair<std::vector<int>, std::vector<std::size_t>> cases[] = {
      {{}, {}},
      {{3}, {3}},
      {{0, 5, 6}, {0, 5, 6}},
      {{4}, {3}},        // a child's task takes the profile
      {{2, 5}, {0}},     // the child itself uses up the second visit
      {{1, 3, 6}, {0, 3}},
      {{4, 5, 6}, {3, 5}},
  };
  for (const auto& [selected, tasks] : cases) EXPECT_EQ(TasksToApply(nodes(selected)), tasks);
}
