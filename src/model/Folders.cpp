/*
 * Creates a folder with its missing parents and words the reason when a folder cannot be used,
 * asking the file system afresh at each step.
 */
#include "model/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

bool MakeFolder(const std::string& folder, std::string& reason) {
  if (folder.empty()) {
    reason = "no folder is given";
    return false;
  }
  if (IsFolder(folder)) return true;
  if (Exists(folder)) {
    reason = folder + " is not a folder";
    return false;
  }
  // One level after the other from the root, so the reason names the level that could not be made.
  std::size_t at = folder.find_first_not_of('/');
  // at is the start of a name, end the slash after it. "/a//b/" gives the levels "/a" and "/a//b";
  // the slash at the end adds none.
  while (at != std::string::npos) {
    const std::size_t end = folder.find('/', at);
    const std::string level = folder.substr(0, end);
    // A level that exists is no error here, even if another process has just made it; the IsFolder
    // test then rejects a plain file of that name.
    if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) {
      reason = "cannot create " + level + ": " + std::strerror(errno);
      return false;
    }
    if (!IsFolder(level)) {
      reason = level + " is not a folder";
      return false;
    }
    at = end == std::string::npos ? end : folder.find_first_not_of('/', end);
  }
  return true;
}

std::string FolderProblem(const std::string& folder) {
  if (!Exists(folder)) return "the folder " + folder + " does not exist";
  if (!IsFolder(folder)) return folder + " is not a folder";
  // Creating a file in a folder needs both write and search permission.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "the folder " + folder + " cannot be written";
  return std::string();
}
