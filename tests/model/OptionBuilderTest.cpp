// The option builder: codecs for encoder names, container rules, padding that keeps the picture's shape,
// crop lines, clip times, output names and the merge step's variant.
#include <cctype>
#include <fstream>
#include <utility>

#include "common/TestSupport.h"
#include "model/OptionBuilder.h"
#include "model/Task.h"

namespace {
// Gives a task that is ready to run, with picture and sound and a 320x240 source. The extension
// carries its dot, and a width and height of 0 make the task audio only. Tests change single
// fields after the call, so a new default here reaches nearly every expectation below.
TTree Task(const std::string& ext, int width, int height) {
  TTree t = NewSourceTask(7, "/videos/holiday.avi");
  t.HasVideo = t.HasAudio = true;
  t.SourceWidth = 320;
  t.SourceHeight = 240;
  // A task whose profile name is NoValueText is refused by the builder, so the helper needs a real
  // name as well as the ready state.
  t.ProfileIndex = 0;
  t.ProfileName = "Test Profile";
  t.State = StateReady;
  t.OutputExt = ext;
  t.Width = width;
  t.Height = height;
  t.Video_Bitrate = 1000000;
  t.Audio_Bitrate = 128000;
  t.Sample_Rate = 44100;
  t.Channels = 2;
  return t;
}

// The task is taken by plain reference because the builder rewrites its encoder names, and a test
// may look at them afterwards. A refusal is reported with EXPECT_TRUE, since the ASSERT macros
// cannot be used in a function that returns a value; the caller then goes on with whatever the
// options hold.
TOutputOptions Build(TTree& t, const std::string& dir = "/out") {
  TRunSettings run;
  run.OutputDir = dir;
  TOutputOptions o;
  EXPECT_TRUE(BuildOutputOptions(t, run, o));
  return o;
}

// The stream is a temporary and closes at the end of the statement, so the file is on disk before
// the next output name is looked for.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

std::string LowerCaseForTest(std::string text) {
  // tolower is undefined for negative values other than EOF, and a plain char may be negative,
  // hence the cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
}  // namespace

// Uses .avi, where the codec comes from the encoder name and not from a container rule. Names
// match in any case. "divx" and "mpeg4" give the same codec and differ only in the tag, while
// "Default" and an empty name leave the codec empty.
TEST(OptionBuilder, EncoderNamesGiveCodecs) {
  const struct {
    const char* Video;
    const char* Audio;
    const char* VideoCodec;
    const char* AudioCodec;
    const char* Tag;
    const char* Preset;
  } cases[] = {
      {"divx", "mp3", "mpeg4", "libmp3lame", "DIVX", ""},
      {"XviD", "AAC", "libxvid", "libfaac", "", ""},
      {"wmv3", "wma7", "wmv2", "wmav2", "", ""},
      {"x264", "mp2a", "libx264", "mp2", "", "libx264-default"},
      {"h264", "ac3", "libx264", "ac3", "", "libx264-default"},
      {"mpeg4", "flac", "mpeg4", "flac", "", ""},
      {"Default", "DEFAULT", "", "", "", ""},
      {"", "pcm_s16le", "", "pcm_s16le", "", ""},
  };
  for (const auto& c : cases) {
    // The trace names the row in each failure message of this pass, as the loop shares its EXPECT
    // lines among all rows.
    SCOPED_TRACE(std::string(c.Video) + "/" + c.Audio);
    TTree t = Task(".avi", 320, 240);
    t.VideoEncoder = c.Video;
    t.AudioEncoder = c.Audio;
    const TOutputOptions o = Build(t);
    EXPECT_EQ(o.VideoCodec, c.VideoCodec);
    EXPECT_EQ(o.AudioCodec, c.AudioCodec);
    EXPECT_EQ(o.VideoTag, c.Tag);
    EXPECT_EQ(o.VideoPreset, c.Preset);
    // The task's names are normalised: "Default" emptied, lower case.
    EXPECT_EQ(t.VideoEncoder, std::string(c.Video) == "Default" ? "" : LowerCaseForTest(c.Video));
  }
}

TEST(OptionBuilder, ContainerRules) {
  // One row of the table: the task's settings first, then the options expected from them. The
  // defaults describe a task that no rule touches, so a row lists just what differs. Designated
  // initialisers must follow the order of declaration, so a new field has to go where the existing
  // rows stay in order.
  struct TCase {
    const char* What = "";
    std::string Ext{};
    std::string Name = "Test Profile";
    std::string SubType{};
    std::string VideoEncoder{};
    std::string AudioEncoder{};
    int Width = 320, Height = 240;
    // A rate of 0 keeps the source's rate. For .swf that is not good enough, and the row "swf keep
    // rate" expects 22050.
    std::int64_t SampleRate = 44100;
    std::int64_t AudioBitrate = 128000;
    // expected
    std::string FileFormat{};
    std::string VideoCodec{};
    std::string AudioCodec{};
    // The expected sound values repeat the input defaults (44100 Hz, 2 channels, 128000), so a row
    // without them also checks that the sound settings pass through unchanged.
    int AudioSampleRate = 44100;
    int AudioChannels = 2;
    int AudioBits = 128000;
    // The ending of the output name, which is not always the task's extension: ".rm10" becomes
    // "_rv10.rm" and ".FLV" becomes ".flv".
    std::string FileExt{};
    bool DisableVideo = false;
  };
  // Several rows pin limits or precedence. In .flv, 48000 and 8000 Hz become 22050 but 44100
  // stays. H.263 in .3gp at 176x144 brings 8000 Hz mono and at most 12200 bits: 128000 is cut to
  // 12200, 8000 is kept. At 320x240 the same encoder name gives mpeg4 with 44100 Hz and 128000,
  // even though the task asks for 22050 and 64000. With Opus, 44100 Hz becomes 48000, while 16000
  // and 24000 stay.
  const TCase cases[] = {
      {.What = "flv 48000 Hz", .Ext = ".flv", .SampleRate = 48000, .AudioSampleRate = 22050, .FileExt = ".flv"},
      {.What = "flv 44100 Hz", .Ext = ".FLV", .FileExt = ".flv"},
      {.What = "swf keep rate", .Ext = ".swf", .SampleRate = 0, .AudioSampleRate = 22050, .FileExt = ".swf"},
      {.What = "swf 11025 Hz", .Ext = ".swf", .SampleRate = 11025, .AudioSampleRate = 11025, .FileExt = ".swf"},
      {.What = "flv wins over PSP", .Ext = ".flv", .Name = "PSP Flash", .SampleRate = 8000, .AudioSampleRate = 22050,
       .FileExt = ".flv"},
      {.What = "ogg", .Ext = ".ogg", .Name = "PSP Ogg", .FileExt = ".ogg"},
      {.What = "PSP name", .Ext = ".mp4", .Name = "PSP Video", .VideoEncoder = "mpeg4", .AudioEncoder = "",
       .FileFormat = "psp", .VideoCodec = "mpeg4", .FileExt = ".mp4"},
      {.What = "PS3 name", .Ext = ".avi", .Name = "My PS3", .FileFormat = "psp", .FileExt = ".avi"},
      {.What = "mp4 PS3 subtype", .Ext = ".mp4", .SubType = "PS3 ", .FileFormat = "psp", .FileExt = ".mp4"},
      {.What = "mp4 default encoder", .Ext = ".mp4", .SubType = "PS3", .FileExt = ".mp4"},
      {.What = "mp4 with encoder", .Ext = ".mp4", .VideoEncoder = "x264", .VideoCodec = "libx264",
       .AudioCodec = "libfaac", .FileExt = ".mp4"},
      {.What = "mp4 with both encoders", .Ext = ".mp4", .VideoEncoder = "mpeg4", .AudioEncoder = "mp3",
       .VideoCodec = "mpeg4", .AudioCodec = "libmp3lame", .FileExt = ".mp4"},
      {.What = "rm10", .Ext = ".rm10", .VideoEncoder = "mpeg4", .AudioEncoder = "ac3", .VideoCodec = "rv10",
       .AudioCodec = "ac3", .FileExt = "_rv10.rm"},
      {.What = "rm20", .Ext = ".RM20", .VideoCodec = "rv20", .FileExt = "_rv20.rm"},
      {.What = "wmv defaults", .Ext = ".wmv", .VideoCodec = "wmv2", .AudioCodec = "wmav2", .FileExt = ".wmv"},
      {.What = "wmv named", .Ext = ".wmv", .VideoEncoder = "WMV1", .AudioEncoder = "wmav1", .VideoCodec = "wmv1",
       .AudioCodec = "wmav1", .FileExt = ".wmv"},
      {.What = "mkv", .Ext = ".mkv", .VideoEncoder = "mpeg4", .VideoCodec = "libx264", .FileExt = ".mkv"},
      {.What = "wma", .Ext = ".wma", .AudioEncoder = "mp3", .Width = 0, .Height = 0, .AudioCodec = "wmav2",
       .FileExt = ".wma", .DisableVideo = true},
      {.What = "asf", .Ext = ".asf", .AudioEncoder = "mp3", .AudioCodec = "libmp3lame", .FileExt = ".asf"},
      {.What = "3gp h263 176x144", .Ext = ".3gp", .VideoEncoder = "h263", .AudioEncoder = "aac", .Width = 176,
       .Height = 144, .VideoCodec = "h263", .AudioCodec = "libfaac", .AudioSampleRate = 8000, .AudioChannels = 1,
       .AudioBits = 12200, .FileExt = ".3gp"},
      {.What = "3gp h263 low bit rate", .Ext = ".3gp", .VideoEncoder = "h263", .Width = 176, .Height = 144,
       .AudioBitrate = 8000, .VideoCodec = "h263", .AudioSampleRate = 8000, .AudioChannels = 1, .AudioBits = 8000,
       .FileExt = ".3gp"},
      {.What = "3gp h263 320x240", .Ext = ".3gp", .VideoEncoder = "h263", .SampleRate = 22050, .AudioBitrate = 64000,
       .VideoCodec = "mpeg4", .AudioCodec = "libfaac", .AudioSampleRate = 44100, .AudioBits = 128000,
       .FileExt = ".3gp"},
      {.What = "3g2 default 176x144", .Ext = ".3g2", .Width = 176, .Height = 144, .AudioSampleRate = 8000,
       .AudioChannels = 1, .AudioBits = 12200, .FileExt = ".3g2"},
      {.What = "3gp mpeg4", .Ext = ".3gp", .VideoEncoder = "mpeg4", .VideoCodec = "mpeg4", .FileExt = ".3gp"},
      {.What = "mpg1", .Ext = ".mpg", .SubType = "MPG1", .VideoEncoder = "mpeg4", .VideoCodec = "mpeg1video",
       .FileExt = ".mpg"},
      {.What = "mpg2", .Ext = ".mpg", .SubType = "mpg2", .VideoCodec = "mpeg2video", .FileExt = ".mpg"},
      {.What = "mpg other", .Ext = ".mpg", .SubType = "vcd", .VideoEncoder = "mpeg4", .VideoCodec = "mpeg4",
       .FileExt = ".mpg"},
      // WebM: VP8, VP9 or AV1 with Vorbis or Opus; anything else becomes the profile's codec (its sub-type) or
      // VP9, and Opus, which runs at 48000 Hz.
      {.What = "webm VP9 and Opus", .Ext = ".webm", .SubType = "vp9", .VideoEncoder = "vp9", .AudioEncoder = "opus",
       .VideoCodec = "vp9", .AudioCodec = "opus", .AudioSampleRate = 48000, .FileExt = ".webm"},
      {.What = "webm AV1 and Vorbis", .Ext = ".WEBM", .VideoEncoder = "svt-av1", .AudioEncoder = "libvorbis",
       .VideoCodec = "svt-av1", .AudioCodec = "libvorbis", .FileExt = ".webm"},
      {.What = "webm VP8 by its library name", .Ext = ".webm", .VideoEncoder = "libvpx", .AudioEncoder = "vorbis",
       .VideoCodec = "libvpx", .AudioCodec = "vorbis", .FileExt = ".webm"},
      {.What = "webm other codecs", .Ext = ".webm", .VideoEncoder = "x264", .AudioEncoder = "aac",
       .VideoCodec = "libvpx-vp9", .AudioCodec = "libopus", .AudioSampleRate = 48000, .FileExt = ".webm"},
      {.What = "webm no codecs, AV1 profile", .Ext = ".webm", .SubType = "svt-av1", .VideoCodec = "svt-av1",
       .AudioCodec = "libopus", .AudioSampleRate = 48000, .FileExt = ".webm"},
      {.What = "webm joining step", .Ext = ".webm", .SubType = "vp9", .VideoEncoder = "copy", .AudioEncoder = "copy",
       .SampleRate = 24000, .VideoCodec = "vp9", .AudioCodec = "libopus", .AudioSampleRate = 24000, .FileExt = ".webm"},
      {.What = "webm HEVC sub-type", .Ext = ".webm", .SubType = "x265", .VideoEncoder = "mpeg4",
       .VideoCodec = "libvpx-vp9", .AudioCodec = "libopus", .AudioSampleRate = 48000, .FileExt = ".webm"},
      {.What = "opus", .Ext = ".opus", .AudioEncoder = "mp3", .Width = 0, .Height = 0, .AudioCodec = "libopus",
       .AudioSampleRate = 48000, .FileExt = ".opus", .DisableVideo = true},
      {.What = "opus 16000 Hz", .Ext = ".opus", .Width = 0, .Height = 0, .SampleRate = 16000, .AudioCodec = "libopus",
       .AudioSampleRate = 16000, .FileExt = ".opus", .DisableVideo = true},
      // Matroska of today's codecs: the task's encoder when it is one of them, else the sub-type's.
      {.What = "mkv HEVC", .Ext = ".mkv", .SubType = "x265", .VideoEncoder = "x265", .AudioEncoder = "opus",
       .VideoCodec = "x265", .AudioCodec = "opus", .AudioSampleRate = 48000, .FileExt = ".mkv"},
      {.What = "mkv HEVC profile, AV1 named", .Ext = ".mkv", .SubType = "x265", .VideoEncoder = "svt-av1",
       .VideoCodec = "svt-av1", .FileExt = ".mkv"},
      {.What = "mkv AV1 profile, H.264 named", .Ext = ".mkv", .SubType = "svt-av1", .VideoEncoder = "x264",
       .AudioEncoder = "flac", .VideoCodec = "svt-av1", .AudioCodec = "flac", .FileExt = ".mkv"},
      {.What = "mkv HEVC joining step", .Ext = ".mkv", .SubType = "x265", .VideoEncoder = "copy",
       .AudioEncoder = "copy", .VideoCodec = "x265", .AudioCodec = "copy", .FileExt = ".mkv"},
      {.What = "mkv other sub-type", .Ext = ".mkv", .SubType = "mpg2", .VideoEncoder = "x265", .VideoCodec = "libx264",
       .FileExt = ".mkv"},
      {.What = "mp4 Opus", .Ext = ".mp4", .VideoEncoder = "x265", .AudioEncoder = "opus", .SampleRate = 44100,
       .VideoCodec = "x265", .AudioCodec = "opus", .AudioSampleRate = 48000, .FileExt = ".mp4"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each row gets a fresh task, because building changes the encoder names and one row must not
    // feed the next.
    TTree t = Task(c.Ext, c.Width, c.Height);
    t.ProfileName = c.Name;
    t.ProfileSubType = c.SubType;
    t.VideoEncoder = c.VideoEncoder;
    t.AudioEncoder = c.AudioEncoder;
    t.Sample_Rate = c.SampleRate;
    t.Audio_Bitrate = c.AudioBitrate;
    const TOutputOptions o = Build(t);
    EXPECT_EQ(o.FileFormat, c.FileFormat);
    EXPECT_EQ(o.VideoCodec, c.VideoCodec);
    EXPECT_EQ(o.AudioCodec, c.AudioCodec);
    EXPECT_EQ(o.AudioSampleRate, c.AudioSampleRate);
    EXPECT_EQ(o.AudioChannels, c.AudioChannels);
    EXPECT_EQ(o.AudioBitrate, c.AudioBits);
    EXPECT_EQ(o.FileExt, c.FileExt);
    // The base name comes from the source, /videos/holiday.avi, and the ending is appended after
    // "_(new)". The rm10 row therefore expects /out/holiday_(new)_rv10.rm.
    EXPECT_EQ(o.FileName, "/out/holiday_(new)" + c.FileExt);
    EXPECT_EQ(o.DisableVideo, c.DisableVideo);
    // The preset follows the final codec and not the name asked for: the .mkv row that names mpeg4
    // ends up with libx264 and so must carry the preset too.
    EXPECT_EQ(o.VideoPreset, o.VideoCodec == "libx264" ? "libx264-default" : "");
  }
}

// The picture is scaled to fit the frame and the rest is split into two equal, even bars. For
// 1920x1080 into 720x576 the height is 720 * 1080 / 1920 = 405, which leaves 171 rows; 171 / 4 is
// 42 whole, so each bar is 84, and the picture takes 576 - 168 = 408.
TEST(OptionBuilder, PaddingKeepsTheSourceShape) {
  const struct {
    // The frame to fill, then the size of the source.
    int W, H, SW, SH;
    // The scaled picture and the bar on each side. Picture plus both bars must give the frame
    // again, as in 180 + 30 + 30 = 240, and bars appear in one direction at most.
    int Width, Height, PadTopBottom, PadLeftRight;
  } cases[] = {
      {320, 240, 1280, 720, 320, 180, 30, 0},
      {320, 240, 480, 640, 180, 240, 0, 70},
      {320, 240, 320, 240, 320, 240, 0, 0},
      {176, 144, 320, 240, 176, 132, 6, 0},
      {720, 576, 1920, 1080, 720, 408, 84, 0},
      {640, 480, 640, 640, 480, 480, 0, 80},
      {320, 100, 400, 300, 136, 100, 0, 92},   // wide source, picture taller than the frame allows
      {100, 400, 300, 400, 100, 136, 132, 0},  // tall source, frame narrower than the picture
      {5, 6, 2, 1, 5, 2, 2, 0},                // round(2.5) = 2: a half goes to the even neighbour
      {321, 241, 640, 480, 321, 241, 0, 0},    // the remainder of the division by 4 stays in the picture
      {320, 240, 0, 0, 320, 240, 0, 0},        // no source size known: no padding
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.SW) + "x" + std::to_string(c.SH) + " into " + std::to_string(c.W) + "x" +
                 std::to_string(c.H));
    // Called directly, without a task, so the odd sizes in the table show up as computed; the
    // builder makes sizes even later, which PictureSizesAreEven covers.
    const TPadding p = KeepShapePadding(c.W, c.H, c.SW, c.SH);
    EXPECT_EQ(p.Width, c.Width);
    EXPECT_EQ(p.Height, c.Height);
    EXPECT_EQ(p.PadTop, c.PadTopBottom);
    EXPECT_EQ(p.PadBottom, c.PadTopBottom);
    EXPECT_EQ(p.PadLeft, c.PadLeftRight);
    EXPECT_EQ(p.PadRight, c.PadLeftRight);
  }
}

