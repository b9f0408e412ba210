#pragma once
// The error type of the media core: setup and run errors are raised with the user-facing text and caught at
// an operation's or a worker thread's boundary. Nothing of this type crosses into the desktop program.
#include <stdexcept>
#include <string>

class FFmpegException : public std::runtime_error {
public:
  explicit FFmpegException(const std::string& message) : std::runtime_error(message) {}
};

// printf-style formatting into a std::string ("%%" gives one "%").
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
