// The pictures: crop, pad and its colour, the per-frame call site, filter chains, size changes in the
// middle of a stream, and two-pass encoding. Uncompressed outputs let the tests compare pixels exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "OptionTestSupport.h"
#include "TranscodeTestSupport.h"
#include "common/TestSupport.h"
#include "engine/FFmpegOptions.h"
#include "ffbind/MyUtils.h"

namespace {
// The first picture of a file as planar YUV 4:2:0 bytes.
std::string FirstPicture(const std::string& fileName) {
  // The bytes are the Y, U and V planes one after the other without row padding, so a picture
  // takes width * height * 3 / 2 bytes. If ffmpeg fails, the result is short or empty, which is
  // why callers check its size before indexing.
  return RunCommand("ffmpeg -v error -i " + ShellQuote(fileName) +
                    " -frames:v 1 -f rawvideo -pix_fmt yuv420p - 2>/dev/null");
}

TOutputOptions RawVideo(const std::string& fileName) {
  TOutputOptions out;
  // The defaults are filled in first, since the assignments below have to survive them. Raw video
  // in yuv420p has no coding loss, so pixels can be compared for equality.
  InitOutputOptions(out);
  out.FileName = fileName;
  out.VideoCodec = "rawvideo";
  out.DisableAudio = true;
  out.ExtOptions = "pix_fmt=yuv420p";
  return out;
}

TEST(CropAndPad, CropsTheSourceAndFillsTheBorderWithThePadColour) {
  const std::string output = TempDir("pad") + "/pad.avi";
  TOutputOptions out = RawVideo(output);
  out.CropTop = 40;
  out.CropBottom = 40;
  out.PadTop = 16;
  out.PadBottom = 16;
  out.PadColor = 0x0000FF;  // red
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath("h264_aac.mp4")}, out), "");
  ASSERT_EQ(RunTask(task), "");
  const TMediaFacts facts = ProbeMedia(output);
  ASSERT_TRUE(facts.Ok);
  ASSERT_EQ(facts.First("video")->Width, 320);
  // 240 rows less 40 at the top and 40 at the bottom leave 160; the two pads of 16 bring that to
  // 192.
  ASSERT_EQ(facts.First("video")->Height, 192);

  const std::string in = FirstPicture(FixturePath("h264_aac.mp4")), result = FirstPicture(output);
  ASSERT_EQ(in.size(), 320u * 240 * 3 / 2);
  ASSERT_EQ(result.size(), 320u * 192 * 3 / 2);
  int yuv[3];
  ColorToYUV(0x0000FF, yuv);
  const auto* y = reinterpret_cast<const unsigned char*>(result.data());
  // The chroma planes have half the width and half the height: 160 by 96 each.
  const unsigned char* u = y + 320 * 192;
  const unsigned char* v = u + 160 * 96;
  // The first and last row of each pad. The bottom pad starts at 16 + 160 = 176. Columns are
  // sampled, not all compared.
  for (int row : {0, 15, 176, 191})
    for (int x = 0; x < 320; x += 37) ASSERT_EQ(y[row * 320 + x], yuv[0]) << row << "," << x;
  // The same border in chroma rows, at half the height: 0 to 7 and 88 to 95.
  for (int row : {0, 7, 88, 95})
    for (int x = 0; x < 160; x += 23) {
      ASSERT_EQ(u[row * 160 + x], yuv[1]);
      ASSERT_EQ(v[row * 160 + x], yuv[2]);
    }
  // Inside the border: the source from its 41st line on, unscaled.
  for (int row = 0; row < 160; ++row)
    ASSERT_EQ(std::memcmp(result.data() + (16 + row) * 320, in.data() + (40 + row) * 320, 320), 0) << row;
}

TEST(FrameCallSite, SeesEveryDecodedPictureAndTheOutputsEncodeWhatItLeaves) {
  const std::string output = TempDir("hook") + "/hook.avi";
  TTestTranscoder task;
  task.OnFrame = [](TTestTranscoder& t, int inputStream, AVFrame* frame) {
    EXPECT_EQ(t.InputStreamDecoder(inputStream)->width, frame->width);
    // The decoder may still hold this picture as a reference. A shared buffer is copied here
    // first; painting into it directly could spoil later pictures predicted from it.
    ASSERT_EQ(av_frame_make_writable(frame), 0);
    // Painted row by row, because linesize may be larger than the visible width.
    for (int row = 0; row < frame->height; ++row) std::memset(frame->data[0] + row * frame->linesize[0], 200, frame->width);
  };
  ASSERT_EQ(SetUpTask(task, {FixturePath("h264_aac.mp4")}, RawVideo(output)), "");
  ASSERT_EQ(RunTask(task), "");
  EXPECT_EQ(task.PreprocessedFrames, 50);
  const std::string picture = FirstPicture(output);
  ASSERT_EQ(picture.size(), 320u * 240 * 3 / 2);
  // Counts over the luma plane only, the first 320 * 240 bytes. The cast matters where char is
  // signed: 200 is then stored as a negative value and would not equal the plain integer.
  EXPECT_EQ(std::count(picture.begin(), picture.begin() + 320 * 240, static_cast<char>(200)), 320 * 240);
}