TEST(OptionBuilder, PictureFieldsFollowTheAspectChoice) {
  // The helper sets no aspect ratio, and an unset one keeps the source's shape with bars.
  TTree t = Task(".avi", 320, 240);
  t.SourceWidth = 1280;
  t.SourceHeight = 720;
  TOutputOptions o = Build(t);
  EXPECT_EQ(o.FrameSize, "320x180");
  EXPECT_EQ(o.PadTop, 30);
  EXPECT_EQ(o.PadBottom, 30);
  EXPECT_EQ(o.PadLeft, 0);
  EXPECT_EQ(o.PadColor, 0u);
  // The aspect belongs to the whole frame with its bars, 320 / 240, and not to the 320x180 picture
  // inside it.
  EXPECT_EQ(o.FrameAspect, "1.3333333333333333");
  EXPECT_FALSE(o.DisableVideo);

  // A ratio named by the user fills the whole frame instead: the size is the task's own, the ratio
  // is passed on as text, and the pads are -1, meaning not set, where the automatic choice gives 0
  // for a side without a bar.
  t.AspectRatio = "16:9";
  o = Build(t);
  EXPECT_EQ(o.FrameSize, "320x240");
  EXPECT_EQ(o.FrameAspect, "16:9");
  EXPECT_EQ(o.PadTop, -1);
  EXPECT_EQ(o.PadLeft, -1);

  // A size of 0x0 switches the video off, and the picture fields must then stay empty.
  TTree audio = Task(".mp3", 0, 0);
  o = Build(audio);
  EXPECT_TRUE(o.DisableVideo);
  EXPECT_EQ(o.FrameSize, "");
  EXPECT_EQ(o.FrameAspect, "");
}

