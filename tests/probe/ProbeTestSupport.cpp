/*
 * Gives the probe tests their independent reference values and their text and environment helpers.
 * AskFfprobe runs the external ffprobe and turns its compact output into counts and a duration,
 * which tests hold against the probe's own answers. InfoLines and Matches take the probe's
 * description apart or compare it with a pattern. TTimeZoneScope changes the environment of the
 * whole process, so its scopes must nest and must not overlap with threads that read the time
 * zone.
 */
#include "ProbeTestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>

#include "common/TestSupport.h"

// The text after the last separator is also a line, even when empty: "a\r\n" gives "a" and "", and
// an empty text gives one empty line.
std::vector<std::string> InfoLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t stop = text.find("\r\n", start);
    lines.push_back(text.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
    if (stop == std::string::npos) break;
    start = stop + 2;
  }
  return lines;
}

bool Matches(const std::string& text, const std::string& pattern) {
  // Classic backtracking over the last "*".
  std::size_t t = 0, p = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for nothing; its place and the current text position are remembered
      // for a retry.
      star = p++;
      resume = t;
    } else if (p < pattern.size() &&
               (pattern[p] == '~' ? text[t] >= '0' && text[t] <= '9' : pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      // On a mismatch the last star swallows one more character and matching restarts behind it.
      // With "*ab" on "aab", the first try fails at the second "a", resume becomes 1, and "ab"
      // then matches to the end.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::int64_t SizeOfFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

TReference AskFfprobe(const std::string& path) {
  int status = 0;
  const std::string out = RunCommand(
      "ffprobe -v error -show_entries stream=index,codec_type:format=duration -of compact " + ShellQuote(path) +
          " 2>/dev/null",
      &status);
  TReference ref;
  ref.Opened = status == 0;
  std::istringstream lines(out);
  std::string line;
  std::set<std::string> seen;  // streams of programs are listed twice
  while (std::getline(lines, line)) {
    // Searched anywhere in the line, since a stream listed under a program has other text in
    // front. Cutting from here makes both listings equal, so the set drops the second.
    const std::size_t at = line.find("stream|index=");
    if (at != std::string::npos) {
      if (!seen.insert(line.substr(at)).second) continue;
      if (line.find("codec_type=video") != std::string::npos) ++ref.Video;
      if (line.find("codec_type=audio") != std::string::npos) ++ref.Audio;
      if (line.find("codec_type=subtitle") != std::string::npos) ++ref.Subtitle;
    } else if (line.rfind("format|duration=", 0) == 0) {
      // 16 is the length of "format|duration=".
      const std::string value = line.substr(16);
      ref.HasDuration = value != "N/A";
      if (ref.HasDuration) ref.Duration = std::strtod(value.c_str(), nullptr);
    }
  }
  return ref;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path().string());
  // Directory order is unspecified; ProbeMediaTest deals files out by index, so its parts need the
  // same order each time.
  std::sort(files.begin(), files.end());
  return files;
}

TTimeZoneScope::TTimeZoneScope(const char* zone) {
  // The old value is copied before setenv, which may invalidate the pointer. The flag tells an
  // unset TZ from an empty one, so the destructor knows whether to restore or unset it.
  if (const char* old = std::getenv("TZ")) {
    FOld = old;
    FHadOld = true;
  }
  setenv("TZ", zone, 1);
  tzset();
}

TTimeZoneScope::~TTimeZoneScope() {
  if (FHadOld)
    setenv("TZ", FOld.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
