/*
 * Decides which files and folders an uninstaller may remove; it deletes nothing itself. The
 * constructor works out the program folder, the prefix above it, and the files and folders allowed
 * outside the program folder. CheckFile and CheckFolder then compare each path with these and
 * answer allowed, missing or refused. Paths are resolved on disk before they are compared, so a
 * linked folder is judged by where it really leads. When the constructor stops early, the sets
 * stay empty and fewer paths are allowed.
 */
#include "Installation.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

// realpath allocates its result with malloc, hence the release through free. An empty string means
// that the path does not exist or cannot be resolved.
std::string Resolve(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// Strictly inside: a folder is not inside itself. The character after the common part must be a
// slash, so "/opt/app2" is not inside "/opt/app". Nothing is inside an empty folder name, so an
// unset program folder or prefix permits nothing.
bool IsInside(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  if (folder == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// "/a/b/../c" -> "/a/c", lexically; for the targets of links, which may not exist any more.
std::string Normalise(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root has nothing to remove and is dropped, so "/../x" becomes "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

TPathVerdict Refused(const std::string& path, const std::string& reason) {
  return {TPathCheck::pcRefused, path, reason};
}

}  // namespace

// Collapses slashes, so "/a//b/" becomes "/a/b", and returns an empty string for relative paths
// and for any "." or ".." part. Such parts are refused because striking ".." out of the text gives
// the wrong folder when the part before it is a link.
std::string CleanAbsolutePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  std::string result;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "." || part == "..") return {};
    if (!part.empty()) result += "/" + part;
    start = end + 1;
  }
  return result.empty() ? "/" : result;
}

// Expects a path without a trailing slash: "/a/b" gives "/a", and both "/a" and "/" give "/".
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

TInstallation::TInstallation(const std::string& programDir, const std::string& layoutDir,
                             const std::vector<std::string>& registration) {
  FProgramDir = Resolve(programDir);
  // The root folder holds everything: an uninstaller there could be led anywhere, so it may remove nothing.
  if (FProgramDir == "/") FProgramDir.clear();
  const std::string layout = CleanAbsolutePath("/" + layoutDir);
  // Without a usable layout the prefix stays empty. Then only the program folder and its content
  // can be allowed.
  if (FProgramDir.empty() || layout.empty() || layout == "/") return;
  // The program folder has to end with the layout and have something before it. The layout starts
  // with a slash, so only whole folder names match: "/opt/x/lib/app" with "lib/app" gives the
  // prefix "/opt/x", while "/opt/xlib/app" does not match.
  if (FProgramDir.size() <= layout.size() ||
      FProgramDir.compare(FProgramDir.size() - layout.size(), layout.size(), layout) != 0)
    return;
  FPrefix = FProgramDir.substr(0, FProgramDir.size() - layout.size());
  if (FPrefix.empty()) FPrefix.push_back('/');

  // The folders between the prefix and what the installation puts outside the program folder: these may be
  // removed once empty (the prefix itself included), and no other folder outside the program folder.
  auto addFoldersUpToPrefix = [this](std::string folder) {
    // Climbs until it reaches the prefix. With the prefix "/opt/x", starting at
    // "/opt/x/share/icons" adds that folder and "/opt/x/share"; the prefix is added separately
    // below, unless it is the root.
    while (IsInside(folder, FPrefix)) {
      FOutsideFolders.insert(folder);
      folder = ParentOf(folder);
    }
    if (FPrefix != "/") FOutsideFolders.insert(FPrefix);
  };
  addFoldersUpToPrefix(ParentOf(FProgramDir));
  addFoldersUpToPrefix(Join(FPrefix, "bin"));
  for (const std::string& relative : registration) {
    const std::string file = CleanAbsolutePath(Join(FPrefix, relative));
    // Skips entries that contain "." or ".." parts, and those in the program folder, which
    // InProgramDir already covers.
    if (file.empty() || !IsInside(file, FPrefix) || IsInside(file, FProgramDir)) continue;
    FRegistration.push_back(file);
    FRegistrationSet.insert(file);
    addFoldersUpToPrefix(ParentOf(file));
  }
}

