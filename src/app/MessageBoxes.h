#pragma once
// The program's message boxes: fixed texts, a warning, error or information picture, OK or OK and Cancel.
// A "\r" in a text is a line break.
#include <QMessageBox>
#include <QString>

// The text every start-up failure and missing data file shows.
inline constexpr const char* RequiredFilesMessage = "Can not find required files, please reinstall!";

enum class TMessageKind { mkWarning, mkError, mkInformation };

// Shows the box modally; returns the button pressed (QMessageBox::Ok or QMessageBox::Cancel).
QMessageBox::StandardButton ShowMessage(QWidget* parent, TMessageKind kind, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Changes a wait cursor over the whole program for the lifetime of the object.
class TBusyCursor {
public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};
