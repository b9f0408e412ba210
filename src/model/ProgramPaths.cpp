/*
 * Works out a program's folders from where its executable lies, whether that folder can be written
 * to, and a few environment variables. ForExecutable passes ExecutableDir to ForProgramDir, which
 * fills the struct; the folder defaults and MergeDir later read Portable and ProgramDir from it.
 * Paths are only put together as text here, and no folder is created.
 */
#include "model/ProgramPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
std::string HomeDir() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : fs::temp_directory_path().string();
}

std::string XdgDir(const char* variable, const std::string& fallbackUnderHome) {
  const char* value = std::getenv(variable);
  // An unset, empty or relative value falls through to the folder under home.
  if (value && *value == '/') return value;
  return HomeDir() + "/" + fallbackUnderHome;
}

// A lone "/" stays as it is, and an empty name becomes the current folder.
std::string WithoutTrailingSeparator(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? "." : dir;
}
}  // namespace

std::string ExecutableDir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return ".";
  return self.parent_path().string();
}

TProgramPaths TProgramPaths::ForProgramDir(const std::string& programDir) {
  TProgramPaths p;
  p.ProgramDir = WithoutTrailingSeparator(programDir);
  p.DataDir = p.ProgramDir + "/data";
  p.Portable = ::access(p.ProgramDir.c_str(), W_OK) == 0;
  // The override moves only the settings; Portable, and with it the output, snapshot and merge
  // folders, still follows the program folder.
  const char* override = std::getenv("BRENLOW_SETTINGS_DIR");
  if (override && *override)
    p.SettingsDir = WithoutTrailingSeparator(override);
  else
    p.SettingsDir = p.Portable ? p.ProgramDir : XdgDir("XDG_CONFIG_HOME", ".config") + "/brenlow";
  return p;
}

TProgramPaths TProgramPaths::ForExecutable() { return ForProgramDir(ExecutableDir()); }

std::string TProgramPaths::DefaultOutputDir() const {
  return Portable ? ProgramDir + "/Output" : HomeDir() + "/Videos/Brenlow";
}

std::string TProgramPaths::DefaultSnapshotDir() const {
  return Portable ? ProgramDir + "/Snapshot" : HomeDir() + "/Pictures/Brenlow";
}

std::string TProgramPaths::DefaultSoundFile() const { return DataDir + "/Complete.wav"; }

std::string TProgramPaths::MergeDir() const {
  return (Portable ? ProgramDir : XdgDir("XDG_CACHE_HOME", ".cache") + "/brenlow") + "/Merge/";
}
