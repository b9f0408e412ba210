// Clips that begin inside a file: "ss" before the input (the file is sought to the key frame before the start
// point, which the decoders still see) or after it (the output begins later), and audio synchronisation that
// meets the output's time at its beginning. Nothing from before the start point may reach the output.
#include <gtest/gtest.h>

#include <cstring>

#include "TranscodeTestSupport.h"
#include "common/TestSupport.h"

namespace {
std::string ProbeValue(const std::string& fileName, const std::string& stream, const std::string& entry) {
  std::string value = RunCommand("ffprobe -v error -select_streams " + stream + " -show_entries stream=" + entry +
                                 " -of default=nw=1:nk=1 " + ShellQuote(fileName));
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

double StartOf(const std::string& fileName, const std::string& stream) {
  const std::string value = ProbeValue(fileName, stream, "start_time");
  return value.empty() || value == "N/A" ? NAN : std::strtod(value.c_str(), nullptr);
}

std::vector<std::int16_t> Samples(const std::string& fileName) {
  const std::string raw =
      RunCommand("ffmpeg -v error -i " + ShellQuote(fileName) + " -f s16le -acodec pcm_s16le -ac 1 - 2>/dev/null");
  std::vector<std::int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// 1.4 s of mono sound whose samples count up from -32768, so that a sample's value tells where it came from.
const std::string& RampWav() {
  static const std::string file = [] {
    const std::string name = TempDir("ramp") + "/ramp.wav";
    RunCommand("ffmpeg -v error -f lavfi -i \"aevalsrc=(n-32768)/32768:s=44100:d=1.4\" -c:a pcm_s16le " +
               ShellQuote(name));
    return name;
  }();
  return file;
}

// Where the samples of `clip` begin in `source`: -1 when its first 1000 samples are nowhere there in a row.
long PositionIn(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& clip) {
  const std::size_t run = 1000;
  if (clip.size() < run) return -1;
  for (std::size_t at = 0; at + run <= source.size(); ++at)
    if (std::equal(clip.begin(), clip.begin() + run, source.begin() + static_cast<long>(at)))
      return static_cast<long>(at);
  return -1;
}

TOutputOptions MonoWav(const std::string& fileName) {
  TOutputOptions out;
  InitOutputOptions(out);
  out.FileName = fileName;
  out.AudioCodec = "pcm_s16le";
  out.AudioChannels = 1;
  out.AudioSampleRate = 44100;
  return out;
}

struct TContainerCase {
  const char* Name;
  const char* Extension;  // the format and its usual codecs follow from it
};

class StartBeforeInput : public testing::TestWithParam<TContainerCase> {};

// Two seconds from second 3 of a file whose only key frame is at its beginning: the seek lands 3 s early. The
// clip must look exactly like two seconds converted from the beginning of a file: the same length, the same
// pictures, the sound starting where it does there.
TEST_P(StartBeforeInput, GivesTheAskedLengthInEveryContainer) {
  const TContainerCase& c = GetParam();
  const std::string dir = TempDir(std::string("ss-") + c.Name);
  const std::string plain = dir + "/plain" + c.Extension, clip = dir + "/clip" + c.Extension;
  TOutputOptions out;
  InitOutputOptions(out);
  out.RecordingTime = 2000000;
  out.FileName = plain;
  TTestTranscoder reference;
  ASSERT_EQ(SetUpTask(reference, {FixturePath("join_10s.mp4")}, out), "");
  ASSERT_EQ(RunTask(reference), "");
  out.FileName = clip;
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath("join_10s.mp4")}, out, "ss=3"), "");
  ASSERT_EQ(RunTask(task), "");

