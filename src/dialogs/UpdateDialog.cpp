/*
 * Runs an update download as a chain of steps driven by signals: showing the window starts a
 * timer, the timer starts the fetch of the manifest, then come its signature, each file with its
 * own signature, the list for the upgrade program and that program's start. One fetch is held at a
 * time, in FFetch, and each step drops the last one before making its own. SetDownloads has to be
 * called before the window is shown, since an empty list starts nothing. Failures on the way go
 * through Fail, which discards what was written and closes the window.
 */
#include "dialogs/UpdateDialog.h"

#include <cmath>
#include <filesystem>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStorageInfo>
#include <QTimer>
#include <QVBoxLayout>

#include "dialogs/HttpFetch.h"
#include "ffbind/FFLogger.h"
#include "model/IniFile.h"
#include "model/Settings.h"
#include "upgrade/UpdateList.h"
#include "upgrade/UpdateSignature.h"
#include "widgets/Gauge.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedObject.h"

namespace {
constexpr int StartDelayMs = 500;
// Finer than the text beside it: one step of the bar is a hundredth of a percent.
constexpr int GaugeSteps = 10000;
constexpr qint64 SignatureLimit = 1024;
// Room left on the disk beside a download (the settings and the log go on being written).
constexpr qint64 SpareBytes = 1024 * 1024;

QString Str(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// The view does not own its bytes, so the array must live and stay unchanged while the view is
// used.
std::string_view Bytes(const QByteArray& bytes) {
  return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Works on its own copy of the address. The suffix goes on the path, before a query: "/a.dat?x=1"
// with ".sig" becomes "/a.dat.sig?x=1".
QUrl WithSuffix(QUrl address, std::string_view suffix) {
  address.setPath(address.path() + Str(suffix));
  return address;
}

// Round(part / whole * 100), halves to the even neighbour.
int Percent(qint64 part, qint64 whole) {
  // Nothing to fetch counts as complete, and the division by zero is avoided. Otherwise 1 of 8
  // bytes (12.5) gives 12 and 3 of 8 (37.5) gives 38.
  if (whole <= 0) return 100;
  return static_cast<int>(std::nearbyint(static_cast<double>(part) / static_cast<double>(whole) * 100.0));
}
}  // namespace

QByteArray TUpdateContext::UserAgent() const {
  return (QFileInfo(ProgramFile).fileName() + "/" + ProgramVersion).toUtf8();
}

QString TUpdateContext::UpgradeProgram() const { return ProgramDir + "/" + Str(UpgradeProgramName); }
QString TUpdateContext::UpdateListFile() const { return ProgramDir + "/" + Str(UpdateListFileName); }
QString TUpdateContext::DownloadFolder() const { return ProgramDir + "/" + Str(UpdateFilesFolderName); }

// The folder is tested first because the staged files and the update list are made under it. The
// text returned is the end of a sentence that the caller begins.
QString TUpdateContext::CannotUpdateReason() const {
  if (!QFileInfo(ProgramDir).isWritable()) return QString("its folder %1 cannot be written.").arg(ProgramDir);
  const QFileInfo upgrade(UpgradeProgram());
  if (!upgrade.isFile() || !upgrade.isExecutable()) return QString("%1 is missing.").arg(UpgradeProgram());
  return QString();
}

// The network, context, ini file and settings are kept by reference and must outlive the window.
TForm_Update::TForm_Update(QNetworkAccessManager& network, TUpdateContext& context, TIniFile& setupIni,
                           TSetupSettings& settings, QWidget* parent)
    : QDialog(parent), FNetwork(network), FContext(context), FSetupIni(setupIni), FSettings(settings) {
  setObjectName("Form_Update");
  setWindowTitle("Updating");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  UpdatingLabel = Named(new QLabel("Updating ...", this), "Label2");
  CounterLabel = Named(new QLabel("[1/1]", this), "Label1");
  top->addWidget(UpdatingLabel);
  top->addStretch(1);
  top->addWidget(CounterLabel);
  layout->addLayout(top);
  Gauge = Named(new TGauge(this), "Gauge1");
  Gauge->setRange(0, GaugeSteps);
  Gauge->SetText("0 %");
  Gauge->setMinimumWidth(360);
  layout->addWidget(Gauge);
  auto* buttons = new QHBoxLayout;
  DownloadButton = Named(new QPushButton("Download Now", this), "Button_OK");
  DownloadButton->hide();
  CancelButton = Named(new QPushButton("Cancel", this), "bsSkinButton2");
  buttons->addStretch(1);
  buttons->addWidget(DownloadButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  StartTimer = Named(new QTimer(this), "Timer1");
  StartTimer->setInterval(StartDelayMs);
  StartTimer->setSingleShot(true);
  connect(StartTimer, &QTimer::timeout, this, &TForm_Update::Timer1Timer);
  connect(DownloadButton, &QPushButton::clicked, this, &TForm_Update::Button_OKClick);
  connect(CancelButton, &QPushButton::clicked, this, &TForm_Update::CancelClick);
  // A hidden widget takes no room in the layout, so this is the size without DownloadButton.
  setFixedSize(sizeHint());
}

TForm_Update::~TForm_Update() {
  // A download cut off by the end of the program leaves nothing; a complete one waits for brenlow-upgrade.
  if (FDownloading) Discard();
  FFetch.reset();
}

// The version is kept to be compared exactly with the one in the signed manifest, before any
// listed file is fetched.
void TForm_Update::SetDownloads(std::vector<TDownloadItem> items, double version, const QUrl& updateFile) {
  FItems = std::move(items);
  FVersion = version;
  FManifestAddress = ManifestAddressOf(updateFile);
}

QUrl TForm_Update::ManifestAddressOf(const QUrl& updateFile) { return WithSuffix(updateFile, ManifestSuffix); }

// The caller reads UpgradeStarted() after exec() has returned, so the flag is cleared when the
// window is shown and not when it closes.
void TForm_Update::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FUpgradeStarted = false;
  FAnyReceived = false;
  FReceived = 0;
  FSize = 0;
  CounterLabel->setText(QString("[1/%1]").arg(FItems.size()));
  Gauge->setValue(0);
  Gauge->SetText("0 %");
  StartTimer->start();
}

void TForm_Update::Timer1Timer() {
  StartTimer->stop();
  Button_OKClick();
}

// Both the timer and the button lead here. The guard keeps a second trigger from wiping the folder
// of a download that is under way.
void TForm_Update::Button_OKClick() {
  if (FDownloading || FItems.empty()) return;
  // A folder of its own for this download, made afresh: nothing left from an earlier try is taken.
  std::error_code ec;
  std::filesystem::remove_all(FContext.DownloadFolder().toStdString(), ec);
  QFile::remove(FContext.UpdateListFile());
  if (!QDir().mkpath(FContext.DownloadFolder())) {
    Fail(UpdateTexts::DownloadFailed, "cannot make the folder " + FContext.DownloadFolder());
    return;
  }
  // Read before the first request, so an unusable key costs no transfer. The later steps
  // dereference FKey without a test and rely on this one.
  FKey = PublisherKey(FContext.PublisherKey.toStdString());
  if (!FKey) {
    Fail(UpdateTexts::DownloadFailed, "the publisher's key in the settings is not an Ed25519 key in base64");
    return;
  }
  // From here until Discard or AllComplete clears it, destroying the window removes what was
  // staged.
  FDownloading = true;
  FManifest.reset();
  // The manifest first: whether the list is the publisher's is known before any file is fetched.
  FetchSmall(FManifestAddress, static_cast<qint64>(ManifestSizeLimit), FManifestText, "no manifest",
             &TForm_Update::ManifestComplete);
}

// The block handler keeps a reference to into, so the array has to outlive the fetch; the callers
// pass members. It is cleared first because blocks are appended. A failure is reported as what, a
// colon and the reason.
void TForm_Update::FetchSmall(const QUrl& address, qint64 limit, QByteArray& into, const QString& what,
                              void (TForm_Update::*then)()) {
  DropFetch();
  into.clear();
  FFetch = std::make_unique<THttpFetch>(FNetwork, address, FContext.UserAgent(), FContext.TimeoutMs, limit);
  connect(FFetch.get(), &THttpFetch::BlockReceived, this, [&into](const QByteArray& block) { into += block; });
  connect(FFetch.get(), &THttpFetch::Finished, this, then);
  connect(FFetch.get(), &THttpFetch::Failed, this, [this, what](THttpFetch::TFailure, const QString& reason) {
    Fail(UpdateTexts::DownloadFailed, what + ": " + reason);
  });
  FFetch->Start();
}

// The manifest's text is not parsed yet; it is only held until the signature over it has arrived.
void TForm_Update::ManifestComplete() {
  FetchSmall(WithSuffix(FManifestAddress, SignatureSuffix), SignatureLimit, FManifestSignature,
             "no signature of the manifest", &TForm_Update::ManifestSignatureComplete);
}

// Three tests come before the first file is requested: the signature, the version and the list of
// places. Each one that fails ends the download.
void TForm_Update::ManifestSignatureComplete() {
  DropFetch();
  std::string reason;
  FManifest = CheckSignedManifest(Bytes(FManifestText), Bytes(FManifestSignature), *FKey,
                                  FContext.ProgramVersion.toStdString(), &reason);
  if (!FManifest) {
    Fail(UpdateTexts::DownloadFailed, Str(reason));
    return;
  }
  // A manifest of another release than the one the user was offered is not this update's.
  if (FManifest->Version != FVersion) {
    Fail(UpdateTexts::DownloadFailed,
         QString("the update's manifest is for version %1, not for %2, the version offered")
             .arg(Str(FManifest->VersionText))
             .arg(FVersion));
    return;
  }
  // FItems comes from the update file, so its places count only once the signed manifest names
  // them too.
  std::vector<std::string> places;
  for (const TDownloadItem& item : FItems) places.push_back(item.RelativePath);
  if (!CoversManifest(*FManifest, places, &reason)) {
    Fail(UpdateTexts::DownloadFailed, Str(reason));
    return;
  }
  // It waits beside the files for brenlow-upgrade, which checks it again.
  const QString manifestFile = FContext.DownloadFolder() + "/" + Str(ManifestFileName);
  // Both are written byte for byte as they arrived: the signature covers those exact bytes, and
  // any change to the text would make it fail later.
  for (const auto& [name, bytes] : {std::pair{manifestFile, &FManifestText},
                                    std::pair{manifestFile + Str(SignatureSuffix), &FManifestSignature}}) {
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(*bytes) != bytes->size() ||
        !file.flush()) {
      Fail(UpdateTexts::DownloadFailed, "cannot write " + name + ": " + file.errorString());
      return;
    }
  }
  Logger().LogFormat(this, llInfo, "update: the manifest of version %s carries the publisher's signature",
                     FManifest->VersionText.c_str());
  StartFile(0);
}

// The relative path is kept under the folder, so "lib/a.so" is staged in a subfolder "lib", which
// FileSizeKnown makes.
QString TForm_Update::StagedPath(const TDownloadItem& item) const {
  return FContext.DownloadFolder() + "/" + Str(item.RelativePath);
}

// Resets what belongs to a single file. FAnyReceived is left alone because it belongs to the whole
// download: Cancel goes on asking between two files. The index must be below the number of items;
// index 0 of 3 shows "[1/3]".
void TForm_Update::StartFile(std::size_t index) {
  DropFetch();
  FCurrent = index;
  FSize = 0;
  FReceived = 0;
  FSignature.clear();
  CounterLabel->setText(QString("[%1/%2]").arg(index + 1).arg(FItems.size()));
  Gauge->setValue(0);
  Gauge->SetText("0 %");
  const TDownloadItem& item = FItems[index];
  FFetch = std::make_unique<THttpFetch>(FNetwork, QUrl(Str(item.Address)), FContext.UserAgent(), FContext.TimeoutMs,
                                        -1);
  connect(FFetch.get(), &THttpFetch::SizeKnown, this, &TForm_Update::FileSizeKnown);
  connect(FFetch.get(), &THttpFetch::BlockReceived, this, &TForm_Update::FileBlock);
  connect(FFetch.get(), &THttpFetch::Finished, this, &TForm_Update::FileComplete);
  connect(FFetch.get(), &THttpFetch::Failed, this, [this](THttpFetch::TFailure failure, const QString& reason) {
    // The kind of failure only picks the text shown; the download ends the same way.
    Fail(failure == THttpFetch::fNoSize ? UpdateTexts::NetworkFailure : UpdateTexts::DownloadFailed, reason);
  });
  FFetch->Start();
}

// Opens the file that FileBlock writes to, so the size has to be known before the first block
// arrives.
void TForm_Update::FileSizeKnown(qint64 size) {
  FSize = size;
  const QString staged = StagedPath(FItems[FCurrent]);
  // Made before the disk is asked for its free space, which needs a path that exists.
  QDir().mkpath(QFileInfo(staged).absolutePath());
  const QStorageInfo disk(QFileInfo(staged).absolutePath());
  // A file of 5,000,000 bytes needs 6,048,576 free. When the free space cannot be told, the
  // download goes on and a full disk shows up as a write error.
  if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < size + SpareBytes) {
    Fail(UpdateTexts::DownloadFailed,
         QString("%1 needs %2 bytes; the disk of %3 has %4 free")
             .arg(Str(FItems[FCurrent].Address))
             .arg(size)
             .arg(FContext.ProgramDir)
             .arg(disk.bytesAvailable()));
    return;
  }
  FPart.setFileName(staged + ".part");
  // Open for reading too, because SignatureComplete reads the bytes back through this same object.
  if (!FPart.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
    Fail(UpdateTexts::DownloadFailed, "cannot write " + FPart.fileName() + ": " + FPart.errorString());
    return;
  }
  ShowProgress();
}

