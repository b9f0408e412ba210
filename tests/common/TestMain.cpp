// The main of every test program: loads the media libraries once, as the program does at start-up.
#include <clocale>
#include <cstdio>

#include <gtest/gtest.h>

#include "ffbind/FFLoader.h"

int main(int argc, char** argv) {
  std::setlocale(LC_NUMERIC, "C");
  testing::InitGoogleTest(&argc, argv);
  std::string error;
  if (!LoadLibrariesFor(EngineLibraries + ProbeLibraries, "", error)) {
    std::fprintf(stderr, "media libraries: %s\n", error.c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
