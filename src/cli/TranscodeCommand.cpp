// brenlow-cli transcode: one conversion task of the engine on the command line, with the engine's option
// vocabulary written the way the converter tool of that vocabulary took it:
//
//   brenlow-cli transcode [input options] -i INPUT [[input options] -i INPUT ...] [output options] OUTPUT
//
// Options before an "-i" belong to that input, the ones after the last input to the output; each reaches the
// engine as a line of the record's option text, in the order given, so the engine applies them exactly as it
// applies the desktop program's records.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CliProgress.h"
#include "engine/FFEngine.h"
#include "engine/OptionValues.h"

extern "C" {
#include <libavformat/avio.h>
}

namespace {
const char* const kUsage =
    "Usage: brenlow-cli transcode [input options] -i INPUT [[input options] -i INPUT ...] [output options] OUTPUT\n"
    "\n"
    "Converts the inputs into OUTPUT with the conversion engine. Options use the engine's vocabulary: -name value,\n"
    "or -name alone for switches (-an -vn -sn -y -sameq -deinterlace -copyts -shortest -re -intra -psnr -vstats\n"
    "-dump -hex -loop_input -isync -qphist -force_fps -xerror -newvideo -newaudio -newsubtitle -noautorotate).\n"
    "Options before an -i apply to that input; options after the last input apply to the output, in the order\n"
    "given.\n"
    "\n"
    "  --join          write all inputs one after another into the output\n"
    "  -y              overwrite an existing output file without asking; without it the command asks when run\n"
    "                  from a terminal and otherwise refuses (exit status 1, the file untouched)\n"
    "  -noautorotate   (before an -i) keep that input's pictures as they are stored: videos from phones are\n"
    "                  otherwise turned upright as their display matrix says\n"
    "  -loglevel LEVEL print the log to stderr from LEVEL on (quiet, panic, fatal, error, warning, info, verbose,\n"
    "                  debug, or a number)\n"
    "  -v N            the task's verbosity; also prints the log to stderr\n"
    "\n"
    "Progress goes to stderr (a bar on a terminal, one line per report otherwise); the output file name is printed\n"
    "on success. Exit status: 0 done, 1 failed or stopped, 2 wrong arguments.\n"
    "\n"
    "Example:\n"
    "  brenlow-cli transcode -i in.mp4 -s 640x360 -vcodec libx264 -b 1000k -acodec aac -ab 128k out.mp4\n";

// Options of the vocabulary that take no value.
const std::set<std::string> kSwitches = {"an",     "vn",     "sn",         "y",         "sameq",    "deinterlace",
                                         "copyts", "shortest", "re",       "intra",     "psnr",     "vstats",
                                         "dump",   "hex",    "loop_input", "isync",     "qphist",   "force_fps",
                                         "xerror", "newvideo", "newaudio", "newsubtitle", "benchmark",
                                         "noautorotate"};

struct TTranscodeJob {
  std::vector<TInputOptions> Inputs;
  TOutputOptions Output;
  std::string LogLevel;  // empty: the log stays silent
  bool Overwrite = false;  // -y
};

void AddOptionLine(std::string& text, const std::string& name, const std::string& value) {
  if (!text.empty()) text += '\n';
  text += name + '=' + value;
}

// The engine applies these record fields after the option text, whatever they hold, so the option lines alone
// would be undone: the last value given also goes into its field. A value the field cannot take stays only in
// the option text, where the engine reports it.
void SetRecordField(TOutputOptions& output, const std::string& name, const std::string& value) {
  constexpr int NoNumber = INT_MIN;
  if (name == "async" || name == "vsync" || name == "padcolor") {
    const int number = StrToIntDef(value, NoNumber);
    if (number == NoNumber) return;
    if (name == "async") output.AudioSync = number;
    else if (name == "vsync") output.VideoSync = number;
    else output.PadColor = static_cast<std::uint32_t>(number);
  } else if (name == "isync") {
    output.InputSync = FlagValue(value);
  } else if (name == "alang") {
    output.AudioLanguage = value;
  } else if (name == "vlang") {
    output.VideoLanguage = value;
  } else if (name == "slang") {
    output.SubtitleLanguage = value;
  }
}

// The log level that a verbosity stands for.
std::string LogLevelForVerbosity(const std::string& verbosity) {
  const int v = std::atoi(verbosity.c_str());
  return v < 0 ? "error" : v == 0 ? "info" : v < 3 ? "verbose" : "debug";
}

// Reads the arguments; false with the reason in error.
bool ParseArguments(const std::vector<std::string>& args, TTranscodeJob& job, std::string& error) {
  std::string pending;  // option lines for the next input, or for the output
  std::string inputOnly;  // an option of the pending lines that only an input takes
  bool haveOutput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--join") {
      job.Output.Join = true;
      continue;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      if (haveOutput) {
        error = "only one output file can be given (\"" + arg + "\")";
        return false;
      }
      job.Output.FileName = arg;
      haveOutput = true;
      continue;
    }
    if (haveOutput) {
      error = "options must come before the output file (\"" + arg + "\")";
      return false;
    }
    const std::string name = arg.substr(1);
    std::string value = "1";
    if (!kSwitches.count(name)) {
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return false;
      }
      value = args[++i];
      if (value.find_first_of("\r\n") != std::string::npos) {
        error = "the value of " + arg + " must be a single line";
        return false;
      }
    }
    if (name == "i") {
      TInputOptions input;
      input.FileName = value;
      input.ExtOptions = pending;
      job.Inputs.push_back(input);
      pending.clear();
      inputOnly.clear();
    } else if (name == "loglevel") {
      job.LogLevel = value;
    } else if (name == "y") {
      job.Overwrite = true;
    } else {
      if (name == "noautorotate" || name == "autorotate") inputOnly = arg;
      if (name == "v" && job.LogLevel.empty()) job.LogLevel = LogLevelForVerbosity(value);
      AddOptionLine(pending, name, value);
      SetRecordField(job.Output, name, value);
    }
  }
  if (job.Inputs.empty()) {
    error = "no input file (-i INPUT)";
    return false;
  }
  if (!haveOutput) {
    error = "no output file";
    return false;
  }
  if (!inputOnly.empty()) {
    error = inputOnly + " applies to an input: give it before that input's -i";
    return false;
  }
  job.Output.ExtOptions = pending;
  return true;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

