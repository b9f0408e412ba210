// What the crop and effects dialogs share: sources they cannot show, a source that stops giving frames while
// the preview plays, pictures stored turned or of odd sizes; and, end to end, a crop and an effect band chosen in
// the dialogs reaching the converted file.
#include <filesystem>

#include <QCheckBox>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include "AppTestSupport.h"
#include "PictureEditTestSupport.h"
#include "RunTestSupport.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "common/TestSupport.h"
#include "dialogs/ConvertDialog.h"
#include "dialogs/CropDialog.h"
#include "dialogs/EffectDialog.h"
#include "widgets/BitmapImage.h"
#include "widgets/PictureView.h"

namespace {

namespace fs = std::filesystem;
using PictureEdits = TWindowTest;

// Both dialogs, each opened by its main-window button.
struct TDialogKind {
  const char* Name;
  QToolButton* TForm1::*Button;
  bool Open(TForm1& form, const std::function<void(TPictureEditDialog&)>& during) const {
    return WithDialog<TPictureEditDialog>(form.*Button, during);
  }
};
const TDialogKind DialogKinds[] = {{"crop", &TForm1::CropButton}, {"effect", &TForm1::EffectButton}};

std::array<int, 3> Pixel(const TBitmap24& b, int x, int y) {
  const std::uint8_t* p = b.ScanLine(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

TEST_F(PictureEdits, AreOfferedForTasksWithAPictureThatAreNoMergeGroups) {
  ASSERT_EQ(Add({"audio.mp3", "h264_aac.mp4"}), 2);
  TTaskNode* group = AppendMergeGroup("h264_aac.mp4");
  TForm1& f = Form();
  const struct {
    const char* What;
    TTaskNode* Task;
    bool Offered;
  } cases[] = {{"sound", Task(0), false}, {"video", Task(1), true}, {"merge group", group, false}, {"nothing", nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Task)
      f.SelectOnly(c.Task);
    else
      f.TaskTree->clearSelection();
    Settle();
    for (QObject* control : std::initializer_list<QObject*>{f.CropButton, f.CropAction, f.EffectButton, f.EffectsAction})
      EXPECT_EQ(control->property("enabled").toBool(), c.Offered) << control->objectName().toStdString();
    if (!c.Task) continue;
    const QRect row = f.TaskTree->visualRect(f.TreeModel->IndexOf(c.Task));
    f.Tree1GetPopupMenu(row.center());
    EXPECT_EQ(f.PopupAddCropAction->isEnabled(), c.Offered);
    EXPECT_EQ(f.PopupAddEffectAction->isEnabled(), c.Offered);
    f.TreePopupMenu->hide();
    if (c.Offered) continue;
    // Called anyway, neither opens, and the task stays as it was.
    EXPECT_FALSE(WhileModal([&] { f.Button_CropClick(); }, [](QDialog& d) { d.reject(); }));
    EXPECT_FALSE(WhileModal([&] { f.button_effectClick(); }, [](QDialog& d) { d.reject(); }));
    EXPECT_FALSE(c.Task->Data.CropOn);
    EXPECT_FALSE(c.Task->Data.EffectOn);
    EXPECT_TRUE(c.Task->Children.empty());
  }
}

TEST_F(PictureEdits, ASourceWithoutTwoPicturesOpensNeitherDialog) {
  // (A picture file is a still image: it gives its picture for ever, and both dialogs show it.)
  ASSERT_EQ(Add({"one_picture.mp4"}), 1);
  for (int row : {0}) {
    SCOPED_TRACE(Task(row)->Data.Caption);
    ASSERT_TRUE(Task(row)->Data.HasVideo);
    for (const TDialogKind& kind : DialogKinds) {
      SCOPED_TRACE(kind.Name);
      Form().SelectOnly(Task(row));
      Settle();
      EXPECT_FALSE(kind.Open(Form(), [](TPictureEditDialog& d) { d.reject(); }));
      const TTree& t = Task(row)->Data;
      EXPECT_FALSE(t.CropOn);
      EXPECT_FALSE(t.EffectOn);
      EXPECT_TRUE(t.EffectView == TIntRect{});
      EXPECT_TRUE(Task(row)->Children.empty());
    }
  }
}

TEST_F(PictureEdits, APreviewWhoseSourceStopsGivingFramesSwitchesItselfOff) {
  for (const TDialogKind& kind : DialogKinds) {
    SCOPED_TRACE(kind.Name);
    // A copy of a clip that is emptied while the dialog plays it: after the frames read ahead, not even the
    // start gives one any more.
    const std::string file = TempDir(kind.Name) + "/vanishing.mp4";
    fs::copy_file(FixturePath("join_10s.mp4"), file);
    Form().Clear1Click();
    ASSERT_EQ(Form().AddFiles({QString::fromStdString(file)}), 1);
    Settle();
    ASSERT_TRUE(kind.Open(Form(), [&](TPictureEditDialog& d) {
      ASSERT_TRUE(d.PreviewTimer->isActive());
      fs::resize_file(file, 0);
      EXPECT_TRUE(WaitFor([&] { return !d.PreviewTimer->isActive(); }, 20000));
      EXPECT_FALSE(d.PreviewCheck->isChecked());
      // The last frame stays, and the dialog goes on answering.
      EXPECT_FALSE(d.Frame().Empty());
      Drag(d.SourceView, d.SourceView->Band().bottomRight(), {200, 150});
      EXPECT_EQ(d.SourceView->Band().bottomRight(), QPointF(200, 150));
      d.reject();
    }));
  }
  // That source alone had its preview switched off.
  ASSERT_EQ(Add({"h264_aac.mp4"}), 1);
  for (const TDialogKind& kind : DialogKinds) {
    SCOPED_TRACE(kind.Name);
    Form().SelectOnly(Form().TreeModel->TaskAt(Form().TreeModel->TaskCount() - 1));
    ASSERT_TRUE(kind.Open(Form(), [&](TPictureEditDialog& d) {
      EXPECT_TRUE(d.PreviewCheck->isChecked());
      EXPECT_TRUE(d.PreviewTimer->isActive());
      d.reject();
    }));
  }
}

TEST_F(PictureEdits, PicturesStoredTurnedShowUprightAndOddSizesWhole) {
  // Shown upright, the turned clips are 160x96 and grey, with a red block top left and a green one top right.
  ASSERT_EQ(Add({"turned90.mp4", "turned180.mp4", "turned270.mp4", "odd_321x241_yuv420p.mkv"}), 4);
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(Task(row)->Data.Caption);
    for (const TDialogKind& kind : DialogKinds) {
      SCOPED_TRACE(kind.Name);
      Form().SelectOnly(Task(row));
      Settle();
      ASSERT_TRUE(kind.Open(Form(), [&](TPictureEditDialog& d) {
        const TBitmap24& frame = d.Frame();
        // The view shows the frame as it is, whatever its row padding.
        EXPECT_EQ(d.SourceView->Picture(), BitmapToImage(frame));
        if (row == 3) {
          EXPECT_EQ(frame.Width(), 321);
          EXPECT_EQ(frame.Height(), 241);
          EXPECT_EQ(d.SourceView->PictureRect(), QRect(1, 0, 278, 209));
        } else {
          ASSERT_EQ(frame.Width(), 160);
          ASSERT_EQ(frame.Height(), 96);
          const auto red = Pixel(frame, 10, 6), green = Pixel(frame, 150, 6), grey = Pixel(frame, 80, 80);
          EXPECT_TRUE(red[2] > 180 && red[1] < 80 && red[0] < 80) << red[0] << "," << red[1] << "," << red[2];
          EXPECT_TRUE(green[1] > 180 && green[2] < 80 && green[0] < 80);
          EXPECT_TRUE(grey[0] > 90 && grey[0] < 170 && std::abs(grey[0] - grey[2]) < 12);
        }
        d.reject();
      }));
    }
  }
}

using PictureEditRun = TRunTest;

TEST_F(PictureEditRun, ACropChosenInTheDialogIsWhatTheConvertedFileShows) {
  // The red block in the top left corner of the upright picture of a clip stored turned, 40x24: in a 4:3
  // output it is shown whole, between black bars above and below.
  ASSERT_EQ(Add({"turned90.mp4"}), 1);
  ASSERT_TRUE(WithDialog<TForm_crop>(Form().CropButton, [&](TForm_crop& d) {
    Type(d.RightEdit, "40");
    Type(d.BottomEdit, "24");
    d.OkButton->click();
  }));
  const TTree& t = Task(0)->Data;
  ASSERT_TRUE(t.CropOn);
  ASSERT_EQ((TIntRect{t.CropLeft, t.CropTop, t.CropRight, t.CropBottom}), (TIntRect{0, 0, 40, 24}));
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForFinish());
    c.ActionButton->click();
  }));
  const std::string out = Output("turned90_(new).mpg");
  const auto middle = PixelAt(out, 0.5, 0.5), nearTop = PixelAt(out, 0.5, 0.25), bar = PixelAt(out, 0.5, 0.02);
  for (const auto& red : {middle, nearTop})
    EXPECT_TRUE(red[2] > 170 && red[1] < 80 && red[0] < 80) << red[0] << "," << red[1] << "," << red[2];
  EXPECT_LT(bar[0] + bar[1] + bar[2], 60) << "no black bar: the picture does not keep the crop's shape";
}

