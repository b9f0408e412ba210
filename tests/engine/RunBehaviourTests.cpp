// How a run behaves: which streams it takes, the volume, the file size limit, frame-rate synchronisation,
// stop requests (also in the middle of duplicated pictures), the pause gate, progress reports, stream copies,
// metadata.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "OptionTestSupport.h"
#include "TranscodeTestSupport.h"
#include "common/TestSupport.h"
#include "ffbind/MyUtils.h"

namespace {
// Runs whole conversions and judges them by the files they leave behind. A test fills a
// TOutputOptions, hands it to SetUpTask with the inputs, calls RunTask and then examines the
// output with ffprobe, ffmpeg or ProbeMedia. Both calls give an empty text on success, and RunTask
// does so for a stopped run as well, so Finished() is what tells a stop from a normal end.
// Handlers set on the TTestTranscoder before the run act in the middle of it, and the counts and
// reports it collects are checked afterwards.
const TProfile Mp4Small{"MP4", ".mp4", "mp4", "libx264", "aac", "160x120", "25", 200000, 64000, 44100, 2, "",
                        "h264", "aac", "video/x-h264", "audio/mpeg, mpegversion=(int)4"};

// Lets ffmpeg decode the file to raw 16-bit samples and copies the bytes unconverted, which needs
// a little-endian machine, as the format is s16le. The samples of all channels follow each other
// interleaved, and an odd last byte would be left out by the division.
std::vector<std::int16_t> DecodedSamples(const std::string& fileName) {
  const std::string raw =
      RunCommand("ffmpeg -v error -i " + ShellQuote(fileName) + " -f s16le -acodec pcm_s16le - 2>/dev/null");
  std::vector<std::int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// The line end that ffprobe prints after the value is cut off, so callers can compare the whole
// text. A tag the file does not have gives an empty text.
std::string FormatTag(const std::string& fileName, const std::string& tag) {
  std::string value = RunCommand("ffprobe -v error -show_entries format_tags=" + tag +
                                 " -of default=nw=1:nk=1 " + ShellQuote(fileName));
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

// With the sound off, sizes, frame counts and stream index 0 of the output concern the pictures
// alone. InitOutputOptions has to come first, since the fields set after it would otherwise be
// overwritten.
TOutputOptions VideoOnly(const std::string& fileName, const std::string& codec, const std::string& rate) {
  TOutputOptions out;
  InitOutputOptions(out);
  out.FileName = fileName;
  out.VideoCodec = codec;
  out.FrameRate = rate;
  out.DisableAudio = true;
  return out;
}

TEST(StreamChoice, AudioOnlyInputIntoAVideoFormatGivesAudioOnly) {
  const std::string output = TempDir("ao") + "/a.mp4";
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath("audio.mp3")}, OutputFor(Mp4Small, output)), "");
  ASSERT_EQ(RunTask(task), "");
  // The profile asks for pictures as well, but an input without any makes the run leave that
  // stream out and not fail.
  ExpectConverted(output, Mp4Small, 3.0, false, true);
}

TEST(StreamChoice, TwoVideoStreamsFeedTheOutputFromTheDenserFirstOne) {
  const std::string output = TempDir("tv") + "/v.mp4";
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath("two_video.mkv")}, OutputFor(Mp4Small, output)), "");
  ASSERT_EQ(RunTask(task), "");
  const TMediaFacts facts = ProbeMedia(output);
  ASSERT_TRUE(facts.Ok);
  EXPECT_EQ(facts.Count("video"), 1);
  // The first stream lasts 2 s, the second 1 s.
  EXPECT_NEAR(facts.First("video")->Duration, 2.0, 0.1);
}

