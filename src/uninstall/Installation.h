#pragma once
// What an uninstaller may remove. The list names paths, and a list can be damaged or written by someone else,
// so every path is checked against the installation before anything is deleted:
// - inside the program folder (the uninstaller's own folder): files, links that point inside it, folders;
// - outside it, only what the installation itself puts there: the desktop registration (menu entries and
//   icons, by their exact paths), links in the prefix's bin folder that point into the program folder, and
//   the folders that hold those, up to the prefix.
// The prefix is known only when the program folder sits where the installation puts it (prefix +
// "lib/brenlow"); a copy elsewhere may remove only inside its own folder.
// Paths are compared after the folders on the way have been resolved, so a link to another folder cannot
// lead outside. A path with "." or ".." components, or one that is not absolute, is refused outright.
#include <set>
#include <string>
#include <vector>

enum class TPathCheck {
  pcAllowed,  // may be removed
  pcMissing,  // is not there (already removed): nothing to do
  pcRefused,  // outside the installation, or not the kind of thing the entry says: left alone
};

struct TPathVerdict {
  TPathCheck Check = TPathCheck::pcRefused;
  std::string Path;    // the resolved path to act on (allowed) or the path as checked
  std::string Reason;  // why it is refused
};

class TInstallation {
public:
  // programDir: the uninstaller's folder. layoutDir: where an installation puts the program folder below its
  // prefix ("lib/brenlow"). registration: the desktop registration's files, relative to the prefix.
  TInstallation(const std::string& programDir, const std::string& layoutDir,
                const std::vector<std::string>& registration);

  // Resolved, without a trailing separator.
  const std::string& ProgramDir() const { return FProgramDir; }
  // The installation prefix; empty when the program folder is not in an installed layout.
  const std::string& Prefix() const { return FPrefix; }
  // The registration's files as absolute paths (none without a prefix).
  const std::vector<std::string>& RegistrationFiles() const { return FRegistration; }

  // A file entry: a file or a link (never a folder) that may be deleted.
  TPathVerdict CheckFile(const std::string& path) const;
  // A folder entry: a folder (not a link to one) that may be removed when empty.
  TPathVerdict CheckFolder(const std::string& path) const;

private:
  bool InProgramDir(const std::string& resolved) const;
  bool LinkPointsIntoProgramDir(const std::string& resolvedLink) const;

  std::string FProgramDir;
  std::string FPrefix;
  std::vector<std::string> FRegistration;
  std::set<std::string> FRegistrationSet;
  std::set<std::string> FOutsideFolders;
};

// "/a//b/" -> "/a/b"; empty when the path is not absolute or has a "." or ".." component.
std::string CleanAbsolutePath(const std::string& path);
// The folder part of a clean absolute path ("/a/b" -> "/a", "/a" -> "/").
std::string ParentOf(const std::string& path);