TEST(OptionBuilder, ScalarFields) {
  TTree t = Task(".avi", 320, 240);
  t.TaskID = 42;
  t.Frame_Rate = 29.97;
  t.Volume = 150;
  t.Norm = 2;
  t.EffectOn = true;
  TRunSettings run;
  // The trailing slash must not be doubled in the file name checked below; other tests pass the
  // folder without it.
  run.OutputDir = "/out/";
  run.JoinNext = true;
  TOutputOptions o;
  ASSERT_TRUE(BuildOutputOptions(t, run, o));
  EXPECT_EQ(o.UserTag, 42);
  EXPECT_TRUE(o.Join);
  EXPECT_EQ(o.FrameRate, "29.97");
  EXPECT_EQ(o.AudioVolume, 150);
  EXPECT_EQ(o.TVNorm, 2);
  EXPECT_EQ(o.AudioChannels, 2);
  EXPECT_EQ(o.VideoBitrate, 1000000);
  EXPECT_EQ(o.AudioBitrate, 128000);
  EXPECT_TRUE(o.DisableSubtitle);
  EXPECT_TRUE(o.CustomHook);
  EXPECT_EQ(o.FileName, "/out/holiday_(new).avi");

  // The second half feeds values that mean "not given". Zero rates, channels and bit rates become
  // -1 or an empty text, and the norm 3 falls back to 0, whereas 2 was passed on above.
  t.Frame_Rate = 0;
  t.Volume = -1;
  t.Norm = 3;
  t.Sample_Rate = 0;
  t.Channels = 0;
  t.Video_Bitrate = 0;
  t.EffectOn = false;
  // The options object of the first call is used again on purpose of the check: Join and
  // CustomHook were true in it, so the builder has to write them even when they are off.
  ASSERT_TRUE(BuildOutputOptions(t, TRunSettings{}, o));
  EXPECT_EQ(o.FrameRate, "");
  EXPECT_EQ(o.AudioVolume, -1);
  EXPECT_EQ(o.TVNorm, 0);
  EXPECT_EQ(o.AudioSampleRate, -1);
  EXPECT_EQ(o.AudioChannels, -1);
  EXPECT_EQ(o.VideoBitrate, -1);
  EXPECT_FALSE(o.Join);
  EXPECT_FALSE(o.CustomHook);
}

