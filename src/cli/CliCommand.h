#pragma once
// The commands of brenlow-cli. Each command lives in its own file and registers itself with a static
// TCliCommandRegistration, so adding a command touches nothing else.
#include <string>
#include <vector>

struct TCliCommand {
  std::string Name;
  std::string Summary;  // one line for "brenlow-cli --help"
  std::string Usage;    // the text of "brenlow-cli NAME --help"
  // args: the arguments after the command name. Returns the process exit status.
  int (*Run)(const std::vector<std::string>& args) = nullptr;
  // The command plays sound: main starts the program's sound system for it first.
  bool UsesSound = false;
};

const std::vector<TCliCommand>& CliCommands();

struct TCliCommandRegistration {
  explicit TCliCommandRegistration(TCliCommand command);
};

// Shared by the commands: initialises the library sets the command needs; prints the loader's text and
// returns false when they cannot be loaded.
bool CliLoadLibraries();
// Loads the profile catalogue with the user's profiles from the program's folders; prints the reason and
// returns false when the catalogue is missing or broken.
struct TProgramPaths;
class TProfileCatalogue;
bool CliLoadCatalogue(const TProgramPaths& paths, TProfileCatalogue& catalogue);
// Makes the log sink print its lines to stderr from the given level on ("quiet" ... "debug" or a number).
bool CliSetLogLevel(const std::string& level);
