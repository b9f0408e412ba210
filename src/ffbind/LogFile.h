#pragma once
// A size-bounded log file: lines are appended with a time stamp; when the file passes its limit it is moved to
// "<name>.1" (replacing an older one) and a new file is started, so at most twice the limit is ever kept.
// The desktop program keeps the log sink's lines here so a user can attach them to a bug report.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

class TLogFile {
public:
  TLogFile(std::string fileName, std::int64_t maxBytes);
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  // Thread-safe. Failures to write are ignored: logging must never disturb the program.
  void Append(const std::string& line);
  const std::string& FileName() const { return FFileName; }

private:
  bool OpenLocked();
  std::string FFileName;
  std::int64_t FMaxBytes;
  std::int64_t FSize = 0;
  std::FILE* FFile = nullptr;
  std::mutex FLock;
};

// The default place of the desktop program's log: $XDG_CACHE_HOME/brenlow/brenlow.log (~/.cache/...).
std::string DefaultLogFileName();
