#pragma once
#include "ffbind/MyUtils.h"  // RoundHalfEven
// Number and text helpers of the task model. Every number the model reads from or writes to its files and
// option records uses "." as the decimal point, whatever the user's locale: those texts are data, not display.
#include <cstdint>
#include <string>
#include <string_view>

// Whitespace (spaces, tabs, CR, LF) removed at both ends.
std::string_view TrimText(std::string_view text);
// ASCII lower case / case-insensitive comparison (names, encoders and list items are ASCII).
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
bool ContainsText(std::string_view text, std::string_view piece);  // case-sensitive; an empty piece never occurs

// Strict decimal integer: optional surrounding whitespace, optional sign, digits only. False leaves out alone.
bool ParseInteger(std::string_view text, std::int64_t& out);
bool ParseInteger(std::string_view text, int& out);
// Strict decimal number ("29.97", "-1", "25"); no exponent, no hex, no "inf"/"nan".
bool ParseDecimal(std::string_view text, double& out);

// Shortest decimal text that reads back as the same value, never in exponent form: 29.97 -> "29.97",
// 25.0 -> "25", 96.5 -> "96.5".
std::string DecimalText(double value);
// A value with a fixed number of decimals ("8.46").
std::string FixedText(double value, int decimals);


// Number of characters of a UTF-8 text (code points; a stray byte counts as one).
std::size_t CharacterCount(std::string_view utf8);

// A duration in microseconds as "HH:MM:SS.mmm" (hours not wrapped at 24).
std::string FormatDuration(std::int64_t microseconds);
// A typed time as the clip dialog takes it: exactly three fields split at ":" ("0:1:30.5"), no spaces, each a
// decimal number (fractions allowed in every field) that is not negative. The value is Round(h x 3600e6) +
// Round(m x 60e6) + Round(s x 1e6) microseconds, each term rounded by itself. False, leaving out alone, also
// when the time does not fit in 64-bit microseconds.
bool ParseClipTime(std::string_view text, std::int64_t& microseconds);