TEST(StreamCopy, KeepsThePacketsAndDecodesNothing) {
  const TProfile copy{"MKV copy", ".mkv", "matroska", "copy", "copy", "", "", 0, 0, 0, 0, "",
                      "h264", "aac", "video/x-h264", "audio/mpeg, mpegversion=(int)4"};
  const std::string output = TempDir("copy") + "/c.mkv";
  TTestTranscoder task;
  TOutputOptions out = OutputFor(copy, output);
  // The profile has zeros for the bit rates, the sample rate and the channels. A copy has no
  // encoder to use such values, so they are replaced by -1.
  out.VideoBitrate = out.AudioBitrate = out.AudioSampleRate = out.AudioChannels = -1;
  ASSERT_EQ(SetUpTask(task, {FixturePath("h264_aac.mp4")}, out), "");
  ASSERT_EQ(RunTask(task), "");
  EXPECT_EQ(task.PreprocessedFrames, 0);
  ExpectConverted(output, copy, 2.0, true, true);
  // All 50 pictures (2 s at 25 a second) are in the file although the count of preprocessed ones
  // stayed at 0.
  EXPECT_EQ(ProbeMedia(output, true).First("video")->Frames, 50);
}

TEST(Volume, FiveTwelveDoublesEverySampleAndClampsAtTheLimits) {
  const std::string dir = TempDir("vol");
  const std::string input = dir + "/loud.wav", output = dir + "/out.wav";
  // The peak of 0.9 is chosen so that doubling gives both kinds of sample: those above about 0.56
  // of the peak pass the 16-bit limit, those nearer to zero do not. Half a second at 44100 makes
  // the 22050 samples expected below.
  RunCommand("ffmpeg -v error -f lavfi -i \"aevalsrc=0.9*sin(2*PI*300*t):s=44100\" -t 0.5 -c:a pcm_s16le " +
             ShellQuote(input));
  TOutputOptions out;
  InitOutputOptions(out);
  out.FileName = output;
  out.AudioCodec = "pcm_s16le";
  out.AudioVolume = 512;
  // One channel, as in the input, keeps sample i of the output comparable with sample i of the
  // input.
  out.AudioChannels = 1;
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {input}, out), "");
  ASSERT_EQ(RunTask(task), "");
  const std::vector<std::int16_t> in = DecodedSamples(input), result = DecodedSamples(output);
  ASSERT_EQ(in.size(), result.size());
  ASSERT_EQ(in.size(), 22050u);
  int clamped = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // A volume of 256 leaves the sound as it is; adding 128 before the shift rounds to the nearest
    // value. A sample of 1000 gives 512128 >> 8 = 2000, while 20000 gives 40000 and is clamped to
    // 32767.
    const int expected = std::clamp((in[i] * 512 + 128) >> 8, -32768, 32767);
    ASSERT_EQ(result[i], expected) << "sample " << i;
    clamped += expected == 32767 || expected == -32768;
  }
  // Makes sure the clamping was really exercised and the loop did not just compare doubled quiet
  // samples.
  EXPECT_GT(clamped, 1000);
}

TEST(FileSizeLimit, EndsTheRunOnceTheFirstOutputPassesIt) {
  const std::string output = TempDir("fs") + "/raw.avi";
  TOutputOptions out = VideoOnly(output, "rawvideo", "25");
  // The fixed pixel format makes the size of a picture known: 320x240 in yuv420p is 115200 bytes.
  // Eight pictures are 921600 bytes, so the ninth, at 1036800, is the first to pass the limit.
  out.ExtOptions = "fs=1000000\npix_fmt=yuv420p";
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath("join_10s.mp4")}, out), "");
  ASSERT_EQ(RunTask(task), "");
  EXPECT_TRUE(task.Finished());  // the limit is not a stop request
  const std::int64_t size = FileSizeOf(output);
  EXPECT_GT(size, 1000000);
  EXPECT_LT(size, 1300000);  // a few pictures of 115200 bytes past the limit at most
  const TMediaFacts facts = ProbeMedia(output, true);
  ASSERT_TRUE(facts.Ok) << facts.Error;
  // The whole input would give about 250 pictures at this rate, so a count this low shows that the
  // limit ended the run.
  EXPECT_LT(facts.First("video")->Frames, 15);
}

