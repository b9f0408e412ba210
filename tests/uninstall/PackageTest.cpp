// The Debian package, made with CPack from the build: its fields, its contents, and the programs it holds
// running from an unpacked copy (the package is not installed here).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Command output ends with a newline, which would otherwise end up in the package's file name and
// in the compared fields.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST(DebianPackage, HoldsTheProgramAndDependsOnTheLibrariesItLinks) {
  int status = -1;
  // The && makes the status nonzero when either tool is missing, so the test is skipped rather
  // than failed.
  RunCommand("command -v dpkg-deb && command -v dpkg-shlibdeps", &status);
  if (status != 0) GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps (package dpkg-dev) is not installed";
  const std::string work = fs::canonical(TempDir("package")).string();
  const std::string cpack = ShellQuote(BRENLOW_CPACK_COMMAND) + " -G DEB -B " + ShellQuote(work);
  // CPack reads its configuration from the current folder, hence the cd into the build; -B sends
  // the package to the test's own folder.
  const std::string made = RunCommand("cd " + ShellQuote(BRENLOW_BUILD_DIR) + " && " + cpack + " 2>&1", &status);
  ASSERT_EQ(status, 0) << made;
  const std::string arch = Trimmed(RunCommand("dpkg --print-architecture"));
  // The name is put together from version and architecture: on amd64 it ends in "_amd64.deb".
  const std::string deb = work + "/brenlow_" BRENLOW_PACKAGE_VERSION "_" + arch + ".deb";
  ASSERT_TRUE(fs::exists(deb)) << made;

  // Asked for a single field, dpkg-deb prints just its value, without the name.
  auto field = [&deb](const std::string& name) {
    return Trimmed(RunCommand("dpkg-deb -f " + ShellQuote(deb) + " " + name));
  };
  EXPECT_EQ(field("Package"), "brenlow");
  EXPECT_EQ(field("Version"), BRENLOW_PACKAGE_VERSION);
  // Only the package names are searched for, so version conditions beside them do not matter.
  const std::string depends = field("Depends");
  for (const char* library :
       {"libavcodec59", "libavformat59", "libswscale6", "libqt6widgets6", "libsdl2-2.0-0", "libsodium23"})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;

  const std::string contents = RunCommand("dpkg-deb -c " + ShellQuote(deb));
  // The closing "\n" pins the end of a path: without it, "./usr/lib/brenlow/brenlow" would also be
  // found in the line of "brenlow-cli". The links must be relative, which lets them work in the
  // unpacked copy below.
  for (const char* path : {"./usr/bin/brenlow -> ../lib/brenlow/brenlow",
                           "./usr/bin/brenlow-cli -> ../lib/brenlow/brenlow-cli", "./usr/lib/brenlow/brenlow\n", "./usr/lib/brenlow/brenlow-upgrade\n",
                           "./usr/lib/brenlow/data/format.dat\n", "./usr/lib/brenlow/data/oldfilm.dat\n",
                           "./usr/lib/brenlow/hooks/negate.so\n",
                           "./usr/share/applications/brenlow.desktop\n",
                           "./usr/share/icons/hicolor/scalable/apps/brenlow.svg\n",
                           "./usr/share/icons/hicolor/256x256/apps/brenlow.png\n"})
    EXPECT_NE(contents.find(path), std::string::npos) << path;
  // The package manager removes the package: no uninstaller, no list, no folders for a single user.
  for (const char* path : {"Uninstall", "brenlow-uninstall", "LibAV", "Output", "/usr/local"})
    EXPECT_EQ(contents.find(path), std::string::npos) << path;

  const std::string root = work + "/root";
  // Extraction only writes the files out; it runs no package scripts and registers nothing with
  // dpkg.
  RunCommand("dpkg-deb -x " + ShellQuote(deb) + " " + ShellQuote(root), &status);
  ASSERT_EQ(status, 0);
  std::ifstream entry(root + "/usr/share/applications/brenlow.desktop");
  const std::string text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
  // The menu entry names the final place under /usr, not the folder it was unpacked to.
  EXPECT_NE(text.find("\nExec=\"/usr/lib/brenlow/brenlow\" %F\n"), std::string::npos) << text;
  // Started through the relative link in usr/bin, so it runs the unpacked program and not one
  // installed on the machine.
  const std::string profiles = RunCommand(ShellQuote(root + "/usr/bin/brenlow-cli") + " profiles 2>&1", &status);
  EXPECT_EQ(status, 0) << profiles;
  EXPECT_NE(profiles.find("MP4 (H.264)"), std::string::npos) << profiles;
}

}  // namespace
