#pragma once
#include "ffbind/MyUtils.h"  // RoundHalfEven
// How option values are read: integers and decimal numbers with their error texts, switches, texts split into
// lines. Decimal numbers always use "." whatever the user's locale, and TCNumericLocale makes the libraries'
// own number parsing do the same while options are applied.
#include <locale.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Removes the characters up to and including the space (control characters and blanks) from both ends.
std::string TrimText(std::string_view text);
// ASCII lower case.
std::string LowerCaseText(std::string_view text);
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// An integer: optional leading blanks, optional sign, decimal digits (or hexadecimal after "$" or "0x").
// Anything else fails with "'<text>' is not a valid integer value".
int StrToInt(const std::string& text);
std::int64_t StrToInt64(const std::string& text);
int StrToIntDef(const std::string& text, int defaultValue);
// A decimal number with "." as the separator (blanks around it allowed, exponent allowed). Anything else
// fails with "'<text>' is not a valid floating point value".
double StrToFloat(const std::string& text);
double StrToFloatDef(const std::string& text, double defaultValue);
// "flag" values: false only for the exact text "0".
inline bool FlagValue(const std::string& text) { return text != "0"; }
// C strtol / strtod with the C locale (strtod reads "." whatever the locale).
long CStrToL(const char* text, char** end);
double CStrToD(const char* text, char** end);


// Splits a text into lines at CR LF, LF and CR; with literalBreaks the seven characters "<CRLF>" also end a
// line (option texts typed into a single-line field use them).
std::vector<std::string> SplitOptionLines(const std::string& text, bool literalBreaks = true);

// The folder of the running program, with a final "/".
std::string ProgramFolder();

// While alive, the calling thread parses and prints numbers in the C locale (the libraries read option values
// with the C library, which follows the thread's locale). Nests.
class TCNumericLocale {
public:
  TCNumericLocale();
  ~TCNumericLocale();
  TCNumericLocale(const TCNumericLocale&) = delete;
  TCNumericLocale& operator=(const TCNumericLocale&) = delete;

private:
  locale_t FPrevious = nullptr;
  locale_t FNumeric = nullptr;
};
