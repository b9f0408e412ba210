#include "widgets/MessageBoxes.h"

#include <QApplication>

QMessageBox::StandardButton ShowMessage(QWidget* parent, TMessageKind kind, const QString& text,
                                        QMessageBox::StandardButtons buttons, const QString& caption,
                                        const QString& detail) {
  QMessageBox::Icon icon = QMessageBox::Warning;
  QString title = "Warning";
  if (kind == TMessageKind::mkError) {
    icon = QMessageBox::Critical;
    title = "Error";
  } else if (kind == TMessageKind::mkInformation) {
    icon = QMessageBox::Information;
    title = "Information";
  }
  if (!caption.isEmpty()) title = caption;
  QMessageBox box(icon, title, QString(text).replace('\r', '\n'), buttons, parent);
  box.setObjectName("MessageBox");
  // Texts are shown as they are, also those that come from outside (the update file's message): a "<" in
  // them is a character, not the start of markup.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  if (!detail.isEmpty()) box.setDetailedText(detail);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

TBusyCursor::TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TBusyCursor::~TBusyCursor() { QApplication::restoreOverrideCursor(); }