// The task stores the crop as edge positions in the source, while the option text wants the amount
// cut from each side. The right edge 650 of 720 gives cropright=70, and the bottom edge 396 of 576
// gives cropbottom=180.
TEST(OptionBuilder, CropLinesAndTheCroppedShape) {
  TTree t = Task(".avi", 320, 240);
  t.SourceWidth = 720;
  t.SourceHeight = 576;
  t.CropOn = true;
  t.CropLeft = 10;
  t.CropRight = 650;  // 640 wide
  t.CropTop = 36;
  t.CropBottom = 396;  // 360 high: a 16:9 picture
  const TOutputOptions o = Build(t);
  EXPECT_EQ(o.ExtOptions, "croptop=36\r\ncropbottom=180\r\ncropleft=10\r\ncropright=70\r\n");
  // The shape is taken from the cropped 640x360 area: 320 * 360 / 640 = 180 rows, with bars of 30.
  // The full 720x576 source would give a different size.
  EXPECT_EQ(o.FrameSize, "320x180");
  EXPECT_EQ(o.PadTop, 30);
  t.CropOn = false;  // an unchecked crop keeps its values but is not applied
  // Without the crop the full source counts: 240 * 720 / 576 = 300 columns, which leaves 20 for
  // two bars of 10.
  const TOutputOptions plain = Build(t);
  EXPECT_EQ(plain.ExtOptions, "");
  EXPECT_EQ(plain.FrameSize, "300x240");
}

