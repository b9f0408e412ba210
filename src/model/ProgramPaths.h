#pragma once
// Where the program finds its files. Read-only data (the catalogue format.dat, the old-film clip, sounds)
// comes from the data folder beside the executables. The settings (Setup.ini, User.ini) live beside the
// program when that folder is writable (a portable copy, the build folder), else in the user's
// configuration folder; the same choice decides where the default output, snapshot and merge folders are.
#include <string>

struct TProgramPaths {
  std::string ProgramDir;   // folder of the executable, no trailing separator
  std::string DataDir;      // ProgramDir + "/data"
  std::string SettingsDir;  // folder of Setup.ini and User.ini
  bool Portable = true;     // the program folder is writable: settings and default folders live there

  std::string SetupIni() const { return SettingsDir + "/Setup.ini"; }
  std::string UserIni() const { return SettingsDir + "/User.ini"; }
  std::string FormatDat() const { return DataDir + "/format.dat"; }
  std::string OldFilmDat() const { return DataDir + "/oldfilm.dat"; }

  // Defaults of the folder and file settings (Setup.ini): beside the program for a portable copy, else in
  // the user's home (Videos/Brenlow, Pictures/Brenlow) and cache folders.
  std::string DefaultOutputDir() const;
  std::string DefaultSnapshotDir() const;
  std::string DefaultSoundFile() const;
  // Temporary folder of the converted members of a merge group, with a trailing separator.
  std::string MergeDir() const;

  // Paths for a program installed in programDir. The environment variable BRENLOW_SETTINGS_DIR, when set,
  // names the settings folder instead (a second set of settings, or a test's own folder).
  static TProgramPaths ForProgramDir(const std::string& programDir);
  // Paths for the running executable (its folder is read from /proc/self/exe).
  static TProgramPaths ForExecutable();
};

// Folder of the running executable, or "." when it cannot be found.
std::string ExecutableDir();
