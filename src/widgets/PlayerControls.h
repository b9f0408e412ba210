#pragma once
// What the preview panel of the main window and the clip dialog's player share: their picture buttons, and the
// wait after a seek with the slider.
#include <QString>
#include <QStyle>

class QLabel;
class QToolButton;
class QWidget;

// A flat picture button with a tool tip and a picture of the desktop's style.
QToolButton* PlayerButton(QWidget* parent, const char* name, const QString& tip, QStyle::StandardPixmap icon);

// After a seek with the slider: waits until the position label no longer shows before (the new place's position
// came), at most 100 times 10 ms. Only calls handed over to the window thread run meanwhile, no user input.
void WaitForNewPosition(const QLabel* positionLabel, const QString& before);
