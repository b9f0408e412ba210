// The clip dialog driven through its controls over the real main window and player: typed times, Reset, the
// markers' limits, OK and Cancel, a file that cannot be opened, and the task's clip and "Clip" node after OK.
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "AppTestSupport.h"
#include "RunTestSupport.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "model/OutputSettings.h"
#include "common/TestSupport.h"
#include "dialogs/ClipDialog.h"
#include "dialogs/ConvertDialog.h"
#include "model/TextValues.h"
#include "player/Player.h"

namespace {

// Clicks "Clip" for the selected task (or does what open does) and runs body in the dialog once its file is open;
// body ends it with OK or Cancel. Returns false when the dialog never showed its file.
bool InClipDialog(TForm1& form, const std::function<void(TForm_clip&)>& body,
                  const std::function<void()>& open = {}) {
  bool ran = false;
  QTimer poll;
  poll.setInterval(20);
  // The click that opens the dialog returns only after the dialog has closed, so the body must run
  // from a timer inside the dialog's wait.
  QObject::connect(&poll, &QTimer::timeout, &form, [&] {
    TForm_clip* dialog = form.Form_clip;
    // A visible dialog is not enough: the body needs a known duration and a Play button that can
    // be pressed.
    if (!dialog || !dialog->isVisible() || dialog->Duration() <= 0 || !dialog->PlayButton->isEnabled()) return;
    // Stopped before the body, which may handle events itself, so that it runs once per call.
    poll.stop();
    ran = true;
    body(*dialog);
    // A failed ASSERT returns from the body alone and would leave the dialog open; Cancel lets the
    // opening click return.
    if (dialog->isVisible()) dialog->CancelButton->click();
  });
  poll.start();
  // Ends a dialog that never gets its file, so the caller sees false instead of hanging. The
  // window is the timer's context, so the timer goes with it.
  QTimer::singleShot(20000, &form, [&] {
    if (form.Form_clip && form.Form_clip->isVisible()) form.Form_clip->reject();
  });
  if (open)
    open();
  else
    form.ClipButton->click();
  return ran;
}

// The width the list itself finds its first column needs to show every row whole (the column is left as it was).
int WidthToShowAll(QTreeView* tree) {
  const int width = tree->columnWidth(0);
  tree->resizeColumnToContents(0);
  const int needed = tree->columnWidth(0);
  tree->setColumnWidth(0, width);
  return needed;
}

// The tooltip the list shows when the mouse rests at a point of it ("" for none). The last tooltip is gone first:
// a hidden one lingers for a moment, still holding its text.
std::string TooltipAt(QTreeView* tree, const QPoint& at) {
  QToolTip::hideText();
  EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }, 5000));
  // Handling events does not by itself carry out deferred deletions here, so those waiting are
  // sent explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Sent straight to the viewport, so the test does not depend on the real cursor or on the delay
  // before a tooltip.
  QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
  QApplication::sendEvent(tree->viewport(), &help);
  return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

class ClipDialog : public TWindowTest {
protected:
  bool InDialog(const std::function<void(TForm_clip&)>& body, const std::function<void()>& open = {}) {
    return InClipDialog(Form(), body, open);
  }

