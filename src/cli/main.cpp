// brenlow-cli: the conversion engine, the probe and the profile catalogue on the command line.
#include <clocale>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "ffbind/FFLoader.h"
#include "ffbind/FFLogger.h"
#include "ffbind/MyUtils.h"
#include "ffbind/SoundSystem.h"
#include "model/ProfileCatalogue.h"
#include "model/ProgramPaths.h"

namespace {
// Keeps the list of commands and runs the one named on the command line. Static
// TCliCommandRegistration objects file the commands in Registry before main starts; main matches
// the first argument, answers --help itself and passes the remaining arguments to Run, whose
// result is the exit status. The loading and log level helpers print their own error, so a command
// just returns when they give false.
std::vector<TCliCommand>& Registry() {
  // Built at the first call, because registrations in other source files may run before this
  // file's own static objects exist.
  static std::vector<TCliCommand> commands;
  return commands;
}

void PrintHelp() {
  std::printf(
      "Brenlow %s - video converter on the command line\n\n"
      "Usage: brenlow-cli COMMAND [ARGUMENTS]\n       brenlow-cli COMMAND --help\n\nCommands:\n",
      BRENLOW_VERSION);
  for (const TCliCommand& c : Registry()) std::printf("  %-12s %s\n", c.Name.c_str(), c.Summary.c_str());
  if (Registry().empty()) std::printf("  (none in this build)\n");
  std::printf("\nOptions:\n  --help       show this text\n  --version    show the version\n");
}
}  // namespace

const std::vector<TCliCommand>& CliCommands() { return Registry(); }

TCliCommandRegistration::TCliCommandRegistration(TCliCommand command) {
  auto& r = Registry();
  // Stops at the first name not less than the new one, which keeps the list sorted whatever order
  // the registrations run in: "play" goes before "profiles" even when it comes later.
  auto at = r.begin();
  while (at != r.end() && at->Name < command.Name) ++at;
  r.insert(at, std::move(command));
}

bool CliLoadLibraries() {
  std::string error;
  const std::string folder = "";  // the run path already points at a bundled LibAV/ folder
  if (LoadLibrariesFor(EngineLibraries + ProbeLibraries, folder, error)) return true;
  std::fprintf(stderr, "Can not find required files, please reinstall!\n%s\n", error.c_str());
  return false;
}

bool CliLoadCatalogue(const TProgramPaths& paths, TProfileCatalogue& catalogue) {
  try {
    catalogue.Load(paths.FormatDat(), paths.UserIni());
    return true;
  } catch (const TCatalogueError& e) {
    std::fprintf(stderr, "Can not find required files, please reinstall!\n%s\n", e.what());
    return false;
  }
}

bool CliSetLogLevel(const std::string& level) {
  TFFLogger& log = Logger();
  try {
    // Comes first because a refused name throws; OnLog is then left as it was.
    log.SetLogLevelByName(level);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
  log.TriggerEventInMainThread = false;
  log.OnLog = [](const void*, std::uint32_t, TLogLevel, const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
  };
  return true;
}

int main(int argc, char** argv) {
  // Numbers in option texts always use "." whatever the user's locale.
  std::setlocale(LC_ALL, "");
  // Must follow the LC_ALL call, which would otherwise bring back the user's decimal comma and
  // make strtod stop at the point in "12.5".
  std::setlocale(LC_NUMERIC, "C");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp();
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::printf("brenlow-cli %s\n", BRENLOW_VERSION);
    return 0;
  }
  for (const TCliCommand& c : Registry()) {
    if (c.Name != args[0]) continue;
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Looked for only right after the command name; further on, --help is left to the command.
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
      std::printf("%s", c.Usage.c_str());
      return 0;
    }
    // SDL's sound is started once, here on the main thread, for the commands that play sound.
    std::optional<TSoundSystem> sound;
    // Lives until Run has returned, so the sound system outlasts a player created inside the
    // command.
    if (c.UsesSound) sound.emplace();
    return c.Run(rest);
  }
  std::fprintf(stderr, "brenlow-cli: unknown command '%s' (see brenlow-cli --help)\n", args[0].c_str());
  return 2;
}