  const TMediaFacts expected = ProbeMedia(plain, true), facts = ProbeMedia(clip, true);
  ASSERT_TRUE(expected.Ok) << expected.Error;
  ASSERT_TRUE(facts.Ok) << facts.Error;
  ASSERT_NE(facts.First("video"), nullptr);
  ASSERT_NE(facts.First("audio"), nullptr);
  EXPECT_NEAR(facts.Duration, expected.Duration, 0.041);
  EXPECT_EQ(facts.First("video")->Frames, expected.First("video")->Frames);
  // The first sound is where it is in the plain conversion (an encoder's delay moves both alike).
  const double audioLead = StartOf(clip, "a:0") - StartOf(clip, "v:0");
  const double expectedLead = StartOf(plain, "a:0") - StartOf(plain, "v:0");
  EXPECT_NEAR(audioLead, expectedLead, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Containers, StartBeforeInput,
                         testing::Values(TContainerCase{"mp4", ".mp4"}, TContainerCase{"mpeg_ps", ".mpg"},
                                         TContainerCase{"avi", ".avi"}, TContainerCase{"flv", ".flv"},
                                         TContainerCase{"wmv", ".wmv"}, TContainerCase{"mkv", ".mkv"}),
                         [](const testing::TestParamInfo<TContainerCase>& info) {
                           return std::string(info.param.Name);
                         });

// The start point inside a frame of sound: the output begins with the sample at the start point, whether the
// file was sought (before the input) or read from its beginning (after the input); half a second later it ends.
TEST(StartPoint, CutsTheSoundAtTheSample) {
  const std::vector<std::int16_t> source = Samples(RampWav());
  ASSERT_EQ(source.size(), 61740u);
  const long startSample = 26901;  // 0.61 s
  for (const bool beforeInput : {true, false}) {
    SCOPED_TRACE(beforeInput ? "ss before the input" : "ss after the input");
    const std::string output = TempDir("cut") + "/cut.wav";
    TOutputOptions out = MonoWav(output);
    out.RecordingTime = 500000;
    if (!beforeInput) out.StartTime = 610000;
    TTestTranscoder task;
    ASSERT_EQ(SetUpTask(task, {RampWav()}, out, beforeInput ? "ss=0.61" : ""), "");
    ASSERT_EQ(RunTask(task), "");
    const std::vector<std::int16_t> clip = Samples(output);
    EXPECT_NEAR(static_cast<double>(PositionIn(source, clip)), static_cast<double>(startSample), 1);
    EXPECT_NEAR(static_cast<double>(clip.size()), 22050, 1);
  }
}

// Five pictures of 40 ms whose grey values are 0, 40, 80, 120, 160, with millisecond timestamps. From 0.07 s
// on, the picture of 40 (shown from 0.04 to 0.08) is still on screen at the start point: it is the first
// picture, at the output's time 0. From 0.08 s on it is gone, and the picture of 80 comes first.
TEST(StartPoint, BeginsWithThePictureOnScreenThere) {
  const std::string steps = TempDir("steps") + "/steps.mkv";
  RunCommand("ffmpeg -v error -i " + ShellQuote(FixturePath("grey_steps.avi")) + " -c:v ffv1 " + ShellQuote(steps));
  const struct {
    std::int64_t Start;  // microseconds
    int FirstValue;
  } cases[] = {{70000, 40}, {80000, 80}};
  for (const auto& c : cases) {
    for (const bool beforeInput : {true, false}) {
      SCOPED_TRACE(std::to_string(c.Start) + (beforeInput ? " us, ss before the input" : " us, ss after the input"));
      const std::string output = TempDir("pic") + "/p.mkv";
      TOutputOptions out;
      InitOutputOptions(out);
      out.FileName = output;
      out.VideoCodec = "ffv1";
      out.VideoSync = 1;
      if (!beforeInput) out.StartTime = c.Start;
      TTestTranscoder task;
      const std::string ss = "ss=" + std::to_string(static_cast<double>(c.Start) / 1e6);
      ASSERT_EQ(SetUpTask(task, {steps}, out, beforeInput ? ss : ""), "");
      ASSERT_EQ(RunTask(task), "");
      const std::string grey = RunCommand("ffmpeg -v error -i " + ShellQuote(output) +
                                          " -vsync passthrough -f rawvideo -pix_fmt gray - 2>/dev/null");
      const std::size_t pictureSize = 16 * 8;
      const int expected = (160 - c.FirstValue) / 40 + 1;
      ASSERT_EQ(grey.size(), expected * pictureSize);
      for (int i = 0; i < expected; ++i)
        EXPECT_NEAR(static_cast<unsigned char>(grey[i * pictureSize + 40]), c.FirstValue + 40.0 * i, 6)
            << "picture " << i;
      const std::string firstPts = RunCommand("ffprobe -v error -select_streams v -show_entries packet=pts_time -of "
                                              "csv=p=0 " + ShellQuote(output) + " | sort -g | head -1");
      EXPECT_NEAR(std::strtod(firstPts.c_str(), nullptr), 0.0, 0.001) << firstPts;
    }
  }
}

// Subtitles from 0.5 to 1.5 s and from 2 to 3 s, from 1 s on: the first is still shown at the start point and
// stays on screen for its last half second; the second keeps its length.
TEST(StartPoint, ShowsTheSubtitleOnScreenThereForWhatIsLeftOfIt) {
  const std::string dir = TempDir("subs");
  const std::string input = dir + "/in.srt";
  RunCommand("printf '1\\n00:00:00,500 --> 00:00:01,500\\none\\n\\n2\\n00:00:02,000 --> 00:00:03,000\\ntwo\\n' > " +
             ShellQuote(input));
  for (const bool beforeInput : {true, false}) {
    SCOPED_TRACE(beforeInput ? "ss before the input" : "ss after the input");
    const std::string output = dir + (beforeInput ? "/before.srt" : "/after.srt");
    TOutputOptions out;
    InitOutputOptions(out);
    out.FileName = output;
    if (!beforeInput) out.StartTime = 1000000;
    TTestTranscoder task;
    ASSERT_EQ(SetUpTask(task, {input}, out, beforeInput ? "ss=1" : ""), "");
    ASSERT_EQ(RunTask(task), "");
    EXPECT_EQ(RunCommand("cat " + ShellQuote(output)),
              "1\n00:00:00,000 --> 00:00:00,500\none\n\n2\n00:00:01,000 --> 00:00:02,000\ntwo\n\n");
  }
}

// Sound whose timestamps begin half a second before the output's time 0 (an input offset of -0.5 s): with
// audio synchronisation the early sound is dropped, the frame that reaches time 0 cut exactly; without it the
// sound is written as the timestamps say.
TEST(AudioSync, DropsTheSoundBeforeTheOutputsStartExactly) {
  const std::vector<std::int16_t> source = Samples(RampWav());
  const struct {
    int Method;
    long FirstSample;   // where the output's sound comes from
    double Tolerance;   // samples
  } cases[] = {{0, 0, 0}, {1, 22050, 1}, {2, 22050, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE("audio sync " + std::to_string(c.Method));
    const std::string output = TempDir("async") + "/a.wav";
    TOutputOptions out = MonoWav(output);
    out.AudioSync = c.Method;
    out.ExtOptions = "v=3";
    TTestTranscoder task;
    ASSERT_EQ(SetUpTask(task, {RampWav()}, out, "itsoffset=-0.5"), "");
    ASSERT_EQ(RunTask(task), "");
    const std::vector<std::int16_t> clip = Samples(output);
    EXPECT_NEAR(static_cast<double>(PositionIn(source, clip)), static_cast<double>(c.FirstSample), c.Tolerance);
    EXPECT_NEAR(static_cast<double>(clip.size()), static_cast<double>(source.size() - c.FirstSample),
                c.Tolerance + 1);
  }
}
}  // namespace
