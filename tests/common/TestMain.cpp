// The main of every test program: loads the media libraries once, as the program does at start-up.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ffbind/FFLoader.h"
#include "ffbind/SoundSystem.h"

int main(int argc, char** argv) {
  // What every test program needs from its environment, whoever starts it; values given from outside win.
  // Programs the tests start inherit them.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // The desktop's message buses are never the tests' business: a test that needs one starts its own. Without
  // this, a test run on a desktop would show its notifications there and hold its login manager's inhibitors.
  // Both buses get one address of this process where nothing listens unless a test starts a bus daemon there:
  // the D-Bus library reads the addresses once, when the sound system starts, so they cannot change later.
  const std::string busAddress = "unix:path=/tmp/brenlow-tests-bus-" + std::to_string(getpid());
  setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress.c_str(), 1);
#ifdef BRENLOW_TSAN
  // The thread sanitizer reads its options when a program starts: set them and start again.
  if (!std::getenv("TSAN_OPTIONS")) {
    setenv("TSAN_OPTIONS", "suppressions=" BRENLOW_TSAN_SUPPRESSIONS, 1);
    execv("/proc/self/exe", argv);
  }
#endif
  std::setlocale(LC_NUMERIC, "C");
  testing::InitGoogleTest(&argc, argv);
  std::string error;
  if (!LoadLibrariesFor(EngineLibraries + ProbeLibraries + PlayerLibraries, "", error)) {
    std::fprintf(stderr, "media libraries: %s\n", error.c_str());
    return 1;
  }
  // The program's sound, started once on the main thread as the programs do (the dummy driver unless a test
  // run asks for another).
  TSoundSystem sound;
  return RUN_ALL_TESTS();
}
