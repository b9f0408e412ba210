// Join mode: the inputs of a task one after another in one output.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "TranscodeTestSupport.h"
#include "common/TestSupport.h"

namespace {
// Used twice: JoinedOutput takes the encoding settings from it, and ExpectConverted checks the
// finished file against it.
const TProfile JoinMp4{"MP4", ".mp4", "mp4", "libx264", "aac", "320x240", "25", 300000, 96000, 44100, 2, "",
                       "h264", "aac", "video/x-h264", "audio/mpeg, mpegversion=(int)4"};

TOutputOptions JoinedOutput(const std::string& fileName) {
  TOutputOptions out = OutputFor(JoinMp4, fileName);
  out.Join = true;
  return out;
}

TEST(Join, TenAndFiveSecondsGiveFifteen) {
  const std::string output = TempDir("join") + "/joined.mp4";
  TTestTranscoder task;
  task.SetProgressInterval(0);  // a report after every packet
  // The helpers return the error text, so an empty string means success.
  ASSERT_EQ(SetUpTask(task, {FixturePath("join_10s.mp4"), FixturePath("join_5s.mp4")}, JoinedOutput(output)), "");
  EXPECT_TRUE(task.Joining());
  EXPECT_EQ(task.OutputFileCount(), 2);  // one slot per input, the same file
  EXPECT_EQ(task.OutputFile(0), task.OutputFile(1));
  // Durations are in microseconds, hence the division by 1e6 for the comparison in seconds.
  const std::int64_t total = task.InputFile(0)->duration + task.InputFile(1)->duration;
  EXPECT_EQ(task.ProgressTotal(), total);
  EXPECT_NEAR(static_cast<double>(total) / 1e6, 15.0, 0.1);

  ASSERT_EQ(RunTask(task), "");
  EXPECT_TRUE(task.Finished());
  ExpectConverted(output, JoinMp4, 15.0, true, true);
  const TMediaFacts facts = ProbeMedia(output, true);
  ASSERT_TRUE(facts.Ok);
  // 15 seconds at 25 pictures a second are 375; two may be gained or lost at the seam and the end.
  EXPECT_NEAR(facts.First("video")->Frames, 375, 2);

  // The reports follow the inputs in turn, and the time runs on to the end of both.
  ASSERT_GT(task.Reports.size(), 2u);
  // Stays true once set, so a report for input 0 after the first one for input 1 fails the test.
  bool sawSecond = false;
  std::int64_t last = 0;
  // Leaves out the last report, the closing one, which carries FileIndex -1 and is checked after
  // the loop.
  for (std::size_t i = 0; i + 1 < task.Reports.size(); ++i) {
    const TProgressRecord& r = task.Reports[i];
    EXPECT_EQ(r.TotalDuration, total);
    if (r.FileIndex == 1) sawSecond = true;
    if (sawSecond) {
      EXPECT_EQ(r.FileIndex, 1);
    }
    // The position may step back by up to 0.1 s. It is measured against the highest value so far,
    // so small steps back cannot add up.
    EXPECT_GE(r.CurrentTime, last - 100000);  // streams interleave; the smallest position leads
    last = std::max(last, r.CurrentTime);
  }
  // Without this, a run that never reported the second input would pass the loop unnoticed.
  EXPECT_TRUE(sawSecond);
  const TProgressRecord& final = task.Reports.back();
  EXPECT_EQ(final.FileIndex, -1);
  EXPECT_NEAR(static_cast<double>(final.CurrentTime) / 1e6, 15.0, 0.1);
}

TEST(Join, InputsOfDifferentPictureSizesAreEachScaledToTheOutput) {
  const std::string output = TempDir("joinsize") + "/joined.mp4";
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath("h264_aac.mp4"), FixturePath("odd_321x241.mp4")}, JoinedOutput(output)), "");
  ASSERT_EQ(RunTask(task), "");
  // Four seconds is the length of both clips together, at the profile's 320x240 although the
  // second input is 321x241.
  ExpectConverted(output, JoinMp4, 4.0, true, true);
}

