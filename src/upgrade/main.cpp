// brenlow-upgrade: installs an update that Brenlow downloaded, then starts Brenlow again. Brenlow starts it and ends;
// it waits for Brenlow to be gone, puts the verified files listed in Update.dat in place (Upgrade.h) when the
// update's signed manifest offers a version newer than its own, and starts the program named there. When the update
// cannot be installed it says why, and the old copy, left as it was, starts again.
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "upgrade/UpdateList.h"
#include "upgrade/Upgrade.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* Usage =
    "Usage: brenlow-upgrade [--wait PID] [--key PUBLIC_KEY] [--quiet] [UPDATE_LIST]\n"
    "Installs an update that Brenlow downloaded into the folder of this program: the files listed in Update.dat\n"
    "there (UPDATE_LIST, when given, must name that file), each carrying the publisher's signature. The update's\n"
    "manifest (UpdateFiles/Update.manifest, signed by the publisher too) must offer a version newer than\n"
    "Brenlow " BRENLOW_VERSION " and name exactly these files, each at its place and with its SHA-256. Then\n"
    "starts Brenlow again. Brenlow starts this program by itself after a download; there is no need to run it\n"
    "by hand.\n"
    "\n"
    "  --wait PID        first wait (up to a minute) for the process PID, the Brenlow that downloaded, to end\n"
    "  --key PUBLIC_KEY  the publisher's Ed25519 public key in base64 (default: the key Brenlow ships with)\n"
    "  --quiet           print why an update could not be installed instead of showing it (also without a\n"
    "                    display)\n"
    "  --help            this text\n"
    "\n"
    "Exit status: 0 installed, 1 not installed (the old files are kept), 2 wrong use.\n";

constexpr int WaitLimitMs = 60000;

bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

std::string OwnFolder(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) self = fs::absolute(argv0, ec);
  return self.parent_path().string();
}

// Starts the program in a session of its own; it outlives this one.
bool StartProgram(const std::string& program, const std::string& folder) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const std::string previous = fs::current_path().string();
  std::error_code ignored;
  fs::current_path(folder, ignored);
  char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  fs::current_path(previous, ignored);
  if (error != 0) std::fprintf(stderr, "brenlow-upgrade: cannot start %s: %s\n", program.c_str(), std::strerror(error));
  return error == 0;
}

void ShowFailure(int argc, char** argv, const std::string& reason, bool quiet) {
  const std::string text = "The update could not be installed: " + reason + ".\nBrenlow stays as it was.";
  std::fprintf(stderr, "brenlow-upgrade: %s\n", text.c_str());
  if (quiet || !HasDisplay()) return;
  QApplication app(argc, argv);
  QMessageBox::warning(nullptr, "Brenlow", QString::fromStdString(text));
}

}  // namespace

int main(int argc, char** argv) {
  int waitPid = 0;
  std::string key;
  std::string listArgument;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (argument == "--quiet") {
      quiet = true;
    } else if ((argument == "--wait" || argument == "--key") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (argument == "--key") {
        key = value;
      } else {
        char* end = nullptr;
        waitPid = static_cast<int>(std::strtol(value.c_str(), &end, 10));
        if (value.empty() || *end != '\0' || waitPid <= 0) {
          std::fprintf(stderr, "brenlow-upgrade: --wait needs a process id, not \"%s\"\n\n%s", value.c_str(), Usage);
          return 2;
        }
      }
    } else if (argument.rfind("-", 0) != 0 && listArgument.empty()) {
      listArgument = argument;
    } else {
      std::fprintf(stderr, "brenlow-upgrade: unknown option %s\n\n%s", argument.c_str(), Usage);
      return 2;
    }
  }

  const std::string programDir = OwnFolder(argv[0]);
  const std::optional<TPublicKey> publisher = PublisherKey(key);
  if (!publisher) {
    std::fprintf(stderr, "brenlow-upgrade: \"%s\" is not an Ed25519 public key in base64\n", key.c_str());
    return 2;
  }
  if (!listArgument.empty()) {
    std::error_code ec;
    const fs::path given = fs::weakly_canonical(listArgument, ec);
    const fs::path own = fs::weakly_canonical(fs::path(programDir) / std::string(UpdateListFileName), ec);
    if (given != own) {
      std::fprintf(stderr, "brenlow-upgrade: installs only the update in its own folder (%s), not %s\n",
                   own.c_str(), listArgument.c_str());
      return 2;
    }
  }

  // Files are replaced by rename, which a running copy survives; but a copy still running would keep the new
  // one from starting (one copy per session).
  const bool ended = waitPid <= 0 || WaitForProcessEnd(waitPid, WaitLimitMs);
  if (!ended)
    std::fprintf(stderr, "brenlow-upgrade: Brenlow (process %d) has not ended; not starting it again\n", waitPid);

  TUpgrader upgrader(programDir, *publisher, BRENLOW_VERSION);
  std::string reason;
  const bool installed = upgrader.Run(reason);
  if (installed) {
    std::fprintf(stderr, "brenlow-upgrade: installed %zu files into %s\n", upgrader.Installed().size(),
                 programDir.c_str());
    if (!upgrader.Warning().empty()) std::fprintf(stderr, "brenlow-upgrade: %s\n", upgrader.Warning().c_str());
  } else {
    ShowFailure(argc, argv, reason, quiet);
  }
  // Without a readable list the program of the folder is started all the same.
  std::string program = upgrader.Program();
  if (program.empty() && ::access((programDir + "/brenlow").c_str(), X_OK) == 0) program = programDir + "/brenlow";
  if (ended && !program.empty()) StartProgram(program, programDir);
  return installed ? 0 : 1;
}
