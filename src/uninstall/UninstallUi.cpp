/*
 * Carries the uninstaller's messages to message boxes and the browser, or to the standard streams
 * for scripts. The boxes are modal: each call returns only after the user has closed the box. Both
 * classes write log lines to stderr with the same prefix.
 */
#include "UninstallUi.h"

#include <cstdio>

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace {
// Flushed at once, so that lines on stdout and stderr keep their order when both go to one place.
void PrintLine(FILE* stream, const QString& text) {
  std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
  std::fflush(stream);
}
}  // namespace

bool TDesktopUi::Confirm(const QString& text) {
  // No is the default button, so pressing Enter alone declines.
  return QMessageBox::question(FParent, UninstallTexts::TipCaption, text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void TDesktopUi::Error(const QString& text, const QString& detail) {
  // A plain message: the program's title as its caption, an OK button.
  QMessageBox box(QMessageBox::NoIcon, UninstallTexts::Title, text, QMessageBox::Ok, FParent);
  box.setInformativeText(detail);
  box.exec();
}

void TDesktopUi::Success(const QString& text) {
  QMessageBox box(QMessageBox::Question, UninstallTexts::TipCaption, text, QMessageBox::Ok, FParent);
  box.exec();
}

void TDesktopUi::OpenPage(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

void TDesktopUi::Log(const QString& line) { PrintLine(stderr, "Uninstall: " + line); }

void TScriptUi::Error(const QString& text, const QString& detail) {
  PrintLine(stderr, text);
  if (!detail.isEmpty()) PrintLine(stderr, detail);
}

void TScriptUi::Success(const QString& text) { PrintLine(stdout, text); }

void TScriptUi::Log(const QString& line) { PrintLine(stderr, "Uninstall: " + line); }
