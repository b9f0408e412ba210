/*
 * Turns text into numbers and times and back, with the same result under every locale. The number
 * parsers trim, let from_chars read and then insist that it used up the whole text; results are
 * stored only on success. ParseClipTime builds on ParseDecimal, and the int form of ParseInteger
 * on the 64-bit one. DecimalText and FixedText give a zero for values that are not finite.
 */
#include "model/TextValues.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

// The result is a view into the caller's characters, so it lasts no longer than they do.
std::string_view TrimText(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Only the bytes A to Z change, so the bytes of other UTF-8 characters pass through untouched.
std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool ContainsText(std::string_view text, std::string_view piece) {
  // find reports an empty piece at position 0, so that case is ruled out first.
  return !piece.empty() && text.find(piece) != std::string_view::npos;
}

bool ParseInteger(std::string_view text, std::int64_t& out) {
  text = TrimText(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use: "12x" gives 12 with end before the x
  // and is refused here, as is a number beyond 64 bits, through ec.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

bool ParseInteger(std::string_view text, int& out) {
  std::int64_t value = 0;
  // 3000000000 fits the 64-bit parse but not an int, and is refused instead of being cut down.
  if (!ParseInteger(text, value) || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int>(value);
  return true;
}

bool ParseDecimal(std::string_view text, double& out) {
  text = TrimText(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  // Only digits, one point and a leading minus: from_chars alone would also take "1e5" and "inf".
  bool digit = false, point = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c == '.' && !point)
      point = true;
    else if (!(c == '-' && i == 0))
      return false;
  }
  // Catches ".", "-" and "-.", which pass the character test above.
  if (!digit) return false;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

std::string DecimalText(double value) {
  if (!std::isfinite(value) || value == 0) return "0";  // also turns -0 into "0"
  // In fixed form the smallest double takes 326 characters, plus one for a minus sign, so 400 hold
  // any value.
  char text[400];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(text, end);
}

std::string FixedText(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  char text[400];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}


std::size_t CharacterCount(std::string_view utf8) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are skipped: "é" is C3 A9 and counts once.
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string FormatDuration(std::int64_t microseconds) {
  if (microseconds < 0) microseconds = 0;
  const std::int64_t seconds = microseconds / 1000000;
  // Cut off, not rounded: 1,999,999 microseconds give 00:00:01.999, and no carry into the seconds
  // can arise.
  const std::int64_t milliseconds = (microseconds % 1000000) * 1000 / 1000000;
  char text[64];
  std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                static_cast<long long>(milliseconds));
  return text;
}

bool ParseClipTime(std::string_view text, std::int64_t& microseconds) {
  // ParseDecimal trims its text and would take the middle field of "0: 1:30", so whitespace is
  // refused here.
  if (text.find_first_of(" \t\r\n") != std::string_view::npos) return false;
  double fields[3];
  std::size_t count = 0;
  while (true) {
    const std::size_t colon = text.find(':');
    // Tested before the parse below, as fields has room for three.
    if (count == 3) return false;  // a fourth field
    // A negative field is no time: "0:0:-5" would put a mark before the start of the file, and "1:-30:0"
    // would add up to a time nobody typed. A minus sign is refused even on a zero.
    if (!ParseDecimal(text.substr(0, colon), fields[count]) || std::signbit(fields[count])) return false;
    ++count;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  if (count != 3) return false;
  // A time too long to count in microseconds (a field of twenty digits) is refused, not wrapped around.
  const double terms[3] = {fields[0] * 3600 * 1e6, fields[1] * 60 * 1e6, fields[2] * 1e6};
  // For "0:1:30.5" the terms are 0, 60,000,000 and 30,500,000, in total 90,500,000. Each term is
  // compared with 2^63 before it is rounded, and each addition is checked too, since terms that
  // fit singly can overflow together.
  std::int64_t total = 0;
  for (const double term : terms)
    if (!(std::fabs(term) < 0x1p63) || __builtin_add_overflow(total, RoundHalfEven(term), &total)) return false;
  microseconds = total;
  return true;
}
