// brenlow-upgrade itself, copied into a program folder of the test's own: it waits for the program to end,
// installs, and starts the program again; a refused update starts the old one and says why.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "UpgradeTestSupport.h"
#include "common/TestSupport.h"
#include "upgrade/UpdateList.h"

namespace fs = std::filesystem;

namespace {

struct TCopiedUpgrader {
  std::string Dir, Marker, Program;
  explicit TCopiedUpgrader(const std::string& hint) {
    Dir = fs::canonical(TempDir(hint)).string() + "/program";
    Marker = Dir + "/../started";
    Program = Dir + "/brenlow";
    fs::create_directories(Dir);
    fs::copy_file(BinDir() + "/brenlow-upgrade", Dir + "/brenlow-upgrade");
    WriteMarkerProgram(Program, Marker);
  }
  // Runs the copy without a display; returns its exit status, its messages in output.
  int Run(const std::string& arguments, std::string& output) const {
    int status = -1;
    output = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + ShellQuote(Dir + "/brenlow-upgrade") +
                            " " + arguments + " 2>&1",
                        &status);
    return status;
  }
  bool Started() const {
    // The program is started in a session of its own; give it time to write.
    for (int i = 0; i < 200 && !fs::exists(Marker); ++i) ::usleep(20000);
    return fs::exists(Marker);
  }
};

}  // namespace

TEST(UpgradeProgram, WaitsInstallsAndStartsTheProgramAgain) {
  const TTestPublisher publisher;
  const TCopiedUpgrader folder("upgrade-program");
  const std::string newProgram = "#!/bin/sh\necho new >> '" + folder.Marker + "'\n";
  StageUpdate(folder.Dir, folder.Program, {{"brenlow", newProgram}, {"data/format.dat", "catalogue"}}, publisher);
  // The program that downloaded: it ends a little later.
  std::string pid = RunCommand("sleep 0.5 >/dev/null 2>&1 & echo $!");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  std::string output;
  EXPECT_EQ(folder.Run("--wait " + pid + " --key " + publisher.KeyText() + " " +
                           ShellQuote(folder.Dir + "/Update.dat"),
                       output),
            0)
      << output;
  EXPECT_NE(output.find("installed 2 files"), std::string::npos) << output;
  EXPECT_EQ(ReadFile(folder.Dir + "/data/format.dat"), "catalogue");
  ASSERT_TRUE(folder.Started());
  EXPECT_EQ(ReadFile(folder.Marker), "new\n") << "the new program runs";
  EXPECT_FALSE(fs::exists(folder.Dir + "/Update.dat"));
  EXPECT_FALSE(fs::exists(folder.Dir + "/UpdateFiles"));
}

TEST(UpgradeProgram, ARefusedUpdateSaysWhyAndStartsTheOldProgram) {
  const TTestPublisher publisher, stranger;
  const TCopiedUpgrader folder("upgrade-program-refused");
  StageUpdate(folder.Dir, folder.Program, {{"brenlow", "#!/bin/sh\n"}}, stranger);
  std::string output;
  EXPECT_EQ(folder.Run("--key " + publisher.KeyText(), output), 1) << output;
  EXPECT_NE(output.find("The update could not be installed: the update's manifest does not carry the publisher's "
                        "signature.\nBrenlow stays as it was."),
            std::string::npos)
      << output;
  ASSERT_TRUE(folder.Started());
  EXPECT_EQ(ReadFile(folder.Marker), "started\n") << "the old program runs";
  EXPECT_FALSE(fs::exists(folder.Dir + "/UpdateFiles"));

  // The installed version is the program's own: a signed release of that version is no update.
  StageUpdate(folder.Dir, folder.Program, {{"brenlow", "#!/bin/sh\n"}}, publisher, BRENLOW_VERSION);
  EXPECT_EQ(folder.Run("--key " + publisher.KeyText(), output), 1) << output;
  EXPECT_NE(output.find("the update's manifest is for version " BRENLOW_VERSION
                        ", which is not newer than " BRENLOW_VERSION),
            std::string::npos)
      << output;
  EXPECT_EQ(ReadFile(folder.Program).rfind("#!/bin/sh\necho started", 0), 0u) << "the old program is kept";

  // The built-in key is the publisher's own, not the test's.
  StageUpdate(folder.Dir, folder.Program, {{"brenlow", "#!/bin/sh\n"}}, publisher);
  EXPECT_EQ(folder.Run("--quiet", output), 1) << output;

  // Wrong use changes nothing.
  StageUpdate(folder.Dir, folder.Program, {{"brenlow", "#!/bin/sh\n"}}, publisher);
  for (const std::string& arguments :
       {std::string("/tmp/Update.dat"), std::string("--key AAAA"), std::string("--wait x"), std::string("--what")})
    EXPECT_EQ(folder.Run(arguments, output), 2) << arguments << "\n" << output;
  EXPECT_TRUE(fs::exists(folder.Dir + "/Update.dat"));
}

TEST(UpgradeProgram, AFolderItsUserCannotWriteIsLeftAlone) {
  // A system-wide installation upgraded by an ordinary user: refused before anything moves.
  const bool root = ::geteuid() == 0;
  if (root && RunCommand("command -v setpriv").empty()) GTEST_SKIP() << "needs setpriv to run as another user";
  const TTestPublisher publisher;
  const TCopiedUpgrader folder("upgrade-program-readonly");
  StageUpdate(folder.Dir, folder.Program, {{"brenlow", "#!/bin/sh\n"}, {"data/new.dat", "x"}}, publisher);
  fs::permissions(fs::path(folder.Dir).parent_path(), fs::perms::all);  // the marker's folder: anyone writes
  for (const auto& entry : fs::recursive_directory_iterator(folder.Dir))
    fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(folder.Dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  if (!root) fs::permissions(folder.Dir, fs::perms::owner_write, fs::perm_options::remove);
  const std::string asSomeoneElse = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  int status = -1;
  const std::string output = RunCommand(asSomeoneElse + "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                            ShellQuote(folder.Dir + "/brenlow-upgrade") + " --key " +
                                            publisher.KeyText() + " 2>&1",
                                        &status);
  if (!root) fs::permissions(folder.Dir, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(output.find("cannot write in " + folder.Dir + ": Permission denied"), std::string::npos) << output;
  EXPECT_EQ(ReadFile(folder.Program).rfind("#!/bin/sh\necho started", 0), 0u) << "the old program is kept";
  EXPECT_FALSE(fs::exists(folder.Dir + "/data"));
  ASSERT_TRUE(folder.Started()) << "the old program runs";
}