  // Drags a marker by dx pixels, one at a time: press, moves, release.
  static void Drag(QWidget* marker, int dx) {
    const QPoint grip(4, 8);
    const QPoint start = marker->mapToGlobal(grip);
    // The cursor is tracked in screen coordinates and turned into the marker's own at each event,
    // because the marker moves under the cursor as it is dragged.
    auto send = [&](QEvent::Type type, int cursorX, Qt::MouseButton button, Qt::MouseButtons buttons) {
      const QPointF global(cursorX, start.y());
      QMouseEvent event(type, QPointF(marker->mapFromGlobal(global.toPoint())), global, button, buttons, {});
      QApplication::sendEvent(marker, &event);
    };
    send(QEvent::MouseButtonPress, start.x(), Qt::LeftButton, Qt::LeftButton);
    int x = start.x();
    // The cursor goes the full dx even when the marker has stopped at a limit. A negative dx walks
    // left, and 0 sends just the press and the release.
    for (int moved = 0; moved != dx;) {
      const int step = dx > moved ? 1 : -1;
      moved += step;
      x += step;
      // A move names no button of its own; the held one is passed in the set of pressed buttons.
      send(QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, x, Qt::LeftButton, Qt::NoButton);
  }

  static void Type(QLineEdit* edit, QPushButton* ok, const QString& text) {
    edit->setText(text);
    ok->click();
  }
};

TEST_F(ClipDialog, TypedTimesAreTakenOrRefusedAndTheRestoredMarkStays) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  const bool shown = InDialog([&](TForm_clip& d) {
    EXPECT_EQ(Form().isEnabled() && Form().centralWidget()->isEnabled(), false) << "the main window waits";
    // The rows build on each other: S and E are the marks in microseconds after the row, so a
    // refused row repeats those of the row before. 0:1:30.5 is 90.5 s, or 90500000, and 0:0.25:1
    // is 15 s + 1 s = 16000000.
    struct TStep {
      bool Start;
      const char* Text;
      std::int64_t S, E;
      const char* Shown;
    } steps[] = {
        {false, "0:2:0", 0, 120000000, "00:02:00.000"},  // no bound against the duration
        {true, "0:1:30.5", 90500000, 120000000, "00:01:30.500"},
        {true, "01:00", 90500000, 120000000, "00:01:30.500"},  // two fields
        {true, "a:b:c", 90500000, 120000000, "00:01:30.500"},
        {false, "0:1:30.5", 90500000, 120000000, "00:02:00.000"},  // end equal to the start
        {true, "0:2:0", 90500000, 120000000, "00:01:30.500"},  // start equal to the end
        {true, "0:0:2.0000004", 2000000, 120000000, "00:00:02.000"},  // each term rounded
        {false, "0:0.25:1", 2000000, 16000000, "00:00:16.000"},  // a fraction of a minute
    };
    for (const TStep& s : steps) {
      SCOPED_TRACE(std::string(s.Start ? "start " : "end ") + s.Text);
      Type(s.Start ? d.StartEdit : d.EndEdit, s.Start ? d.StartOKButton : d.EndOKButton, s.Text);
      EXPECT_EQ(d.StartMark(), s.S);
      EXPECT_EQ(d.EndMark(), s.E);
      // After a refused text the field must show the mark still in force, not what was typed.
      EXPECT_EQ((s.Start ? d.StartEdit : d.EndEdit)->text(), s.Shown);
      EXPECT_EQ(d.LengthLabel->text().toStdString(), FormatDuration(s.E - s.S));
    }
    // The last start taken was 2 s, and the refused entries must not have left the marker
    // elsewhere.
    EXPECT_EQ(d.StartMarker->x(), d.MarkerX(2000000));
    d.CancelButton->click();
  });
  ASSERT_TRUE(shown);
  EXPECT_TRUE(Form().centralWidget()->isEnabled());
  EXPECT_FALSE(Task(0)->Data.ClipOn) << "Cancel keeps the task as it was";
  EXPECT_EQ(Task(0)->Children.size(), 0u);
}

