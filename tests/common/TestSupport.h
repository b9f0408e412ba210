#pragma once
// Paths and small helpers shared by the test programs.
#include <string>

#include <gtest/gtest.h>

// A file made by tests/fixtures/make-fixtures.sh.
std::string FixturePath(const std::string& name);
// The folder of the real-world media set, or "" when it is not present.
std::string MediaDir();
std::string MediaPath(const std::string& name);
// The program folder (build/bin).
std::string BinDir();
std::string SourceDir();
// A fresh, empty folder for one test; removed when the test program ends.
std::string TempDir(const std::string& hint = "t");
// Runs a shell command and returns its standard output; status receives the exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);
// Single-quotes a string for the shell.
std::string ShellQuote(const std::string& text);

#define SKIP_WITHOUT_MEDIA()                                                         \
  do {                                                                               \
    if (MediaDir().empty()) GTEST_SKIP() << "the real-world media folder is absent"; \
  } while (0)