// The local file an output name stands for; empty for "-", pipes and the other protocols.
std::string LocalOutputPath(const std::string& name) {
  if (name == "-") return "";
  const char* protocol = avio_find_protocol_name(name.c_str());
  if (!protocol || std::strcmp(protocol, "file") != 0) return "";
  return name.compare(0, 5, "file:") == 0 ? name.substr(5) : name;
}

// The engine overwrites what it is told to write; asking first is the command line's part. An existing plain
// file is replaced with -y, or when the user at the terminal says so; without a terminal to ask it is kept.
bool MayWriteOutput(const std::string& name, bool overwrite) {
  if (overwrite) return true;
  const std::string path = LocalOutputPath(name);
  struct stat facts {};
  if (path.empty() || stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return true;
  if (!isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "File '%s' already exists. Exiting.\n", name.c_str());
    return false;
  }
  std::fprintf(stderr, "File '%s' already exists. Overwrite ? [y/N] ", name.c_str());
  std::fflush(stderr);
  char answer[64] = {};
  const bool yes = std::fgets(answer, sizeof answer, stdin) && std::tolower(static_cast<unsigned char>(answer[0])) == 'y';
  if (!yes) std::fprintf(stderr, "Not overwriting - exiting\n");
  return yes;
}

int RunTranscode(const std::vector<std::string>& args) {
  TTranscodeJob job;
  std::string error;
  if (!ParseArguments(args, job, error)) {
    std::fprintf(stderr, "brenlow-cli transcode: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (!job.LogLevel.empty() && !CliSetLogLevel(job.LogLevel)) return 2;
  if (!CliLoadLibraries()) return 1;

  TFFEngine engine;
  const int task = engine.AddTask(job.Inputs[0].FileName, &job.Inputs[0]);
  if (task < 0) return Fail(engine.LastError());
  for (std::size_t i = 1; i < job.Inputs.size(); ++i)
    if (!engine.AddInputFile(task, job.Inputs[i].FileName, &job.Inputs[i])) return Fail(engine.LastError());
  if (!MayWriteOutput(job.Output.FileName, job.Overwrite)) return 1;
  if (!engine.SetOutputFile(task, job.Output.FileName, &job.Output)) return Fail(engine.LastError());

  // Ctrl+C stops the conversion cleanly: the output still gets its trailer and stays playable.
  CatchInterrupts();
  TProgressPrinter printer;
  TTerminateInfo result;
  bool ended = false;
  engine.OnProgress = [&](TCustomFFEngine* sender, PProgressInfo info) {
    if (Interrupted()) sender->StopTasks(false);
    printer.Report(*info);
  };
  engine.OnTerminate = [&](TCustomFFEngine*, const TTerminateInfo& info) {
    if (info.TaskIndex != task) return;
    result = info;
    ended = true;
  };
  engine.StartTask(0);  // sequential: everything happens on this thread
  printer.Finish();
  ReleaseInterrupts();

  if (!ended) return Fail("The conversion did not run.");
  if (result.Exception) return Fail(result.ExceptionMsg);
  if (!result.Finished) return Fail("The conversion was stopped; " + job.Output.FileName + " is incomplete.");
  std::printf("%s\n", job.Output.FileName.c_str());
  return 0;
}

const TCliCommandRegistration kRegistration(
    TCliCommand{"transcode", "convert files with the conversion engine", kUsage, RunTranscode});
}  // namespace