// A clip's start goes to the output options in accuracy mode and to the input options in speed
// mode. One side alone may carry it, or the start would be skipped twice.
TEST(OptionBuilder, ClipModes) {
  TTree t = Task(".avi", 320, 240);
  t.ClipOn = true;
  t.ClipStart = 5000000;
  t.ClipEnd = 12500000;
  // Accuracy is the default of the run settings, so nothing has to be set here.
  TRunSettings accuracy;
  TOutputOptions o;
  ASSERT_TRUE(BuildOutputOptions(t, accuracy, o));
  EXPECT_EQ(o.StartTime, 5000000);
  // The recording time is a length and not an end position: 12500000 - 5000000 = 7500000. It stays
  // on the output in both modes.
  EXPECT_EQ(o.RecordingTime, 7500000);
  EXPECT_EQ(BuildInputOptions(t, accuracy).StartTime, NoTimeValue);

  TRunSettings speed;
  speed.ClipAccuracy = false;
  ASSERT_TRUE(BuildOutputOptions(t, speed, o));
  EXPECT_EQ(o.StartTime, NoTimeValue);
  EXPECT_EQ(o.RecordingTime, 7500000);
  EXPECT_EQ(BuildInputOptions(t, speed).StartTime, 5000000);

  // The start and end remain in the task; the switch alone decides whether they are applied.
  t.ClipOn = false;
  ASSERT_TRUE(BuildOutputOptions(t, speed, o));
  EXPECT_EQ(o.RecordingTime, NoTimeValue);
  EXPECT_EQ(BuildInputOptions(t, speed).StartTime, NoTimeValue);
}