void TForm_Update::FileBlock(const QByteArray& block) {
  if (FPart.write(block) != block.size()) {
    Fail(UpdateTexts::DownloadFailed, "cannot write " + FPart.fileName() + ": " + FPart.errorString());
    return;
  }
  // Counted only after a full write, so the total is what FPart should hold; SignatureComplete
  // compares the two.
  FReceived += block.size();
  FAnyReceived = true;
  ShowProgress();
}

void TForm_Update::ShowProgress() {
  // Multiplied before the integer division, which would otherwise give 0 until the end. 1,500 of
  // 4,000 bytes sets the bar to 3750 and the text to "38 %".
  Gauge->setValue(FSize > 0 ? static_cast<int>(FReceived * GaugeSteps / FSize) : 0);
  Gauge->SetText(QString("%1 %").arg(Percent(FReceived, FSize)));
}

void TForm_Update::FileComplete() {
  // Writes are buffered, so a full disk may show only at the flush; it is caught before the
  // signature is requested.
  if (!FPart.flush()) {
    Fail(UpdateTexts::DownloadFailed, "cannot write " + FPart.fileName() + ": " + FPart.errorString());
    return;
  }
  // The signature beside it, which decides with the manifest whether the file is kept. The file stays open.
  FetchSmall(QUrl(Str(FItems[FCurrent].SignatureAddress)), SignatureLimit, FSignature, "no signature",
             &TForm_Update::SignatureComplete);
}

