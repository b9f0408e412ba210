#pragma once
// The program's message boxes: fixed texts, a warning, error or information picture, OK or OK and Cancel.
// A "\r" in a text is a line break.
#include <QMessageBox>
#include <QString>

// The text every start-up failure and missing data file shows.
inline constexpr const char* RequiredFilesMessage = "Can not find required files, please reinstall!";

// The question before a running batch is stopped (progress window, tray).
inline constexpr const char* StopConvertingQuestion =
    "Are you sure to stop converting?\rUnfinished-conversion file in some formats cannot be played properly.";

enum class TMessageKind { mkWarning, mkError, mkInformation };

// Shows the box modally; returns the button pressed (QMessageBox::Ok or QMessageBox::Cancel).
// title: the box's caption; empty gives the kind's own ("Warning", "Error", "Information").
// detail: why it happened, for whoever wants to know (behind the box's "Show Details..."); empty: none.
QMessageBox::StandardButton ShowMessage(QWidget* parent, TMessageKind kind, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        const QString& title = QString(), const QString& detail = QString());

// Changes a wait cursor over the whole program for the lifetime of the object.
class TBusyCursor {
public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};