bool TInstallation::InProgramDir(const std::string& resolved) const { return IsInside(resolved, FProgramDir); }

bool TInstallation::LinkPointsIntoProgramDir(const std::string& resolvedLink) const {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(resolvedLink.c_str(), target.data(), target.size());
  // readlink cuts a long target without saying so, so a completely filled buffer may be incomplete
  // and counts as not pointing into the program folder.
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return false;
  target.resize(static_cast<std::size_t>(length));
  // A relative target counts from the link's folder, which is already resolved.
  const std::string absolute = target[0] == '/' ? target : Join(ParentOf(resolvedLink), target);
  // The target itself may be gone (the list deletes the program's files before or after its links): judge
  // it by its name, with the folders that still exist resolved.
  std::string normal = Normalise(absolute);
  const std::string folder = Resolve(ParentOf(normal));
  if (!folder.empty()) normal = Join(folder, normal.substr(normal.rfind('/') + 1));
  // A link to the program folder itself is accepted too, which IsInside alone would reject.
  return IsInside(normal, FProgramDir) || normal == FProgramDir;
}

TPathVerdict TInstallation::CheckFile(const std::string& path) const {
  const std::string clean = CleanAbsolutePath(path);
  if (clean.empty()) return Refused(path, "not an absolute path without \".\" or \"..\"");
  if (clean == "/") return Refused(path, "not a file");
  // Only the folder is resolved, not the last name. A link is thus judged as the link itself,
  // since removing it leaves its target in place.
  const std::string folder = Resolve(ParentOf(clean));
  if (folder.empty()) return {TPathCheck::pcMissing, clean, {}};
  const std::string file = Join(folder, clean.substr(clean.rfind('/') + 1));
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return {TPathCheck::pcMissing, file, {}};
  if (S_ISDIR(info.st_mode)) return Refused(path, "a folder, not a file");
  const bool link = S_ISLNK(info.st_mode);
  if (InProgramDir(file)) {
    if (link && !LinkPointsIntoProgramDir(file)) return Refused(path, "a link pointing outside the installation");
    return {TPathCheck::pcAllowed, file, {}};
  }
  if (!FPrefix.empty()) {
    // A registered file is allowed only while it is not a link. The set holds names below the
    // resolved prefix, so a file reached through a folder linked to elsewhere does not match.
    if (FRegistrationSet.count(file) && !link) return {TPathCheck::pcAllowed, file, {}};
    // Outside the program folder, links are allowed only directly in "bin", and only when they
    // lead into the program folder.
    if (link && folder == Join(FPrefix, "bin") && LinkPointsIntoProgramDir(file))
      return {TPathCheck::pcAllowed, file, {}};
  }
  return Refused(path, "outside the installation");
}

TPathVerdict TInstallation::CheckFolder(const std::string& path) const {
  const std::string clean = CleanAbsolutePath(path);
  if (clean.empty()) return Refused(path, "not an absolute path without \".\" or \"..\"");
  struct stat info {};
  // lstat looks at a link itself instead of following it. This depends on the cleaned path having
  // no trailing slash, with which the link would be followed.
  if (::lstat(clean.c_str(), &info) != 0) return {TPathCheck::pcMissing, clean, {}};
  if (S_ISLNK(info.st_mode)) {
    return Refused(path, "a link, not a folder");
  } else if (!S_ISDIR(info.st_mode)) {
    return Refused(path, "not a folder");
  }
  const std::string folder = Resolve(clean);
  if (folder.empty()) return {TPathCheck::pcMissing, clean, {}};
  // The program folder needs its own comparison because InProgramDir covers only what lies below
  // it. Whether the folder is empty is not examined here.
  if ((!FProgramDir.empty() && folder == FProgramDir) || InProgramDir(folder) || FOutsideFolders.count(folder))
    return {TPathCheck::pcAllowed, folder, {}};
  return Refused(path, "outside the installation");
}