void TForm_Update::SignatureComplete() {
  DropFetch();
  const TDownloadItem& item = FItems[FCurrent];
  const QString staged = StagedPath(item);
  // What was written, read back through the same descriptor: the bytes checked are the bytes kept.
  QByteArray bytes;
  // A failed seek leaves the array empty, so for a file with content the size test catches it like
  // a short read.
  if (FPart.seek(0)) bytes = FPart.readAll();
  if (bytes.size() != FReceived) {
    Fail(UpdateTexts::DownloadFailed, "cannot read back " + FPart.fileName() + ": " + FPart.errorString());
    return;
  }
  std::string reason;
  if (!MatchesManifest(*FManifest, item.RelativePath, Bytes(bytes), &reason)) {
    Fail(UpdateTexts::DownloadFailed, Str(reason));
    return;
  }
  // The signature test is given no path, so alone it would accept another file signed with the
  // same key; the manifest test before it ties the bytes to their place.
  if (!SignatureMatches(Bytes(bytes), Bytes(FSignature), *FKey)) {
    Fail(UpdateTexts::DownloadFailed, Str(item.RelativePath) + " does not carry the publisher's signature");
    return;
  }
  const QString signatureFile = staged + Str(SignatureSuffix);
  QFile signature(signatureFile);
  // Written before the rename, so that a file under its final name already has its signature
  // beside it.
  if (!signature.open(QIODevice::WriteOnly | QIODevice::Truncate) || signature.write(FSignature) != FSignature.size() ||
      !signature.flush()) {
    Fail(UpdateTexts::DownloadFailed, "cannot write " + signatureFile + ": " + signature.errorString());
    return;
  }
  signature.close();
  FPart.close();
  // QFile::rename does not replace an existing file, so one in the way is removed first. Usually
  // there is none, and the result is not looked at.
  QFile::remove(staged);
  if (!QFile::rename(FPart.fileName(), staged)) {
    Fail(UpdateTexts::DownloadFailed, "cannot rename " + FPart.fileName() + " to " + staged);
    return;
  }
  Logger().LogFormat(this, llInfo, "update: %s downloaded and verified", item.RelativePath.c_str());
  // With three items, indexes 0 and 1 lead to another file and index 2 to the end.
  if (FCurrent + 1 < FItems.size()) {
    StartFile(FCurrent + 1);
    return;
  }
  AllComplete();
}

