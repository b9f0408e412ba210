/*
 * One lock covers an append from opening to flush. The file is opened by the first line, not by
 * the constructor, and its size is read from disk at that point and then counted in memory. When
 * the limit is reached, the same call closes the file, renames it and opens a fresh one.
 */
#include "ffbind/LogFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

TLogFile::TLogFile(std::string fileName, std::int64_t maxBytes) : FFileName(std::move(fileName)), FMaxBytes(maxBytes) {}

TLogFile::~TLogFile() {
  if (FFile) std::fclose(FFile);
}

bool TLogFile::OpenLocked() {
  if (FFile) return true;
  std::error_code ec;
  const std::filesystem::path path(FFileName);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  FFile = std::fopen(FFileName.c_str(), "ab");
  if (!FFile) return false;
  struct stat st {};
  FSize = ::fstat(fileno(FFile), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
  return true;
}

void TLogFile::Append(const std::string& line) {
  std::lock_guard<std::mutex> lock(FLock);
  if (!OpenLocked()) return;
  // The 32 leaves room for the 20-byte stamp and the newline. With a limit of 1000 and 900 bytes
  // written, a 68-byte line still fits and a 69-byte one rotates. An empty file takes a line of
  // any length.
  if (FSize > 0 && FSize + static_cast<std::int64_t>(line.size()) + 32 > FMaxBytes) {
    std::fclose(FFile);
    FFile = nullptr;
    std::error_code ec;
    std::filesystem::rename(FFileName, FFileName + ".1", ec);
    if (!OpenLocked()) return;
  }
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  const int n = std::fprintf(FFile, "%s%s\n", stamp, line.c_str());
  if (n > 0) FSize += n;
  std::fflush(FFile);
}

std::string DefaultLogFileName() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.cache";
  else
    base = "/tmp";
  return base + "/brenlow/brenlow.log";
}
