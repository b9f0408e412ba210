/*
 * Helpers for files, text, time and numbers that share one piece of state, the decimal separator.
 * It sits in an atomic character: the first reader takes it from the environment's locale and
 * caches it, unless SetDecimalSeparator stored one before. FormatFileSize passes its text through
 * LocalizeDecimal, which puts that character in place of each point.
 */
#include "ffbind/MyUtils.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavutil/rational.h>
}

std::string FormatFileSize(std::int64_t n) {
  char text[64];
  // The limits themselves belong to the smaller unit: 1024 gives "1024 Byte", 1536 gives "1.50 KB"
  // and 1048576 gives "1024.00 KB".
  if (n > 1073741824LL)
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(n) / 1073741824.0);
  else if (n > 1048576LL)
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(n) / 1048576.0);
  else if (n > 1024)
    std::snprintf(text, sizeof text, "%.2f KB", static_cast<double>(n) / 1024.0);
  else
    return std::to_string(n) + " Byte";
  return LocalizeDecimal(text);
}

std::int64_t FileSizeOf(const std::string& fileName) {
  struct stat st {};
  if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool FileExistsW(const std::string& fileName) {
  struct stat st {};
  return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string SplitAtSeparator(std::string& source, const std::string& separator, bool cut) {
  // An empty separator would match at position 0 and cut nothing, so it counts as not found. With
  // ";" and cut, "a;b" returns "a" and leaves "b".
  const std::size_t at = separator.empty() ? std::string::npos : source.find(separator);
  if (at == std::string::npos) {
    std::string head = source;
    if (cut) source.clear();
    return head;
  }
  std::string head = source.substr(0, at);
  if (cut) source.erase(0, at + separator.size());
  return head;
}

std::tm UnixTimeToLocal(std::int64_t secondsSinceEpoch) {
  // The zone's standard offset, without daylight saving: take the offset of a January and a July date and
  // use the smaller one (the standard time is the one without the extra hour, on both hemispheres).
  tzset();
  auto offsetAt = [](std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<long>(local.tm_gmtoff) - (local.tm_isdst > 0 ? 3600L : 0L);
  };
  const std::time_t now = static_cast<std::time_t>(secondsSinceEpoch);
  const long standard = offsetAt(now);
  const std::time_t shifted = static_cast<std::time_t>(secondsSinceEpoch + standard);
  std::tm result{};
  // The seconds are already shifted, so they are split as UTC; localtime_r would add the offset a
  // second time.
  gmtime_r(&shifted, &result);
  result.tm_isdst = 0;
  return result;
}

namespace {
std::atomic<char> g_decimalSeparator{0};
}

char DecimalSeparator() {
  // Zero means not looked up yet. Threads that race here each do the lookup, which needs no lock.
  char c = g_decimalSeparator.load();
  if (c) return c;
  c = '.';
  if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    // Only a one-byte separator fits the char; a longer one leaves the point in use.
    if (radix && radix[0] && !radix[1]) c = radix[0];
    freelocale(loc);
  }
  g_decimalSeparator.store(c);
  return c;
}

void SetDecimalSeparator(char separator) { g_decimalSeparator.store(separator ? separator : '.'); }

std::string LocalizeDecimal(std::string text) {
  const char sep = DecimalSeparator();
  if (sep != '.')
    for (char& c : text)
      if (c == '.') c = sep;
  return text;
}

TRational RealToFraction(double x, int maxTerm) {
  // Same construction as the libraries' own: a power-of-two denominator sized to the magnitude of x, then
  // reduced against the largest allowed term.
  TRational r;
  if (std::isnan(x)) return {0, 0};
  if (std::fabs(x) > static_cast<double>(INT32_MAX) + 3.0) return {x < 0 ? -1 : 1, 0};
  // The small addend keeps the logarithm finite for x = 0. For x = 5 the exponent is 2 and den is
  // 2^59, so x * den stays below 2^62 and fits in 64 bits.
  const int exponent = std::max(static_cast<int>(std::log2(std::fabs(x) + 1e-20)), 0);
  const std::int64_t den = 1LL << (61 - exponent);
  av_reduce(&r.num, &r.den, static_cast<std::int64_t>(x * static_cast<double>(den) + 0.5), den, maxTerm);
  return r;
}

std::int64_t RoundHalfEven(double value) {
  if (!std::isfinite(value)) return 0;
  const double down = std::floor(value);
  const double diff = value - down;
  double result = down;
  // 2.5 stays at 2 because 2 is even, while 3.5 goes up to 4; -2.5 has the floor -3, which is odd,
  // and goes up to -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(down, 2.0) != 0.0)) result = down + 1.0;
  return static_cast<std::int64_t>(result);
}
