/*
 * Builds a small installation in temporary folders, points the program's update check at a local
 * server, and gives the tests the means to run and observe an update. SetUp prepares the folder
 * and then the window; a test fills the server with signed files, a manifest and an update file,
 * and starts a check. Watchers made by When act from timers while the test waits in the event
 * loop. Starts of the upgrade program land in Started, from where RunUpgradeProgram can carry them
 * out.
 */
#include "UpdateTestSupport.h"

#include <filesystem>

#include <QTimer>

#include "common/TestSupport.h"
#include "dialogs/PreferencesDialog.h"
#include "dialogs/UpdateCheck.h"
#include "dialogs/UpdateDialog.h"
#include "ffbind/FFLogger.h"

namespace fs = std::filesystem;

void TUpdateWindowTest::SetUp() {
  SettingsDir = TempDir("update-settings");
  // Resolved to its real path, so later comparisons of paths as text do not trip over symbolic
  // links. The extra folder level leaves room beside the program folder for Marker.
  ProgramDir = fs::canonical(TempDir("update-program")).string() + "/brenlow";
  fs::create_directories(ProgramDir);
  fs::copy_file(BinDir() + "/brenlow-upgrade", ProgramDir + "/brenlow-upgrade");
  ProgramFile = ProgramDir + "/brenlow";
  // Lies outside ProgramDir, so a noted start does not change what ProgramFolder reports.
  Marker = ProgramDir + "/../started";
  WriteMarkerProgram(ProgramFile, Marker);
  // Comes last, because it uses ProgramFile and the window it builds is pointed at it.
  CreateUpdateForm();
}

// Watchers go first, since their conditions and actions may reach into the window. After
// EndProgram this runs a second time, so the base's TearDown must bear being called twice.
void TUpdateWindowTest::TearDown() {
  FWatchers.clear();
  TWindowTest::TearDown();
}

void TUpdateWindowTest::EndProgram() {
  FWatchers.clear();
  TWindowTest::TearDown();
}

// The extra lines follow the [Links] section: without a section header of their own they belong to
// it.
void TUpdateWindowTest::CreateUpdateForm(const std::string& extraSetup) {
  WriteTextFile(SetupIni(), "[Links]\nUpdateURL=" + Server.Url("/update.txt").toStdString() +
                                "\nUpdateKey=" + Publisher.KeyText() + "\n" + extraSetup);
  CreateForm();
  ASSERT_FALSE(Form().StartupFailed());
  Form().UpdateContext.ProgramFile = QString::fromStdString(ProgramFile);
  // Reports success, so the program goes on as if the upgrade program were running.
  Form().UpdateContext.StartProgram = [this](const QString& program, const QStringList& arguments) {
    Started.push_back({program, arguments});
    return true;
  };
}

// To serve a faulty body, call this first and then set /files/<name> again; the signature beside
// it stays.
void TUpdateWindowTest::ServeSigned(const QString& name, const QByteArray& content, const TTestPublisher& signer,
                                    TTestHttpServer* on) {
  TTestHttpServer& server = on ? *on : Server;
  server.Set("/files/" + name, content);
  const std::string signature = signer.Sign(content.toStdString());
  server.Set("/files/" + name + ".sig", QByteArray::fromStdString(signature));
}

void TUpdateWindowTest::ServeManifest(const std::string& version, const TReleaseFiles& files,
                                      const TTestPublisher& signer, TTestHttpServer* on) {
  TTestHttpServer& server = on ? *on : Server;
  // The same text is served and signed; building it twice would risk a signature over other bytes.
  const std::string text = ManifestText(version, files);
  server.Set("/update.txt.manifest", QByteArray::fromStdString(text));
  server.Set("/update.txt.manifest.sig", QByteArray::fromStdString(signer.Sign(text)));
}

// Writes the version, the message and <download>, then two lines for each file, its address and
// its target, and <end>. For "big" these are the address of /files/big and "{app}   \data\".
QByteArray TUpdateWindowTest::UpdateFileFor(const std::vector<std::pair<QString, QString>>& files,
                                            const TTestHttpServer* on) const {
  const TTestHttpServer& server = on ? *on : Server;
  QByteArray text = "2.01\nBrenlow 2.01 is out. Update now?\n<download>\n";
  for (const auto& [name, target] : files) text += (server.Url("/files/" + name) + "\n" + target + "\n").toUtf8();
  return text + "<end>\n";
}