TEST_F(ClipDialog, EnterInATimeFieldTakesTheTimeAndNegativeFieldsAreRefused) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  ASSERT_TRUE(InDialog([&](TForm_clip& d) {
    // The first row's end is the untouched one, 399 steps of 25063 microseconds = 10000137. A
    // minus sign in any of the three fields refuses the time, even in -0:0:1, where the signed
    // field is worth nothing.
    struct TStep {
      bool Start;
      const char* Text;
      Qt::Key Key;
      std::int64_t S, E;
    } steps[] = {
        {true, "0:0:3", Qt::Key_Return, 3000000, 10000137},
        {false, "0:0:7", Qt::Key_Enter, 3000000, 7000000},  // the keypad's Enter
        {true, "0:0:-5", Qt::Key_Return, 3000000, 7000000},
        {true, "-2:0:0", Qt::Key_Return, 3000000, 7000000},
        {true, "0:-2:30", Qt::Key_Return, 3000000, 7000000},
        {true, "-0:0:1", Qt::Key_Return, 3000000, 7000000},
        {false, "1:-30:0", Qt::Key_Return, 3000000, 7000000},  // would add up to half an hour
        {false, "0:0:-0.5", Qt::Key_Enter, 3000000, 7000000},
        {true, "0:0:1.5", Qt::Key_Enter, 1500000, 7000000},
    };
    for (const TStep& s : steps) {
      SCOPED_TRACE(std::string(s.Start ? "start " : "end ") + s.Text);
      QLineEdit* edit = s.Start ? d.StartEdit : d.EndEdit;
      edit->setFocus();
      // Selects the old text so that the typed keys replace it.
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, s.Text);
      QTest::keyClick(edit, s.Key);
      // Enter in a field must not press a default button of the dialog. If it did, the rest of the
      // steps would run on a closed dialog, so this check ends the body.
      ASSERT_TRUE(d.isVisible()) << "Enter closed the dialog";
      EXPECT_EQ(d.StartMark(), s.S);
      EXPECT_EQ(d.EndMark(), s.E);
      EXPECT_EQ(edit->text().toStdString(), FormatDuration(s.Start ? s.S : s.E)) << "the field shows its mark";
      EXPECT_EQ(d.StartMarker->x(), d.MarkerX(s.S));
      EXPECT_EQ(d.EndMarker->x(), d.MarkerX(s.E));
      EXPECT_EQ(d.LengthLabel->text().toStdString(), FormatDuration(s.E - s.S));
    }
    d.OKButton->click();
  }));
  const TTree& task = Task(0)->Data;
  EXPECT_TRUE(task.ClipOn);
  EXPECT_EQ(task.ClipStart, 1500000);
  EXPECT_EQ(task.ClipEnd, 7000000);
  ASSERT_EQ(Task(0)->Children.size(), 1u);
  // The third line of the clip node holds the length: 7 s - 1.5 s = 5.5 s.
  EXPECT_EQ(Task(0)->Children.front()->Children[2]->Data.Caption, "TotalTime = 00:00:05.500");
}

