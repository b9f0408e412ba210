/*
 * Turns option text into numbers, strings and lines by fixed rules that don't depend on the locale
 * in effect. Two internal parsers report failure by returning false; the public conversions wrap
 * them and either throw FFmpegException or hand back the caller's default. Floating point text and
 * the two C-style wrappers go through one shared C locale, while a scoped object can switch the
 * calling thread's number format for code that takes no locale argument.
 */
#include "engine/OptionValues.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "ffbind/FFmpegException.h"

namespace {
// One C locale for the whole process, made on first use and kept until exit.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// Control characters count as blank too. The unsigned cast keeps bytes from 0x80 up, as in UTF-8
// text, from turning negative and being trimmed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Reads an integer in the string library's rules; false when the whole text is not one.
bool ParseInteger(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& result) {
  // Only leading spaces are skipped: " 12" is read, but "12 " fails in the digit loop.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix without digits, such as "-", "$" or "0x", is no number.
  if (i >= text.size()) return false;
  unsigned long long value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    value = value * base + digit;
    if (value > (1ULL << 63)) return false;
  }
  // Hexadecimal text may give the bit pattern of a negative number of the target width.
  if (base == 16 && !negative && high == INT_MAX && value > static_cast<unsigned long long>(INT_MAX) &&
      value <= 0xFFFFFFFFULL) {
    // With the int range "$FFFFFFFE" becomes -2; StrToInt64 passes a larger upper limit, so there
    // it stays 4294967294.
    result = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return true;
  }
  if (value == (1ULL << 63) && !negative) return false;
  // Subtracting 1 before negating lets a magnitude of 2^63 reach INT64_MIN without signed
  // overflow: -(2^63 - 1) - 1.
  const std::int64_t signedValue =
      negative ? -static_cast<std::int64_t>(value - 1) - 1 : static_cast<std::int64_t>(value);
  if (signedValue < low || signedValue > high) return false;
  result = signedValue;
  return true;
}

bool ParseFloat(const std::string& text, double& result) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  if (first == last) return false;
  const std::string body = text.substr(first, last - first);
  // Only plain decimal notation: strtod would also take "inf", "nan" and hexadecimal numbers.
  for (char c : body)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
  char* end = nullptr;
  // strtod sets errno only on failure, so an older ERANGE would otherwise reject a good number.
  errno = 0;
  const double value = CStrToD(body.c_str(), &end);
  // The end check refuses partly read text: "1.2.3" stops at the second point. "1e999" is refused
  // through ERANGE.
  if (end == body.c_str() || *end != '\0' || errno == ERANGE) return false;
  result = value;
  return true;
}
}  // namespace

std::string TrimText(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

// Changes ASCII letters only, so UTF-8 bytes pass through and the result is the same under every
// locale.
std::string LowerCaseText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) { return LowerCaseText(a) == LowerCaseText(b); }

int StrToInt(const std::string& text) {
  std::int64_t value = 0;
  if (!ParseInteger(text, INT_MIN, INT_MAX, value))
    throw FFmpegException("'" + text + "' is not a valid integer value");
  return static_cast<int>(value);
}

std::int64_t StrToInt64(const std::string& text) {
  std::int64_t value = 0;
  if (!ParseInteger(text, INT64_MIN, INT64_MAX, value))
    throw FFmpegException("'" + text + "' is not a valid integer value");
  return value;
}

// The default also replaces well-formed numbers outside the int range.
int StrToIntDef(const std::string& text, int defaultValue) {
  std::int64_t value = 0;
  return ParseInteger(text, INT_MIN, INT_MAX, value) ? static_cast<int>(value) : defaultValue;
}

double StrToFloat(const std::string& text) {
  double value = 0;
  if (!ParseFloat(text, value)) throw FFmpegException("'" + text + "' is not a valid floating point value");
  return value;
}

double StrToFloatDef(const std::string& text, double defaultValue) {
  double value = 0;
  return ParseFloat(text, value) ? value : defaultValue;
}

// Base 0 takes the base from the prefix, so "010" gives 8 here but 10 from StrToInt.
long CStrToL(const char* text, char** end) { return strtol_l(text, end, 0, CLocale()); }
double CStrToD(const char* text, char** end) { return strtod_l(text, end, CLocale()); }


// Inner empty lines are kept, but a final break adds none: "a\n\nb\n" gives "a", "", "b". Empty
// text gives no lines.
std::vector<std::string> SplitOptionLines(const std::string& text, bool literalBreaks) {
  static const std::string literalBreak = "<CRLF>";
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size();) {
    if (literalBreaks && text.compare(i, literalBreak.size(), literalBreak) == 0) {
      lines.push_back(std::move(line));
      // A moved-from string has unspecified content, so it is cleared before reuse.
      line.clear();
      i += literalBreak.size();
    } else if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    } else {
      line += text[i++];
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string ProgramFolder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  // readlink writes no terminating zero, so the length must come from its result.
  std::string folder(path, static_cast<std::size_t>(n));
  const std::size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string("./") : folder.substr(0, slash + 1);
}

TCNumericLocale::TCNumericLocale() {
  // Only the number category changes; character classes and messages stay as the thread had them.
  FPrevious = uselocale(static_cast<locale_t>(0));
  locale_t base = duplocale(FPrevious);
  // On success the new locale takes over base; on failure base is still ours and must be freed.
  FNumeric = base ? newlocale(LC_NUMERIC_MASK, "C", base) : static_cast<locale_t>(0);
  if (!FNumeric && base) freelocale(base);
  if (FNumeric) uselocale(FNumeric);
}

// The previous locale goes back before the free, since a locale in use must not be freed.
// uselocale acts per thread, so destroy the object on the thread that made it, nested ones in
// reverse order.
TCNumericLocale::~TCNumericLocale() {
  if (!FNumeric) return;
  uselocale(FPrevious);
  freelocale(FNumeric);
}
