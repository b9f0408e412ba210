// brenlow-cli info FILE...: the probe's description of each file.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "probe/AVProbe.h"

namespace {
// The description uses "\r\n" between lines (other parts of the program cut values out of it); a terminal
// and the usual text tools want plain line feeds.
std::string WithLineFeeds(const std::string& text) {
  // Drops a '\r' only when a '\n' follows: "a\r\nb" becomes "a\nb", while a lone '\r' inside a tag
  // stays.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// Reads the whole command line before opening anything, so a wrong option after several good files
// still ends with status 2 and no description printed. Options may stand between the files.
int RunInfo(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string logLevel;
  bool optionsDone = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsDone && a == "--") {
      optionsDone = true;
    } else if (!optionsDone && (a == "--loglevel" || a == "-v")) {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "brenlow-cli info: %s needs a level (quiet ... debug)\n", a.c_str());
        return 2;
      }
      // The next argument is the level even if it starts with '-'; when the option is repeated,
      // the last level counts.
      logLevel = args[++i];
    } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "brenlow-cli info: unknown option '%s' (see brenlow-cli info --help)\n", a.c_str());
      return 2;
    } else {
      // A lone "-" also ends up here, because the option test above asks for more than one
      // character.
      files.push_back(a);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "brenlow-cli info: no file given (see brenlow-cli info --help)\n");
    return 2;
  }
  if (!CliLoadLibraries()) return 1;
  if (!logLevel.empty() && !CliSetLogLevel(logLevel)) return 2;

  // One probe serves all files, which is why each opened file is closed before the next round.
  TCustomAVProbe probe;
  bool anyFailed = false;
  for (const std::string& file : files) {
    bool opened = false;
    // There are two kinds of failure: an exception ends the command at once with status 1, while a
    // plain false is reported and the next file follows.
    try {
      opened = probe.OpenFile(file);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    if (!opened) {
      std::fprintf(stderr, "%s\n", WithLineFeeds(probe.LastError()).c_str());
      std::fflush(stderr);
      anyFailed = true;
      continue;
    }
    const std::string text = WithLineFeeds(probe.GetFormatInfoText());
    // Written by length and not as a format string, so a '%' in a tag is printed as it stands.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputs("\n\n", stdout);
    probe.CloseFile();
  }
  std::fflush(stdout);
  return anyFailed ? 1 : 0;
}

// Built before main runs, which puts the command into the list without a call from elsewhere.
const TCliCommandRegistration registration({
    "info",
    "describe media files: format, duration, size, bit rate, tags and streams",
    "Usage: brenlow-cli info [--loglevel LEVEL] FILE...\n"
    "\n"
    "Opens each FILE with the media probe and prints its description, followed by an empty line:\n"
    "file name, format, size, duration, start time, bit rate, creation time, tags, programs, and one line\n"
    "per stream (codec, picture size, frame rate, sample rate, channels, start time, duration).\n"
    "\n"
    "A file that cannot be opened is reported on standard error and the next file follows; the exit\n"
    "status is then 1 (0 when every file was described, 2 for a wrong command line).\n"
    "\n"
    "Options:\n"
    "  --loglevel LEVEL, -v LEVEL   also show the libraries' messages from LEVEL on on standard error\n"
    "                               (quiet, panic, fatal, error, warning, info, verbose, debug)\n"
    "  --                           everything after this is a file name\n",
    RunInfo,
});
}  // namespace
