// brenlow-cli transcode, run as the user runs it.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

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

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs brenlow-cli transcode with a terminal as its standard input, on which the user types answer; standard
// output and error go to files.
TCliResult TranscodeAtATerminal(const std::vector<std::string>& arguments, const std::string& answer) {
  const std::string dir = TempDir("tty");
  TCliResult r;
  int terminal = -1, user = -1;
  if (openpty(&terminal, &user, nullptr, nullptr, nullptr) != 0) return r;
  const std::string program = BinDir() + "/brenlow-cli";
  std::vector<std::string> args = {program, "transcode"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Between fork and exec only plain system calls: everything the child needs is made before.
  const std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    dup2(user, STDIN_FILENO);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(terminal);
    close(user);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(user);
  // Typed ahead: the line waits in the terminal until the program reads it.
  if (write(terminal, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) ADD_FAILURE() << "write";
  // The terminal echoes what was typed; keep reading it so the echo never blocks the program.
  char echo[256];
  fcntl(terminal, F_SETFL, O_NONBLOCK);
  int status = 0;
  for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; waited += 10) {
    while (read(terminal, echo, sizeof echo) > 0) {
    }
    if (waited > 120000) {  // two minutes: the program is stuck (waiting for an answer it never got)
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "brenlow-cli did not end";
      break;
    }
    usleep(10000);
  }
  close(terminal);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Out = ReadFile(outPath);
  r.Err = ReadFile(errPath);
  return r;
}
}  // namespace

TEST(TranscodeCommand, ConvertsWithInputAndOutputOptionsInOrder) {
  const std::string dir = TempDir("cli-ok");
  const std::string out = dir + "/out.avi";
  // "-ss" before "-i" belongs to the input; the output's size and codec come after it.
  const TCliResult r =
      Transcode("-ss 1 -i " + Q(FixturePath("h264_aac.mp4")) + " -s 160x120 -vcodec mpeg4 -vtag DIVX -an -y " + Q(out));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, out + "\n");
  EXPECT_NE(r.Err.find("frame=25 "), std::string::npos)
      << "one line per report when stderr is not a terminal, the final one too (the pictures of second 1 to 2):\n"
      << r.Err;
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

// The engine applies the record's sync, language and pad colour fields after the option text: the command
// line's options reach them. Each case against the same conversion without the option.
TEST(TranscodeCommand, SyncLanguageAndPadColourOptionsTakeEffect) {
  const std::string dir = TempDir("cli-fields");
  const std::string video = Q(FixturePath("h264_aac.mp4")), sound = Q(FixturePath("audio.wav"));
  const auto pictures = [](const std::string& file) {
    const int n = std::atoi(RunCommand("ffprobe -v error -count_packets -select_streams v -show_entries "
                                       "stream=nb_read_packets -of default=nw=1:nk=1 " + Q(file)).c_str());
    return n > 75 ? std::string("twice") : n > 45 ? std::string("once") : std::to_string(n);
  };
  const auto tenths = [](const std::string& file) { return std::to_string(std::lround(ProbeDuration(file) * 10)); };
  const auto language = [](const std::string& file) {
    return RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream_tags=language -of "
                      "default=nw=1:nk=1 " + Q(file));
  };
  // The colour of the top left pixel in quarters of each channel's range.
  const auto corner = [](const std::string& file) {
    const std::string rgb = RunCommand("ffmpeg -v error -i " + Q(file) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    if (rgb.size() < 3) return std::string();
    std::string text;
    for (int i = 0; i < 3; ++i) text += std::to_string(static_cast<unsigned char>(rgb[i]) / 64) + (i < 2 ? "," : "");
    return text;
  };
  const struct {
    std::string Name, Input, Options, Option, Extension;
    std::function<std::string(const std::string&)> Read;
    std::string Without, With;
  } cases[] = {
      // Matroska takes any timestamps: only constant-rate sync writes every picture twice at 50 a second.
      {"vsync", "-i " + video, "-an -vcodec mpeg4 -r 50", "-vsync 1", ".mkv", pictures, "once", "twice"},
      // Sound that starts half a second before time 0: with audio sync that half second is dropped.
      {"async", "-itsoffset -0.5 -i " + sound, "", "-async 1", ".wav", tenths, "30", "25"},
      {"alang", "-i " + video, "-vn", "-alang fra", ".mkv", language, "", "fra\n"},
      // Red bands (0x0000FF) above and below the picture instead of black ones.
      {"padcolor", "-i " + video, "-an -vcodec mpeg4 -padtop 16 -padbottom 16", "-padcolor 255", ".avi", corner,
       "0,0,0", "3,0,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string results[2];
    for (int with = 0; with < 2; ++with) {
      const std::string out = dir + "/" + c.Name + std::to_string(with) + c.Extension;
      const TCliResult r = Transcode(c.Input + " " + c.Options + " " + (with ? c.Option : "") + " " + Q(out));
      ASSERT_EQ(r.Status, 0) << r.Err;
      results[with] = c.Read(out);
    }
    EXPECT_EQ(results[0], c.Without);
    EXPECT_EQ(results[1], c.With);
  }
}

TEST(TranscodeCommand, LogLevelPrintsTheLogToStderr) {
  const std::string dir = TempDir("cli-log");
  const std::string in = Q(FixturePath("h264_aac.mp4"));
  const TCliResult quiet = Transcode("-i " + in + " -vcodec mpeg4 " + Q(dir + "/a.avi"));
  ASSERT_EQ(quiet.Status, 0) << quiet.Err;
  EXPECT_EQ(quiet.Err.find("Stream mapping:"), std::string::npos);
  for (const std::string option : {"-loglevel verbose", "-v 1"}) {
    const TCliResult r = Transcode(option + " -i " + in + " -vcodec mpeg4 -y " + Q(dir + "/b.avi"));
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find("Stream mapping:"), std::string::npos) << option;
  }
}