void TForm_Update::AllComplete() {
  DropFetch();
  // Cleared before the message, which runs an event loop of its own: from now on the destructor
  // leaves the staged files for the upgrade program.
  FDownloading = false;
  Gauge->setValue(GaugeSteps);
  Gauge->SetText("100 %");
  ShowMessage(this, TMessageKind::mkInformation, UpdateTexts::DownloadFinished);

  TUpdateList list;
  list.Program = FContext.ProgramFile.toStdString();
  for (const TDownloadItem& item : FItems) list.Files.push_back(StagedPath(item).toStdString());
  std::string error;
  if (!WriteFileAtomically(FContext.UpdateListFile().toStdString(), FormatUpdateList(list), &error)) {
    Fail(UpdateTexts::DownloadFailed, Str(error));
    return;
  }
  // The process id tells the upgrade program whom to wait for. The key is the one used for the
  // checks here, encoded again, so both programs verify with the same key even when the setting is
  // empty.
  const QStringList arguments = {"--wait", QString::number(QCoreApplication::applicationPid()), "--key",
                                 Str(EncodePublicKey(*FKey)),
                                 FContext.UpdateListFile()};
  std::function<bool(const QString&, const QStringList&)> start = FContext.StartProgram;
  // Without a starter in the context, a detached process is used, as it outlives this program.
  if (!start)
    start = [](const QString& program, const QStringList& args) { return QProcess::startDetached(program, args); };
  if (!start(FContext.UpgradeProgram(), arguments)) {
    Discard();
    ShowMessage(this, TMessageKind::mkError, UpdateTexts::DownloadFailed, QMessageBox::Ok, QString(),
                "cannot start " + FContext.UpgradeProgram());
    done(QDialog::Rejected);
    return;
  }
  // The schedule counts from today again.
  FSettings.Date = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
  // Memory and ini file change only after the start has succeeded, so a failed start leaves the
  // schedule as it was.
  FSettings.Date_count = 0;
  // If the count cannot be written, the date is not tried. Either failure is only logged, since
  // the upgrade program is already running.
  if (!WriteSetupValue(FSetupIni, SetupKeys::SectionSetup, SetupKeys::Date_count, 0, &error) ||
      !WriteSetupValue(FSetupIni, SetupKeys::SectionSetup, SetupKeys::Date, FSettings.Date, &error))
    Logger().LogFormat(this, llWarning, "update schedule: %s", error.c_str());
  Logger().LogFormat(this, llInfo, "update: %s started", FContext.UpgradeProgram().toUtf8().constData());
  // Set before the signal and before done(), so that listeners and the caller of exec() both see
  // it.
  FUpgradeStarted = true;
  emit UpgradeStarting();
  done(QDialog::Accepted);
}

