// brenlow-cli transcode, run as the user runs it.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace {
struct TCliResult {
  int Status = -1;
  std::string Out, Err;
};

TCliResult Transcode(const std::string& arguments) {
  const std::string dir = TempDir("cli");
  TCliResult r;
  r.Out = RunCommand(ShellQuote(BinDir() + "/brenlow-cli") + " transcode " + arguments + " 2>" +
                         ShellQuote(dir + "/stderr"),
                     &r.Status);
  r.Err = RunCommand("cat " + ShellQuote(dir + "/stderr"));
  return r;
}

std::string Q(const std::string& text) { return ShellQuote(text); }
}  // namespace

TEST(TranscodeCommand, ConvertsWithInputAndOutputOptionsInOrder) {
  const std::string dir = TempDir("cli-ok");
  const std::string out = dir + "/out.avi";
  // "-ss" before "-i" belongs to the input; the output's size and codec come after it.
  const TCliResult r =
      Transcode("-ss 1 -i " + Q(FixturePath("h264_aac.mp4")) + " -s 160x120 -vcodec mpeg4 -vtag DIVX -an -y " + Q(out));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, out + "\n");
  EXPECT_NE(r.Err.find("frame=26 "), std::string::npos)
      << "one line per report when stderr is not a terminal, the final one too:\n" << r.Err;
  EXPECT_EQ(ProbeStream(out, "v:0", "codec_name"), "mpeg4");
  EXPECT_EQ(ProbeStream(out, "v:0", "codec_tag_string"), "DIVX");
  EXPECT_EQ(ProbeStream(out, "v:0", "width"), "160");
  EXPECT_EQ(ProbeStream(out, "a", "codec_name"), "") << "-an took no value";
  EXPECT_NEAR(ProbeDuration(out), 1.0, 0.2);
}

TEST(TranscodeCommand, JoinsInputs) {
  const std::string out = TempDir("cli-join") + "/joined.mp3";
  const TCliResult r = Transcode("-i " + Q(FixturePath("h264_aac.mp4")) + " -i " + Q(FixturePath("h264_aac.mkv")) +
                                 " --join -vn -acodec libmp3lame -ab 64k " + Q(out));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NEAR(ProbeDuration(out), 4.0, 0.3);
  EXPECT_EQ(ProbeStream(out, "a:0", "codec_name"), "mp3");
}

TEST(TranscodeCommand, FailuresExitWithTheirText) {
  const std::string dir = TempDir("cli-fail");
  const struct {
    std::string Arguments;
    int Status;
    std::string Text;
  } cases[] = {
      {"-i " + Q(dir + "/missing.mp4") + " " + Q(dir + "/o.avi"), 1, "missing.mp4"},
      {"-i " + Q(FixturePath("h264_aac.mp4")) + " -s abc " + Q(dir + "/o.avi"), 1, "Incorrect frame size"},
      {"-i " + Q(FixturePath("h264_aac.mp4")) + " -vcodec copy -vhook negate.so " + Q(dir + "/o.mp4"), 1,
       "-vcodec copy and -vhook are incompatible (frames are not decoded)"},
      {"-i " + Q(FixturePath("h264_aac.mp4")), 2, "no output file"},
      {Q(dir + "/o.avi"), 2, "no input file"},
      {"-i " + Q(FixturePath("h264_aac.mp4")) + " " + Q(dir + "/o.avi") + " -an", 2, "before the output file"},
      {"-i " + Q(FixturePath("h264_aac.mp4")) + " -vcodec", 2, "needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments);
    const TCliResult r = Transcode(c.Arguments);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_NE(r.Err.find(c.Text), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
}

TEST(TranscodeCommand, LogLevelPrintsTheLogToStderr) {
  const std::string dir = TempDir("cli-log");
  const std::string in = Q(FixturePath("h264_aac.mp4"));
  const TCliResult quiet = Transcode("-i " + in + " -vcodec mpeg4 " + Q(dir + "/a.avi"));
  ASSERT_EQ(quiet.Status, 0) << quiet.Err;
  EXPECT_EQ(quiet.Err.find("Stream mapping:"), std::string::npos);
  for (const std::string option : {"-loglevel verbose", "-v 1"}) {
    const TCliResult r = Transcode(option + " -i " + in + " -vcodec mpeg4 " + Q(dir + "/b.avi"));
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find("Stream mapping:"), std::string::npos) << option;
  }
}