TEST_F(ClipDialog, ResetAndOKUntouchedCoverTheWholeFileInWholeSteps) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  const std::string estimateBefore = Task(0)->Data.EstimatedSize;
  // Filled inside the dialog and checked after it, and used again for the second clip below.
  std::int64_t step = 0, duration = 0;
  ASSERT_TRUE(InDialog([&](TForm_clip& d) {
    duration = d.Duration();
    step = d.Step();
    EXPECT_EQ(d.StartMark(), 0);
    // The end marker travels 399 pixels, from x = 22 to 421, and a step is the time of one pixel.
    // Ten seconds over 399 is 25062.66, rounded to 25063, so the untouched end is 10000137, which
    // is 137 microseconds past the file's duration.
    EXPECT_EQ(d.EndMark(), 399 * step);
    EXPECT_EQ(d.StartMarker->x(), 22);
    EXPECT_EQ(d.EndMarker->x(), 421);
    Type(d.StartEdit, d.StartOKButton, "0:0:3");
    d.ResetButton->click();
    EXPECT_EQ(d.StartMark(), 0);
    EXPECT_EQ(d.EndMark(), 399 * step);
    // With the marks back at both ends there is no selection to play, though one had been typed
    // before the reset.
    EXPECT_FALSE(d.PlaySelectionButton->isEnabled());
    d.OKButton->click();
  }));
  EXPECT_EQ(duration, 10000000) << "the file lasts ten seconds";
  EXPECT_EQ(399 * step, 10000137);
  EXPECT_EQ(step, RoundHalfEven(duration / 399.0));
  const TTree& task = Task(0)->Data;
  // OK without a narrower choice still switches the clip on, with the full range as its marks.
  EXPECT_TRUE(task.ClipOn);
  EXPECT_EQ(task.ClipStart, 0);
  EXPECT_EQ(task.ClipEnd, 399 * step);
  ASSERT_EQ(Task(0)->Children.size(), 1u);
  const TTaskNode* clip = Task(0)->Children.front().get();
  EXPECT_EQ(clip->Data.Caption, "Clip");
  EXPECT_EQ(clip->Check, Qt::Checked);
  ASSERT_EQ(clip->Children.size(), 3u);
  EXPECT_EQ(clip->Children[0]->Data.Caption, "StartTime = 00:00:00.000");
  EXPECT_EQ(clip->Children[1]->Data.Caption, "EndTime   = " + FormatDuration(399 * step));
  EXPECT_EQ(clip->Children[2]->Data.Caption, "TotalTime = " + FormatDuration(399 * step));

  // A second clip replaces the node; the estimate follows the clip's length.
  ASSERT_TRUE(InDialog([&](TForm_clip& d) {
    EXPECT_EQ(d.EndMark(), 399 * step) << "the task's clip is shown again";
    Type(d.StartEdit, d.StartOKButton, "0:0:2");
    Type(d.EndEdit, d.EndOKButton, "0:0:7");
    d.OKButton->click();
  }));
  // Still one child: the new clip node took the old one's place and was not added beside it.
  ASSERT_EQ(Task(0)->Children.size(), 1u);
  EXPECT_EQ(Task(0)->Children.front()->Children[2]->Data.Caption, "TotalTime = 00:00:05.000");
  // The estimate is worked out for the 5000000 microseconds between 2 s and 7 s, not for the whole
  // file.
  EXPECT_EQ(Task(0)->Data.EstimatedSize, EstimateSize(Task(0)->Data, 5000000));
  EXPECT_NE(Task(0)->Data.EstimatedSize, estimateBefore);
}

TEST_F(ClipDialog, TheClipLinesShowWholeInTheListAndAsTheirTooltips) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  TTaskTreeView* tree = Form().TaskTree;
  // Taken before the clip node exists, as the width to compare with and to return to further down.
  const int narrow = tree->columnWidth(0);
  ASSERT_TRUE(InDialog([&](TForm_clip& d) {
    Type(d.StartEdit, d.StartOKButton, "0:0:1.25");
    d.OKButton->click();
  }));
  ASSERT_EQ(Task(0)->Children.size(), 1u);
  const TTaskNode* clip = Task(0)->Children.front().get();
  ASSERT_EQ(clip->Children.size(), 3u);
  const QModelIndex clipIndex = Form().TreeModel->IndexOf(clip);
  // OK leaves the new node open, without a click from the user.
  ASSERT_TRUE(tree->isExpanded(clipIndex));
  Settle();
  // The column is as wide as its widest line needs, by the list's own measure.
  EXPECT_GT(tree->columnWidth(0), narrow);
  EXPECT_GE(tree->columnWidth(0), WidthToShowAll(tree));

  // Each line shows whole as its tooltip, over the name and over the empty cells beside it.
  for (const auto& line : clip->Children) {
    const QModelIndex index = Form().TreeModel->IndexOf(line.get());
    // Both columns must give the caption of the line, although the second cell has no text of its
    // own.
    for (int column : {TTaskTreeModel::ColFileName, TTaskTreeModel::ColProfile})
      EXPECT_EQ(TooltipAt(tree, tree->visualRect(index.siblingAtColumn(column)).center()), line->Data.Caption)
          << column;
  }

  // Made narrow again by the user, the column widens when the node is opened again from the keyboard.
  tree->collapse(clipIndex);
  // Set while the node is closed, so that the key press below is what has to widen the column.
  tree->header()->resizeSection(0, narrow);
  tree->setFocus();
  tree->setCurrentIndex(clipIndex);
  // The Right key opens the current node when it is closed.
  QTest::keyClick(tree, Qt::Key_Right);
  ASSERT_TRUE(tree->isExpanded(clipIndex));
  Settle();
  EXPECT_GE(tree->columnWidth(0), WidthToShowAll(tree));
  EXPECT_GT(tree->columnWidth(0), narrow);
}

