#pragma once
// Helpers of the probe tests.
#include <cstdint>
#include <string>
#include <vector>

#include "probe/AVProbe.h"

// The description's lines (split at "\r\n").
std::vector<std::string> InfoLines(const std::string& text);
// Whole-text match where "~" stands for one digit and "*" for any run of characters.
bool Matches(const std::string& text, const std::string& pattern);
// Size of a file in bytes (-1 when missing).
std::int64_t SizeOfFile(const std::string& path);
// What ffprobe says about a file.
struct TReference {
  bool Opened = false;
  int Video = 0, Audio = 0, Subtitle = 0;
  bool HasDuration = false;
  double Duration = 0;  // seconds
};
TReference AskFfprobe(const std::string& path);
// The files of a folder (regular files only), sorted.
std::vector<std::string> FilesIn(const std::string& folder);
// Restores the process time zone at the end of a scope after the test set TZ.
class TTimeZoneScope {
public:
  explicit TTimeZoneScope(const char* zone);
  ~TTimeZoneScope();

private:
  std::string FOld;
  bool FHadOld = false;
};
