// The clip dialog driven through its controls over the real main window and player: typed times, Reset, the
// markers' limits, OK and Cancel, a file that cannot be opened, and the task's clip and "Clip" node after OK.
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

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

// Clicks "Clip" for the selected task and runs body in the dialog once its file is open; body ends it with OK or
// Cancel. Returns false when the dialog never showed its file.
bool InClipDialog(TForm1& form, const std::function<void(TForm_clip&)>& body) {
  bool ran = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, &form, [&] {
    TForm_clip* dialog = form.Form_clip;
    if (!dialog || !dialog->isVisible() || dialog->Duration() <= 0 || !dialog->PlayButton->isEnabled()) return;
    poll.stop();
    ran = true;
    body(*dialog);
    if (dialog->isVisible()) dialog->CancelButton->click();
  });
  poll.start();
  QTimer::singleShot(20000, &form, [&] {
    if (form.Form_clip && form.Form_clip->isVisible()) form.Form_clip->reject();
  });
  form.ClipButton->click();
  return ran;
}

class ClipDialog : public TWindowTest {
protected:
  bool InDialog(const std::function<void(TForm_clip&)>& body) { return InClipDialog(Form(), body); }

  // Drags a marker by dx pixels, one at a time: press, moves, release.
  static void Drag(QWidget* marker, int dx) {
    const QPoint grip(4, 8);
    const QPoint start = marker->mapToGlobal(grip);
    auto send = [&](QEvent::Type type, int cursorX, Qt::MouseButton button, Qt::MouseButtons buttons) {
      const QPointF global(cursorX, start.y());
      QMouseEvent event(type, QPointF(marker->mapFromGlobal(global.toPoint())), global, button, buttons, {});
      QApplication::sendEvent(marker, &event);
    };
    send(QEvent::MouseButtonPress, start.x(), Qt::LeftButton, Qt::LeftButton);
    int x = start.x();
    for (int moved = 0; moved != dx;) {
      const int step = dx > moved ? 1 : -1;
      moved += step;
      x += step;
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
      EXPECT_EQ((s.Start ? d.StartEdit : d.EndEdit)->text(), s.Shown);
      EXPECT_EQ(d.LengthLabel->text().toStdString(), FormatDuration(s.E - s.S));
    }
    EXPECT_EQ(d.StartMarker->x(), d.MarkerX(2000000));
    d.CancelButton->click();
  });
  ASSERT_TRUE(shown);
  EXPECT_TRUE(Form().centralWidget()->isEnabled());
  EXPECT_FALSE(Task(0)->Data.ClipOn) << "Cancel keeps the task as it was";
  EXPECT_EQ(Task(0)->Children.size(), 0u);
}

TEST_F(ClipDialog, ResetAndOKUntouchedCoverTheWholeFileInWholeSteps) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  const std::string estimateBefore = Task(0)->Data.EstimatedSize;
  std::int64_t step = 0, duration = 0;
  ASSERT_TRUE(InDialog([&](TForm_clip& d) {
    duration = d.Duration();
    step = d.Step();
    EXPECT_EQ(d.StartMark(), 0);
    EXPECT_EQ(d.EndMark(), 399 * step);
    EXPECT_EQ(d.StartMarker->x(), 22);
    EXPECT_EQ(d.EndMarker->x(), 421);
    Type(d.StartEdit, d.StartOKButton, "0:0:3");
    d.ResetButton->click();
    EXPECT_EQ(d.StartMark(), 0);
    EXPECT_EQ(d.EndMark(), 399 * step);
    EXPECT_FALSE(d.PlaySelectionButton->isEnabled());
    d.OKButton->click();
  }));
  if (duration == 10000000) EXPECT_EQ(399 * step, 10000137);
  EXPECT_EQ(step, RoundHalfEven(duration / 399.0));
  const TTree& task = Task(0)->Data;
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
  ASSERT_EQ(Task(0)->Children.size(), 1u);
  EXPECT_EQ(Task(0)->Children.front()->Children[2]->Data.Caption, "TotalTime = 00:00:05.000");
  EXPECT_EQ(Task(0)->Data.EstimatedSize, EstimateSize(Task(0)->Data, 5000000));
  EXPECT_NE(Task(0)->Data.EstimatedSize, estimateBefore);
}

