// The publisher's signature and the installing step of brenlow-upgrade: everything or nothing moves, only inside
// the program folder, only signed files that the signed manifest of a newer version names; the bytes checked are
// the bytes installed; the uninstaller's list learns the new files.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "UpgradeTestSupport.h"
#include "common/TestSupport.h"
#include "upgrade/UpdateList.h"
#include "upgrade/Upgrade.h"

namespace fs = std::filesystem;

namespace {

// The version of the copy the tests upgrade.
const std::string Installed = "2.0";

// Everything below a folder with its content (folders as "name/").
std::set<std::string> Snapshot(const std::string& root) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().lexically_relative(root).string();
    if (entry.is_directory() && !entry.is_symlink())
      entries.insert(relative + "/");
    else
      entries.insert(relative + "=" + (entry.is_symlink() ? "link" : ReadFile(entry.path().string())));
  }
  return entries;
}

mode_t ModeOf(const std::string& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info.st_mode & 0777;
}

// A program folder as an installation leaves it: the program, a data file, the uninstaller and its list.
struct TProgramFolder {
  std::string Dir;
  std::string Marker;
  explicit TProgramFolder(const std::string& hint) {
    Dir = fs::canonical(TempDir(hint)).string() + "/brenlow";
    Marker = Dir + "/../started";
    WriteMarkerProgram(Dir + "/brenlow", Marker);
    WriteFile(Dir + "/data/format.dat", "old catalogue");
    WriteFile(Dir + "/Uninstall", "uninstaller");
    WriteFile(Dir + "/Uninstall.txt", "Brenlow Uninstall\n" + Dir + "/brenlow\n" + Dir + "/data/format.dat\n" + Dir +
                                          "/Uninstall\n" + Dir + "/Uninstall.txt\n<DIR>" + Dir + "/data\n<DIR>" +
                                          Dir + "\n");
  }
  std::string Program() const { return Dir + "/brenlow"; }
};

}  // namespace

TEST(UpdateSignature, OnlyThePublishersSignatureOfTheSameBytesMatches) {
  const TTestPublisher publisher, stranger;
  const std::string content = "the new program\n";
  const std::string signature = publisher.Sign(content);
  EXPECT_TRUE(SignatureMatches(content, signature, publisher.Key()));
  EXPECT_FALSE(SignatureMatches(content + " ", signature, publisher.Key()));
  EXPECT_FALSE(SignatureMatches(content, stranger.Sign(content), publisher.Key()));
  EXPECT_FALSE(SignatureMatches(content, signature.substr(0, 63), publisher.Key()));
  std::string flipped = signature;
  flipped[10] ^= 1;
  EXPECT_FALSE(SignatureMatches(content, flipped, publisher.Key()));

  // Keys as the settings write them.
  ASSERT_TRUE(DecodePublicKey(publisher.KeyText()).has_value());
  EXPECT_EQ(*DecodePublicKey(std::string(" ").append(publisher.KeyText()).append("\n")), publisher.Key());
  for (const char* bad : {"", "not base64!", "AAAA", "NoJK8A9zDzDpdAEV9lhspX9UQmpgXCTP8SRebYvxcww=x"})
    EXPECT_FALSE(DecodePublicKey(bad).has_value()) << bad;
  EXPECT_TRUE(PublisherKey("").has_value()) << "the built-in key";
  EXPECT_EQ(EncodePublicKey(*PublisherKey("")), BuiltInPublisherKey);

  // Files: a signature file that is not 64 bytes, or is missing, matches nothing.
  const std::string dir = TempDir("signature");
  WriteFile(dir + "/file", content);
  WriteFile(dir + "/file.sig", signature);
  WriteFile(dir + "/short.sig", signature.substr(1));
  std::string reason;
  EXPECT_TRUE(VerifyFileSignature(dir + "/file", dir + "/file.sig", publisher.Key(), &reason)) << reason;
  EXPECT_FALSE(VerifyFileSignature(dir + "/file", dir + "/short.sig", publisher.Key(), &reason));
  EXPECT_NE(reason.find("is not a signature"), std::string::npos) << reason;
  EXPECT_FALSE(VerifyFileSignature(dir + "/file", dir + "/missing.sig", publisher.Key(), &reason));
  EXPECT_FALSE(VerifyFileSignature(dir + "/file", dir + "/file.sig", stranger.Key(), &reason));
  EXPECT_NE(reason.find("does not carry the publisher's signature"), std::string::npos) << reason;
  WriteFile(dir + "/empty", "");
  WriteFile(dir + "/empty.sig", publisher.Sign(""));
  EXPECT_TRUE(VerifyFileSignature(dir + "/empty", dir + "/empty.sig", publisher.Key(), &reason)) << reason;
}

