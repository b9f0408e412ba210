// What the uninstaller may remove: inside its own folder, the registration and the links in bin, and the
// folders up to the prefix; nothing else, whatever the list says and however a path is written or linked.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Installation.h"
#include "UninstallTestSupport.h"
#include "common/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Paths relative to the prefix. They lie outside the program folder, so the guard can allow them
// only because they are named here.
const std::vector<std::string> Registration = {"share/applications/brenlow.desktop",
                                               "share/icons/hicolor/48x48/apps/brenlow.png"};

// An installed layout in a test folder, with things around it that are not the installation's.
class InstallationGuard : public ::testing::Test {
protected:
  // Runs once for the whole suite, so the tests share this tree and must leave its entries in
  // place. The root is made canonical because expected paths are compared as text, and a temporary
  // folder reached through a link would spell them differently.
  static void SetUpTestSuite() {
    Root = fs::canonical(TempDir("guard")).string();
    const std::string p = Root + "/prefix";
    WriteTestFile(p + "/lib/brenlow/brenlow");
    WriteTestFile(p + "/lib/brenlow/data/format.dat");
    MakeLink("brenlow", p + "/lib/brenlow/link-inside");
    // MakeLink takes the target first. This link sits in the program folder but points out of it,
    // as does the next one, which leads to a folder.
    MakeLink(Root + "/secret.txt", p + "/lib/brenlow/link-outside");
    MakeLink(Root + "/elsewhere", p + "/lib/brenlow/to-elsewhere");
    MakeLink("../lib/brenlow/brenlow", p + "/bin/brenlow");
    // The target does not exist but would lie in the program folder. Such a link must still be
    // removable, since its target may already have been deleted when its turn comes.
    MakeLink("../lib/brenlow/removed-already", p + "/bin/dangling");
    MakeLink(Root + "/secret.txt", p + "/bin/other");
    // An ordinary file in bin, not a link into the program folder, so it must be refused.
    WriteTestFile(p + "/bin/plain");
    WriteTestFile(p + "/share/applications/brenlow.desktop");
    WriteTestFile(p + "/share/applications/other.desktop");
    WriteTestFile(p + "/share/icons/hicolor/48x48/apps/brenlow.png");
    fs::create_directories(p + "/share/other-folder");
    // The folder name begins with "brenlow", so a plain text comparison of path beginnings,
    // without a separator, would wrongly take it for the program folder.
    WriteTestFile(p + "/lib/brenlow2/file");
    WriteTestFile(Root + "/elsewhere/x.txt");
    WriteTestFile(Root + "/secret.txt");
    WriteTestFile(Root + "/portable/a");
  }
  static std::string Root;
};
std::string InstallationGuard::Root;

struct TGuardCase {
  std::string Path;  // "@" stands for the test folder
  TPathCheck Expected;
};

// Only a leading "@" is replaced: "@/prefix" becomes the root plus "/prefix". Relative paths, "~"
// and the empty string reach the guard unchanged, as the cases need.
std::string Expand(const std::string& path, const std::string& root) {
  return path.rfind('@', 0) == 0 ? root + path.substr(1) : path;
}

// Lets a failed comparison print a word instead of an enum value. The return after the switch
// covers a value outside the three listed.
const char* Name(TPathCheck check) {
  switch (check) {
    case TPathCheck::pcAllowed: return "allowed";
    case TPathCheck::pcMissing: return "missing";
    case TPathCheck::pcRefused: return "refused";
  }
  return "?";
}

TEST_F(InstallationGuard, KnowsThePrefixAndTheRegistration) {
  // The trailing slash is deliberate: ProgramDir must come back without it. The second argument is
  // the program folder's place below the prefix, so taking "/lib/brenlow" off the end leaves the
  // prefix.
  const TInstallation installation(Root + "/prefix/lib/brenlow/", "lib/brenlow", Registration);
  EXPECT_EQ(installation.ProgramDir(), Root + "/prefix/lib/brenlow");
  EXPECT_EQ(installation.Prefix(), Root + "/prefix");
  EXPECT_EQ(installation.RegistrationFiles(),
            (std::vector<std::string>{Root + "/prefix/share/applications/brenlow.desktop",
                                      Root + "/prefix/share/icons/hicolor/48x48/apps/brenlow.png"}));
}

TEST_F(InstallationGuard, FileEntries) {
  using C = TPathCheck;
  const TInstallation installation(Root + "/prefix/lib/brenlow", "lib/brenlow", Registration);
  // Doubled slashes are accepted, but "." and ".." are refused even where the path would end at a
  // removable file, as in "./brenlow". A link is judged by where it leads, a path through an
  // outside link is refused, and a folder is not accepted as a file. Missing is reported only for
  // places inside the program folder; an outside path is refused.
  const std::vector<TGuardCase> cases = {
      {"@/prefix/lib/brenlow/brenlow", C::pcAllowed},
      {"@/prefix/lib/brenlow/data/format.dat", C::pcAllowed},
      {"@//prefix/lib/brenlow//data/format.dat", C::pcAllowed},
      {"@/prefix/lib/brenlow/link-inside", C::pcAllowed},
      {"@/prefix/lib/brenlow/link-outside", C::pcRefused},
      {"@/prefix/lib/brenlow/to-elsewhere/x.txt", C::pcRefused},
      {"@/prefix/lib/brenlow/missing.txt", C::pcMissing},
      {"@/prefix/lib/brenlow/gone/missing.txt", C::pcMissing},
      {"@/prefix/lib/brenlow/data", C::pcRefused},
      {"@/prefix/bin/brenlow", C::pcAllowed},
      {"@/prefix/bin/dangling", C::pcAllowed},
      {"@/prefix/bin/other", C::pcRefused},
      {"@/prefix/bin/plain", C::pcRefused},
      {"@/prefix/share/applications/brenlow.desktop", C::pcAllowed},
      {"@/prefix/share/icons/hicolor/48x48/apps/brenlow.png", C::pcAllowed},
      {"@/prefix/share/applications/other.desktop", C::pcRefused},
      {"@/prefix/lib/brenlow2/file", C::pcRefused},
      {"@/secret.txt", C::pcRefused},
      {"@/prefix/lib/brenlow/../../../secret.txt", C::pcRefused},
      {"@/prefix/lib/brenlow/./brenlow", C::pcRefused},
      {"/etc/passwd", C::pcRefused},
      {"~/", C::pcRefused},
      {"~/.bashrc", C::pcRefused},
      {"prefix/lib/brenlow/brenlow", C::pcRefused},
      {"", C::pcRefused},
      {"/", C::pcRefused},
  };
  for (const TGuardCase& c : cases) {
    const TPathVerdict verdict = installation.CheckFile(Expand(c.Path, Root));
    // One side is a std::string, so the names are compared by content and not as pointers.
    EXPECT_EQ(Name(verdict.Check), std::string(Name(c.Expected))) << c.Path;
    // A refusal must carry a reason to report; the other two verdicts are not held to that.
    if (verdict.Check == C::pcRefused) {
      EXPECT_FALSE(verdict.Reason.empty()) << c.Path;
    }
  }
}