TEST(OptionBuilder, InputOfAudioFilesSkipsVideo) {
  const std::pair<const char*, const char*> cases[] = {
      {"/m/a.mp3", "vn=1"}, {"/m/a.FLAC", "vn=1"}, {"/m/a.wm", "vn=1"},  // "wm" is a piece of "wma"
      {"/m/a.aiff", "vn=1"}, {"/m/a.avi", ""},    {"/m/a.mp4", ""},
      {"/m/noext", ""},      {"/m/.hidden", ""},
  };
  // The extension is compared in any case. A name without an extension, or one that is only a dot
  // and a word, must not count as audio, or its video would be dropped.
  for (const auto& [file, ext] : cases) {
    TTree t = Task(".avi", 320, 240);
    t.SourceFile = file;
    const TInputOptions in = BuildInputOptions(t, TRunSettings{});
    EXPECT_EQ(in.FileName, file);
    // The format is left empty even for known audio extensions, so none is forced on the input.
    EXPECT_EQ(in.FileFormat, "");
    EXPECT_EQ(in.ExtOptions, ext) << file;
  }
}

TEST(OptionBuilder, OutputNamesNeverOverwrite) {
  const std::string dir = TempDir("names");
  TTree first = Task(".mp4", 320, 240);
  first.VideoEncoder = "x264";
  // Copied before the names are set, so both tasks are alike and compete for the same output file.
  TTree second = first;
  // The folder and the last extension are dropped, and the earlier dot survives: "holiday.final"
  // is what remains.
  first.OutputName = "/videos/holiday.final.avi";
  second.OutputName = first.OutputName;
  const TOutputOptions a = Build(first, dir);
  EXPECT_EQ(a.FileName, dir + "/holiday.final_(new).mp4");
  Touch(a.FileName);  // the engine creates the file when the output is set
  // The slash at the end of the folder is there to show that both spellings lead to the same file,
  // and so to the same clash.
  const TOutputOptions b = Build(second, dir + "/");
  EXPECT_EQ(b.FileName, dir + "/holiday.final_(new_1).mp4");
  Touch(b.FileName);
  // Free names are found by looking at the disk: "_(new)" and "_(new_1)" exist by now, so the next
  // is "_(new_2)". Without the Touch calls the first name would be handed out again.
  EXPECT_EQ(UniqueOutputName(dir, "holiday.final", ".mp4"), dir + "/holiday.final_(new_2).mp4");

  // The members of a merge group go to the temporary merge folder.
  TTree merge = Task(".mp4", 320, 240);
  // The merge flag replaces both parts of the path: the merge folder is used although OutputDir is
  // set, and the base name is Merge_Temp instead of the source's name.
  merge.IsMerge = true;
  TRunSettings run;
  run.OutputDir = dir;
  run.MergeDir = dir + "/Merge/";
  TOutputOptions m;
  ASSERT_TRUE(BuildOutputOptions(merge, run, m));
  EXPECT_EQ(m.FileName, dir + "/Merge/Merge_Temp_(new).mp4");
}