TEST_F(ClipDialog, MarkersStaySevenPixelsApartAndWithinTheTrack) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  ASSERT_TRUE(InDialog([&](TForm_clip& d) {
    const std::int64_t step = d.Step();
    Drag(d.StartMarker, -30);  // already at the left end
    EXPECT_EQ(d.StartMarker->x(), 22);
    // 600 pixels would carry the start past the end marker at 421. It stops at 414, which is 392
    // steps from the track's left end at 22.
    Drag(d.StartMarker, 600);
    EXPECT_EQ(d.StartMarker->x(), 421 - 7);
    EXPECT_EQ(d.StartMark(), (421 - 7 - 22) * step);
    EXPECT_EQ(d.StartEdit->text().toStdString(), FormatDuration((421 - 7 - 22) * step));
    EXPECT_TRUE(d.PlaySelectionButton->isEnabled());
    Drag(d.StartMarker, -100);
    // The new drag counts from where the marker stood at its press, 414 - 100 = 314, and not from
    // the 600 pixels the cursor travelled before.
    EXPECT_EQ(d.StartMarker->x(), 314);
    Drag(d.EndMarker, -600);
    EXPECT_EQ(d.EndMarker->x(), 314 + 7);
    // The end stops at 321, which is 299 steps from the track's left end; the two marks are then 7
    // steps, or 175441 microseconds, apart.
    EXPECT_EQ(d.EndMark(), (314 + 7 - 22) * step);
    EXPECT_EQ(d.SelectionBar->x(), 314 + 6);
    EXPECT_EQ(d.SelectionBar->width(), 2);
    EXPECT_EQ(d.LengthLabel->text().toStdString(), FormatDuration(7 * step));
    Drag(d.EndMarker, 600);
    // Being stopped by the start marker does not hold the end marker there: it can go back to the
    // right end of the track, and no further.
    EXPECT_EQ(d.EndMarker->x(), 421);
    d.CancelButton->click();
  }));
}

TEST_F(ClipDialog, PlayingTheSelectionPausesAtTheEndMark) {
  // A file without pictures is clipped by its sound: the positions come from the sound's clock.
  for (const char* fixture : {"join_10s.mp4", "audio.mp3"}) {
    SCOPED_TRACE(fixture);
    // Empties the list, so the file added next is row 0 in the second round too.
    Form().Clear1Click();
    ASSERT_EQ(Add({fixture}), 1);
    ASSERT_TRUE(InDialog([&](TForm_clip& d) {
      Type(d.StartEdit, d.StartOKButton, "0:0:1");
      Type(d.EndEdit, d.EndOKButton, "0:0:2");
      ASSERT_TRUE(d.PlaySelectionButton->isEnabled());
      d.PlaySelectionButton->click();
      // The position is asked for together with the pause, since a pause before the end mark would
      // not show that the mark stopped the player.
      EXPECT_TRUE(WaitFor(
          [&] { return Form().FFPlayer->State() == psPause && Form().FFPlayer->Position() >= 2000000; }, 10000));
      // Playback may run past the mark before the pause takes hold; up to 0.6 s is accepted.
      EXPECT_LT(Form().FFPlayer->Position(), 2600000);
      EXPECT_NE(d.PositionLabel->text(), "00:00:00.000");
      // The slider's 406 stands for the whole duration. In a file of 10 s the place of 2 s is 81,
      // and 10 less is allowed.
      EXPECT_GT(d.PositionSlider->value(), 406 * 2000000 / d.Duration() - 10);
      d.OKButton->click();
    }));
    EXPECT_TRUE(WaitFor(
        [&] { return Form().FFPlayer->VideoStreamIndex() < 0 && Form().FFPlayer->AudioStreamIndex() < 0; }, 5000))
        << "closing stops the player";
    EXPECT_EQ(Form().PreviewPositionLabel->text(), "00:00:00.000") << "the main window's preview was left alone";
    EXPECT_EQ(Task(0)->Data.ClipStart, 1000000);
    EXPECT_EQ(Task(0)->Data.ClipEnd, 2000000);
  }
}

