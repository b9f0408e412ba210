// The loop's stages on threads of their own give the output of a run without threads: the same packets in the
// same order where the encoders always give the same result for the same input, and otherwise the same
// pictures and sound (count and duration of each stream).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

#include "TranscodeTestSupport.h"
#include "common/TestSupport.h"
#include "engine/FFEngine.h"
#include "ffbind/Bitmap24.h"

namespace {
// Every packet of the file in the order it is stored: stream, times, size, flags and a hash of its data.
std::vector<std::string> StoredPackets(const std::string& fileName) {
  const std::string text = RunCommand(
      "ffprobe -v error -show_data_hash MD5 -show_entries packet=stream_index,pts,dts,duration,size,flags,data_hash "
      "-of csv=p=0 " +
      ShellQuote(fileName));
  std::vector<std::string> packets;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) packets.push_back(line);
  return packets;
}

void ExpectSamePackets(const std::string& sequential, const std::string& pipelined) {
  const auto expected = StoredPackets(sequential);
  const auto got = StoredPackets(pipelined);
  ASSERT_GT(expected.size(), 10u) << sequential;
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "packet " << i;
}

void ExpectSameStreams(const std::string& sequential, const std::string& pipelined) {
  const TMediaFacts expected = ProbeMedia(sequential, true);
  const TMediaFacts got = ProbeMedia(pipelined, true);
  ASSERT_TRUE(expected.Ok && got.Ok) << expected.Error << got.Error;
  ASSERT_EQ(got.Streams.size(), expected.Streams.size());
  for (std::size_t s = 0; s < got.Streams.size(); ++s) {
    SCOPED_TRACE(s);
    EXPECT_GT(expected.Streams[s].Frames, 0);
    EXPECT_EQ(got.Streams[s].Frames, expected.Streams[s].Frames);
    EXPECT_EQ(got.Streams[s].Duration, expected.Streams[s].Duration);
  }
}

struct TIdentityCase {
  const char* Name;
  std::vector<std::string> Inputs;  // fixtures
  const char* InputOptions;
  const char* Extension;
  const char* Options;              // of the output
  bool SamePackets;                 // the encoders give the same bytes for the same input
  bool Join = false;
  bool Hook = false;                // a hook paints a band into every picture
  int Threads = 0;                  // of the codecs (0: their own choice)
};

class PipelinedRun : public testing::TestWithParam<TIdentityCase> {};