// Two one-second clips with chapters ("A1" from 0 to 0.5 s, "A2" to 1 s; "B1" over the whole clip): the
// joined output has all three, the second clip's where that clip begins. Matroska writes its chapters with the
// header, MP4 with the trailer.
TEST(Join, TakesTheChaptersOfEveryInputWhereItBegins) {
  const std::string dir = TempDir("joinchapters");
  // Writes a metadata file and has ffmpeg build a clip without sound from it. The doubled
  // backslashes leave \n for printf to turn into line breaks, and -map_chapters 1 takes the
  // chapters from the second input, the metadata.
  const auto clipWithChapters = [&](const std::string& name, const std::string& chapters) {
    const std::string metadata = dir + "/" + name + ".txt";
    RunCommand("printf ';FFMETADATA1\\n" + chapters + "' > " + ShellQuote(metadata));
    const std::string clip = dir + "/" + name + ".mkv";
    RunCommand("ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=25 -i " + ShellQuote(metadata) +
               " -map 0:v -map_chapters 1 -t 1 -c:v libx264 -preset veryfast " + ShellQuote(clip));
    return clip;
  };
  const std::string a = clipWithChapters("a", "[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=0\\nEND=500\\ntitle=A1\\n"
                                              "[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=500\\nEND=1000\\ntitle=A2\\n");
  // Times count in thousandths of a second, so 0 to 1000 covers the whole clip.
  const std::string b = clipWithChapters("b", "[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=0\\nEND=1000\\ntitle=B1\\n");
  for (const std::string extension : {".mkv", ".mp4"}) {
    SCOPED_TRACE(extension);
    const std::string output = dir + "/joined" + extension;
    TOutputOptions out = JoinedOutput(output);
    // Drops the format that came with the mp4 profile, so that the file name's extension decides
    // and the .mkv round really writes Matroska.
    out.FileFormat.clear();
    TTestTranscoder task;
    ASSERT_EQ(SetUpTask(task, {a, b}, out), "");
    ASSERT_EQ(RunTask(task), "");
    const std::string listed = RunCommand(
        "ffprobe -v error -show_entries chapter=start_time,end_time:chapter_tags=title -of csv=p=0 " +
        ShellQuote(output));
    // B1 runs from 0 to 1 s in its own clip and moves by the 1 s length of the first clip, to 1 to
    // 2 s.
    const struct {
      double Start, End;
      const char* Title;
    } expected[] = {{0, 0.5, "A1"}, {0.5, 1.0, "A2"}, {1.0, 2.0, "B1"}};
    std::istringstream lines(listed);
    std::string line;
    std::size_t n = 0;
    while (std::getline(lines, line) && n < std::size(expected)) {
      double start = -1, end = -1;
      char title[16] = {};
      // Each line reads like "0.000000,0.500000,A1". The width of 15 leaves room for the closing
      // zero in title.
      ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%15s", &start, &end, title), 3) << listed;
      EXPECT_NEAR(start, expected[n].Start, 0.05) << line;
      EXPECT_NEAR(end, expected[n].End, 0.05) << line;
      EXPECT_STREQ(title, expected[n].Title);
      ++n;
    }
    // Catches a list that is too short, since the loop simply ends when the lines run out.
    EXPECT_EQ(n, std::size(expected)) << listed;
  }

  // After an input whose length is only known once it is read, the chapters that follow have no place.
  const std::string output = dir + "/late.mkv";
  TOutputOptions out = JoinedOutput(output);
  out.FileFormat.clear();
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath("noduration.h264"), b}, out), "");
  ASSERT_EQ(RunTask(task), "");
  // An empty answer means no chapter at all: the one from the second clip is left out rather than
  // placed at a guessed time.
  EXPECT_EQ(RunCommand("ffprobe -v error -show_entries chapter=start_time -of csv=p=0 " + ShellQuote(output)), "");
}

struct TJoinTotalCase {
  std::vector<std::string> Inputs;
  bool Known;  // the inputs have durations
};

class JoinTotal : public testing::TestWithParam<TJoinTotalCase> {};

TEST_P(JoinTotal, IsTheSumOfTheInputsOrUnknown) {
  std::vector<std::string> inputs;
  std::int64_t sum = 0;
  TTestTranscoder task;
  for (const std::string& name : GetParam().Inputs) inputs.push_back(FixturePath(name));
  ASSERT_EQ(SetUpTask(task, inputs, JoinedOutput(TempDir("jt") + "/j.mp4")), "");
  // An unknown duration is not positive (AV_NOPTS_VALUE is negative) and would spoil the sum.
  for (int i = 0; i < task.InputFileCount(); ++i)
    if (task.InputFile(i)->duration > 0) sum += task.InputFile(i)->duration;
  EXPECT_TRUE(task.Joining());
  EXPECT_EQ(task.OutputFileCount(), static_cast<int>(inputs.size()));
  // -1 stands for an unknown total; the sum is then not used.
  EXPECT_EQ(task.ProgressTotal(), GetParam().Known ? sum : -1);
}

INSTANTIATE_TEST_SUITE_P(Inputs, JoinTotal,
                         testing::Values(TJoinTotalCase{{"join_10s.mp4", "join_5s.mp4", "h264_aac.mp4"}, true},
                                         TJoinTotalCase{{"noduration.h264", "noduration.h264"}, false}));

TEST(Join, OneInputGivesANormalOutputAndOnlyOneJoinedOutputIsAllowed) {
  TTestTranscoder single;
  ASSERT_EQ(SetUpTask(single, {FixturePath("h264_aac.mp4")}, JoinedOutput(TempDir("j1") + "/a.mp4")), "");
  // With a single input the Join setting has no effect, and the task has one ordinary output slot.
  EXPECT_FALSE(single.Joining());
  EXPECT_EQ(single.OutputFileCount(), 1);

  TTestTranscoder task;
  const std::string dir = TempDir("j2");
  ASSERT_EQ(SetUpTask(task, {FixturePath("join_5s.mp4"), FixturePath("h264_aac.mp4")}, JoinedOutput(dir + "/a.mp4")),
            "");
  // The task already joins into a.mp4, so another output is refused with -1 and a message in
  // LastError.
  EXPECT_EQ(task.OpenOutput(dir + "/b.mp4", false), -1);
  EXPECT_EQ(task.LastError(), "Cannot join more than one output file.");
}
}  // namespace