TEST_F(ClipDialog, TheMarksTakeThePlayersPositionAndTheControlsDriveThePlayer) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  TFFPlayer& player = *Form().FFPlayer;
  // Plays until the position has passed the given one, then pauses and waits until Play can be
  // pressed again. Its ASSERTs leave only this lambda, so the callers check for a fatal failure
  // themselves.
  auto playUntil = [&](TForm_clip& d, std::int64_t position) {
    d.PlayButton->click();
    ASSERT_TRUE(WaitFor([&] { return !player.IsPaused() && player.Position() > position; }, 10000));
    d.PauseButton->click();
    ASSERT_TRUE(WaitFor([&] { return player.State() == psPause && d.PlayButton->isEnabled(); }, 5000));
  };
  ASSERT_TRUE(InDialog([&](TForm_clip& d) {
    d.VolumeBar->setValue(40);
    EXPECT_EQ(player.AudioVolume(), 40);
    d.SoundOnButton->click();
    EXPECT_TRUE(player.Mute());
    EXPECT_TRUE(d.SoundOffButton->isVisible());
    d.SoundOffButton->click();
    EXPECT_FALSE(player.Mute());
    EXPECT_FALSE(d.SoundOffButton->isVisible());

    // The start at the paused position; the end can no longer be taken there.
    ASSERT_NO_FATAL_FAILURE(playUntil(d, 1000000));
    const std::int64_t start = player.Position();
    ASSERT_TRUE(d.StartAtPositionButton->isEnabled());
    d.StartAtPositionButton->click();
    EXPECT_EQ(d.StartMark(), start);
    EXPECT_EQ(d.StartEdit->text().toStdString(), FormatDuration(start));
    EXPECT_EQ(d.StartMarker->x(), d.MarkerX(start));
    // Start and position are now the same, and an end taken there would give a clip of no length.
    EXPECT_FALSE(d.EndAtPositionButton->isEnabled());

    // Dragging the slider while playing pauses for the drag and plays on from the place chosen.
    d.PlayButton->click();
    ASSERT_TRUE(WaitFor([&] { return !player.IsPaused(); }, 5000));
    // Sets the pressed state as a mouse would, so the dialog sees a drag begin, a value change and
    // a release.
    d.PositionSlider->setSliderDown(true);
    d.PositionSlider->setValue(203);  // the middle: 5 s
    EXPECT_TRUE(player.IsPaused());
    d.PositionSlider->setSliderDown(false);
    EXPECT_FALSE(d.PlaySelectionButton->isEnabled());
    EXPECT_TRUE(d.PauseButton->isEnabled());
    // Called directly to fix the order of events: a pause reported after the release must not
    // switch the buttons to paused while the player is running again.
    d.PlayerState(psPause);  // the drag's pause reported late, after the release
    EXPECT_FALSE(d.PlayButton->isEnabled());
    EXPECT_TRUE(d.PauseButton->isEnabled());
    // Play is disabled at this point, so the click inside does nothing and the running playback is
    // simply awaited past 5 s.
    ASSERT_NO_FATAL_FAILURE(playUntil(d, 5000000));

    // The end at the next paused position, six pixels right of the time's place.
    const std::int64_t end = player.Position();
    ASSERT_LT(end, 7000000) << "played on from the middle";
    ASSERT_TRUE(d.EndAtPositionButton->isEnabled());
    d.EndAtPositionButton->click();
    EXPECT_EQ(d.EndMark(), end);
    EXPECT_EQ(d.EndEdit->text().toStdString(), FormatDuration(end));
    EXPECT_EQ(d.EndMarker->x(), d.MarkerX(end) + 6);
    EXPECT_FALSE(d.StartAtPositionButton->isEnabled());
    EXPECT_EQ(d.LengthLabel->text().toStdString(), FormatDuration(end - start));

    // The played bar is 7.5 % shorter than the slider value, rounded half to even.
    const struct {
      // 406 * 0.925 = 375.55 gives 376, 1 * 0.925 gives 1, and the exact half 92.5 goes to the
      // even 92.
      int Value, Width;
    } bars[] = {{406, 376}, {100, 92}, {200, 185}, {1, 1}, {0, 0}};
    for (const auto& b : bars) {
      // A slider reports only a change of its value, so another value is set first to make sure
      // the bar is worked out anew.
      d.PositionSlider->setValue(b.Value == 0 ? 1 : 0);
      d.PositionSlider->setValue(b.Value);
      EXPECT_EQ(d.PositionBar->width(), b.Width) << b.Value;
    }
    d.OKButton->click();
  }));
  EXPECT_TRUE(Task(0)->Data.ClipOn);
  EXPECT_LT(Task(0)->Data.ClipStart, Task(0)->Data.ClipEnd);
}