struct TSyncCase {
  const char* Name;
  const char* Extension;
  const char* Codec;
  const char* Rate;
  // -1 leaves the method to the output format, 0 passes the timestamps through, 1 forces a
  // constant rate.
  int VideoSync;
  int Frames;            // from 2 s of 25 pictures a second
  const char* LogLine;   // expected in the log, or ""
  const char* Absent;    // never in the log, or ""
};

class FrameRateSync : public testing::TestWithParam<TSyncCase> {};

TEST_P(FrameRateSync, DuplicatesAndDropsAsTheMethodSays) {
  const TSyncCase& c = GetParam();
  const std::string output = TempDir("sync") + "/out" + c.Extension;
  TOutputOptions out = VideoOnly(output, c.Codec, c.Rate);
  out.VideoSync = c.VideoSync;
  // The lines about duplicated and dropped pictures are looked for at llVerbose, so both the task
  // and the capture are set to that much detail.
  out.ExtOptions = "v=3";
  TLogCapture log(llVerbose);
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath("h264_aac.mp4")}, out), "");
  ASSERT_EQ(RunTask(task), "");
  const TMediaFacts facts = ProbeMedia(output, true);
  ASSERT_TRUE(facts.Ok) << facts.Error;
  // The slack of 2 allows for the ends of the clip, yet is far too small to confuse 100 duplicated
  // pictures with 50 passed through.
  EXPECT_NEAR(facts.First("video")->Frames, c.Frames, 2);
  if (*c.LogLine) {
    EXPECT_TRUE(log.Contains(c.LogLine, llVerbose));
  }
  if (*c.Absent) {
    EXPECT_FALSE(log.Contains(c.Absent));
  }
}

// The source's pictures are 40 ms apart, which is two ticks at a rate of 50 and 0.4 of a tick at
// 10. A constant rate therefore fills the empty ticks at 50 and drops about three pictures of five
// at 10, whereas kept timestamps leave 50 pictures two ticks apart.
INSTANTIATE_TEST_SUITE_P(
    Methods, FrameRateSync,
    testing::Values(
        // Automatic on a constant-rate format: every picture after the first two is written twice.
        TSyncCase{"auto_constant_rate", ".avi", "mpeg4", "50", -1, 100, "*** 1 dup!", "*** drop!"},
        // Automatic on a variable-rate format: the timestamps jump instead.
        TSyncCase{"auto_variable_rate", ".flv", "flv", "50", -1, 50, "", "dup!"},
        TSyncCase{"constant_rate_drops", ".avi", "mpeg4", "10", 1, 20, "*** drop!", "dup!"},
        TSyncCase{"timestamps_passed_through", ".mkv", "mpeg4", "50", 0, 50, "", "dup!"}),
    [](const testing::TestParamInfo<TSyncCase>& info) { return std::string(info.param.Name); });

TEST(StopRequest, BetweenDuplicatedPicturesStopsBeforeTheNextAndStillWritesTheTrailer) {
  const std::string output = TempDir("stopdup") + "/dup.mp4";
  // 25 pictures a second into 250: each input picture becomes ten.
  TOutputOptions out = VideoOnly(output, "mpeg4", "250");
  // A forced constant rate fills the gaps with copies; with passed-through timestamps there would
  // be no burst to stop in.
  out.VideoSync = 1;
  TTestTranscoder task;
  task.PreviewOn = true;
  task.OnPreview = [](TTestTranscoder& t, const AVFrame*, const AVCodecContext*) {
    // PreviewPts already holds the current picture when the handler runs, so the request is made
    // during the 13th. If stop requests were looked at only between input pictures, the rest of
    // the copies would still be encoded and the count would pass 13.
    if (t.PreviewPts.size() == 13) t.RequestStop();  // the third picture of the third burst
  };
  ASSERT_EQ(SetUpTask(task, {FixturePath("h264_aac.mp4")}, out), "");
  ASSERT_EQ(RunTask(task), "");
  EXPECT_FALSE(task.Finished());
  ASSERT_EQ(task.PreviewPts.size(), 13u);
  // Copies get timestamps of their own, counting on by one tick from 0 to 12 without gap or
  // repeat.
  for (std::size_t i = 0; i < task.PreviewPts.size(); ++i) EXPECT_EQ(task.PreviewPts[i], static_cast<std::int64_t>(i));
  const TMediaFacts facts = ProbeMedia(output, true);  // an MP4 reads back only with its trailer
  ASSERT_TRUE(facts.Ok) << facts.Error;
  // The pictures handed over before the stop all reach the file.
  EXPECT_EQ(facts.First("video")->Frames, 13);
}

