/*
 * Finds the fixture, media and build folders, hands out temporary folders and runs shell commands
 * for the tests. Environment variables take precedence over the compiled-in fixture and media
 * folders. TempDir records what it creates in one list, which a static object walks when the
 * program ends to delete the folders.
 */
#include "common/TestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

std::string FixturePath(const std::string& name) {
  const char* env = std::getenv("BRENLOW_FIXTURES");
  return std::string(env && *env ? env : BRENLOW_FIXTURES_DIR) + "/" + name;
}

std::string MediaDir() {
  const char* env = std::getenv("BRENLOW_MEDIA");
  // Unlike in FixturePath, a variable set to nothing is kept: it gives "" and so skips the media
  // tests.
  const std::string dir = env ? env : BRENLOW_MEDIA_DIR;
  std::error_code ec;
  return !dir.empty() && fs::is_directory(dir, ec) ? dir : std::string();
}

std::string MediaPath(const std::string& name) { return MediaDir() + "/" + name; }
std::string BinDir() { return BRENLOW_BIN_DIR; }
std::string SourceDir() { return BRENLOW_SOURCE_DIR; }

namespace {
std::mutex g_tempLock;
std::vector<std::string>& TempDirs() {
  static auto* dirs = new std::vector<std::string>;  // outlives the cleanup below
  return *dirs;
}
struct TTempCleanup {
  ~TTempCleanup() {
    if (std::getenv("BRENLOW_KEEP_TEMP")) return;
    std::error_code ec;
    for (const auto& d : TempDirs()) fs::remove_all(d, ec);
  }
} g_cleanup;
}  // namespace

std::string TempDir(const std::string& hint) {
  std::string pattern = (fs::temp_directory_path() / ("brenlow-" + hint + "-XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a null.
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return {};
  std::lock_guard<std::mutex> lock(g_tempLock);
  TempDirs().emplace_back(buf.data());
  return TempDirs().back();
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = pclose(p);
  // A command ended by a signal has no exit status and reports -1, like a failed popen.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// A quote inside closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}
