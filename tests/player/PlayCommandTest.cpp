// brenlow-cli play: its arguments, playing to the end or for a while, volume and mute in what the device got, and
// Ctrl+C.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "PlayerTestSupport.h"

namespace {
struct TRun {
  int Status = -1;
  std::string Out;  // stdout and stderr
};

// The environment goes in front as shell assignments and the arguments are pasted in as shell
// text, so callers quote their paths. Error output is merged in, which lets messages and position
// lines be searched together.
TRun Play(const std::string& arguments, const std::string& environment = "") {
  TRun run;
  run.Out = RunCommand(environment + " " + ShellQuote(BinDir() + "/brenlow-cli") + " play " + arguments + " 2>&1",
                       &run.Status);
  return run;
}

// "HH:MM:SS.mmm / " and the duration.
bool IsPositionLine(const std::string& line, const std::string& duration) {
  // The time takes 12 characters and " / " three more, which makes 15. The length is tested first
  // so that the indexes and substr stay in range. Only the separators are checked, not the digits.
  return line.size() == 15 + duration.size() && line[2] == ':' && line[5] == ':' && line[8] == '.' &&
         line.substr(12) == " / " + duration;
}

// A line feed at the end starts no further line: "a\nb\n" gives two lines. Empty lines in between
// are kept, and an empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}
}  // namespace

TEST(PlayCommand, WrongArgumentsAreRefusedBeforeAnythingPlays) {
  const std::string file = ShellQuote(FixturePath("h264_aac.mp4"));
  const struct {
    std::string Arguments;
    std::string Message;
  } cases[] = {
      {"", "no file given"},
      {"--volume 200 " + file, "--volume takes a number from 0 to 128, not '200'"},
      {"--start 1:x:2 " + file, "--start takes seconds or H:M:S, not '1:x:2'"},
      {"--duration 0 " + file, "--duration takes a number of seconds above 0, not '0'"},
      {"--audio-driver beeper " + file, "unknown sound driver 'beeper'"},
      {"--bogus " + file, "unknown option '--bogus'"},
      {file + " " + file, "one file at a time"},
      {file + " --start", "--start needs a value"},
  };
  for (const auto& c : cases) {
    const TRun run = Play(c.Arguments);
    // Status 2 is for wrong arguments; a file that cannot be opened gives 1, as the next test
    // shows.
    EXPECT_EQ(run.Status, 2) << c.Arguments;
    EXPECT_NE(run.Out.find("brenlow-cli play: " + c.Message), std::string::npos) << run.Out;
  }
  const TRun help = Play("--help");
  EXPECT_EQ(help.Status, 0);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(help.Out.rfind("Usage: brenlow-cli play", 0), 0u);
  int status = 0;
  EXPECT_NE(RunCommand(ShellQuote(BinDir() + "/brenlow-cli") + " --help", &status).find("  play "), std::string::npos);
}

TEST(PlayCommand, PlaysToTheEndOrForAWhile) {
  const TRun missing = Play(ShellQuote(FixturePath("missing.mp4")));
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Out.find(FixturePath("missing.mp4")), std::string::npos) << missing.Out;

  const TRun whole = Play(ShellQuote(FixturePath("h264_aac.mp4")));
  EXPECT_EQ(whole.Status, 0) << whole.Out;
  const auto lines = Lines(whole.Out);
  ASSERT_GE(lines.size(), 2u) << whole.Out;
  // The last line must show the full duration, not merely a position close to it.
  EXPECT_EQ(lines.back(), "00:00:02.000 / 00:00:02.000");
  for (const std::string& line : lines) EXPECT_TRUE(IsPositionLine(line, "00:00:02.000")) << line;

  const TRun part = Play("--start 3 --duration 1.5 " + ShellQuote(FixturePath("flash_beep.mp4")));
  EXPECT_EQ(part.Status, 0) << part.Out;
  // Copied into a string, because the list of lines is gone at the end of this statement.
  const std::string last = Lines(part.Out).back();
  EXPECT_EQ(last.substr(0, 9), "00:00:04.") << last;  // from the key picture at 3 s, one and a half seconds on
  EXPECT_TRUE(IsPositionLine(last, "00:00:10.000")) << last;
}

TEST(PlayCommand, VolumeAndMuteReachTheDevice) {
  const std::string dir = TempDir("cli-sound");
  // Volume 64 of 128 is half, so 2048 is expected of a peak of 4096 at full volume.
  const struct {
    std::string Options;
    int Peak;
  } cases[] = {{"--volume 64", 2048}, {"--mute", 0}};
  for (const auto& c : cases) {
    const std::string raw = dir + "/out.raw";
    // SDL's disk driver writes the sound to the file named in SDL_DISKAUDIOFILE instead of playing
    // it, so the samples can be read back.
    const TRun run = Play(c.Options + " --audio-driver disk --duration 0.5 " + ShellQuote(FixturePath("audio.wav")),
                          "SDL_DISKAUDIOFILE=" + ShellQuote(raw));
    EXPECT_EQ(run.Status, 0) << run.Out;
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A muted run is expected to peak at 0, which an empty file would also give. The minimum size
    // proves that sound was written.
    ASSERT_GT(bytes.size(), 4000u) << c.Options;
    int peak = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      // Joins two bytes, low one first, into a signed 16-bit sample: 00 08 gives 2048. Going
      // through unsigned char keeps a low byte above 127 from spreading its sign into the high
      // one.
      const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    static_cast<unsigned char>(bytes[i + 1]) << 8);
      peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    EXPECT_NEAR(peak, c.Peak, 2) << c.Options;
  }
}

TEST(PlayCommand, CtrlCStopsCleanly) {
  // SIGINT once the first position line is out: the player stops, the last position is printed, the status is 0.
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only standard output goes into the pipe. The two original descriptors are closed after the
    // copy, so the pipe's write end lives on just as the child's standard output.
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    const std::string program = BinDir() + "/brenlow-cli", file = FixturePath("flash_beep.mp4");
    execl(program.c_str(), program.c_str(), "play", file.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and buffered output that the
    // child inherited from the test program.
    _exit(127);
  }
  // The parent must give up its write end, or read would never report the end after the child has
  // gone.
  close(output[1]);
  std::string out;
  char buffer[256];
  ssize_t n;
  bool interrupted = false;
  while ((n = read(output[0], buffer, sizeof buffer)) > 0) {
    out.append(buffer, static_cast<std::size_t>(n));
    // The first line feed shows that playing has begun. The signal is sent once, and reading goes
    // on until the child closes its output.
    if (!interrupted && out.find('\n') != std::string::npos) {
      kill(child, SIGINT);
      interrupted = true;
    }
  }
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(interrupted) << out;
  // WIFEXITED tells an orderly exit from death by the signal, which is what SIGINT does to a
  // program that does not handle it.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  const auto lines = Lines(out);
  EXPECT_LE(lines.size(), 3u) << out;
  EXPECT_TRUE(IsPositionLine(lines.back(), "00:00:10.000")) << out;
  // Comparing as text works because the fields have a fixed width with leading zeros, so
  // alphabetical order is time order.
  EXPECT_LT(lines.back(), "00:00:03") << "stopped long before the end";
}