TEST(StopRequest, AtThePauseGateEndsTheRunWithItsTrailerAndFinalReport) {
  const std::string output = TempDir("stop") + "/s.mp4";
  TTestTranscoder task;
  task.OnPauseGate = [](TTestTranscoder& t) {
    // The call being made is already counted, so the request comes during the 40th pass.
    if (t.PauseGateCalls == 40) t.RequestStop();
  };
  ASSERT_EQ(SetUpTask(task, {FixturePath("join_10s.mp4")}, OutputFor(Mp4Small, output)), "");
  ASSERT_EQ(RunTask(task), "");
  EXPECT_FALSE(task.Finished());
  EXPECT_EQ(task.PauseGateCalls, 40);  // nothing was read after the stop
  ASSERT_FALSE(task.Reports.empty());
  // A file index of -1 marks the final report, which a stopped run sends too.
  EXPECT_EQ(task.Reports.back().FileIndex, -1);
  const TMediaFacts facts = ProbeMedia(output);
  ASSERT_TRUE(facts.Ok) << facts.Error;
  // The input lasts 10 s. Even if each of the 40 passes let one picture of 40 ms through, the
  // output would last only 1.6 s.
  EXPECT_LT(facts.Duration, 2.0);
}

TEST(Progress, ReportsAreThrottledAndEndWithTheFinalOne) {
  const std::string dir = TempDir("progress");
  TTestTranscoder every, seldom, unconnected;
  // An interval of 0 switches the throttling off, so reports come as often as the run offers them.
  every.SetProgressInterval(0);
  // One hour in microseconds, which cannot pass during the test, so the final report alone gets
  // through. The LL is needed because 3600000000 does not fit into a 32-bit int.
  seldom.SetProgressInterval(3600LL * 1000000);
  unconnected.Connected = false;
  // One capture spans the three runs, so the line looked for at the end may come from any of them.
  TLogCapture log(llVerbose);
  int n = 0;
  for (TTestTranscoder* task : {&every, &seldom, &unconnected}) {
    const std::string output = dir + "/p" + std::to_string(n++) + ".mp4";
    ASSERT_EQ(SetUpTask(*task, {FixturePath("h264_aac.mp4")}, OutputFor(Mp4Small, output)), "");
    ASSERT_EQ(RunTask(*task), "");
  }
  ASSERT_GT(every.Reports.size(), 20u);
  // The loop stops before the final report, whose file index differs, but still compares its frame
  // number with the one before it: the count may stand still, never go back.
  for (std::size_t i = 0; i + 1 < every.Reports.size(); ++i) {
    EXPECT_EQ(every.Reports[i].FileIndex, 0);
    EXPECT_GE(every.Reports[i].FrameNumber, 1);
    EXPECT_LE(every.Reports[i].FrameNumber, every.Reports[i + 1].FrameNumber);
  }
  const TProgressRecord& final = every.Reports.back();
  EXPECT_EQ(final.FileIndex, -1);
  EXPECT_EQ(final.FrameNumber, 50);
  // The final report carries the same total as the task itself, so a progress display can end at
  // its full length.
  EXPECT_EQ(final.TotalDuration, every.ProgressTotal());
  EXPECT_NEAR(static_cast<double>(final.CurrentTime) / 1e6, 2.0, 0.1);
  EXPECT_GT(final.BitRate, 0);
  EXPECT_GT(final.Quality, 0);

  ASSERT_EQ(seldom.Reports.size(), 1u);
  EXPECT_EQ(seldom.Reports[0].FileIndex, -1);
  // Without a connected receiver even the final report, which gets past the throttling, is not
  // sent.
  EXPECT_TRUE(unconnected.Reports.empty());
  EXPECT_TRUE(log.Contains("muxing overhead"));
}