TEST(VideoFilters, RunBetweenDecoderAndEncoderAndSetTheEncoderSize) {
  const std::string dir = TempDir("vf");
  const std::string flipped = dir + "/flip.avi", scaled = dir + "/scaled.avi";
  TOutputOptions flip = RawVideo(flipped);
  flip.VideoFilters = "hflip";
  TOutputOptions scale = RawVideo(scaled);
  scale.VideoFilters = "scale=160:120";
  // Padding is added after the filter chain, around its result and not around the source.
  scale.PadLeft = scale.PadRight = 8;
  TTestTranscoder first, second;
  ASSERT_EQ(SetUpTask(first, {FixturePath("h264_aac.mp4")}, flip), "");
  ASSERT_EQ(RunTask(first), "");
  ASSERT_EQ(SetUpTask(second, {FixturePath("h264_aac.mp4")}, scale), "");
  ASSERT_EQ(RunTask(second), "");

  const std::string in = FirstPicture(FixturePath("h264_aac.mp4")), out = FirstPicture(flipped);
  ASSERT_EQ(out.size(), in.size());
  // Compares the top luma row mirrored: column 0 has to hold what was in column 319.
  for (int x = 0; x < 320; ++x) ASSERT_EQ(out[x], in[319 - x]) << x;
  const TMediaFacts facts = ProbeMedia(scaled);
  ASSERT_TRUE(facts.Ok);
  EXPECT_EQ(facts.First("video")->Width, 176);  // the chain's 160 plus the pads
  EXPECT_EQ(facts.First("video")->Height, 120);
}

// Two clips of different picture sizes one after the other in one transport stream.
std::string SizeChangingInput(const std::string& dir) {
  const std::string a = dir + "/a.ts", b = dir + "/b.ts", both = dir + "/both.ts";
  RunCommand("ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -t 1 -c:v mpeg2video " + ShellQuote(a));
  // The offset of one second makes the second clip's timestamps carry on where the first clip
  // ends.
  RunCommand("ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -c:v mpeg2video -output_ts_offset 1 " +
             ShellQuote(b));
  // A transport stream is a plain sequence of packets, so two of them can be joined byte by byte.
  RunCommand("cat " + ShellQuote(a) + " " + ShellQuote(b) + " > " + ShellQuote(both));
  return both;
}

TEST(SizeChange, IsScaledWhenTheOutputScalesAndEndsTheRunWhenItDoesNot) {
  const std::string dir = TempDir("size");
  const std::string input = SizeChangingInput(dir);
  TOutputOptions scaling = RawVideo(dir + "/scaled.avi");
  scaling.FrameSize = "200x150";
  TOutputOptions same = RawVideo(dir + "/same.avi");
  // At the quiet level only lines logged at that level are collected. The size change is expected
  // among them.
  TLogCapture log(llQuiet);
  TTestTranscoder scaled, unscaled;
  ASSERT_EQ(SetUpTask(scaled, {input}, scaling), "");
  EXPECT_EQ(RunTask(scaled), "");
  EXPECT_TRUE(log.Contains("Input Stream #0.0 frame size changed to 160x120, yuv420p", llQuiet));
  // One second from each clip, so the run went on after the change.
  EXPECT_NEAR(ProbeMedia(dir + "/scaled.avi").Duration, 2.0, 0.1);
  ASSERT_EQ(SetUpTask(unscaled, {input}, same), "");
  // Without an output size there is nothing to scale to, and the text that was only logged above
  // becomes the error that ends the run.
  EXPECT_EQ(RunTask(unscaled), "Input Stream #0.0 frame size changed to 160x120, yuv420p");
}

struct TPassCase {
  const char* Codec;
  const char* Extension;
};

class TwoPass : public testing::TestWithParam<TPassCase> {};

TEST_P(TwoPass, FirstPassWritesTheStatisticsTheSecondReadsThem) {
  const std::string dir = TempDir("pass");
  const std::string prefix = dir + "/stats";
  // The order matters: the second pass reads the statistics that the first wrote under the same
  // prefix.
  for (int pass : {1, 2}) {
    TOutputOptions out;
    InitOutputOptions(out);
    out.FileName = dir + "/pass" + std::to_string(pass) + GetParam().Extension;
    out.VideoCodec = GetParam().Codec;
    out.VideoBitrate = 300000;
    out.DisableAudio = true;
    // The option text has one option per line. The engine adds "-0.log" to the prefix, which is
    // the file checked below.
    out.ExtOptions = "pass=" + std::to_string(pass) + "\npasslogfile=" + prefix;
    TTestTranscoder task;
    ASSERT_EQ(SetUpTask(task, {FixturePath("h264_aac.mp4")}, out), "");
    ASSERT_EQ(RunTask(task), "") << "pass " << pass;
    EXPECT_GT(FileSizeOf(prefix + "-0.log"), 0) << "pass " << pass;
    const TMediaFacts facts = ProbeMedia(out.FileName);
    ASSERT_TRUE(facts.Ok) << facts.Error;
    EXPECT_NEAR(facts.Duration, 2.0, 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(Encoders, TwoPass,
                         testing::Values(TPassCase{"mpeg4", ".avi"}, TPassCase{"libx264", ".mp4"}),
                         [](const testing::TestParamInfo<TPassCase>& info) { return std::string(info.param.Codec); });

TEST(TwoPass, ASecondPassWithoutStatisticsFails) {
  const std::string dir = TempDir("nopass");
  TOutputOptions out;
  InitOutputOptions(out);
  out.FileName = dir + "/p.avi";
  out.VideoCodec = "mpeg4";
  out.DisableAudio = true;
  // No first pass has written statistics under this prefix.
  out.ExtOptions = "pass=2\npasslogfile=" + dir + "/none";
  TTestTranscoder task;
  // Setting up still succeeds; the absent log is reported only when the task runs.
  ASSERT_EQ(SetUpTask(task, {FixturePath("h264_aac.mp4")}, out), "");
  EXPECT_EQ(RunTask(task), "Cannot read log file " + dir + "/none-0.log for pass-2 encoding");
}
}  // namespace