TEST(OptionBuilder, JoiningStepAndTasksThatAreNotBuilt) {
  TTree t = Task(".mkv", 640, 480);
  // The ratio "1" is not handed on as it stands: the expected aspect below is that of the frame,
  // 640 / 480.
  t.AspectRatio = "1";
  t.VideoEncoder = "copy";
  t.AudioEncoder = "copy";
  t.EffectOn = true;
  TRunSettings run;
  run.OutputDir = "/out";
  // A requested stop does not clear the join flag here; Join is still expected to be true.
  run.StopRequested = true;
  run.JoinNext = true;
  TOutputOptions o;
  ASSERT_TRUE(BuildOutputOptions(t, run, o));
  EXPECT_TRUE(o.Join);
  EXPECT_EQ(o.FrameAspect, "1.3333333333333333");
  // EffectOn is set, and in ScalarFields that alone turns the hook on, but the joining step must
  // run without it.
  EXPECT_FALSE(o.CustomHook);
  EXPECT_EQ(o.VideoCodec, "libx264");  // the container rule wins over the copy
  // Matroska leaves a copied sound alone, unlike the .webm joining row in ContainerRules, where
  // the copy is replaced by libopus.
  EXPECT_EQ(o.AudioCodec, "copy");
  // The joined file is named after the merged item's whole name, never outside the output folder.
  const std::pair<const char*, const char*> names[] = {
      {"Trip 2.5", "/out/Trip 2.5_(new).mkv"}, {"../../up/Trip", "/out/Trip_(new).mkv"}, {"", "/out/_(new).mkv"}};
  for (const auto& [name, file] : names) {
    // The ".5" of "Trip 2.5" must survive, although a source-like name such as holiday.final.avi
    // loses its last part. Folders in the name are cut off, so "../../up/Trip" cannot climb out of
    // /out, and an empty name still gives a usable file.
    t.OutputName = name;
    ASSERT_TRUE(BuildOutputOptions(t, run, o));
    EXPECT_EQ(o.FileName, file) << name;
  }

  // A refused task must leave the caller's options as they were; the marker text shows whether
  // either of the two refusals below wrote to them.
  TOutputOptions untouched;
  untouched.FileName = "kept";
  TTree none = Task(".avi", 320, 240);
  none.ProfileName = NoValueText;
  EXPECT_FALSE(BuildOutputOptions(none, run, untouched));
  TTree done = Task(".avi", 320, 240);
  // The profile is valid here, so the finished state alone causes the refusal.
  done.State = StateDone;
  EXPECT_FALSE(BuildOutputOptions(done, run, untouched));
  EXPECT_EQ(untouched.FileName, "kept");
}