// An existing output is only replaced when the user says so: -y, or "y" at the terminal. Without a terminal to
// ask the command refuses and leaves the file as it was; names that are no plain file are not asked about.
TEST(TranscodeCommand, AsksBeforeOverwritingAnExistingFile) {
  const std::string in = FixturePath("h264_aac.mp4");
  const std::string dir = TempDir("cli-overwrite");
  const std::string out = dir + "/b.avi";
  const std::string before = "not a video, but the user's own file";
  const auto reset = [&] { std::ofstream(out, std::ios::binary | std::ios::trunc) << before; };
  const std::string options = " -t 0.2 -vcodec mpeg4 -an ";

  reset();
  TCliResult r = Transcode("-i " + Q(in) + options + Q(out) + " </dev/null");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "File '" + out + "' already exists. Exiting.\n");
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(ReadFile(out), before);

  r = Transcode("-i " + Q(in) + options + "-y " + Q(out) + " </dev/null");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ProbeStream(out, "v:0", "codec_name"), "mpeg4");

  const struct {
    std::string Answer;
    bool Overwritten;
  } answers[] = {{"y\n", true}, {"Yes\n", true}, {"n\n", false}, {"\n", false}};
  for (const auto& a : answers) {
    SCOPED_TRACE(a.Answer);
    reset();
    r = TranscodeAtATerminal({"-i", in, "-t", "0.2", "-vcodec", "mpeg4", "-an", out}, a.Answer);
    EXPECT_EQ(r.Status, a.Overwritten ? 0 : 1) << r.Err;
    EXPECT_EQ(r.Err.rfind("File '" + out + "' already exists. Overwrite ? [y/N] ", 0), 0u) << r.Err;
    if (a.Overwritten) {
      EXPECT_EQ(ProbeStream(out, "v:0", "codec_name"), "mpeg4");
    } else {
      EXPECT_NE(r.Err.find("Not overwriting - exiting"), std::string::npos) << r.Err;
      EXPECT_EQ(ReadFile(out), before);
    }
  }

  // A pipe is written without a question, whatever stands in the folder.
  reset();
  r = Transcode("-i " + Q(in) + options + "-f avi pipe:1 </dev/null >" + Q(out));
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ProbeStream(out, "v:0", "codec_name"), "mpeg4");
}

// Pictures are turned upright unless -noautorotate is given before the input; pictures written as stored (that
// switch, or a stream copy) keep the display matrix that shows them upright.
TEST(TranscodeCommand, TurnsPicturesUprightUnlessTold) {
  const std::string in = Q(FixturePath("turned90.mp4"));
  const std::string dir = TempDir("cli-rotate");
  const auto facts = [](const std::string& file) {
    std::string text = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=width,height:"
                                  "stream_side_data=rotation -of csv=p=0 " + Q(file));
    for (char& c : text)
      if (c == '\n') c = ' ';
    while (!text.empty() && (text.back() == ' ' || text.back() == ',')) text.pop_back();
    return text;
  };
  const struct {
    std::string Arguments, Expected;
  } cases[] = {
      {"-i " + in + " -vcodec mpeg4 -an " + Q(dir + "/upright.mp4"), "160,96"},
      {"-noautorotate -i " + in + " -vcodec mpeg4 -an " + Q(dir + "/stored.mp4"), "96,160,-90"},
      {"-i " + in + " -vcodec copy -an " + Q(dir + "/copy.mp4"), "96,160,-90"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments);
    const TCliResult r = Transcode(c.Arguments);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(facts(r.Out.substr(0, r.Out.size() - 1)), c.Expected);
  }
  const TCliResult late = Transcode("-i " + in + " -noautorotate " + Q(dir + "/late.mp4"));
  EXPECT_EQ(late.Status, 2);
  EXPECT_NE(late.Err.find("-noautorotate applies to an input: give it before that input's -i"), std::string::npos)
      << late.Err;
}