TEST(UpdateSignature, AnUpdateMadeWithTheOpenSSLToolIsInstalled) {
  // The way the README tells a publisher to sign files and to write and sign the manifest, with the files laid
  // out in a folder as in the program folder.
  if (RunCommand("command -v openssl").empty()) GTEST_SKIP() << "the openssl tool is not installed";
  const std::string dir = TempDir("openssl");
  const std::string program = "#!/bin/sh\n" + std::string(5000, '#') + "\n";
  WriteFile(dir + "/release/brenlow", program);
  WriteFile(dir + "/release/data/format.dat", "catalogue");
  int status = -1;
  const std::string output =
      RunCommand("cd " + ShellQuote(dir) +
                     " && openssl genpkey -algorithm ed25519 -out publisher.pem 2>/dev/null"
                     " && openssl pkey -in publisher.pem -pubout -outform DER | tail -c 32 | base64 > public.txt"
                     " && printf 'version 2.1\\n' > update.txt.manifest"
                     " && (cd release && sha256sum brenlow data/format.dat) >> update.txt.manifest"
                     " && for f in release/brenlow release/data/format.dat update.txt.manifest; do"
                     "      openssl pkeyutl -sign -rawin -inkey publisher.pem -in $f -out $f.sig || exit 1; done 2>&1",
                 &status);
  ASSERT_EQ(status, 0) << output;
  const std::optional<TPublicKey> key = DecodePublicKey(ReadFile(dir + "/public.txt"));
  ASSERT_TRUE(key.has_value()) << ReadFile(dir + "/public.txt");
  std::string reason;
  EXPECT_TRUE(VerifyFileSignature(dir + "/release/brenlow", dir + "/release/brenlow.sig", *key, &reason)) << reason;

  // As the program leaves the download: the files and the manifest in UpdateFiles, and the list.
  const TProgramFolder folder("upgrade-openssl");
  const std::string staged = folder.Dir + "/UpdateFiles";
  fs::copy(dir + "/release", staged, fs::copy_options::recursive);
  fs::copy_file(dir + "/update.txt.manifest", staged + "/Update.manifest");
  fs::copy_file(dir + "/update.txt.manifest.sig", staged + "/Update.manifest.sig");
  WriteFile(folder.Dir + "/Update.dat",
            folder.Program() + "\n" + staged + "/brenlow\n" + staged + "/data/format.dat\n");
  TUpgrader upgrader(folder.Dir, *key, Installed);
  ASSERT_TRUE(upgrader.Run(reason)) << reason;
  EXPECT_EQ(ReadFile(folder.Program()), program);
  EXPECT_EQ(ReadFile(folder.Dir + "/data/format.dat"), "catalogue");
}

TEST(Upgrade, InstallsTheSignedFilesAndTheUninstallerListLearnsTheNewOnes) {
  const TTestPublisher publisher;
  const TProgramFolder folder("upgrade-ok");
  const std::string newProgram = "#!/bin/sh\necho new >> '" + folder.Marker + "'\n";
  StageUpdate(folder.Dir, folder.Program(),
              {{"brenlow", newProgram}, {"data/format.dat", "new catalogue"}, {"data/effects/grain.dat", "grain"}},
              publisher);

  TUpgrader upgrader(folder.Dir, publisher.Key(), Installed);
  std::string reason;
  ASSERT_TRUE(upgrader.Run(reason)) << reason;
  EXPECT_EQ(upgrader.Program(), folder.Program());
  EXPECT_EQ(upgrader.Installed(), (std::vector<std::string>{folder.Program(), folder.Dir + "/data/format.dat",
                                                            folder.Dir + "/data/effects/grain.dat"}));
  EXPECT_EQ(ReadFile(folder.Program()), newProgram);
  EXPECT_EQ(ModeOf(folder.Program()), 0755u) << "a replaced program stays a program";
  EXPECT_EQ(ReadFile(folder.Dir + "/data/format.dat"), "new catalogue");
  EXPECT_EQ(ModeOf(folder.Dir + "/data/effects/grain.dat"), 0644u);
  // Nothing of the update is left: no list, no downloads, no files kept aside.
  EXPECT_EQ(Snapshot(folder.Dir),
            (std::set<std::string>{"brenlow=" + newProgram, "data/", "data/format.dat=new catalogue", "data/effects/",
                                   "data/effects/grain.dat=grain", "Uninstall=uninstaller",
                                   "Uninstall.txt=" + ReadFile(folder.Dir + "/Uninstall.txt")}));
  // The new file goes before the uninstaller, its new folder before its parent.
  EXPECT_EQ(ReadFile(folder.Dir + "/Uninstall.txt"),
            "Brenlow Uninstall\n" + folder.Dir + "/brenlow\n" + folder.Dir + "/data/format.dat\n" + folder.Dir +
                "/data/effects/grain.dat\n" + folder.Dir + "/Uninstall\n" + folder.Dir + "/Uninstall.txt\n<DIR>" +
                folder.Dir + "/data/effects\n<DIR>" + folder.Dir + "/data\n<DIR>" + folder.Dir + "\n");
}