// Discards before it shows the message: the message runs an event loop, in which a live fetch
// could go on delivering blocks. Callers must return at once, as FFetch is empty and FPart closed
// afterwards.
void TForm_Update::Fail(const char* message, const QString& detail) {
  Logger().LogFormat(this, llWarning, "update download: %s", detail.toUtf8().constData());
  Discard();
  ShowMessage(this, TMessageKind::mkError, message, QMessageBox::Ok, QString(), detail);
  done(QDialog::Rejected);
}

// Can be called at any stage, also when nothing is open or being fetched. The file is closed
// before its folder is removed, since some systems do not delete open files.
void TForm_Update::Discard() {
  StartTimer->stop();
  DropFetch();
  FPart.close();
  FDownloading = false;
  std::error_code ec;
  // The form with an error code does not throw on a file system error, which matters because the
  // destructor comes here too.
  std::filesystem::remove_all(FContext.DownloadFolder().toStdString(), ec);
  QFile::remove(FContext.UpdateListFile());
}

void TForm_Update::DropFetch() {
  // Called from the fetch's own signals too: it goes once control has left it.
  if (!FFetch) return;
  FFetch->Abort();
  // release() empties FFetch at once, so the caller can store the next fetch while the old object
  // still waits for its deletion.
  FFetch.release()->deleteLater();
}

