// brenlow-cli info FILE...
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ProbeTestSupport.h"
#include "common/TestSupport.h"

namespace {

struct TRun {
  int Status = -1;
  std::string Out, Err;
};

// arguments goes to the shell as it is, so callers quote their paths. RunCommand gives back
// standard output; standard error goes to a file that is read once the command has ended.
TRun RunCli(const std::string& arguments) {
  const std::string errFile = TempDir("cli") + "/stderr.txt";
  TRun run;
  run.Out = RunCommand(ShellQuote(BinDir() + "/brenlow-cli") + " " + arguments + " 2>" + ShellQuote(errFile), &run.Status);
  std::ifstream in(errFile);
  std::stringstream err;
  err << in.rdbuf();
  run.Err = err.str();
  return run;
}

std::string ProbeText(const std::string& path) {
  TCustomAVProbe probe;
  // EXPECT, since a fatal ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(probe.OpenFile(path)) << probe.LastError();
  std::string text;
  for (const std::string& line : InfoLines(probe.GetFormatInfoText())) text += line + "\n";
  return text;
}

TEST(InfoCommand, DescribesEachFileAndReportsFailuresAtTheEnd) {
  const std::string a = FixturePath("h264_aac.mp4"), b = FixturePath("audio.mp3");
  const std::string missing = FixturePath("missing.avi");

  TRun run = RunCli("info " + ShellQuote(a) + " " + ShellQuote(missing) + " " + ShellQuote(b) + " " +
                    ShellQuote(FixturePath("not_media.txt")));
  // Two good and two bad files: a failure does not stop the files after it, but the status becomes
  // 1. Each description is followed by an empty line, and standard error names the failures in
  // argument order.
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, ProbeText(a) + "\n" + ProbeText(b) + "\n");
  EXPECT_EQ(run.Err, missing + ": no such file or directory\n" + FixturePath("not_media.txt") + ": Unknown format\n");

  run = RunCli("info " + ShellQuote(a) + " " + ShellQuote(b));
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, ProbeText(a) + "\n" + ProbeText(b) + "\n");
  EXPECT_EQ(run.Err, "");
}

TEST(InfoCommand, HelpAndWrongCommandLines) {
  TRun run = RunCli("--help");
  EXPECT_EQ(run.Status, 0);
  EXPECT_NE(run.Out.find("\n  info "), std::string::npos) << run.Out;

  run = RunCli("info --help");
  EXPECT_EQ(run.Status, 0);
  // rfind from position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(run.Out.rfind("Usage: brenlow-cli info [--loglevel LEVEL] FILE...\n", 0), 0u) << run.Out;

  const struct {
    const char* arguments;
    const char* error;
  } wrong[] = {
      {"info", "brenlow-cli info: no file given (see brenlow-cli info --help)\n"},
      {"info --bogus x.mp4", "brenlow-cli info: unknown option '--bogus' (see brenlow-cli info --help)\n"},
      {"info --loglevel", "brenlow-cli info: --loglevel needs a level (quiet ... debug)\n"},
  };
  for (const auto& w : wrong) {
    run = RunCli(w.arguments);
    // Status 2 marks a wrong command line, unlike 1 for a file that cannot be described.
    EXPECT_EQ(run.Status, 2) << w.arguments;
    EXPECT_EQ(run.Err, w.error);
    EXPECT_EQ(run.Out, "");
  }

  // "--" ends the options: a file whose name begins with a dash.
  const std::string dir = TempDir("cli-dash");
  std::ifstream src(FixturePath("audio.mp3"), std::ios::binary);
  std::ofstream(dir + "/-odd.mp3", std::ios::binary) << src.rdbuf();
  int status = -1;
  // Run from inside the folder, because a full path would begin with a slash and never look like
  // an option.
  const std::string out =
      RunCommand("cd " + ShellQuote(dir) + " && " + ShellQuote(BinDir() + "/brenlow-cli") + " info -- -odd.mp3", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.rfind("File Name: -odd.mp3\n", 0), 0u) << out;
}

TEST(InfoCommand, LogLevelShowsTheLibrariesMessages) {
  const TRun quiet = RunCli("info " + ShellQuote(FixturePath("empty.mp4")));
  const TRun loud = RunCli("info --loglevel warning " + ShellQuote(FixturePath("empty.mp4")));
  EXPECT_EQ(quiet.Status, 1);
  EXPECT_EQ(loud.Status, 1);
  // Without the option the library's message stays hidden, so the text must match exactly; the
  // louder run is only searched for it.
  EXPECT_EQ(quiet.Err, FixturePath("empty.mp4") + ": Unknown format\n");
  EXPECT_NE(loud.Err.find("moov atom not found"), std::string::npos) << loud.Err;
}

}  // namespace