TEST_F(InstallationGuard, FolderEntries) {
  using C = TPathCheck;
  const TInstallation installation(Root + "/prefix/lib/brenlow", "lib/brenlow", Registration);
  // The verdict concerns the place, not whether the folder is empty: "data" still holds a file and
  // "lib" also holds "brenlow2", yet both are allowed. Above the program folder, only parents of
  // the registration files, bin and the prefix itself pass; "share/other-folder" lies under the
  // prefix but is on no such path. A link to a folder and a regular file are both refused here.
  const std::vector<TGuardCase> cases = {
      {"@/prefix/lib/brenlow", C::pcAllowed},
      {"@/prefix/lib/brenlow/data", C::pcAllowed},
      {"@/prefix/lib", C::pcAllowed},
      {"@/prefix/bin", C::pcAllowed},
      {"@/prefix/share/applications", C::pcAllowed},
      {"@/prefix/share/icons/hicolor/48x48/apps", C::pcAllowed},
      {"@/prefix/share/icons", C::pcAllowed},
      {"@/prefix/share", C::pcAllowed},
      {"@/prefix", C::pcAllowed},
      {"@/prefix/", C::pcAllowed},
      {"@", C::pcRefused},
      {"@/prefix/share/other-folder", C::pcRefused},
      {"@/prefix/lib/brenlow/to-elsewhere", C::pcRefused},
      {"@/prefix/lib/brenlow/brenlow", C::pcRefused},
      {"@/prefix/lib/brenlow/no-such-folder", C::pcMissing},
      {"@/prefix/lib/brenlow2", C::pcRefused},
      {"@/prefix/lib/brenlow/..", C::pcRefused},
      {"/etc", C::pcRefused},
      {"/", C::pcRefused},
      {"~", C::pcRefused},
  };
  for (const TGuardCase& c : cases)
    EXPECT_EQ(Name(installation.CheckFolder(Expand(c.Path, Root)).Check), std::string(Name(c.Expected))) << c.Path;
}

TEST_F(InstallationGuard, ACopyOutsideTheLayoutMayRemoveOnlyItsOwnFolder) {
  // "portable" does not end in "lib/brenlow", so no prefix can be derived. Without one there are
  // no registration files and no bin links, and the same paths that the full layout allows are
  // refused.
  const TInstallation installation(Root + "/portable", "lib/brenlow", Registration);
  EXPECT_EQ(installation.Prefix(), "");
  EXPECT_TRUE(installation.RegistrationFiles().empty());
  EXPECT_EQ(installation.CheckFile(Root + "/portable/a").Check, TPathCheck::pcAllowed);
  EXPECT_EQ(installation.CheckFolder(Root + "/portable").Check, TPathCheck::pcAllowed);
  EXPECT_EQ(installation.CheckFolder(Root).Check, TPathCheck::pcRefused);
  EXPECT_EQ(installation.CheckFile(Root + "/prefix/share/applications/brenlow.desktop").Check, TPathCheck::pcRefused);
  EXPECT_EQ(installation.CheckFile(Root + "/prefix/bin/brenlow").Check, TPathCheck::pcRefused);
}

TEST_F(InstallationGuard, AProgramFolderReachedThroughALinkIsJudgedByItsRealPlace) {
  // The installation was made under a linked folder name; the uninstaller finds itself under the real one.
  MakeLink(Root + "/prefix", Root + "/prefix-link");
  const TInstallation installation(Root + "/prefix/lib/brenlow", "lib/brenlow", Registration);
  EXPECT_EQ(installation.CheckFile(Root + "/prefix-link/lib/brenlow/brenlow").Check, TPathCheck::pcAllowed);
  EXPECT_EQ(installation.CheckFile(Root + "/prefix-link/share/applications/brenlow.desktop").Check,
            TPathCheck::pcAllowed);
  // A link in the middle of a path is followed, so this resolves to the real applications folder.
  // As the last part of the path, the same link is judged as a link, although the real prefix it
  // leads to would be allowed.
  EXPECT_EQ(installation.CheckFolder(Root + "/prefix-link/share/applications").Check, TPathCheck::pcAllowed);
  // The link itself is not a folder of the installation.
  EXPECT_EQ(installation.CheckFolder(Root + "/prefix-link").Check, TPathCheck::pcRefused);
}

}  // namespace
