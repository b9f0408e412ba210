#pragma once
// The world of the update tests: a local HTTP server, a publisher with a key pair of its own, a program folder of
// the test's own (a copy of brenlow-upgrade and a small program that notes each start), and the main window built
// over that folder with its update check pointed at the server. Starting the upgrade program is recorded, not
// done; a test runs it itself.
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "AppTestSupport.h"
#include "TestHttpServer.h"
#include "upgrade/UpgradeTestSupport.h"

class QTimer;

struct TStartedProgram {
  QString Program;
  QStringList Arguments;
};

class TUpdateWindowTest : public TWindowTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Writes Setup.ini (the update address, the test publisher's key, then extra lines) and builds the window.
  void CreateUpdateForm(const std::string& extraSetup = "");
  // The update file at /update.txt.
  void ServeUpdateFile(const QByteArray& text) { Server.Set("/update.txt", text); }
  // A file at /files/<name> with its signature beside it, made by signer (on another server than Server: on).
  void ServeSigned(const QString& name, const QByteArray& content, const TTestPublisher& signer,
                   TTestHttpServer* on = nullptr);
  // The manifest beside /update.txt, naming files (place, content) as of version, with its signature by signer.
  void ServeManifest(const std::string& version, const TReleaseFiles& files, const TTestPublisher& signer,
                     TTestHttpServer* on = nullptr);
  // An update file of version 2.01 offering the files (name, target line) served under /files.
  QByteArray UpdateFileFor(const std::vector<std::pair<QString, QString>>& files,
                           const TTestHttpServer* on = nullptr) const;
  // Nothing of a download is left, nothing was started or written, and the program goes on.
  void ExpectNothingKept(const std::set<std::string>& folderBefore, const std::string& setupBefore);

  // "Update Now" pressed in the preferences, as a user does; the automatic check of the schedule. Both wait until
  // the check has ended (its modal windows answered meanwhile by whatever the test arranged).
  bool UpdateNow();
  bool AutomaticCheck();
  bool WaitForCheckEnd();
  // Runs action once, from whatever event loop runs by then (a modal window's), as soon as condition holds.
  void When(std::function<bool()> condition, std::function<void()> action);

  // The program ends: the window goes, with everything it owns.
  void EndProgram();

  // Every file below the program folder with its content, and the settings file as it stands.
  std::set<std::string> ProgramFolder() const;
  std::string SetupBytes() const { return ReadTextFile(SetupIni()); }

  TTestHttpServer Server;
  TTestPublisher Publisher;
  std::string ProgramFile;  // the program brenlow-upgrade starts again: a script noting each start in Marker
  std::string Marker;
  std::vector<TStartedProgram> Started;

private:
  std::vector<std::unique_ptr<QTimer>> FWatchers;
};

// While it lives, the lines of the program's log.
class TLogLines {
public:
  TLogLines();
  ~TLogLines();
  bool Contains(const std::string& part) const;

private:
  struct TState {
    std::mutex Lock;
    std::vector<std::string> Lines;
  };
  std::shared_ptr<TState> FState = std::make_shared<TState>();
};

// An HTTPS server on 127.0.0.1 with a certificate of its own (made with the openssl tool), which the process
// trusts while it lives. Missing says why there is none here (no openssl tool, no TLS in Qt); empty when there is.
struct TSecureHttpServer {
  TSecureHttpServer();
  std::string Missing;
  std::unique_ptr<TTestHttpServer> Server;
  std::unique_ptr<TTrustedCertificate> Trusted;
};

// brenlow-upgrade as the program started it, with --quiet and without waiting for this process (which goes on).
// Returns what it printed; status receives its exit status.
std::string RunUpgradeProgram(const TStartedProgram& upgrade, int* status);
