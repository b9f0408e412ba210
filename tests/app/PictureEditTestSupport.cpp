/*
 * Runs test steps inside whichever modal dialog an action opens, feeds widgets mouse and key
 * input, and reads single pixels of a media file's first decoded picture. WhileModal polls with a
 * timer because the opening call blocks; the steps run in the timer's callback and have to close
 * the dialog.
 */
#include "PictureEditTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/TaskTreeModel.h"
#include "dialogs/PictureEditDialog.h"
#include "ffbind/Bitmap24.h"
#include "probe/AVProbe.h"

bool WhileModal(const std::function<void()>& open, const std::function<void(QDialog&)>& during) {
  bool shown = false;
  const int outerLoopLevel = QThread::currentThread()->loopLevel();
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (shown || !dialog || !dialog->isVisible() || QThread::currentThread()->loopLevel() != outerLoopLevel + 1)
      return;
    shown = true;
    poll.stop();
    during(*dialog);
    // Left open, the dialog would keep open() from returning and hang the test.
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog " << dialog->objectName().toStdString() << " was left open";
      dialog->reject();
    }
  });
  poll.start();
  open();
  return shown;
}

namespace {
void SendMouse(QWidget* widget, QEvent::Type type, const QPointF& at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}
}  // namespace

void Drag(QWidget* widget, const QPointF& from, const QPointF& to, int steps) {
  SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // Moves carry no button of their own but report the left one as held. From x 280 to 140 in 4
  // steps they fall at 245, 210, 175 and 140, so the last is the release point.
  for (int i = 1; i <= steps; ++i)
    SendMouse(widget, QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
  SendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void Type(QSpinBox* field, const QString& text) {
  // Selected text is replaced by the typing; Return then commits the value.
  field->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

std::array<int, 3> PixelAt(const std::string& file, double x, double y) {
  TAVProbe probe;
  TBitmap24 bitmap;
  if (!probe.OpenFile(file) || !probe.DecodeNextFrame(-1) || !probe.GetBitmap(bitmap) || bitmap.Empty())
    return {-1, -1, -1};
  // Fractions of the size: at width 320, 0.25 gives column 80, and 1.0 is held to 319.
  const int column = std::min(bitmap.Width() - 1, static_cast<int>(x * bitmap.Width()));
  const int row = std::min(bitmap.Height() - 1, static_cast<int>(y * bitmap.Height()));
  const std::uint8_t* pixel = bitmap.ScanLine(row) + 3 * column;
  return {pixel[0], pixel[1], pixel[2]};
}

void StopPreview(TPictureEditDialog& dialog) {
  // A click toggles, so an unchecked box is left alone.
  if (dialog.PreviewCheck->isChecked()) dialog.PreviewCheck->click();
  EXPECT_FALSE(dialog.PreviewTimer->isActive());
}

std::vector<std::string> ChildCaptions(const TTaskNode* node) {
  std::vector<std::string> captions;
  for (const auto& child : node->Children) captions.push_back(child->Data.Caption);
  return captions;
}
