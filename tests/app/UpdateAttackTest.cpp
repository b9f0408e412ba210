// A hostile or hijacked update server, and a program folder changed between the download and the upgrade: an
// older signed release offered as newer, signed files under each other's names, a manifest that does not fit,
// plain downloads listed by an update file that came over https, a file replaced before brenlow-upgrade runs.
// Each installs nothing and says why; a good update still installs.
#include <filesystem>

#include "UpdateTestSupport.h"
#include "common/TestSupport.h"
#include "dialogs/UpdateDialog.h"

namespace fs = std::filesystem;

namespace {
const QString Offer = "Brenlow 2.01 is out. Update now?\n";
const QByteArray Program = "#!/bin/sh\necho new\n";
// The old and new files differ in content as well as length, so a hash of one cannot match the
// other.
const QByteArray Catalogue(3000, 'c');
const QByteArray OldProgram = "#!/bin/sh\necho old\n";
const QByteArray OldCatalogue(2000, 'o');
// Each file's name on the server with the folder line that follows its address in the update file.
// The second one lands at data/format.dat, the name the manifest uses.
const std::vector<std::pair<QString, QString>> List = {{"brenlow", "{app}   \\"}, {"format.dat", "{app}   \\data\\"}};

// The keys are paths inside the program folder, not the names under /files/; "format.dat" is
// therefore listed as "data/format.dat".
TReleaseFiles Release(const QByteArray& program, const QByteArray& catalogue) {
  return {{"brenlow", program.toStdString()}, {"data/format.dat", catalogue.toStdString()}};
}

// Tells a refusal that needed only the update file and the manifest from one that came after a
// download.
bool AnyFileFetched(const QStringList& paths) {
  for (const QString& path : paths)
    if (path.startsWith("/files/")) return true;
  return false;
}
}  // namespace

class UpdateAttack : public TUpdateWindowTest {
protected:
  // The release's files, signed, at /files on a server.
  void ServeFiles(const QByteArray& program, const QByteArray& catalogue, TTestHttpServer* on = nullptr) {
    // Both files carry the publisher's good signature in every case, so a signature check on the
    // files alone would pass; it is the manifest that has to catch the mismatch.
    ServeSigned("brenlow", program, Publisher, on);
    ServeSigned("format.dat", catalogue, Publisher, on);
  }
};