TEST_F(ClipDialog, MarkersStaySevenPixelsApartAndWithinTheTrack) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  ASSERT_TRUE(InDialog([&](TForm_clip& d) {
    const std::int64_t step = d.Step();
    Drag(d.StartMarker, -30);  // already at the left end
    EXPECT_EQ(d.StartMarker->x(), 22);
    Drag(d.StartMarker, 600);
    EXPECT_EQ(d.StartMarker->x(), 421 - 7);
    EXPECT_EQ(d.StartMark(), (421 - 7 - 22) * step);
    EXPECT_EQ(d.StartEdit->text().toStdString(), FormatDuration((421 - 7 - 22) * step));
    EXPECT_TRUE(d.PlaySelectionButton->isEnabled());
    Drag(d.StartMarker, -100);
    EXPECT_EQ(d.StartMarker->x(), 314);
    Drag(d.EndMarker, -600);
    EXPECT_EQ(d.EndMarker->x(), 314 + 7);
    EXPECT_EQ(d.EndMark(), (314 + 7 - 22) * step);
    EXPECT_EQ(d.SelectionBar->x(), 314 + 6);
    EXPECT_EQ(d.SelectionBar->width(), 2);
    EXPECT_EQ(d.LengthLabel->text().toStdString(), FormatDuration(7 * step));
    Drag(d.EndMarker, 600);
    EXPECT_EQ(d.EndMarker->x(), 421);
    d.CancelButton->click();
  }));
}

TEST_F(ClipDialog, PlayingTheSelectionPausesAtTheEndMark) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  ASSERT_TRUE(InDialog([&](TForm_clip& d) {
    Type(d.StartEdit, d.StartOKButton, "0:0:1");
    Type(d.EndEdit, d.EndOKButton, "0:0:2");
    ASSERT_TRUE(d.PlaySelectionButton->isEnabled());
    d.PlaySelectionButton->click();
    EXPECT_TRUE(WaitFor([&] { return Form().FFPlayer->State() == psPause && Form().FFPlayer->Position() >= 2000000; },
                        10000));
    EXPECT_LT(Form().FFPlayer->Position(), 2600000);
    EXPECT_NE(d.PositionLabel->text(), "00:00:00.000");
    EXPECT_GT(d.PositionSlider->value(), 70);
    d.CancelButton->click();
  }));
  EXPECT_TRUE(WaitFor([&] { return Form().FFPlayer->VideoStreamIndex() < 0 && Form().FFPlayer->AudioStreamIndex() < 0; },
                      5000))
      << "closing stops the player";
  EXPECT_EQ(Form().PreviewPositionLabel->text(), "00:00:00.000") << "the main window's preview was left alone";
}

TEST_F(ClipDialog, AFileThatCannotBeOpenedClosesTheDialogAndLeavesTheTask) {
  const std::string folder = TempDir("clipgone");
  const std::string file = folder + "/gone.mp4";
  std::filesystem::copy_file(FixturePath("h264_aac.mp4"), file);
  ASSERT_EQ(Form().AddFiles({QString::fromStdString(file)}), 1);
  std::filesystem::remove(file);
  Settle();
  QTimer::singleShot(10000, &Form(), [&] {
    if (Form().Form_clip && Form().Form_clip->isVisible()) Form().Form_clip->reject();
  });
  Form().ClipButton->click();
  ASSERT_NE(Form().Form_clip, nullptr);
  EXPECT_TRUE(Form().Form_clip->OpenFailed());
  EXPECT_FALSE(Task(0)->Data.ClipOn);
  EXPECT_TRUE(Task(0)->Children.empty());
  EXPECT_TRUE(Form().centralWidget()->isEnabled());
}

TEST_F(ClipDialog, TheButtonAndEntriesAreThereForAnyTaskButAMergeTask) {
  EXPECT_FALSE(Form().ClipButton->isEnabled());
  ASSERT_EQ(Add({"h264_aac.mp4", "audio.mp3"}), 2);
  Settle();
  EXPECT_TRUE(Form().ClipButton->isEnabled());
  EXPECT_TRUE(Form().ClipAction->isEnabled());
  Form().TaskTree->selectionModel()->clearSelection();
  Settle();
  EXPECT_FALSE(Form().ClipButton->isEnabled());
  EXPECT_FALSE(Form().ClipAction->isEnabled());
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
    ASSERT_TRUE(WaitForFinish());
    c.ActionButton->click();
  }));
  std::string output;
  for (const auto& entry : std::filesystem::directory_iterator(OutputDir))
    if (entry.path().filename().string().rfind("join_10s_(new)", 0) == 0) output = entry.path().string();
  ASSERT_FALSE(output.empty());
  // Three seconds of 25 pictures a second, give or take one picture.
  const std::string frames = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                        "stream=nb_read_frames -of csv=p=0 " + ShellQuote(output));
  EXPECT_NEAR(std::stoi(frames), 75, 1) << output;
}

}  // namespace