// x264 holds pictures back before it gives out the first: the time reported is that of the pictures in the
// file, never of the ones handed to the encoder. (B-frames are written out of order, so the latest picture in
// the file may lie up to four ahead of their count.)
TEST(Progress, TimeIsThatOfThePicturesWritten) {
  const std::string output = TempDir("progress-written") + "/p.mkv";
  TOutputOptions out = VideoOnly(output, "libx264", "25");
  out.VideoSync = 1;
  TTestTranscoder task;
  task.SetProgressInterval(0);
  int heldBack = 0;
  task.OnReport = [&](TTestTranscoder& t, const TProgressRecord& r) {
    // The final report is left out, as the encoder has been emptied by then and the time is
    // checked on its own below.
    if (r.FileIndex < 0) return;
    // The muxer's own count of pictures written to the stream, as opposed to r.FrameNumber, which
    // counts those handed to the encoder.
    const std::int64_t written = t.OutputFile(0)->streams[0]->nb_frames;
    heldBack = std::max(heldBack, r.FrameNumber - static_cast<int>(written));
    // The slack is four pictures of 0.04 s and a millisecond for rounding. With 25 pictures
    // written, times from 0.839 to 1.161 s pass. Before the first one is written, 0.01 s stands in
    // for zero.
    EXPECT_NEAR(static_cast<double>(r.CurrentTime) / 1e6, std::max(0.04 * static_cast<double>(written), 0.01), 0.161)
        << r.FrameNumber << " pictures handed over, " << written << " written";
  };
  ASSERT_EQ(SetUpTask(task, {FixturePath("join_10s.mp4")}, out), "");
  ASSERT_EQ(RunTask(task), "");
  // Keeps the check above meaningful: with ten pictures held back the two ways of counting lie 0.4
  // s apart, more than its slack, so a time taken from the pictures handed over would have failed.
  EXPECT_GE(heldBack, 10);
  EXPECT_NEAR(static_cast<double>(task.Reports.back().CurrentTime) / 1e6, 10.0, 0.05);
}

// Source is the name of a fixture, except for "h264.ts", which the test makes itself.
struct TCopyCase {
  const char* Name;
  const char* Source;     // 50 pictures, 25 a second
  const char* Extension;
  const char* Options;    // of the output
};

class CopiedVideo : public testing::TestWithParam<TCopyCase> {};

// Copied pictures keep their rate and count: from a TS or an MPEG-PS (90000 ticks a second) and from a
// Matroska file (milliseconds, and no decode timestamps on the first pictures) into AVI, whose header and
// index count in the stream's time base, and into Matroska and MP4.
TEST_P(CopiedVideo, KeepTheSourcesRateAndCount) {
  const TCopyCase& c = GetParam();
  // Made once, on the first case that runs, and shared by the later ones of the process. The
  // stream is copied without being encoded again, so it holds the same 50 pictures as the fixture.
  static const std::string ts = [] {
    const std::string name = TempDir("copy-src") + "/h264.ts";
    RunCommand("ffmpeg -v error -i " + ShellQuote(FixturePath("h264_aac.mp4")) + " -c copy -an " + ShellQuote(name));
    return name;
  }();
  // The std::string is needed because comparing a const char* with a literal would compare
  // addresses, not text.
  const std::string source = std::string(c.Source) == "h264.ts" ? ts : FixturePath(c.Source);
  const std::string output = TempDir("copy-rate") + "/c" + c.Extension;
  // The empty rate gives the run no number to fall back on: the 25 expected below has to come from
  // the source.
  TOutputOptions out = VideoOnly(output, "copy", "");
  out.ExtOptions = c.Options;
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {source}, out), "");
  ASSERT_EQ(RunTask(task), "");
  // ffprobe reports two counts: nb_read_packets by reading the whole file, nb_frames from what the
  // header claims. A wrong header therefore shows even when the packets are right.
  const std::string facts =
      RunCommand("ffprobe -v error -count_packets -select_streams v -show_entries "
                 "stream=avg_frame_rate,nb_frames,nb_read_packets -of default=nw=1 " + ShellQuote(output));
  EXPECT_NE(facts.find("avg_frame_rate=25/1\n"), std::string::npos) << facts;
  // The line break belongs to the text looked for, as "=50" alone would also match 500.
  EXPECT_NE(facts.find("nb_read_packets=50\n"), std::string::npos) << facts;
  // The header's count, where the format has one.
  EXPECT_TRUE(facts.find("nb_frames=50\n") != std::string::npos || facts.find("nb_frames=N/A\n") != std::string::npos)
      << facts;
}

