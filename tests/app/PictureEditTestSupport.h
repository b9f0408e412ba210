#pragma once
// Support of the tests of the crop and effects dialogs: acting inside a modal dialog, the mouse on a picture
// view, typing into a number field, and reading a picture of a converted file.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QDialog>
#include <QPointF>
#include <QString>

#include <gtest/gtest.h>

#include "model/Task.h"

class QSpinBox;
class QWidget;
class TPictureEditDialog;
struct TTaskNode;

// Readable failure messages for rectangles: (left, top)-(right, bottom).
inline void PrintTo(const TIntRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ")-(" << r.Right << ", " << r.Bottom << ")";
}

// Calls open (which shows a dialog modally and returns when it has closed); while the dialog is up, during is
// called from inside its modal loop and must close it (a dialog left open is closed with a failure). Returns
// whether a dialog was shown.
bool WhileModal(const std::function<void()>& open, const std::function<void(QDialog&)>& during);

// Presses the left button at from, moves to to in steps (each reported to the widget) and lets go.
void Drag(QWidget* widget, const QPointF& from, const QPointF& to, int steps = 4);

// Selects the field's text, types text and presses Enter.
void Type(QSpinBox* field, const QString& text);

// The colour (blue, green, red) of the first picture of a file at the given fraction of its width and height;
// {-1, -1, -1} when no picture can be read.
std::array<int, 3> PixelAt(const std::string& file, double x, double y);

// Clicks button (which opens a dialog of type TDialog modally) and runs during inside the dialog, which it must
// close. Returns whether a dialog was shown.
template <class TDialog>
bool WithDialog(QAbstractButton* button, const std::function<void(TDialog&)>& during) {
  return WhileModal([button] { button->click(); },
                    [&](QDialog& shown) {
                      auto* dialog = qobject_cast<TDialog*>(&shown);
                      ASSERT_NE(dialog, nullptr) << shown.objectName().toStdString();
                      during(*dialog);
                    });
}

// Switches the dialog's preview off (so that its fields and views follow the band at once).
void StopPreview(TPictureEditDialog& dialog);

// The captions of a node's children, in order.
std::vector<std::string> ChildCaptions(const TTaskNode* node);