TEST_F(PictureEditRun, AnEffectBandChosenInTheDialogChangesOnlyThatPartOfTheConvertedFile) {
  ASSERT_EQ(Add({"h264_aac.mp4"}), 1);
  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    d.PreviewCheck->click();
    Type(d.LevelEdits[0], "255");  // brightness: white
    Drag(d.SourceView, {280, 104}, {140, 104});  // the left half
    d.OkButton->click();
  }));
  ASSERT_TRUE(Task(0)->Data.EffectOn);
  ASSERT_FALSE(Task(0)->Data.EffectWholeFrame);
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForFinish());
    c.ActionButton->click();
  }));
  const std::string out = Output("h264_aac_(new).mpg");
  const std::string source = FixturePath("h264_aac.mp4");
  // Places inside the bars of the test picture, away from the moving parts (the output is letter-boxed).
  for (double y : {0.3, 0.85}) {
    SCOPED_TRACE(y);
    const auto left = PixelAt(out, 0.2, y), right = PixelAt(out, 0.9, y), before = PixelAt(source, 0.9, y);
    for (int channel = 0; channel < 3; ++channel) EXPECT_GT(left[channel], 240) << channel;
    ASSERT_LT(before[0] + before[1] + before[2], 3 * 230);
    for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(right[channel], before[channel], 30) << channel;
  }
}

}  // namespace
