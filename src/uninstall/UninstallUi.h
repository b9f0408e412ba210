#pragma once
// How the uninstaller talks to its user: message boxes on the desktop, or, when a script runs it with
// --yes, no questions and the messages on the standard streams.
#include <QString>

class QWidget;

namespace UninstallTexts {
inline const QString Title = QStringLiteral("Brenlow Uninstall");
inline const QString TipCaption = QStringLiteral("Tip");
inline const QString Question =
    QStringLiteral("Are you sure you want to completely remove Brenlow and all of it's components?");
inline const QString Error = QStringLiteral("Uninstall error!");
inline const QString Success = QStringLiteral("Brenlow was successfully removed from your computer.");
}  // namespace UninstallTexts

class TUninstallUi {
public:
  virtual ~TUninstallUi() = default;
  // The question before anything happens; true for Yes.
  virtual bool Confirm(const QString& text) = 0;
  // The list is missing or not ours, or the installation may not be changed; detail says why when known.
  virtual void Error(const QString& text, const QString& detail = {}) = 0;
  // Everything is done.
  virtual void Success(const QString& text) = 0;
  // The product page, opened in the browser at the end.
  virtual void OpenPage(const QString& address) = 0;
  // A line for the log (an entry that was left alone, and why).
  virtual void Log(const QString& line) = 0;
};

// Message boxes over the given window (none: centred on the screen), the page in the default browser, the log
// on the standard error stream.
class TDesktopUi : public TUninstallUi {
public:
  void SetParent(QWidget* parent) { FParent = parent; }
  bool Confirm(const QString& text) override;
  void Error(const QString& text, const QString& detail = {}) override;
  void Success(const QString& text) override;
  void OpenPage(const QString& address) override;
  void Log(const QString& line) override;

private:
  QWidget* FParent = nullptr;
};

// For scripts (--yes): the question is answered Yes, the messages go to the standard streams, no browser.
class TScriptUi : public TUninstallUi {
public:
  bool Confirm(const QString&) override { return true; }
  void Error(const QString& text, const QString& detail = {}) override;
  void Success(const QString& text) override;
  void OpenPage(const QString&) override {}
  void Log(const QString& line) override;
};
