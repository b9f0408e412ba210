#include "dialogs/UpdateCheck.h"

#include <stdexcept>

#include <QApplication>
#include <QDesktopServices>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include "dialogs/HttpFetch.h"
#include "dialogs/UpdateDialog.h"
#include "ffbind/FFLogger.h"
#include "upgrade/UpdateFile.h"
#include "widgets/MessageBoxes.h"

namespace {

// The update file could not be acted on: the server's answer is not a usable update.
struct TBrokenUpdate : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The file's 8-bit text for the screen: UTF-8 when it is that, else Latin-1; a line ending "\r\n" is one break.
QString ScreenText(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(QByteArray::fromStdString(bytes));
  if (utf8.hasError()) text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return text.replace("\r\n", "\n");
}

bool IsWebAddress(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() && (url.scheme() == "http" || url.scheme() == "https");
}

}  // namespace

TUpdateCheck::TUpdateCheck(QNetworkAccessManager& network, TUpdateContext& context, TForm_Update& window,
                           QWidget* messageParent)
    : QObject(messageParent), FNetwork(network), FContext(context), FWindow(window), FMessageParent(messageParent) {}

TUpdateCheck::~TUpdateCheck() {
  if (FCursorSet) QApplication::restoreOverrideCursor();
}

void TUpdateCheck::CheckForUpdates() {
  if (FRunning) return;
  FRunning = true;
  emit RunningChanged(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FCursorSet = true;
  FText.clear();
  const QUrl address(FContext.Address);
  FFetch = std::make_unique<THttpFetch>(FNetwork, address, FContext.UserAgent(), FContext.TimeoutMs, UpdateFileLimit);
  connect(FFetch.get(), &THttpFetch::BlockReceived, this, [this](const QByteArray& block) { FText += block; });
  connect(FFetch.get(), &THttpFetch::Finished, this, [this] {
    FFetch.release()->deleteLater();
    // The questions and the "Updating" window run their own loops: not from inside the network's signal.
    QTimer::singleShot(0, this, [this] { Evaluate(FText); });
  });
  connect(FFetch.get(), &THttpFetch::Failed, this, [this](THttpFetch::TFailure, const QString& reason) {
    FFetch.release()->deleteLater();
    Logger().LogFormat(this, llWarning, "update check: %s", reason.toUtf8().constData());
    if (FCursorSet) QApplication::restoreOverrideCursor();
    FCursorSet = false;
    if (ShowAll())
      ShowMessage(FMessageParent, TMessageKind::mkError, UpdateTexts::NetworkFailure, QMessageBox::Ok, QString(),
                  reason);
    End();
  });
  if (!IsWebAddress(address)) {
    FFetch.reset();
    Logger().LogFormat(this, llWarning, "update check: \"%s\" is not an http or https address",
                       FContext.Address.toUtf8().constData());
    if (FCursorSet) QApplication::restoreOverrideCursor();
    FCursorSet = false;
    if (ShowAll())
      ShowMessage(FMessageParent, TMessageKind::mkError, UpdateTexts::NetworkFailure, QMessageBox::Ok, QString(),
                  "\"" + FContext.Address + "\" is not an http or https address");
    End();
    return;
  }
  // Nothing of a plain answer can be trusted for where it came from: the signatures decide alone.
  if (address.scheme() == "http")
    Logger().LogFormat(this, llWarning,
                       "update check: %s comes over plain http, which anyone on the way can change; only the "
                       "publisher's signatures vouch for an update from it",
                       address.toString().toUtf8().constData());
  FAddress = address;
  FFetch->Start();
}

void TUpdateCheck::Evaluate(const QByteArray& text) {
  if (FCursorSet) QApplication::restoreOverrideCursor();
  FCursorSet = false;
  try {
    const TUpdateFile file = ParseUpdateFile(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    const double own = ParseDecimal(FContext.ProgramVersion.toStdString(), 0);
    Logger().LogFormat(this, llInfo, "update check: newest %g, this %g", file.Version, own);
    if (own >= file.Version) {
      if (ShowAll()) ShowMessage(FMessageParent, TMessageKind::mkInformation, UpdateTexts::NoUpdates);
      End();
      return;
    }
    if (!file.HasDownload) {
      End();
      return;
    }
    // What can be done is known before the user is asked.
    const QUrl link(ScreenText(file.Link).trimmed());
    if (file.HasLink && !IsWebAddress(link))
      throw TBrokenUpdate("the link \"" + file.Link + "\" is not an http or https address");
    std::vector<TDownloadItem> items;
    std::string refusal;
    // An update file that came over https lists no downloads that anyone on the way could change.
    const bool httpsOnly = FAddress.scheme() == "https";
    const bool planned = file.HasLink || PlanDownloads(file.Entries, httpsOnly, items, &refusal);

    if (ShowMessage(FMessageParent, TMessageKind::mkInformation, ScreenText(file.Message),
                    QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
      End();
      return;
    }
    if (file.HasLink) {
      if (!QDesktopServices::openUrl(link))
        Logger().LogFormat(this, llWarning, "cannot open %s", link.toString().toUtf8().constData());
      End();
      return;
    }
    // A list with a file that would land outside the program folder (or that cannot be fetched) ends like a
    // failed download, before anything is fetched.
    if (!planned) {
      Logger().LogFormat(this, llWarning, "update download refused: %s", refusal.c_str());
      ShowMessage(FMessageParent, TMessageKind::mkError, UpdateTexts::DownloadFailed, QMessageBox::Ok, QString(),
                  QString::fromStdString(refusal));
      End();
      return;
    }
    // A copy that cannot put the files in place (a system-wide installation) says so before downloading.
    const QString cannot = FContext.CannotUpdateReason();
    if (!cannot.isEmpty()) {
      ShowMessage(FMessageParent, TMessageKind::mkWarning,
                  "This copy of Brenlow cannot update itself: " + cannot +
                      "\rPlease install the new version the way this copy was installed (for example with the "
                      "system's package manager).");
      End();
      return;
    }
    FWindow.SetDownloads(std::move(items), file.Version, FAddress);
    FWindow.exec();
    const bool upgrade = FWindow.UpgradeStarted();
    End();
    if (upgrade) emit ProgramMustEnd();
  } catch (const std::exception& e) {
    Logger().LogFormat(this, llWarning, "update check: %s", e.what());
    ShowMessage(FMessageParent, TMessageKind::mkWarning, UpdateTexts::ServerUnavailable, QMessageBox::Ok, QString(),
                QString::fromUtf8(e.what()));
    End();
  }
}

void TUpdateCheck::End() {
  if (FCursorSet) QApplication::restoreOverrideCursor();
  FCursorSet = false;
  FRunning = false;
  emit RunningChanged(false);
}