TEST_F(ClipDialog, AFileThatCannotBeOpenedClosesTheDialogAndLeavesTheTask) {
  const std::string folder = TempDir("clipgone");
  const std::string file = folder + "/gone.mp4";
  // A copy of its own, because the file is deleted once it is in the list; the shared fixture must
  // stay.
  std::filesystem::copy_file(FixturePath("h264_aac.mp4"), file);
  ASSERT_EQ(Form().AddFiles({QString::fromStdString(file)}), 1);
  std::filesystem::remove(file);
  Settle();
  // Should the dialog stay open after all, this closes it, and the checks below fail instead of
  // the test hanging.
  QTimer::singleShot(10000, &Form(), [&] {
    if (Form().Form_clip && Form().Form_clip->isVisible()) Form().Form_clip->reject();
  });
  Form().ClipButton->click();
  // The dialog object outlives its closing, so the reason can be read from it afterwards.
  ASSERT_NE(Form().Form_clip, nullptr);
  EXPECT_TRUE(Form().Form_clip->OpenFailed());
  EXPECT_FALSE(Task(0)->Data.ClipOn);
  EXPECT_TRUE(Task(0)->Children.empty());
  EXPECT_TRUE(Form().centralWidget()->isEnabled());
}

TEST_F(ClipDialog, TheButtonAndEntriesAreThereForAnyTaskButAMergeTask) {
  TForm1& f = Form();
  // With an empty list there is no task to clip.
  EXPECT_FALSE(f.ClipButton->isEnabled());
  ASSERT_EQ(Add({"h264_aac.mp4", "audio.mp3"}), 2);
  TTaskNode* group = AppendMergeGroup("h264_aac.mp4");
  const struct {
    const char* What;
    TTaskNode* Task;
    bool Offered;
  } cases[] = {{"video", Task(0), true}, {"sound", Task(1), true}, {"merge group", group, false},
               {"nothing", nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // An empty list of nodes clears the selection, which is the case of the last row.
    SelectNodes(c.Task ? std::vector<const TTaskNode*>{c.Task} : std::vector<const TTaskNode*>{});
    EXPECT_EQ(f.ClipButton->isEnabled(), c.Offered);
    EXPECT_EQ(f.ClipAction->isEnabled(), c.Offered);
    if (!c.Task) continue;
    // The menu is opened at the middle of the task's row, as a right click there would; without a
    // task there is no row to point at.
    f.Tree1GetPopupMenu(f.TaskTree->visualRect(f.TreeModel->IndexOf(c.Task)).center());
    EXPECT_EQ(f.PopupClipAction->isEnabled(), c.Offered);
    f.TreePopupMenu->hide();
  }

  // Called anyway on the merge group, the command opens nothing and leaves the group as it was.
  f.SelectOnly(group);
  Settle();
  QTimer::singleShot(10000, &f, [&] {
    if (f.Form_clip && f.Form_clip->isVisible()) f.Form_clip->reject();
  });
  // Calls the command itself, past the disabled button and menu entries, so its own check for a
  // merge task is what is tested.
  f.button_clipClick();
  EXPECT_EQ(f.Form_clip, nullptr) << "no dialog was made";
  EXPECT_FALSE(group->Data.ClipOn);
  EXPECT_TRUE(group->Children.empty());
}

TEST_F(ClipDialog, TheMenuEntriesOpenTheDialogAsTheButtonDoes) {
  ASSERT_EQ(Add({"join_5s.mp4"}), 1);
  TForm1& f = Form();
  // Each way of opening has an end mark of its own, so the second round cannot pass on the clip
  // the first one left on the same task.
  const struct {
    const char* What;
    const char* End;
    std::int64_t EndMark;
    std::function<void()> Open;
  } entries[] = {
      {"pop-up menu", "0:0:3", 3000000, [&] {
         f.Tree1GetPopupMenu(f.TaskTree->visualRect(f.TreeModel->IndexOf(Task(0))).center());
         f.PopupClipAction->trigger();
       }},
      {"Edit menu", "0:0:4", 4000000, [&] { f.ClipAction->trigger(); }},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.What);
    f.SelectOnly(Task(0));
    Settle();
    std::string file;
    ASSERT_TRUE(InDialog(
        [&](TForm_clip& d) {
          // Triggering an entry from code does not close the pop-up menu as a click would, so it
          // is hidden here.
          f.TreePopupMenu->hide();
          // Read while the dialog is open, when the player holds the file of the task being
          // clipped.
          file = f.FFPlayer->FileName();
          Type(d.EndEdit, d.EndOKButton, e.End);
          d.OKButton->click();
        },
        e.Open));
    EXPECT_EQ(file, FixturePath("join_5s.mp4"));
    EXPECT_TRUE(Task(0)->Data.ClipOn);
    EXPECT_EQ(Task(0)->Data.ClipEnd, e.EndMark);
    // One node after the second round as well: it replaces the first round's.
    ASSERT_EQ(Task(0)->Children.size(), 1u);
    EXPECT_EQ(Task(0)->Children.front()->Data.Caption, "Clip");
  }
}