// Each round starts from a good update file for 2.01, lets the case spoil one thing, and runs
// "Update Now" to its end. The message must name the reason, and the program folder and the setup
// file must be as before.
TEST_F(UpdateAttack, EachAttackOnTheDownloadInstallsNothingAndSaysWhy) {
  const TTestPublisher stranger;
  const struct {
    const char* Name;
    std::function<void()> Serve;  // what the server offers besides the update file of 2.01 (unless it serves one)
    const char* Why;              // in the detail of "Downloading error! Please try again later."
    bool FilesFetched;            // or known from the manifest before any file is fetched
  } cases[] = {
      {"an older signed release offered as newer",
       [&] {
         // The files, their signatures and the manifest agree with each other. What gives them
         // away is the version: 1.9 is below the running 2.0.
         ServeFiles(OldProgram, OldCatalogue);
         ServeManifest("1.9", Release(OldProgram, OldCatalogue), Publisher);
       },
       "the update's manifest is for version 1.9, which is not newer than 2.0", false},
      {"a signed manifest of another version",
       [&] {
         // 2.02 is newer than 2.0, so that check passes; the refusal comes from comparing it with
         // the 2.01 announced in the update file.
         ServeFiles(Program, Catalogue);
         ServeManifest("2.02", Release(Program, Catalogue), Publisher);
       },
       "the update's manifest is for version 2.02, not for 2.01, the version offered", false},
      {"a signed file served under another file's name",
       [&] {
         // /files/brenlow now delivers the catalogue with a valid signature. Only its bytes show
         // the swap, so the file has to be fetched before it can be refused.
         ServeFiles(Catalogue, Catalogue);
         ServeManifest("2.01", Release(Program, Catalogue), Publisher);
       },
       "brenlow is not the file the update's manifest names", true},
      {"a manifest whose hash does not match",
       [&] {
         ServeFiles(Program, Catalogue);
         // The program matches here and the catalogue does not, so the message has to name the
         // second file.
         ServeManifest("2.01", Release(Program, OldCatalogue), Publisher);
       },
       "data/format.dat is not the file the update's manifest names", true},
      {"a manifest signed by someone else",
       [&] {
         ServeFiles(Program, Catalogue);
         // Same content as the good manifest; the signer is the one difference.
         ServeManifest("2.01", Release(Program, Catalogue), stranger);
       },
       "the update's manifest does not carry the publisher's signature", false},
      {"no manifest",
       [&] {
         ServeFiles(Program, Catalogue);
         // Replaces the manifest left by the previous case, since the server keeps its answers
         // from round to round.
         Server.Set("/update.txt.manifest", THttpAnswer(404, "not here"));
       },
       "no manifest: ", false},
      {"a file put in another folder",
       [&] {
         ServeFiles(Program, Catalogue);
         ServeManifest("2.01", Release(Program, Catalogue), Publisher);
         // Takes the place of the good update file served by the loop. Without "data" in the
         // folder line the target is format.dat, while the manifest lists data/format.dat.
         ServeUpdateFile(UpdateFileFor({{"brenlow", "{app}   \\"}, {"format.dat", "{app}   \\"}}));
       },
       "format.dat is not a file of the update's manifest", false},
      {"a file of the release left out",
       [&] {
         ServeFiles(Program, Catalogue);
         ServeManifest("2.01", Release(Program, Catalogue), Publisher);
         // One file is listed against two in the manifest. Comparing the lists is enough, so
         // nothing is fetched.
         ServeUpdateFile(UpdateFileFor({{"brenlow", "{app}   \\"}}));
       },
       "the update leaves out data/format.dat", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Served anew each round, before the case, because the last two cases put their own update
    // file in its place.
    ServeUpdateFile(UpdateFileFor(List));
    c.Serve();
    const std::set<std::string> folderBefore = ProgramFolder();
    const std::string setupBefore = SetupBytes();
    // The request record grows over all rounds. If it holds 3 entries now, mid(3) later gives just
    // the requests of this round.
    const qsizetype requestsBefore = Server.Paths().size();
    TMessageBoxAnswerer answerer(QMessageBox::Ok);
    ASSERT_TRUE(UpdateNow());
    EXPECT_EQ(answerer.Texts(), (QStringList{Offer, UpdateTexts::DownloadFailed}));
    // A part of the detail is enough, as with "no manifest: ", where the cause follows. Index 1 is
    // the failure box; index 0 is the offer.
    EXPECT_TRUE(answerer.Details().value(1).contains(c.Why)) << answerer.Details().value(1).toStdString();
    ExpectNothingKept(folderBefore, setupBefore);
    EXPECT_EQ(AnyFileFetched(Server.Paths().mid(requestsBefore)), c.FilesFetched);
  }

  // The same server with the release as published installs.
  ServeFiles(Program, Catalogue);
  ServeManifest("2.01", Release(Program, Catalogue), Publisher);
  ServeUpdateFile(UpdateFileFor(List));
  TMessageBoxAnswerer answerer(QMessageBox::Ok);
  ASSERT_TRUE(UpdateNow());
  EXPECT_EQ(answerer.Texts(), (QStringList{Offer, UpdateTexts::DownloadFinished}));
  // Started is not cleared in this test, so a count of 1 also shows that no refused round started
  // a program.
  EXPECT_EQ(Started.size(), 1u);
}

TEST_F(UpdateAttack, AnUpdateFileThatCameOverHttpsTakesHttpsDownloadsOnly) {
  const TSecureHttpServer https;
  // Without a usable HTTPS server the test is skipped with the reason, not failed.
  if (!https.Missing.empty()) GTEST_SKIP() << https.Missing;
  TTestHttpServer& secure = *https.Server;
  const TLogLines log;
  // The release on both servers; the update file and its manifest on the secure one.
  ServeFiles(Program, Catalogue);
  ServeFiles(Program, Catalogue, &secure);
  // The plain server gets the files but no manifest and, from this test, no update file; any
  // request it records would be a download over http.
  ServeManifest("2.01", Release(Program, Catalogue), Publisher, &secure);
  Form().UpdateContext.Address = secure.Url("/update.txt");

  // One plain download in the list refuses it before anything is fetched.
  const QByteArray mixed = "2.01\nBrenlow 2.01 is out. Update now?\n<download>\n" +
                           secure.Url("/files/brenlow").toUtf8() + "\n{app}   \\\n" +
                           Server.Url("/files/format.dat").toUtf8() + "\n{app}   \\data\\\n<end>\n";
  secure.Set("/update.txt", mixed);
  {
    const std::set<std::string> folderBefore = ProgramFolder();
    const std::string setupBefore = SetupBytes();
    // Confined to this block, so the first answerer is gone before the second one below takes
    // over.
    TMessageBoxAnswerer answerer(QMessageBox::Ok);
    ASSERT_TRUE(UpdateNow());
    EXPECT_EQ(answerer.Texts(), (QStringList{Offer, UpdateTexts::DownloadFailed}));
    EXPECT_EQ(answerer.Details().value(1), "the update file came over https, but " +
                                               Server.Url("/files/format.dat") + " is a plain http address");
    ExpectNothingKept(folderBefore, setupBefore);
    // Not even the manifest was asked for: the addresses are judged as soon as the update file is
    // read.
    EXPECT_EQ(secure.Paths(), QStringList{"/update.txt"});
    EXPECT_TRUE(Server.Paths().isEmpty());
  }

  // All of it over https installs; nothing was plain.
  secure.Set("/update.txt", UpdateFileFor(List, &secure));
  TMessageBoxAnswerer answerer(QMessageBox::Ok);
  ASSERT_TRUE(UpdateNow());
  EXPECT_EQ(answerer.Texts(), (QStringList{Offer, UpdateTexts::DownloadFinished}));
  EXPECT_EQ(Started.size(), 1u);
  EXPECT_EQ(ReadTextFile(ProgramDir + "/UpdateFiles/brenlow"), Program.toStdString());
  // Still empty after both runs, although the plain server could have delivered the same files.
  EXPECT_TRUE(Server.Paths().isEmpty());
  EXPECT_FALSE(log.Contains("comes over plain http"));
}

TEST_F(UpdateAttack, AFileReplacedAfterTheDownloadIsNotInstalled) {
  const std::string staged = ProgramDir + "/UpdateFiles";
  // Read before the rounds start; each round must end with these same bytes in the program file.
  const std::string oldProgram = ReadTextFile(ProgramFile);
  const struct {
    const char* Name;
    std::function<void()> Replace;  // what is changed in UpdateFiles once the program has ended
    const char* Why;
  } cases[] = {
      {"another signed file in its place",
       [&] {
         // The file and its signature are copied together, so the signature still fits the bytes.
         // The manifest's entry for brenlow is what no longer fits.
         fs::copy_file(staged + "/data/format.dat", staged + "/brenlow", fs::copy_options::overwrite_existing);
         fs::copy_file(staged + "/data/format.dat.sig", staged + "/brenlow.sig", fs::copy_options::overwrite_existing);
       },
       "brenlow is not the file the update's manifest names"},
      {"an older signed release in its place",
       [&] {
         // Replaces the staged files by a complete 1.9 release that is consistent in itself, so
         // the refusal rests on the version.
         StageUpdate(ProgramDir, ProgramFile, Release(OldProgram, OldCatalogue), Publisher, "1.9");
       },
       "the update's manifest is for version 1.9, which is not newer than 2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ServeFiles(Program, Catalogue);
    ServeManifest("2.01", Release(Program, Catalogue), Publisher);
    ServeUpdateFile(UpdateFileFor(List));
    // Emptied each round, so that the size check and Started[0] below speak of this round's
    // upgrade.
    Started.clear();
    TMessageBoxAnswerer answerer(QMessageBox::Ok);
    ASSERT_TRUE(UpdateNow());
    ASSERT_EQ(Started.size(), 1u) << "the download is complete";
    const TStartedProgram upgrade = Started[0];
    // The order matters: the download was checked while the program ran, and the files change
    // after it has ended but before the upgrade program reads them.
    EndProgram();
    c.Replace();
    // Emptied so that "started" can only come from a program launched in this round.
    WriteTextFile(Marker, "");

    // Starts at a value other than the expected 1, so a status that was never set cannot pass.
    int status = -1;
    const std::string output = RunUpgradeProgram(upgrade, &status);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("The update could not be installed: "), std::string::npos) << output;
    EXPECT_NE(output.find(c.Why), std::string::npos) << output;
    EXPECT_EQ(ReadTextFile(ProgramFile), oldProgram);
    // The release would have created this folder; its absence shows that no part was installed.
    // The staged files are gone as well.
    EXPECT_FALSE(fs::exists(ProgramDir + "/data"));
    EXPECT_FALSE(fs::exists(staged));
    // The old program may write its marker after the upgrade program has returned, so the test
    // waits up to ten seconds for it.
    EXPECT_TRUE(WaitWithoutEvents([this] { return ReadTextFile(Marker) == "started\n"; }, 10000))
        << "the old program runs";
    // EndProgram() ended this round's program; the next round needs a form to download with.
    CreateUpdateForm();
  }
}