TEST_P(PipelinedRun, WritesWhatARunWithoutThreadsWrites) {
  const TIdentityCase& c = GetParam();
  const std::string dir = TempDir("pipeline");
  std::vector<std::string> inputs;
  for (const std::string& name : c.Inputs) inputs.push_back(FixturePath(name));
  std::string outputs[2];
  for (const bool pipelined : {false, true}) {
    SCOPED_TRACE(pipelined ? "pipelined" : "sequential");
    const std::string output = dir + (pipelined ? "/pipelined" : "/sequential") + c.Extension;
    TOutputOptions out;
    out.FileName = output;
    out.ExtOptions = c.Options;
    out.Join = c.Join;
    TTestTranscoder task;
    task.SetPipelined(pipelined);
    task.Options.ThreadCount = c.Threads;
    std::set<std::thread::id> hookThreads;
    if (c.Hook)
      task.OnFrame = [&](TTestTranscoder&, int, AVFrame* frame) {
        hookThreads.insert(std::this_thread::get_id());
        ASSERT_GE(av_frame_make_writable(frame), 0);
        for (int y = frame->height / 4; y < frame->height / 2; ++y)
          for (int x = 0; x < frame->width; ++x) frame->data[0][y * frame->linesize[0] + x] ^= 0x5a;
      };
    ASSERT_EQ(SetUpTask(task, inputs, out, c.InputOptions), "");
    ASSERT_EQ(RunTask(task), "");
    EXPECT_TRUE(task.Finished());
    if (c.Hook) {
      // The picture stage has a thread of its own only when pipelined.
      ASSERT_EQ(hookThreads.size(), 1u);
      EXPECT_EQ(*hookThreads.begin() == std::this_thread::get_id(), !pipelined);
    }
    outputs[pipelined] = output;
  }
  if (c.SamePackets)
    ExpectSamePackets(outputs[0], outputs[1]);
  else
    ExpectSameStreams(outputs[0], outputs[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, PipelinedRun,
    testing::Values(
        // Scaled pictures; resampled, louder sound.
        TIdentityCase{"scaled_mpeg4_pcm", {"h264_aac.mp4"}, "", ".avi",
                      "s=160x120\nvcodec=mpeg4\nacodec=pcm_s16le\nar=22050\nvol=512", true},
        // A hook that changes the pictures, padding; lossless sound.
        TIdentityCase{"hooked_padded_mpeg2_flac", {"h264_aac.mkv"}, "", ".mkv",
                      "vcodec=mpeg2video\nacodec=flac\npadtop=16\npadbottom=16", true, false, true},
        // Twice the picture rate (every picture duplicated), H.264 on one thread.
        TIdentityCase{"duplicated_x264_one_thread", {"mpeg4_mp3.avi"}, "", ".mkv",
                      "vcodec=libx264\nr=50\nvsync=1\nacodec=flac", true, false, false, 1},
        // A clip from inside the file with audio synchronisation.
        TIdentityCase{"clip_with_audio_sync", {"h264_aac.mp4"}, "ss=0.5", ".avi",
                      "t=1\nvcodec=mpeg4\nacodec=pcm_s16le\nasync=1", true},
        // Two inputs joined: the file change waits for every stage.
        TIdentityCase{"joined", {"h264_aac.mp4", "flv1_mp3.flv"}, "", ".mkv",
                      "s=320x240\nvcodec=mpeg4\nacodec=flac\nar=44100", true, true},
        // Copied pictures beside encoded sound; a filter graph; sound only.
        TIdentityCase{"copied_video", {"h264_aac.mkv"}, "", ".mkv", "vcodec=copy\nacodec=flac", true},
        TIdentityCase{"filter_graph", {"theora_vorbis.ogg"}, "", ".avi",
                      "vfilters=hflip\nvcodec=mpeg4\nacodec=pcm_s16le", true},
        TIdentityCase{"sound_only", {"audio.mp3"}, "", ".flac", "acodec=flac", true},
        // Encoders whose bytes may differ between runs.
        TIdentityCase{"x264_aac", {"mpeg2_mp2.mpg"}, "", ".mp4", "vcodec=libx264\nacodec=aac", false},
        TIdentityCase{"wmv2_wma", {"flv1_mp3.flv"}, "", ".wmv", "vcodec=wmv2\nacodec=wmav2", false}),
    [](const testing::TestParamInfo<TIdentityCase>& info) { return std::string(info.param.Name); });

// The desktop program's effects run in the engine's hook: the bitmap made on the picture stage, the handler on
// the task's own thread, the bitmap written back. Same packets with and without the stage threads.
TEST(PipelinedRun, HookOfTheEngineComponentGivesTheSamePictures) {
  const std::string dir = TempDir("pipeline-hook");
  std::string outputs[2];
  for (const bool pipelined : {false, true}) {
    SCOPED_TRACE(pipelined ? "pipelined" : "sequential");
    // Tasks take the switch from the environment when they are made.
    if (pipelined)
      unsetenv("BRENLOW_SEQUENTIAL");
    else
      setenv("BRENLOW_SEQUENTIAL", "1", 1);
    TFFEngine engine;
    std::set<std::thread::id> handlerThreads;
    engine.OnCustomHook = [&](TCustomFFEngine*, PHookInfo info) {
      handlerThreads.insert(std::this_thread::get_id());
      for (int y = 0; y < info->Bitmap->Height(); y += 3)
        for (int x = 0; x < info->Bitmap->Width() * 3; ++x) info->Bitmap->ScanLine(y)[x] /= 2;
    };
    TTerminateInfo end;
    engine.OnTerminate = [&](TCustomFFEngine*, const TTerminateInfo& info) {
      if (info.TaskIndex == 0) end = info;
    };
    const int task = engine.AddTask(FixturePath("h264_aac.mp4"));
    ASSERT_GE(task, 0) << engine.LastError();
    TOutputOptions record;
    record.ExtOptions = "vcodec=mpeg4\nacodec=pcm_s16le";
    record.CustomHook = true;
    outputs[pipelined] = dir + (pipelined ? "/pipelined.avi" : "/sequential.avi");
    ASSERT_TRUE(engine.SetOutputFile(task, outputs[pipelined], &record)) << engine.LastError();
    engine.StartTask(0);
    EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
    // Every event, the hook's included, on the thread that ran the task.
    EXPECT_EQ(handlerThreads, (std::set<std::thread::id>{std::this_thread::get_id()}));
  }
  unsetenv("BRENLOW_SEQUENTIAL");
  ExpectSamePackets(outputs[0], outputs[1]);
}
}  // namespace