using ClipRun = TRunTest;

TEST_F(ClipRun, AClipSetInTheDialogIsConvertedToItsLength) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  ASSERT_TRUE(InClipDialog(Form(), [&](TForm_clip& d) {
    d.StartEdit->setText("0:0:2");
    d.StartOKButton->click();
    d.EndEdit->setText("0:0:5");
    d.EndOKButton->click();
    d.OKButton->click();
  }));
  ASSERT_TRUE(Task(0)->Data.ClipOn);
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    // The body runs while the convert dialog is up, so the end of the run is awaited before its
    // button is pressed.
    ASSERT_TRUE(WaitForFinish());
    c.ActionButton->click();
  }));
  std::string output;
  // The output is found by the start of its name, which leaves its extension open; rfind from
  // position 0 matches nowhere but at the start.
  for (const auto& entry : std::filesystem::directory_iterator(OutputDir))
    if (entry.path().filename().string().rfind("join_10s_(new)", 0) == 0) output = entry.path().string();
  // Without this check a run that wrote no file would hand ffprobe an empty name, and the number
  // conversion below would throw.
  ASSERT_FALSE(output.empty());
  // Three seconds of 25 pictures a second, give or take one picture.
  const std::string frames = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                        "stream=nb_read_frames -of csv=p=0 " + ShellQuote(output));
  // From 2 s to 5 s at 25 pictures a second makes 75. The count comes from decoding the stream,
  // not from a number stored in the file.
  EXPECT_NEAR(std::stoi(frames), 75, 1) << output;
}

}  // namespace
