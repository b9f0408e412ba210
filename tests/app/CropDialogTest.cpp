// The crop dialog driven through the main window's "Crop" button: the band over the picture and the edges it
// gives, the edge fields and the gap they keep, the cropped view, the preview, and what OK, Cancel and
// "Default" leave in the task and in the task list.
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include "AppTestSupport.h"
#include "PictureEditTestSupport.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "dialogs/CropDialog.h"
#include "player/Player.h"
#include "widgets/PictureView.h"
#include "widgets/TrackBarButton.h"

namespace {

using CropDialog = TWindowTest;

TIntRect Fields(const TForm_crop& d) {
  return {d.LeftEdit->value(), d.TopEdit->value(), d.RightEdit->value(), d.BottomEdit->value()};
}

// The cropped view shows exactly the part of the source view's frame between the edges.
void ExpectResultViewShows(const TForm_crop& d, const TIntRect& e) {
  EXPECT_EQ(d.CroppedWidthEdit->value(), e.Right - e.Left);
  EXPECT_EQ(d.CroppedHeightEdit->value(), e.Bottom - e.Top);
  EXPECT_EQ(d.ResultView->Picture(),
            d.SourceView->Picture().copy(e.Left, e.Top, e.Right - e.Left, e.Bottom - e.Top));
}

const TTaskNode* ChildCaptioned(const TTaskNode* task, const std::string& caption) {
  const TTaskNode* found = nullptr;
  for (const auto& child : task->Children)
    if (child->Data.Caption == caption) {
      EXPECT_EQ(found, nullptr) << "two \"" << caption << "\" nodes";
      found = child.get();
    }
  return found;
}

TEST_F(CropDialog, OkWithTheWholePictureStillCropsTheTask) {
  ASSERT_EQ(Add({"hd_1280x720.mp4"}), 1);
  ASSERT_TRUE(Form().CropButton->isEnabled());
  ASSERT_TRUE(WithDialog<TForm_crop>(Form().CropButton, [&](TForm_crop& d) {
    EXPECT_EQ(d.windowTitle(), "Crop");
    EXPECT_EQ(d.size(), QSize(615, 365));
    EXPECT_EQ(d.SourceView->size(), QSize(280, 209));
    EXPECT_EQ(d.ResultView->size(), QSize(280, 209));
    EXPECT_EQ(d.CroppedSizeLabel->text(), "Cropped area size:");
    EXPECT_EQ(d.TimesLabel->text(), "X");
    EXPECT_EQ(d.DefaultButton->text(), "Default");
    EXPECT_EQ(d.OkButton->text(), "OK");
    EXPECT_EQ(d.CancelButton->text(), "Cancel");
    EXPECT_TRUE(d.CroppedWidthEdit->isReadOnly());
    EXPECT_TRUE(d.PreviewCheck->isChecked());
    EXPECT_TRUE(d.PreviewTimer->isActive());
    EXPECT_EQ(d.PreviewTimer->interval(), 50);

    // The frame fills the view's width; the band starts over the whole picture.
    const TDisplayGeometry& g = d.Geometry();
    EXPECT_EQ((std::array{g.iL, g.iT, g.iR, g.iB}), (std::array{0, 25, 280, 183}));
    EXPECT_EQ(d.SourceView->Band(), QRectF(0, 25, 280, 158));
    EXPECT_EQ(Fields(d), (TIntRect{0, 0, 1280, 720}));
    EXPECT_EQ(d.LeftEdit->maximum(), 1280);
    EXPECT_EQ(d.RightEdit->maximum(), 1280);
    EXPECT_EQ(d.TopEdit->maximum(), 720);
    EXPECT_EQ(d.BottomEdit->maximum(), 720);
    ExpectResultViewShows(d, {0, 0, 1280, 720});
    d.OkButton->click();
  }));

  const TTree& t = Task(0)->Data;
  EXPECT_TRUE(t.CropOn);
  EXPECT_EQ((TIntRect{t.CropLeft, t.CropTop, t.CropRight, t.CropBottom}), (TIntRect{0, 0, 1280, 720}));
  EXPECT_EQ(t.CropDialogState.Source, (TIntRect{0, 0, 1280, 720}));
  EXPECT_EQ(t.CropDialogState.Band, (TIntRect{0, 25, 280, 183}));
  EXPECT_DOUBLE_EQ(t.CropDialogState.ScaleX, 1280.0 / 280);
  EXPECT_DOUBLE_EQ(t.CropDialogState.ScaleY, 720.0 / 158);

  const TTaskNode* crop = ChildCaptioned(Task(0), CropNodeCaption);
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(ChildCaptions(crop), (std::vector<std::string>{"Left = 0", "Right   = 1280", "Top = 0", "Bottom = 720",
                                                   "Cropped area size = 1280 X 720"}));
  EXPECT_EQ(crop->Check, Qt::Checked);
  EXPECT_EQ(Form().SelectedNodes(), std::vector<TTaskNode*>{const_cast<TTaskNode*>(crop)});
  EXPECT_TRUE(Form().TaskTree->isExpanded(Form().TreeModel->IndexOf(crop)));

  // A second OK replaces the node.
  ASSERT_TRUE(WithDialog<TForm_crop>(Form().CropButton, [&](TForm_crop& d) {
    StopPreview(d);
    Type(d.RightEdit, "640");
    d.OkButton->click();
  }));
  crop = ChildCaptioned(Task(0), CropNodeCaption);
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(ChildCaptions(crop), (std::vector<std::string>{"Left = 0", "Right   = 640", "Top = 0", "Bottom = 720",
                                                   "Cropped area size = 640 X 720"}));
}

TEST_F(CropDialog, DraggingTheBandMovesTheEdgesInWholeViewPixelsAndClampsThemToTheFrame) {
  ASSERT_EQ(Add({"hd_1280x720.mp4"}), 1);
  ASSERT_TRUE(WithDialog<TForm_crop>(Form().CropButton, [&](TForm_crop& d) {
    StopPreview(d);
    // Each view pixel is 1280 / 280 = 4.57 source pixels: the left edge moves by 4 or 5 at every step.
    std::vector<int> lefts;
    QObject::connect(d.LeftEdit, &QSpinBox::valueChanged, &d, [&](int v) { lefts.push_back(v); });
    Drag(d.SourceView, {0, 104}, {20, 104}, 20);
    ASSERT_EQ(lefts.size(), 20u);
    for (std::size_t i = 0; i < lefts.size(); ++i) {
      const int step = lefts[i] - (i == 0 ? 0 : lefts[i - 1]);
      EXPECT_TRUE(step == 4 || step == 5) << "step " << i << ": " << step;
    }
    EXPECT_EQ(lefts.back(), 91);  // Round(20 x 4.571)
    ExpectResultViewShows(d, Fields(d));

    // Moved beyond the picture's corners, the edges stop at 0 and at the frame's size (the band itself may
    // reach into the black above and below the picture).
    Drag(d.SourceView, {280, 183}, {150, 120});  // smaller first, so that it can move
    Drag(d.SourceView, {100, 80}, {-300, -300});
    EXPECT_EQ(d.SourceView->Band().topLeft(), QPointF(0, 0));
    EXPECT_EQ(d.LeftEdit->value(), 0);
    EXPECT_EQ(d.TopEdit->value(), 0);
    Drag(d.SourceView, {50, 50}, {600, 600});
    EXPECT_EQ(d.SourceView->Band().bottomRight(), QPointF(280, 209));
    EXPECT_EQ(d.RightEdit->value(), 1280);
    EXPECT_EQ(d.BottomEdit->value(), 720);
    ExpectResultViewShows(d, Fields(d));
    d.CancelButton->click();
  }));
  // Cancel stores nothing.
  EXPECT_FALSE(Task(0)->Data.CropOn);
  EXPECT_EQ(Task(0)->Data.CropRight, 0);
  EXPECT_TRUE(Task(0)->Children.empty());
}

TEST_F(CropDialog, ABandOverTheBlackBesideThePictureKeepsNothingAndLeavesTheCropAsItWas) {
  ASSERT_EQ(Add({"hd_1280x720.mp4"}), 1);
  // A task without crop gets none. The picture lies between rows 25 and 183 of the view; the band is made flat
  // and moved into a black bar, with the preview playing or stopped.
  const struct {
    const char* What;
    QPointF Grip, Flat, Inside, To;
    bool Preview;
  } bars[] = {{"above", {140, 183}, {140, 35}, {140, 30}, {140, -100}, false},
              {"below, preview playing", {140, 25}, {140, 173}, {140, 178}, {140, 400}, true}};
  for (const auto& bar : bars) {
    SCOPED_TRACE(bar.What);
    ASSERT_TRUE(WithDialog<TForm_crop>(Form().CropButton, [&](TForm_crop& d) {
      if (!bar.Preview) StopPreview(d);
      Drag(d.SourceView, bar.Grip, bar.Flat);
      Drag(d.SourceView, bar.Inside, bar.To);
      const QRectF band = d.SourceView->Band();
      ASSERT_TRUE(band.bottom() <= 25 || band.top() >= 183) << band.top() << " " << band.bottom();
      d.OkButton->click();
    }));
    const TTree& t = Task(0)->Data;
    EXPECT_FALSE(t.CropOn);
    EXPECT_TRUE(Task(0)->Children.empty());
    EXPECT_EQ((TIntRect{t.CropLeft, t.CropTop, t.CropRight, t.CropBottom}), TIntRect{});
    EXPECT_EQ(t.CropDialogState.Band, TIntRect{});
  }

  // A task with a crop keeps it.
  ASSERT_TRUE(WithDialog<TForm_crop>(Form().CropButton, [&](TForm_crop& d) {
    Type(d.TopEdit, "100");
    d.OkButton->click();
  }));
  const TTree before = Task(0)->Data;
  ASSERT_TRUE(before.CropOn);
  ASSERT_EQ(before.CropTop, 100);

  ASSERT_TRUE(WithDialog<TForm_crop>(Form().CropButton, [&](TForm_crop& d) {
    StopPreview(d);
    // The 16:9 picture leaves 25 black rows above it: the band goes there, flat, and nothing is kept.
    const QRectF band = d.SourceView->Band();
    Drag(d.SourceView, {140, band.bottom()}, {140, band.top() + 10});
    Drag(d.SourceView, {140, band.top() + 5}, {140, -100});
    ASSERT_LT(d.SourceView->Band().bottom(), 25);
    EXPECT_EQ(d.CroppedHeightEdit->value(), 0);
    d.OkButton->click();
  }));
  const TTree& t = Task(0)->Data;
  EXPECT_TRUE(t.CropOn);
  EXPECT_EQ((TIntRect{t.CropLeft, t.CropTop, t.CropRight, t.CropBottom}), (TIntRect{0, 100, 1280, 720}));
  EXPECT_EQ(t.CropDialogState.Source, before.CropDialogState.Source);
  EXPECT_EQ(t.CropDialogState.Band, before.CropDialogState.Band);
  EXPECT_EQ(ChildCaptions(Task(0)->Children[0].get()).back(), "Cropped area size = 1280 X 620");
}

TEST_F(CropDialog, TypedEdgesKeepTheirGapStayInTheFrameAndMoveTheBand) {
  ASSERT_EQ(Add({"hd_1280x720.mp4"}), 1);
  ASSERT_TRUE(WithDialog<TForm_crop>(Form().CropButton, [&](TForm_crop& d) {
    StopPreview(d);
    const struct {
      QSpinBox* Field;
      const char* Typed;
      TIntRect Edges;  // left, top, right, bottom afterwards
    } steps[] = {
        {d.RightEdit, "720", {0, 0, 720, 720}},
        {d.LeftEdit, "700", {700, 0, 720, 720}},   // 20 apart is enough
        {d.LeftEdit, "715", {700, 0, 720, 720}},   // closer than 10 to the right edge: 20 from it
        {d.RightEdit, "705", {700, 0, 720, 720}},  // the right edge steps back to 20 from the left
        {d.TopEdit, "100", {700, 100, 720, 720}},
        {d.BottomEdit, "105", {700, 100, 720, 120}},
        {d.TopEdit, "111", {700, 100, 720, 120}},
        {d.TopEdit, "109", {700, 109, 720, 120}},
        {d.RightEdit, "99999", {700, 109, 1280, 120}},  // beyond the frame: its width
        {d.LeftEdit, "-40", {0, 109, 1280, 120}},       // before it: 0
        {d.BottomEdit, "5000", {0, 109, 1280, 720}},
    };
    for (const auto& s : steps) {
      SCOPED_TRACE(s.Field->objectName().toStdString() + " typed " + s.Typed);
      Type(s.Field, s.Typed);
      EXPECT_EQ(Fields(d), s.Edges);
      // The band went to the edges, which it gives back as they were typed.
      const QRectF band = d.SourceView->Band();
      EXPECT_EQ(d.Geometry().EffectRect(band), s.Edges);
      ExpectResultViewShows(d, s.Edges);
    }
    // The arrow beside a field opens a track bar over the field's range; sliding it is typing.
    auto* track = d.findChild<TTrackBarButton*>("edit2_track");
    ASSERT_NE(track, nullptr);
    track->click();
    EXPECT_TRUE(track->TrackBar()->isVisible());
    EXPECT_EQ(track->TrackBar()->maximum(), 1280);
    EXPECT_EQ(track->TrackBar()->value(), 1280);
    track->TrackBar()->setValue(5);  // closer than 10 to the left edge
    track->TrackBar()->window()->hide();
    EXPECT_EQ(Fields(d), (TIntRect{0, 109, 20, 720}));
    Type(d.RightEdit, "1280");
    d.OkButton->click();
  }));
  const TTree& t = Task(0)->Data;
  EXPECT_EQ((TIntRect{t.CropLeft, t.CropTop, t.CropRight, t.CropBottom}), (TIntRect{0, 109, 1280, 720}));
  EXPECT_EQ(t.CropDialogState.Source, (TIntRect{0, 109, 1280, 720}));
}

TEST_F(CropDialog, ReopeningShowsTheKeptBandAndDefaultGoesBackToTheWholePicture) {
  ASSERT_EQ(Add({"hd_1280x720.mp4"}), 1);
  ASSERT_TRUE(WithDialog<TForm_crop>(Form().CropButton, [&](TForm_crop& d) {
    StopPreview(d);
    Drag(d.SourceView, {280, 183}, {200, 150});  // the bottom-right corner in
    Drag(d.SourceView, {100, 100}, {130, 110});  // and the band moved
    EXPECT_EQ(d.SourceView->Band(), QRectF(QPointF(30, 35), QPointF(230, 160)));
    EXPECT_EQ(Fields(d), (TIntRect{137, 46, 1051, 615}));
    d.OkButton->click();
  }));
  const TTree kept = Task(0)->Data;
  EXPECT_EQ(kept.CropDialogState.Band, (TIntRect{30, 35, 230, 160}));
  EXPECT_EQ(ChildCaptions(ChildCaptioned(Task(0), CropNodeCaption)).back(), "Cropped area size = 914 X 569");

  ASSERT_TRUE(WithDialog<TForm_crop>(Form().CropButton, [&](TForm_crop& d) {
    EXPECT_EQ(d.SourceView->Band(), QRectF(QPointF(30, 35), QPointF(230, 160)));
    EXPECT_EQ(Fields(d), (TIntRect{137, 46, 1051, 615}));
    d.DefaultButton->click();
    EXPECT_EQ(d.SourceView->Band(), QRectF(0, 25, 280, 158));
    // "Preview" stayed as it was left; switched on, the next tick brings the edges along.
    EXPECT_FALSE(d.PreviewCheck->isChecked());
    d.PreviewCheck->click();
    ASSERT_TRUE(d.PreviewTimer->isActive());
    EXPECT_TRUE(WaitFor([&] { return Fields(d) == TIntRect{0, 0, 1280, 720}; }, 5000));
    d.CancelButton->click();
  }));
  const TTree& t = Task(0)->Data;
  EXPECT_EQ((TIntRect{t.CropLeft, t.CropTop, t.CropRight, t.CropBottom}), (TIntRect{137, 46, 1051, 615}));
  EXPECT_EQ(t.CropDialogState.Band, kept.CropDialogState.Band);
}

TEST_F(CropDialog, ThePreviewPlaysEveryOtherFrameAndStartsAgainAtTheEnd) {
  // Ten frames: the preview reaches the end every five ticks.
  ASSERT_EQ(Add({"hd_1280x720.mp4"}), 1);
  ASSERT_TRUE(WithDialog<TForm_crop>(Form().CropButton, [&](TForm_crop& d) {
    Type(d.LeftEdit, "640");
    Type(d.BottomEdit, "360");
    int ticks = 0, newFrames = 0;
    qint64 shown = d.SourceView->Picture().cacheKey();
    QObject::connect(d.PreviewTimer, &QTimer::timeout, &d, [&] {
      ++ticks;
      if (d.SourceView->Picture().cacheKey() != shown) ++newFrames;
      shown = d.SourceView->Picture().cacheKey();
    });
    ASSERT_TRUE(WaitFor([&] { return newFrames >= 12; }, 30000)) << ticks << " ticks, " << newFrames << " frames";
    EXPECT_GT(ticks, newFrames);  // the ticks that rewound showed nothing new
    EXPECT_TRUE(d.PreviewCheck->isChecked());
    EXPECT_EQ(Fields(d), (TIntRect{640, 0, 1280, 360}));
    ExpectResultViewShows(d, Fields(d));

    // "Preview" switches the clock off and on.
    d.PreviewCheck->click();
    EXPECT_FALSE(d.PreviewTimer->isActive());
    d.PreviewCheck->click();
    EXPECT_TRUE(d.PreviewTimer->isActive());
    d.CancelButton->click();
  }));
}

// The crop dialog reads the file on its own: a file playing in the main window's preview is stopped first.
TEST_F(CropDialog, OpeningTheDialogStopsThePreview) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  Settle();
  ASSERT_TRUE(Form().PlayButton->isEnabled());
  Form().PlayButton->click();
  ASSERT_TRUE(WaitFor([&] { return Form().FFPlayer->State() == psPlay && Form().FFPlayer->Position() > 0; }, 10000));
  bool closedBehindTheDialog = false;
  ASSERT_TRUE(WithDialog<TForm_crop>(Form().CropButton, [&](TForm_crop& d) {
    closedBehindTheDialog = Form().FFPlayer->VideoStreamIndex() < 0 && Form().FFPlayer->AudioStreamIndex() < 0;
    d.CancelButton->click();
  }));
  EXPECT_TRUE(closedBehindTheDialog);
}

}  // namespace
