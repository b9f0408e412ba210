#pragma once
// The uninstaller's start: the question (asked only when the program runs under its own name), the
// installation folder (the program's folder), the list read and checked by its first line, and the product
// page from the program's settings.
#include <optional>
#include <string>
#include <vector>

#include "UninstallList.h"

class TUninstallUi;

struct TUninstallStart {
  bool Go = false;        // false: the program ends at once with ExitCode, nothing removed
  int ExitCode = 0;
  std::string InstallDir;  // the program's folder, with a trailing separator
  std::optional<TUninstallList> List;
  std::string ProductPage;
};

// The program's own name, under which it asks before removing anything.
inline constexpr const char* UninstallProgramName = "Uninstall";

// programFile: the running uninstaller's file.
TUninstallStart StartUninstall(const std::string& programFile, TUninstallUi& ui);

// Where an installation puts the program folder below its prefix, and the files of its desktop
// registration (relative to the prefix): fixed when the program is built.
std::string InstalledProgramDir();
std::vector<std::string> RegistrationFiles();

// The settings file the main program uses for an installation in programDir: BRENLOW_SETTINGS_DIR when set,
// else the program folder when it is writable, else the user's configuration folder.
std::string ProgramSettingsFile(const std::string& programDir);
// The value of [Links] ProductPage in that file; empty when there is none.
std::string ReadProductPage(const std::string& settingsFile);
// The running program's file (from /proc/self/exe); fallback when it cannot be read.
std::string RunningProgramFile(const std::string& fallback);