// Matroska stores H.264 with length prefixes, whereas the pictures in AVI are expected with start
// codes, so that case needs h264_mp4toannexb. The TS source has start codes already.
INSTANTIATE_TEST_SUITE_P(
    Sources, CopiedVideo,
    testing::Values(TCopyCase{"ts_to_avi", "h264.ts", ".avi", ""}, TCopyCase{"ts_to_mkv", "h264.ts", ".mkv", ""},
                    TCopyCase{"ts_to_mp4", "h264.ts", ".mp4", ""},
                    TCopyCase{"ps_to_avi", "mpeg2_mp2.mpg", ".avi", ""},
                    TCopyCase{"ps_to_mkv", "mpeg2_mp2.mpg", ".mkv", ""},
                    TCopyCase{"ps_to_mp4", "mpeg2_mp2.mpg", ".mp4", ""},
                    TCopyCase{"mkv_to_avi", "h264_aac.mkv", ".avi", "vbsf=h264_mp4toannexb"},
                    TCopyCase{"mkv_to_mkv", "h264_aac.mkv", ".mkv", ""},
                    TCopyCase{"mkv_to_mp4", "h264_aac.mkv", ".mp4", ""}),
    [](const testing::TestParamInfo<TCopyCase>& info) { return std::string(info.param.Name); });

TEST(Metadata, FileMetadataIsMappedOnRequest) {
  const std::string output = TempDir("metamap") + "/m.mkv";
  TOutputOptions out = OutputFor(Mp4Small, output);
  // The profile names MP4, so the container is changed to suit the .mkv name while the codecs of
  // the profile stay.
  out.FileFormat = "matroska";
  out.ExtOptions = "map_meta_data=0:0";
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath("tagged.mp4")}, out), "");
  ASSERT_EQ(RunTask(task), "");
  EXPECT_EQ(FormatTag(output, "title"), "Test_Title");
}

TEST(Chapters, AreCopiedAndCutToTheRecordingTime) {
  SKIP_WITHOUT_MEDIA();
  const std::string input = MediaPath("mkv_h264_vorbis_chapters_attachment_2006.mkv");
  const std::string output = TempDir("chapters") + "/c.mp4";
  TOutputOptions out = OutputFor(Mp4Small, output);
  // Three seconds in microseconds; chapters have to be cut to this as well as the streams.
  out.RecordingTime = 3000000;
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {input}, out), "");
  // Guards the test's own premise: the input is open after SetUpTask, and without chapters in it
  // the checks below would say nothing about copying.
  ASSERT_EQ(task.InputFile(0)->nb_chapters, 2u);
  ASSERT_EQ(RunTask(task), "");
  const std::string starts = RunCommand("ffprobe -v error -show_entries chapter=start_time,end_time -of csv=p=0 " +
                                        ShellQuote(output));
  // The first chapter begins at the start; whatever is kept ends within the three seconds.
  ASSERT_FALSE(starts.empty());
  double start = -1, end = -1;
  // ffprobe prints one line for each chapter, and sscanf reads the two numbers of the first line
  // only.
  ASSERT_EQ(std::sscanf(starts.c_str(), "%lf,%lf", &start, &end), 2) << starts;
  EXPECT_EQ(start, 0.0);
  EXPECT_LE(end, 3.0);
}

