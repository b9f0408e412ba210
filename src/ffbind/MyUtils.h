#pragma once
// Small file, text and number helpers shared by the engine, the probe, the player and the model. File names
// are UTF-8 strings. Handing work to the main thread is in ffbind/MainThread.h.
#include <cstdint>
#include <ctime>
#include <string>

// Byte count as text: "%.2f GB", "%.2f MB", "%.2f KB" above 2^30, 2^20 and 1024 bytes, else "%d Byte".
std::string FormatFileSize(std::int64_t n);
// Size of an existing regular file, or -1 (missing, a folder, unreadable).
std::int64_t FileSizeOf(const std::string& fileName);
// True when the name denotes an existing file that is not a folder.
bool FileExistsW(const std::string& fileName);
// Text before the first separator (the whole source when there is none). With cut, the source loses that head
// and the separator (and becomes empty when there was no separator).
std::string SplitAtSeparator(std::string& source, const std::string& separator, bool cut);
// Seconds since 1970-01-01 UTC to local date and time: the zone's standard offset is added, daylight saving
// is not applied. The result is a broken-down time with the local wall-clock fields.
std::tm UnixTimeToLocal(std::int64_t secondsSinceEpoch);

// The decimal separator of the user's locale (used where a number is shown to the user). The desktop program
// may set it from its own locale; by default it is read from the environment's LC_NUMERIC.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
// Replaces the "." of a number formatted in the C locale with the user's decimal separator.
std::string LocalizeDecimal(std::string text);

// ---- Numbers ---------------------------------------------------------------------------------------------
template <typename T>
constexpr T Clip(T value, T low, T high) {
  return value < low ? low : (value > high ? high : value);
}
// Nearest integer, halves to the even neighbour (0 for NaN and infinities).
std::int64_t RoundHalfEven(double value);
// A real number as a reduced fraction whose terms do not exceed maxTerm (the libraries' rule).
struct TRational {
  int num = 0;
  int den = 1;
};
TRational RealToFraction(double x, int maxTerm);
