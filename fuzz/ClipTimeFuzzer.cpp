// A typed clip time (the clip dialog's start and end fields, the command line's clip option): any text is
// refused or gives a time, and a time the program writes itself reads back as the same time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "model/TextValues.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::int64_t microseconds = -5;
  if (!ParseClipTime(text, microseconds)) {
    FUZZ_CHECK(microseconds == -5, "a refused time leaves the value alone");
    return 0;
  }
  std::size_t colons = 0;
  for (const char c : text) {
    FUZZ_CHECK((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == ':',
               "a time holds only digits, points, signs and colons: " + std::string(text));
    colons += c == ':';
  }
  FUZZ_CHECK(colons == 2, "a time has three fields: " + std::string(text));
  FUZZ_CHECK(microseconds >= 0, "a time is never before the start: " + std::string(text));

  // The time as the program shows it reads back to the millisecond; beyond 2^53 microseconds a double no longer
  // holds every value, so the check stops there.
  if (microseconds < (std::int64_t{1} << 53)) {
    const std::string shown = FormatDuration(microseconds);
    std::int64_t again = -1;
    FUZZ_CHECK(ParseClipTime(shown, again), "the shown time reads back: " + shown);
    FUZZ_CHECK(again == microseconds / 1000 * 1000, "the shown time reads back the same: " + shown);
  }
  return 0;
}