// Rules by the codec, whatever the container: today's codecs and H.264 write 8-bit 4:2:0 pictures (a 10-bit
// phone video would otherwise become High 10 H.264, which few players decode), and HEVC in MPEG-4 files
// carries the tag Apple's players need.
TEST(OptionBuilder, CodecRules) {
  const struct {
    const char* Ext;
    const char* SubType;
    const char* VideoEncoder;
    // Whether the option text must ask for yuv420p. VP8 does not get it although VP9 in the same
    // container does.
    bool Yuv420;
    // The tag needs both HEVC and an MPEG-4 type of file: x265 gets hvc1 in .mp4, .mov and .m4v,
    // but none in .mkv.
    const char* Tag;
  } cases[] = {
      {".mp4", "", "x264", true, ""},         {".mp4", "", "x265", true, "hvc1"},
      {".mov", "", "hevc", true, "hvc1"},     {".m4v", "", "x265", true, "hvc1"},
      {".mkv", "x265", "x265", true, ""},     {".webm", "vp9", "vp9", true, ""},
      {".webm", "vp9", "vp8", false, ""},     {".mp4", "", "svt-av1", true, ""},
      {".mp4", "", "", true, ""},             // the container's own codec: H.264
      {".mkv", "", "", true, ""},             {".ts", "", "", false, ""},
      {".avi", "", "mpeg4", false, ""},       {".mp3", "", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Ext) + " " + c.VideoEncoder);
    // The .mp3 row needs a 0x0 size to be a real audio task, and such a task gets no pixel format.
    const bool audioOnly = std::string(c.Ext) == ".mp3";
    TTree t = Task(c.Ext, audioOnly ? 0 : 320, audioOnly ? 0 : 240);
    t.ProfileSubType = c.SubType;
    t.VideoEncoder = c.VideoEncoder;
    const TOutputOptions o = Build(t);
    EXPECT_EQ(o.ExtOptions, c.Yuv420 ? "pix_fmt=yuv420p\r\n" : "");
    EXPECT_EQ(o.VideoTag, c.Tag);
  }
  // With a crop, both go into the option text.
  TTree cropped = Task(".mp4", 320, 240);
  cropped.VideoEncoder = "x264";
  cropped.CropOn = true;
  // The crop covers the full 320x240 source, so all four amounts are 0. The lines are still
  // written, and the pixel format follows them.
  cropped.CropRight = 320;
  cropped.CropBottom = 240;
  EXPECT_EQ(Build(cropped).ExtOptions,
            "croptop=0\r\ncropbottom=0\r\ncropleft=0\r\ncropright=0\r\npix_fmt=yuv420p\r\n");
}

// 4:2:0 pictures have even sizes: an odd "Keep Original" or an odd size typed by the user loses a column or a
// row instead of failing in the encoder.
TEST(OptionBuilder, PictureSizesAreEven) {
  // Evenness is applied after the aspect choice. With "16:9" the frame 721x480 is used whole and
  // only loses a column, while "Auto" and an empty ratio first fit the source's shape. The last
  // row is already even after fitting, 320x180, and must not shrink further.
  const struct {
    int W, H, SW, SH;
    const char* Aspect;
    const char* FrameSize;
  } cases[] = {
      {353, 241, 353, 241, "Auto", "352x240"},  {161, 121, 161, 121, "", "160x120"},
      {721, 480, 1280, 720, "16:9", "720x480"}, {640, 481, 640, 480, "4:3", "640x480"},
      {320, 240, 1280, 720, "Auto", "320x180"},
  };
  for (const auto& c : cases) {
    TTree t = Task(".mp4", c.W, c.H);
    t.VideoEncoder = "x264";
    t.SourceWidth = c.SW;
    t.SourceHeight = c.SH;
    t.AspectRatio = c.Aspect;
    EXPECT_EQ(Build(t).FrameSize, c.FrameSize) << c.W << "x" << c.H;
  }
}