TEST(Statistics, VideoStatisticsFileHasALinePerPicture) {
  const std::string dir = TempDir("vstats");
  const std::string stats = dir + "/vstats.log";
  TOutputOptions out = OutputFor(Mp4Small, dir + "/v.mp4");
  out.VideoCodec = "mpeg4";
  // Extra options are pairs separated by line breaks. The psnr switch matters here, since the PSNR
  // field is looked for in the text below.
  out.ExtOptions = "vstats_file=" + stats + "\npsnr=1\nqphist=1";
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath("h264_aac.mp4")}, out), "");
  ASSERT_EQ(RunTask(task), "");
  const std::string text = RunCommand("cat " + ShellQuote(stats));
  // One line for each of the 50 pictures, counted by line breaks, so the last line has to be ended
  // too.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 50);
  // Searching backwards from position 0 can match at the very start only, so this tests how the
  // text begins. Frames are numbered from 1, padded to six places.
  EXPECT_EQ(text.rfind("frame=     1 q= ", 0), 0u) << text.substr(0, 200);
  EXPECT_NE(text.find("PSNR= "), std::string::npos);
  EXPECT_NE(text.find("type= I"), std::string::npos);
}

TEST(Timestamps, ADiscontinuityMovesTheRestOfTheFileOn) {
  const std::string dir = TempDir("discont");
  const std::string part = dir + "/part.ts", both = dir + "/both.ts";
  // The same one-second clip twice: the timestamps jump back at the join.
  RunCommand("ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -c:v mpeg2video " + ShellQuote(part));
  // Transport streams can be joined byte by byte, because they consist of packets of a fixed size
  // and have no header for the whole file.
  RunCommand("cat " + ShellQuote(part) + " " + ShellQuote(part) + " > " + ShellQuote(both));
  const std::string output = dir + "/out.avi";
  TOutputOptions out = VideoOnly(output, "mpeg4", "25");
  out.ExtOptions = "v=3";
  TLogCapture log(llVerbose);
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {both}, out), "");
  ASSERT_EQ(RunTask(task), "");
  EXPECT_TRUE(log.Contains("timestamp discontinuity"));
  const TMediaFacts facts = ProbeMedia(output, true);
  ASSERT_TRUE(facts.Ok);
  // Both halves count, 25 pictures each. If the second kept its old times, its pictures would fall
  // on times already written and be dropped, leaving about 25.
  EXPECT_NEAR(facts.First("video")->Frames, 50, 2);
}

TEST(BitstreamFilters, EveryCopiedPacketGoesThroughTheChain) {
  const std::string output = TempDir("bsf") + "/b.mkv";
  TOutputOptions out;
  InitOutputOptions(out);
  out.FileName = output;
  out.VideoCodec = "copy";
  out.DisableAudio = true;
  // The option's name ends at the first equals sign; the others belong to the filter's own
  // arguments. mod(n,2) is 0 for packets 0, 2, 4 and 1 for the odd ones, which are dropped, so 25
  // of 50 remain.
  out.ExtOptions = "vbsf=noise=drop=mod(n,2)";  // every second packet is dropped
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath("h264_aac.mp4")}, out), "");
  ASSERT_EQ(RunTask(task), "");
  const TMediaFacts facts = ProbeMedia(output, true);
  ASSERT_TRUE(facts.Ok) << facts.Error;
  EXPECT_NEAR(facts.First("video")->Frames, 25, 1);
}

TEST(Metadata, FieldsAndPairsReachTheOutputTheFirstOfARepeatedKeyWinning) {
  const std::string output = TempDir("meta") + "/m.mp4";
  TOutputOptions out = OutputFor(Mp4Small, output);
  // The title goes in through a field of its own and the comment through option pairs, so both
  // ways into the file's metadata are covered.
  out.Metadata.Title = "Brenlow title";
  out.ExtOptions = "metadata=comment=first\nmetadata=comment=second";
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath("h264_aac.mp4")}, out), "");
  ASSERT_EQ(RunTask(task), "");
  EXPECT_EQ(FormatTag(output, "title"), "Brenlow title");
  // The second pair with the same key neither replaces the first nor is joined to it.
  EXPECT_EQ(FormatTag(output, "comment"), "first");
}
}  // namespace
