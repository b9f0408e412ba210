// What goes wrong: broken inputs, refused settings, and what is left on disk afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "TranscodeTestSupport.h"
#include "common/TestSupport.h"
#include "ffbind/MyUtils.h"

namespace {
// Common base of the tests below, which change single settings on the options made from it.
const TProfile Mp4Small{"MP4", ".mp4", "mp4", "libx264", "aac", "160x120", "25", 200000, 64000, 44100, 2, "",
                        "h264", "aac", "video/x-h264", "audio/mpeg, mpegversion=(int)4"};

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A broken input converts what can be decoded, or fails with a clear text; it never crashes, never hangs
// (the test has a time limit), never leaves an empty file that claims to be a conversion.
void ExpectCleanOutcome(const std::string& input) {
  SCOPED_TRACE(input);
  const std::string output = TempDir("bad") + "/out.mp4";
  // Declared outside the inner block so that the text outlives the task. The disk is inspected
  // only after the task was destroyed, when its files are closed.
  std::string error;
  {
    TTestTranscoder task;
    error = SetUpTask(task, {input}, OutputFor(Mp4Small, output));
    // A refusal during setup is as acceptable as one during the run; only a run without an error
    // has to deliver a readable file.
    if (error.empty()) {
      error = RunTask(task);
      if (error.empty()) {
        EXPECT_TRUE(task.Finished());
        EXPECT_GT(FileSizeOf(output), 0);
        const TMediaFacts facts = ProbeMedia(output);
        EXPECT_TRUE(facts.Ok) << facts.Error;
      }
    }
  }
  if (!error.empty()) {
    // Fails only for a file that exists with 0 bytes. No file at all passes, and so does a partly
    // written one, since the error text already tells that the conversion failed.
    EXPECT_FALSE(Exists(output) && FileSizeOf(output) == 0) << error;
  }
}

TEST(BrokenInput, FixturesEndFinishedOrWithAClearError) {
  // Each name gets its own trace entry in ExpectCleanOutcome, so a failure tells which input
  // caused it.
  for (const char* name : {"truncated.mp4", "not_media.txt", "empty.mp4"}) ExpectCleanOutcome(FixturePath(name));
}

TEST(BrokenInput, DamagedRealWorldFilesEndFinishedOrWithAClearError) {
  SKIP_WITHOUT_MEDIA();
  for (const char* name : {"DAMAGED_dv_pal_camcorder_header-only.dv", "DAMAGED_flv_sorenson-h263_mp3_truncated-100KB.flv",
                           "DAMAGED_mkv_corrupt-ebml-header.mkv", "DAMAGED_wmv_wmv1_wmav2_truncated-100KB.wmv"})
    ExpectCleanOutcome(MediaPath(name));
}

TEST(BrokenInput, ATruncatedFileGivesWhatItHas) {
  const std::string output = TempDir("trunc") + "/out.mp4";
  TTestTranscoder task;
  // Unlike the tolerant check above, setup and run must both succeed here: a cut-off input counts
  // as a shorter one, not as an error.
  ASSERT_EQ(SetUpTask(task, {FixturePath("truncated.mp4")}, OutputFor(Mp4Small, output)), "");
  ASSERT_EQ(RunTask(task), "");
  EXPECT_TRUE(task.Finished());
  const TMediaFacts facts = ProbeMedia(output);
  ASSERT_TRUE(facts.Ok) << facts.Error;
  // The limits are wide because the exact cut is not what matters: 0.5 seconds rules out a nearly
  // empty result, 4.0 an invented length.
  EXPECT_GT(facts.Duration, 0.5);
  EXPECT_LT(facts.Duration, 4.0);
}

struct TErrorCase {
  const char* Name;
  const char* Input;
  const char* InputOptions;
  const char* OutputName;  // in a fresh folder
  const char* OutputOptions;
  const char* Expected;    // the whole message; "%s" stands for the input's path, "%o" for the output's
};

class SetupError : public testing::TestWithParam<TErrorCase> {};

TEST_P(SetupError, IsReportedWithItsTextAndLeavesNoFile) {
  const TErrorCase& c = GetParam();
  const std::string dir = TempDir("err");
  // A name starting with '/' is used as it stands, such as "/nonexistent/file.mp4"; one like
  // "not_media.txt" is looked up among the fixtures.
  const std::string input = *c.Input == '/' ? c.Input : FixturePath(c.Input);
  const std::string output = dir + "/" + c.OutputName;
  TOutputOptions out = OutputFor(Mp4Small, output);
  out.FileFormat.clear();  // format and codecs come from the name and the option text
  out.VideoCodec.clear();
  // The profile's 160x120 stays in force where the option text gives no size. The
  // encoder_refuses_size case relies on that, as H.263 has a fixed list of picture sizes without
  // this one.
  out.ExtOptions = c.OutputOptions;
  std::string error;
  {
    // The task has to be gone before the folder is checked, so that what it removes on its way out
    // is no longer counted.
    TTestTranscoder task;
    error = SetUpTask(task, {input}, out, c.InputOptions);
    // Some settings are refused at setup and others only when the run starts; the case does not
    // say which, because just the first error text is compared.
    if (error.empty()) error = RunTask(task);
  }
  std::string expected = c.Expected;
  // Only the first marker of each kind is replaced: "%s: Unknown format" becomes the input's full
  // path followed by ": Unknown format".
  if (const std::size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, input);
  if (const std::size_t at = expected.find("%o"); at != std::string::npos) expected.replace(at, 2, output);
  EXPECT_EQ(error, expected);
  // Looking at the whole folder also catches a leftover under another name than the output's. It
  // depends on TempDir giving an empty folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// The lambda turns Name into the last part of the test's name. GoogleTest needs these to be unique
// and made of letters, digits and underscores, so a new case must follow that.
INSTANTIATE_TEST_SUITE_P(
    Messages, SetupError,
    testing::Values(
        TErrorCase{"missing_input", "/nonexistent/file.mp4", "", "o.mp4", "", "%s: no such file or directory"},
        TErrorCase{"not_media", "not_media.txt", "", "o.mp4", "", "%s: Unknown format"},
        TErrorCase{"unknown_input_format", "h264_aac.mp4", "f=nonexistent", "o.mp4", "",
                   "Unknown input format: \"nonexistent\""},
        TErrorCase{"unknown_decoder", "h264_aac.mp4", "vcodec=nonexistent", "o.mp4", "", "Unknown decoder 'nonexistent'"},
        TErrorCase{"decoder_of_another_kind", "h264_aac.mp4", "acodec=h264", "o.mp4", "", "Invalid decoder type 'h264'"},
        TErrorCase{"unknown_output_format", "h264_aac.mp4", "", "o.unknownext", "",
                   "Unable to find a suitable output format for '%o'"},
        TErrorCase{"unknown_forced_output_format", "h264_aac.mp4", "", "o.mp4", "f=nonexistent",
                   "Requested output format 'nonexistent' is not a suitable output format"},
        TErrorCase{"unknown_encoder", "h264_aac.mp4", "", "o.mp4", "vcodec=nonexistent",
                   "new_video_stream fail: Unknown encoder 'nonexistent'"},
        TErrorCase{"encoder_refuses_size", "h264_aac.mp4", "", "o.3gp", "vcodec=h263\nf=3gp",
                   "Error while opening encoder for output stream #0.0 (Video) - maybe incorrect parameters such as "
                   "bit_rate, rate, width or height"},
        TErrorCase{"map_to_missing_stream", "h264_aac.mp4", "", "o.mp4", "map=0:5\nmap=0:1",
                   "Could not find input stream #0.5"},
        TErrorCase{"map_count", "h264_aac.mp4", "", "o.mp4", "map=0:0",
                   "Number of stream maps must match number of output streams"},
        TErrorCase{"map_kind_mismatch", "h264_aac.mp4", "", "o.mp4", "map=0:1\nmap=0:0",
                   "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
        TErrorCase{"copy_with_volume", "h264_aac.mp4", "", "o.mp4", "acodec=copy\nvol=512",
                   "-acodec copy and -vol are incompatible (frames are not decoded)"}),
    [](const testing::TestParamInfo<TErrorCase>& info) { return std::string(info.param.Name); });

// One way of asking for decoded pictures per case: exactly one of the three flags is set in each
// row, so the expected text can be traced to that flag.
struct THookCase {
  const char* Name;
  bool Hook, Modules, Preview;
  const char* Expected;
};

class CopyWithHooks : public testing::TestWithParam<THookCase> {};

TEST_P(CopyWithHooks, IsRefusedBecauseNoPictureIsDecoded) {
  const THookCase& c = GetParam();
  const std::string dir = TempDir("hook");
  const std::string output = dir + "/copy.mp4";
  TOutputOptions out = OutputFor(Mp4Small, output);
  // Stream copy passes the compressed packets on without decoding them, so there is no picture
  // that a hook, a module or the preview could receive.
  out.VideoCodec = "copy";
  // A copied stream keeps its own picture size, so the profile's size is dropped and the flag
  // remains the setting under test.
  out.FrameSize.clear();
  TTestTranscoder task;
  task.HookAttached = c.Hook;
  task.ModulesInUse = c.Modules;
  task.PreviewOn = c.Preview;
  // Setup accepts the combination and already creates the output; the refusal comes from RunTask.
  ASSERT_EQ(SetUpTask(task, {FixturePath("h264_aac.mp4")}, out), "");
  ASSERT_TRUE(Exists(output));  // created with the output, still empty
  EXPECT_EQ(RunTask(task), c.Expected);
  // The refusal has to come before anything is written, even a file header. A single byte would
  // also keep the file from being removed as empty below.
  EXPECT_EQ(FileSizeOf(output), 0);
  // Called explicitly because the task is still alive here, and the removal is to be seen without
  // waiting for its destructor.
  task.ReleaseFiles();  // an output that stayed empty goes with the task's files
  EXPECT_FALSE(Exists(output));
}

// The texts name the feature in their own terms: ModulesInUse shows up as -vhook and PreviewOn as
// PostHooks.
INSTANTIATE_TEST_SUITE_P(
    Hooks, CopyWithHooks,
    testing::Values(
        THookCase{"custom_hook", true, false, false, "-vcodec copy and CustomHook are incompatible (frames are not decoded)"},
        THookCase{"modules", false, true, false, "-vcodec copy and -vhook are incompatible (frames are not decoded)"},
        THookCase{"preview", false, false, true, "-vcodec copy and PostHooks are incompatible (frames are not decoded)"}),
    [](const testing::TestParamInfo<THookCase>& info) { return std::string(info.param.Name); });
}  // namespace

namespace {
// A task object serves for one run. Starting it again must neither convert again nor touch the
// finished file.
TEST(SecondRun, IsRefusedBecauseTheFilesWereWritten) {
  const std::string output = TempDir("twice") + "/t.mp4";
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath("h264_aac.mp4")}, OutputFor(Mp4Small, output)), "");
  ASSERT_EQ(RunTask(task), "");
  // Taken between the two runs, so the last check compares the file with its state after the
  // successful run.
  const std::int64_t size = FileSizeOf(output);
  // Outputs are numbered from 0, so #0 is the only output of this task.
  EXPECT_EQ(RunTask(task), "Output file #0 has already been written");
  EXPECT_EQ(FileSizeOf(output), size);
}
}  // namespace