TEST(Upgrade, RefusedUpdatesLeaveTheOldFilesAsTheyWere) {
  const TTestPublisher publisher, stranger;
  const std::string outside = fs::canonical(TempDir("upgrade-outside")).string();
  WriteFile(outside + "/victim", "not the program's");
  const struct {
    const char* Name;
    std::function<void(const TProgramFolder&)> Prepare;  // stages an update that must be refused
    const char* Reason;
  } cases[] = {
      {"wrong signature",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}, {"data/format.dat", "bad"}}, publisher);
         WriteFile(f.Dir + "/UpdateFiles/data/format.dat.sig", stranger.Sign("bad"));
       },
       "does not carry the publisher's signature"},
      {"altered after signing",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}}, publisher);
         WriteFile(f.Dir + "/UpdateFiles/brenlow", "goad");
       },
       "brenlow is not the file the update's manifest names"},
      // What a hostile server, or anyone who can write the program folder between the download and the
      // upgrade, might leave there.
      {"a file swapped for another signed file",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}, {"data/format.dat", "catalogue"}}, publisher);
         fs::copy_file(f.Dir + "/UpdateFiles/data/format.dat", f.Dir + "/UpdateFiles/brenlow",
                       fs::copy_options::overwrite_existing);
         fs::copy_file(f.Dir + "/UpdateFiles/data/format.dat.sig", f.Dir + "/UpdateFiles/brenlow.sig",
                       fs::copy_options::overwrite_existing);
       },
       "brenlow is not the file the update's manifest names"},
      {"an older signed release",
       [&](const TProgramFolder& f) { StageUpdate(f.Dir, f.Program(), {{"brenlow", "old"}}, publisher, "1.9"); },
       "the update's manifest is for version 1.9, which is not newer than 2.0"},
      {"the installed version again, written otherwise",
       [&](const TProgramFolder& f) { StageUpdate(f.Dir, f.Program(), {{"brenlow", "same"}}, publisher, "2.00"); },
       "is for version 2.00, which is not newer"},
      {"a manifest signed by someone else",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}}, publisher);
         StageManifest(f.Dir, ManifestText("2.01", {{"brenlow", "good"}}), stranger);
       },
       "the update's manifest does not carry the publisher's signature"},
      {"no manifest",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}}, publisher);
         fs::remove(f.Dir + "/UpdateFiles/Update.manifest");
       },
       "UpdateFiles/Update.manifest cannot be read: No such file"},
      {"a manifest that is a link",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}}, publisher);
         fs::rename(f.Dir + "/UpdateFiles/Update.manifest", outside + "/manifest");
         fs::create_symlink(outside + "/manifest", f.Dir + "/UpdateFiles/Update.manifest");
       },
       "cannot be read"},
      {"a file the manifest does not name",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}, {"hooks/evil.so", "evil"}}, publisher);
         StageManifest(f.Dir, ManifestText("2.01", {{"brenlow", "good"}}), publisher);
       },
       "hooks/evil.so is not a file of the update's manifest"},
      {"a file of the manifest left out",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}}, publisher);
         StageManifest(f.Dir, ManifestText("2.01", {{"brenlow", "good"}, {"data/format.dat", "new"}}), publisher);
       },
       "the update leaves out data/format.dat"},
      {"no signature",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}}, publisher);
         fs::remove(f.Dir + "/UpdateFiles/brenlow.sig");
       },
       "cannot read the signature"},
      {"a listed file outside the downloads",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}}, publisher);
         WriteFile(f.Dir + "/Update.dat",
                   f.Program() + "\n" + f.Dir + "/UpdateFiles/brenlow\n" + outside + "/victim\n");
       },
       "is not a downloaded file"},
      {"a listed path that climbs out",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}}, publisher);
         WriteFile(f.Dir + "/Update.dat", f.Program() + "\n" + f.Dir + "/UpdateFiles/../../victim\n");
       },
       "is not a downloaded file"},
      {"a downloaded file that is a link",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}}, publisher);
         fs::remove(f.Dir + "/UpdateFiles/brenlow");
         fs::create_symlink(outside + "/victim", f.Dir + "/UpdateFiles/brenlow");
       },
       "is not a downloaded file"},
      {"a target folder that links outside",
       [&](const TProgramFolder& f) {
         fs::create_directory_symlink(outside, f.Dir + "/hooks");
         StageUpdate(f.Dir, f.Program(), {{"hooks/victim", "replaced"}}, publisher);
       },
       "lies outside the program's own files"},
      {"a program to start outside the folder",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, outside + "/victim", {{"brenlow", "good"}}, publisher);
       },
       "is not a program of"},
      {"no list",
       [&](const TProgramFolder& f) {
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}}, publisher);
         fs::remove(f.Dir + "/Update.dat");
       },
       "cannot read"},
      {"a list without files",
       [&](const TProgramFolder& f) { StageUpdate(f.Dir, f.Program(), {}, publisher); },
       "names no file"},
      // Found while the files move: the first two are in place by then and go back.
      {"a folder where a file should go",
       [&](const TProgramFolder& f) {
         fs::create_directories(f.Dir + "/plugins");
         StageUpdate(f.Dir, f.Program(), {{"brenlow", "good"}, {"new/file", "new"}, {"plugins", "x"}}, publisher);
       },
       "a folder of that name is there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TProgramFolder folder("upgrade-refused");
    const std::set<std::string> before = Snapshot(folder.Dir);
    c.Prepare(folder);
    TUpgrader upgrader(folder.Dir, publisher.Key(), Installed);
    std::string reason;
    EXPECT_FALSE(upgrader.Run(reason));
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    // As before, apart from the folder the case made itself; the update's files are gone.
    std::set<std::string> after = Snapshot(folder.Dir);
    after.erase("plugins/");
    after.erase("hooks=link");
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadFile(outside + "/victim"), "not the program's");
  }
}

