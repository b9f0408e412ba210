/*
 * Decides whether a removal may go ahead and gathers what it needs. StartUninstall asks the
 * question, reads the list beside the program, checks write access to the folder and finally looks
 * up the product page. The first check that fails ends it with Go still false: a declined question
 * leaves exit code 0, the others set 1. Paths stay 8-bit strings throughout and become QString
 * only for messages.
 */
#include "UninstallStart.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include <QFile>
#include <QString>

#include "UninstallUi.h"

#ifndef BRENLOW_INSTALL_PROGRAM_DIR
#define BRENLOW_INSTALL_PROGRAM_DIR "lib/brenlow"
#endif
#ifndef BRENLOW_REGISTRATION_FILES
#define BRENLOW_REGISTRATION_FILES ""
#endif

namespace {

// A name without a slash is taken to lie in the current folder, and "/x" gives "/". The result is
// never empty, which StartUninstall relies on when it calls back().
std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

std::string NameOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

// After a failure bytes may hold only a part of the file, so callers use it only when the result
// is true.
bool ReadFile(const std::string& fileName, std::string& bytes) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[65536];
  bool ok = true;
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the call before anything was read, so the read is repeated.
      if (errno == EINTR) continue;
      ok = false;  // a folder, or a file that cannot be read
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

std::string Trimmed(const std::string& text) {
  // The parameter is unsigned because std::isspace is undefined for negative char values.
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  auto begin = std::find_if_not(text.begin(), text.end(), space);
  // The backward search stops at begin, so a text of nothing but spaces gives an empty string and
  // not a reversed range.
  auto end = std::find_if_not(text.rbegin(), std::make_reverse_iterator(begin), space).base();
  return std::string(begin, end);
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// A variable that is set but empty counts as not set.
std::string EnvironmentFolder(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string();
}

}  // namespace

std::string InstalledProgramDir() { return BRENLOW_INSTALL_PROGRAM_DIR; }

std::vector<std::string> RegistrationFiles() {
  std::vector<std::string> files;
  std::istringstream list(BRENLOW_REGISTRATION_FILES);
  // Empty pieces are dropped: "a::b" gives "a" and "b".
  for (std::string file; std::getline(list, file, ':');)
    if (!file.empty()) files.push_back(file);
  return files;
}

std::string ProgramSettingsFile(const std::string& programDir) {
  std::string folder = EnvironmentFolder("BRENLOW_SETTINGS_DIR");
  if (folder.empty()) {
    if (::access(programDir.c_str(), W_OK) == 0) {
      folder = programDir;
    } else {
      folder = EnvironmentFolder("XDG_CONFIG_HOME");
      // The XDG specification allows only absolute paths here, so a relative value is ignored in
      // favour of the default below HOME.
      if (folder.empty() || folder[0] != '/') folder = EnvironmentFolder("HOME") + "/.config";
      folder += "/brenlow";
    }
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/Setup.ini";
}

std::string ReadProductPage(const std::string& settingsFile) {
  std::string bytes;
  if (!ReadFile(settingsFile, bytes)) return {};
  std::istringstream lines(bytes);
  bool inLinks = false;
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (line.size() >= 2 && line.front() == '[' && line.find(']') != std::string::npos) {
      // "[ links ]" opens the section too, and a header with another name closes it again.
      inLinks = SameText(Trimmed(line.substr(1, line.find(']') - 1)), "Links");
      continue;
    }
    const std::size_t equals = line.find('=');
    // An empty line has no equals sign, so that test must come before front(), which needs at
    // least one character.
    if (!inLinks || equals == std::string::npos || line.front() == ';' || line.front() == '#') continue;
    // Only the first equals sign separates, so "ProductPage = a?b=c" gives "a?b=c". The first
    // matching line wins, even when its value is empty.
    if (SameText(Trimmed(line.substr(0, equals)), "ProductPage")) return Trimmed(line.substr(equals + 1));
  }
  return {};
}

std::string RunningProgramFile(const std::string& fallback) {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path without an error, so a completely filled buffer is treated as a cut
  // one.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return fallback;
  path.resize(static_cast<std::size_t>(length));
  return path;
}

TUninstallStart StartUninstall(const std::string& programFile, TUninstallUi& ui) {
  TUninstallStart start;
  // Renamed copies (a test, a script's own copy) go ahead without asking.
  if (NameOf(programFile) == UninstallProgramName && !ui.Confirm(UninstallTexts::Question)) return start;

  std::string folder = FolderOf(programFile);
  start.InstallDir = folder.back() == '/' ? folder : folder + "/";
  std::string bytes;
  // An unreadable file and a wrong first line both leave List empty and end in the same error.
  if (ReadFile(start.InstallDir + std::string(UninstallListFileName), bytes)) start.List = ParseUninstallList(bytes);
  if (!start.List) {
    ui.Error(UninstallTexts::Error);
    start.ExitCode = 1;
    return start;
  }
  // Without the right to change the installation folder nothing could be removed, and the end would report
  // a removal that did not happen (an installation for every user, started from a user's menu).
  if (::access(folder.c_str(), W_OK) != 0) {
    ui.Error(UninstallTexts::Error, QString("You may not remove files from %1. Run Uninstall as the user who "
                                            "installed Brenlow (for an installation for every user: sudo %2).")
                                        .arg(QFile::decodeName(QByteArray::fromStdString(folder)),
                                             QFile::decodeName(QByteArray::fromStdString(programFile))));
    // The list was already parsed; a start that is refused hands none on.
    start.List.reset();
    start.ExitCode = 1;
    return start;
  }
  start.ProductPage = ReadProductPage(ProgramSettingsFile(folder));
  start.Go = true;
  return start;
}