// Before the first byte has arrived the window closes without a question. The question runs an
// event loop, so FAsking keeps a second click, Escape or the close button from opening another.
void TForm_Update::CancelClick() {
  if (FAsking) return;
  if (FDownloading && FAnyReceived) {
    // The transfer holds still while the question is open.
    FAsking = true;
    if (FFetch) FFetch->SetPaused(true);
    const auto answer =
        ShowMessage(this, TMessageKind::mkWarning, UpdateTexts::CancelQuestion, QMessageBox::Ok | QMessageBox::Cancel);
    FAsking = false;
    if (answer != QMessageBox::Ok) {
      // Tested again because the fetch may have gone while the question was open.
      if (FFetch) FFetch->SetPaused(false);
      return;
    }
  }
  Logger().Log(this, llInfo, "update download stopped by the user");
  Discard();
  done(QDialog::Rejected);
}

void TForm_Update::closeEvent(QCloseEvent* event) {
  // The window's close button is "Cancel" (which may ask first).
  event->ignore();
  // Closing is left to done() in CancelClick; with the event ignored, the window stays when the
  // user decides to go on.
  CancelClick();
}

// Escape arrives here and so gets the same question. The window is closed with done(), because
// QDialog::done does not call reject() and cannot lead back here.
void TForm_Update::reject() { CancelClick(); }
