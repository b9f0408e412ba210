#pragma once
// The update check (CheckForUpdates), run by the preferences' "Update Now" and by the automatic schedule:
// fetches the update file, compares the version it announces with the program's, and tells the user about a
// newer one; then either opens the web page the file gives or downloads the listed files in the "Updating"
// window. The fetch runs while the program goes on (the wait cursor shows, "Update Now" is off meanwhile).
//
// Unless the preferences are shown (the automatic check), "No updates available now!" and the network failure
// are not shown; every other message is.
#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QWidget;
class THttpFetch;
class TForm_Update;
struct TUpdateContext;

class TUpdateCheck : public QObject {
  Q_OBJECT
public:
  // The update file is small; a larger answer is not one.
  static constexpr qint64 UpdateFileLimit = 1024 * 1024;

  TUpdateCheck(QNetworkAccessManager& network, TUpdateContext& context, TForm_Update& window,
               QWidget* messageParent);
  ~TUpdateCheck() override;

  // Whether the messages of a check that finds nothing are shown (the preferences are up). Default: always.
  std::function<bool()> AllMessages;

  void CheckForUpdates();
  bool Running() const { return FRunning; }

signals:
  // A check started or ended ("Update Now" follows).
  void RunningChanged(bool running);
  // An update was downloaded and brenlow-upgrade runs: the program must end now.
  void ProgramMustEnd();

private:
  void Evaluate(const QByteArray& text);
  void End();
  bool ShowAll() const { return !AllMessages || AllMessages(); }

  QNetworkAccessManager& FNetwork;
  TUpdateContext& FContext;
  TForm_Update& FWindow;
  QWidget* FMessageParent;
  std::unique_ptr<THttpFetch> FFetch;
  QUrl FAddress;  // of the update file being checked
  QByteArray FText;
  bool FRunning = false;
  bool FCursorSet = false;
};