void TUpdateWindowTest::ExpectNothingKept(const std::set<std::string>& folderBefore, const std::string& setupBefore) {
  EXPECT_EQ(ProgramFolder(), folderBefore);
  EXPECT_TRUE(Started.empty());
  EXPECT_EQ(SetupBytes(), setupBefore);
  EXPECT_FALSE(Form().Form_Update->isVisible());
  EXPECT_TRUE(Form().isVisible()) << "the program goes on";
}

bool TUpdateWindowTest::UpdateNow() {
  Form().Form_Preferences->show();
  Settle();
  Form().Form_Preferences->UpdateNowButton->click();
  const bool ended = WaitForCheckEnd();
  Form().Form_Preferences->hide();
  return ended;
}

bool TUpdateWindowTest::AutomaticCheck() {
  emit Form().UpdateCheckDue();
  return WaitForCheckEnd();
}

// Returns true at once if no check is running, so the check must have begun before this is called;
// false means the limit has passed.
bool TUpdateWindowTest::WaitForCheckEnd() {
  // Generous: a check that hangs is what the limit finds.
  return WaitFor([this] { return !Form().UpdateCheck->Running(); }, 60000);
}

void TUpdateWindowTest::When(std::function<bool()> condition, std::function<void()> action) {
  auto timer = std::make_unique<QTimer>();
  QTimer* raw = timer.get();
  raw->setInterval(10);
  // Stopped before the action, because the action may open a modal window whose event loop would
  // otherwise fire the timer again. The action must not call EndProgram: that would destroy the
  // timer and this closure while they run.
  QObject::connect(raw, &QTimer::timeout, [raw, condition = std::move(condition), action = std::move(action)] {
    if (!condition()) return;
    raw->stop();
    action();
  });
  raw->start();
  FWatchers.push_back(std::move(timer));
}

// One text per entry, such as "data/" for a folder and "data/format.dat=ccc" for a file. Folders
// count too, so an empty one left behind shows up as a difference.
std::set<std::string> TUpdateWindowTest::ProgramFolder() const {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(ProgramDir)) {
    const std::string relative = entry.path().lexically_relative(ProgramDir).string();
    if (entry.is_directory()) {
      entries.insert(relative + "/");
      continue;
    }
    // Small files by their content, the copied upgrade program by its size.
    const bool small = entry.file_size() < 65536;
    entries.insert(relative + "=" + (small ? ReadTextFile(entry.path().string()) : std::to_string(entry.file_size())));
  }
  return entries;
}

TLogLines::TLogLines() {
  // Holds the shared state rather than this object, so a call still under way on another thread
  // keeps valid memory; the lock is for lines from several threads.
  Logger().OnLog = [state = FState](const void*, std::uint32_t, TLogLevel, const std::string& line) {
    const std::lock_guard<std::mutex> hold(state->Lock);
    state->Lines.push_back(line);
  };
}

// Clears the handler instead of putting back an earlier one, so two of these must not overlap.
TLogLines::~TLogLines() { Logger().OnLog = nullptr; }

bool TLogLines::Contains(const std::string& part) const {
  const std::lock_guard<std::mutex> hold(FState->Lock);
  for (const std::string& line : FState->Lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// Tests should ask Missing, not Server: without TLS the server object exists but does not listen.
TSecureHttpServer::TSecureHttpServer() {
  const std::string dir = TempDir("tls");
  int status = -1;
  // The address stands in subjectAltName because clients check the host they connect to against
  // it; -nodes leaves the key readable without a passphrase.
  RunCommand("cd " + ShellQuote(dir) +
                 " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout key.pem"
                 " -out cert.pem -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>&1",
             &status);
  if (status != 0) {
    Missing = "the openssl tool cannot make a certificate here";
    return;
  }
  const QString certificate = QString::fromStdString(dir + "/cert.pem");
  Server = std::make_unique<TTestHttpServer>(certificate, QString::fromStdString(dir + "/key.pem"));
  if (!Server->Listening()) {
    Missing = "Qt has no TLS here";
    return;
  }
  Trusted = std::make_unique<TTrustedCertificate>(certificate);
}

// From "--wait 123 --key K Update.dat" it runs "--quiet --key K Update.dat". It counts on the wait
// option and its number being the first two arguments.
std::string RunUpgradeProgram(const TStartedProgram& upgrade, int* status) {
  // The arguments after "--wait PID".
  std::string command = ShellQuote(upgrade.Program.toStdString()) + " --quiet";
  for (const QString& argument : upgrade.Arguments.mid(2))
    command.append(" ").append(ShellQuote(argument.toStdString()));
  return RunCommand(command + " 2>&1", status);
}
