#pragma once
// "Updating" (TForm_Update): downloads the files of an update, one after another, with a counter "[i/n]" and a bar,
// 500 ms after it is shown. First comes the update's manifest with its signature (UpdateManifest.h): it must be the
// publisher's, be for the version the update file announced (newer than this one) and name exactly the files of the
// list at their places. Each file is written under a temporary name in the folder UpdateFiles of the program folder,
// at the place it is meant for, and keeps its name only once it is complete, matches the manifest's SHA-256 and
// carries the publisher's signature (fetched beside it as "<file>.sig"); the bytes checked are read back through the
// descriptor they were written with. The manifest waits beside the files. After the last file Update.dat is written,
// the update schedule starts again from today, brenlow-upgrade is started and the program is told to end:
// brenlow-upgrade puts the files in place once the program is gone. A failed, refused or stopped download leaves
// nothing behind: no downloaded file, no Update.dat, no change to the settings.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "upgrade/UpdateFile.h"
#include "upgrade/UpdateManifest.h"

class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QTimer;
class TGauge;
class THttpFetch;
class TIniFile;
struct TSetupSettings;

// The messages of the update check and of the download.
namespace UpdateTexts {
inline constexpr const char* NoUpdates = "No updates available now!";
inline constexpr const char* NetworkFailure = "Can not updating, please check your network connection!";
inline constexpr const char* ServerUnavailable = "Server is unavailable, please try again later!";
inline constexpr const char* DownloadFailed = "Downloading error! Please try again later.";
inline constexpr const char* DownloadFinished = "Downloading finished, the software will restart to complete update.";
inline constexpr const char* CancelQuestion = "In updating process, are you sure to exit?";
}  // namespace UpdateTexts

// What the update check and its download need to know of the program.
struct TUpdateContext {
  QString Address;         // the update file's address (a setting); empty: no update check
  QString ProgramVersion;  // the version the newest one is compared with
  QString ProgramFile;     // the running program: named by the User-Agent, started again after an update
  QString ProgramDir;      // the program folder: the downloads go there (resolved, no links)
  QString PublisherKey;    // the publisher's public key in base64; empty: the built-in one
  int TimeoutMs = 30000;   // a server silent for longer fails
  // Starts a program that outlives this one (brenlow-upgrade); false when it cannot be started.
  std::function<bool(const QString& program, const QStringList& arguments)> StartProgram;

  // The program's file name and version, "brenlow/2.0".
  QByteArray UserAgent() const;
  QString UpgradeProgram() const;
  QString UpdateListFile() const;
  QString DownloadFolder() const;
  // Why this copy cannot put an update in place (its folder cannot be written, the upgrade program is
  // missing); empty when it can.
  QString CannotUpdateReason() const;
};

class TForm_Update : public QDialog {
  Q_OBJECT
public:
  TForm_Update(QNetworkAccessManager& network, TUpdateContext& context, TIniFile& setupIni, TSetupSettings& settings,
               QWidget* parent = nullptr);
  ~TForm_Update() override;

  // ---- controls ---------------------------------------------------------------------------------------------
  QLabel* UpdatingLabel = nullptr;   // "Updating ..."
  QLabel* CounterLabel = nullptr;    // "Label1": "[i/n]"
  TGauge* Gauge = nullptr;           // "Gauge1": the current file, "NN %"
  QPushButton* DownloadButton = nullptr;  // "Button_OK": "Download Now", hidden; starts the download
  QPushButton* CancelButton = nullptr;    // "bsSkinButton2"
  QTimer* StartTimer = nullptr;      // "Timer1": 500 ms after showing, the download starts

  // The downloads of this check (the list of the update file, checked), the version the update file announced
  // and the address of the update file, beside which its manifest lies.
  void SetDownloads(std::vector<TDownloadItem> items, double version, const QUrl& updateFile);
  // The manifest's address: the update file's with ".manifest" added to its path.
  static QUrl ManifestAddressOf(const QUrl& updateFile);
  const std::vector<TDownloadItem>& Downloads() const { return FItems; }
  // The download is complete and brenlow-upgrade runs: the program must end.
  bool UpgradeStarted() const { return FUpgradeStarted; }
  // Bytes of the current file written so far.
  qint64 Received() const { return FReceived; }

  // ---- handlers ---------------------------------------------------------------------------------------------
  void Timer1Timer();
  void Button_OKClick();
  void CancelClick();

signals:
  void UpgradeStarting();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  // Fetches a small file (a manifest, a signature) into into, then calls then; a failure ends the download.
  void FetchSmall(const QUrl& address, qint64 limit, QByteArray& into, const QString& what,
                  void (TForm_Update::*then)());
  void ManifestComplete();
  void ManifestSignatureComplete();
  void StartFile(std::size_t index);
  void FileSizeKnown(qint64 size);
  void FileBlock(const QByteArray& block);
  void FileComplete();
  void SignatureComplete();
  void AllComplete();
  // Ends the download with a message; nothing of it is kept.
  void Fail(const char* message, const QString& detail);
  // Stops the transfer and removes what it wrote.
  void Discard();
  void DropFetch();
  void ShowProgress();
  QString StagedPath(const TDownloadItem& item) const;

  QNetworkAccessManager& FNetwork;
  TUpdateContext& FContext;
  TIniFile& FSetupIni;
  TSetupSettings& FSettings;
  std::vector<TDownloadItem> FItems;
  double FVersion = 0;
  QUrl FManifestAddress;
  std::optional<TPublicKey> FKey;
  QByteArray FManifestText;
  QByteArray FManifestSignature;
  std::optional<TUpdateManifest> FManifest;
  std::size_t FCurrent = 0;
  std::unique_ptr<THttpFetch> FFetch;
  QFile FPart;             // the current file, under its temporary name (open for writing and reading back)
  QByteArray FSignature;   // the current file's signature as it arrives
  qint64 FSize = 0;        // of the current file
  qint64 FReceived = 0;    // of the current file
  bool FAnyReceived = false;  // a byte of this download has arrived
  bool FDownloading = false;
  bool FAsking = false;
  bool FUpgradeStarted = false;
};