TEST(Upgrade, InstallsTheBytesItCheckedWhateverBecomesOfTheWaitingFiles) {
  const TTestPublisher publisher;
  const TProgramFolder folder("upgrade-same-bytes");
  const std::string program = "#!/bin/sh\necho checked\n";
  StageUpdate(folder.Dir, folder.Program(), {{"brenlow", program}, {"data/format.dat", "checked catalogue"}},
              publisher);
  TUpgrader upgrader(folder.Dir, publisher.Key(), Installed);
  int calls = 0;
  upgrader.OnChecked = [&] {
    ++calls;
    // Once checked, one file is written over where it lies, the other replaced by a new file of its name.
    WriteFile(folder.Dir + "/UpdateFiles/brenlow", "#!/bin/sh\necho changed\n");
    fs::remove(folder.Dir + "/UpdateFiles/data/format.dat");
    WriteFile(folder.Dir + "/UpdateFiles/data/format.dat", "changed catalogue");
  };
  std::string reason;
  ASSERT_TRUE(upgrader.Run(reason)) << reason;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ReadFile(folder.Program()), program);
  EXPECT_EQ(ModeOf(folder.Program()), 0755u);
  EXPECT_EQ(ReadFile(folder.Dir + "/data/format.dat"), "checked catalogue");
  EXPECT_FALSE(fs::exists(folder.Dir + "/UpdateFiles"));
}

TEST(Upgrade, UninstallerListsGainEntriesInTheirOrder) {
  const std::string header = "Brenlow Uninstall\n";
  const struct {
    std::string List;
    std::vector<std::string> Files, Folders;
    std::string Expected;
  } cases[] = {
      {header + "/p/a\n/p/Uninstall\n/p/Uninstall.txt\n<DIR>/p/d\n<DIR>/p\n", {"/p/d/e/f", "/p/a"}, {"/p/d/e"},
       header + "/p/a\n/p/d/e/f\n/p/Uninstall\n/p/Uninstall.txt\n<DIR>/p/d/e\n<DIR>/p/d\n<DIR>/p\n"},
      // Without the uninstaller's entry the files go before the folders; two new folders each before its parent.
      {header + "/p/a\n<DIR>/p\n", {"/p/x/y/z"}, {"/p/x", "/p/x/y"},
       header + "/p/a\n/p/x/y/z\n<DIR>/p/x/y\n<DIR>/p/x\n<DIR>/p\n"},
      {header + "/p/a\n", {"/p/b"}, {"/p/c"}, header + "/p/a\n/p/b\n<DIR>/p/c\n"},
      {"Brenlow Uninstall\r\n/p/a\r\n<DIR>/p\r\n", {"/p/b"}, {}, "Brenlow Uninstall\r\n/p/a\r\n/p/b\r\n<DIR>/p\r\n"},
      {"Another list\n/p/a\n", {"/p/b"}, {}, "Another list\n/p/a\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.List);
    EXPECT_EQ(AddToUninstallList(c.List, "/p/Uninstall", c.Files, c.Folders), c.Expected);
  }
}

TEST(Upgrade, WaitsForTheProgramToEnd) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::usleep(300000);
    ::_exit(0);
  }
  EXPECT_FALSE(WaitForProcessEnd(child, 50)) << "still running";
  // It ends, and stays a zombie until collected: that counts as ended.
  EXPECT_TRUE(WaitForProcessEnd(child, 10000));
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(WaitForProcessEnd(child, 0));
}
