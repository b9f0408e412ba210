// The effects dialog driven through the main window's "Effect" button: its twelve pages, the coupling of each
// field and slider, the result view computed by the frame-effects pipeline inside the band, the old-film scratch
// lines, and what OK, Cancel and "Default" leave in the task and in the task list.
#include <filesystem>

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include "AppTestSupport.h"
#include "PictureEditTestSupport.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "common/TestSupport.h"
#include "dialogs/EffectDialog.h"
#include "effects/FrameEffects.h"
#include "model/ConversionRun.h"
#include "widgets/BitmapImage.h"
#include "widgets/PictureView.h"

namespace {

using EffectDialog = TWindowTest;

// A key such as "brightness" is turned into the index that LevelSliders and LevelEdits share, so
// Slider and Field with the same key give the two halves of one coupled pair. The key must be one
// that LevelIndex knows.
QSlider* Slider(const TForm_effect& d, const char* key) {
  return d.LevelSliders[static_cast<std::size_t>(TForm_effect::LevelIndex(key))];
}
QSpinBox* Field(const TForm_effect& d, const char* key) {
  return d.LevelEdits[static_cast<std::size_t>(TForm_effect::LevelIndex(key))];
}

// The pointers are borrowed from the task's children and go stale once OK replaces the node, so
// callers fetch the list again after each dialog. All matches are returned, which lets a test
// prove that there is exactly one.
std::vector<const TTaskNode*> EffectNodes(const TTaskNode* task) {
  std::vector<const TTaskNode*> nodes;
  for (const auto& child : task->Children)
    if (child->Data.Caption == EffectNodeCaption) nodes.push_back(child.get());
  return nodes;
}

// Reads three bytes a pixel in stored order. The tests compare such triples only with each other
// or with white, so the order of the channels does not matter to them. The caller keeps x and y
// inside the bitmap.
std::array<int, 3> Pixel(const TBitmap24& b, int x, int y) {
  const std::uint8_t* p = b.ScanLine(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

TEST_F(EffectDialog, OffersTwelvePagesEachWithItsFieldSliderAndRestore) {
  ASSERT_EQ(Add({"h264_aac.mp4"}), 1);
  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    EXPECT_EQ(d.windowTitle(), "Effect");
    EXPECT_EQ(d.size(), QSize(615, 375));
    EXPECT_EQ(d.SourceView->size(), QSize(280, 209));
    EXPECT_EQ(d.ResultView->size(), QSize(280, 209));
    EXPECT_EQ(d.RestoreBandButton->text(), "Restore");
    EXPECT_EQ(d.PreviewCheck->text(), "Preview");
    EXPECT_TRUE(d.PreviewCheck->isChecked());
    EXPECT_TRUE(d.PreviewTimer->isActive());
    EXPECT_EQ(d.PreviewTimer->interval(), 50);
    EXPECT_EQ(d.DefaultButton->text(), "Default");
    EXPECT_EQ(d.OkButton->text(), "OK");
    EXPECT_EQ(d.CancelButton->text(), "Cancel");

    // One row per tab, in tab order. Qt compares object names with case, so the mix of "Edit5" and
    // "edit6" has to match the dialog's names exactly.
    const struct {
      const char* Page;
      const char* Label;
      const char* Field;
      const char* Slider;
      int Minimum, Maximum;
    } pages[] = {
        {"Brightness", "Brightness：", "Edit1", "bsSkinSlider1", -255, 255},
        {"Contrast", "Contrast：", "Edit3", "bsSkinSlider3", -255, 255},
        {"Saturation", "Saturation：", "Edit4", "bsSkinSlider4", -255, 255},
        {"Mosaic", "Mosaic：", "Edit2", "bsSkinSlider2", 0, 30},
        {"Blur", "Blur：", "Edit5", "bsSkinSlider5", 0, 10},
        {"Sharpen", "Sharpen：", "edit6", "bsSkinSlider6", 0, 10},
        {"Emboss", "Emboss：", "edit7", "bsSkinSlider7", 0, 10},
        {"Noise", "Noise：", "edit8", "bsSkinSlider8", 0, 255},
        {"Old Film", "Old Film：", "edit9", "bsSkinSlider9", 0, 30},
        {"Red", "Red：", "edit10", "bsSkinSlider10", -255, 255},
        {"Green", "Green：", "edit11", "bsSkinSlider11", -255, 255},
        {"Blue", "Blue：", "edit12", "bsSkinSlider12", -255, 255},
    };
    ASSERT_EQ(d.Pages->count(), 12);
    EXPECT_EQ(d.Pages->currentIndex(), 0);
    for (int i = 0; i < 12; ++i) {
      const auto& p = pages[i];
      SCOPED_TRACE(p.Page);
      EXPECT_EQ(d.Pages->tabText(i), p.Page);
      QWidget* page = d.Pages->widget(i);
      const auto labels = page->findChildren<QLabel*>();
      // The search goes through the whole page, so a count of one also rules out stray labels. It
      // has to be an ASSERT because the next line reads labels[0].
      ASSERT_EQ(labels.size(), 1);
      EXPECT_EQ(labels[0]->text(), QString::fromUtf8(p.Label));
      auto* field = page->findChild<QSpinBox*>(p.Field);
      auto* slider = page->findChild<QSlider*>(p.Slider);
      ASSERT_NE(field, nullptr);
      ASSERT_NE(slider, nullptr);
      // Each field has the same wide range, even where the slider's is narrower, as with Mosaic's
      // 0 to 30. The field therefore lets a value such as 99 through, and the limit has to come
      // from the slider.
      EXPECT_EQ(field->minimum(), -255);
      EXPECT_EQ(field->maximum(), 255);
      EXPECT_EQ(field->buttonSymbols(), QAbstractSpinBox::NoButtons);
      EXPECT_EQ(field->value(), 0);
      EXPECT_EQ(slider->minimum(), p.Minimum);
      EXPECT_EQ(slider->maximum(), p.Maximum);
      EXPECT_EQ(slider->value(), 0);
      const auto buttons = page->findChildren<QPushButton*>();
      ASSERT_EQ(buttons.size(), 1);
      EXPECT_EQ(buttons[0]->text(), "Restore");
      // "Restore" puts the slider (and with it the field) back to 0.
      slider->setValue(p.Maximum);
      // No page has a maximum of 0, so the return to 0 after the click is a real change on each of
      // them.
      EXPECT_EQ(field->value(), p.Maximum);
      buttons[0]->click();
      EXPECT_EQ(slider->value(), 0);
      EXPECT_EQ(field->value(), 0);
    }
    d.CancelButton->click();
  }));
}

TEST_F(EffectDialog, AFieldMovesItsSliderAndTheResultAtOnceAndASliderWritesItsField) {
  ASSERT_EQ(Add({"h264_aac.mp4"}), 1);
  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    // With the timer running, a tick could bring another frame or raise PreviewCount between a
    // reading and its check. Once it is stopped, only the test's own input changes the result.
    StopPreview(d);
    // The result is the pipeline's picture of the current frame with the levels set (over the whole frame).
    auto expectResultWith = [&](const TEffectSettings& levels) {
      // Apply writes into the bitmap it is given, so it works on a local TBitmap24. Both the
      // dialog's result bitmap and the picture in the view are then compared with it, which
      // catches a result that was computed but not shown.
      TEffectSettings s = levels;
      s.EffectOn = true;
      s.EffectArea = {0, 0, d.Frame().Width(), d.Frame().Height()};
      TBitmap24 expected = d.Frame();
      FrameEffects().Apply(expected, s);
      EXPECT_EQ(BitmapToImage(d.Result()), BitmapToImage(expected));
      EXPECT_EQ(d.ResultView->Picture(), BitmapToImage(expected));
    };

    // Only a rise is asked for after typing, since entering "40" may change the field more than
    // once. The slider below makes one change and is held to exactly one update.
    int before = d.PreviewCount();
    Type(Field(d, "brightness"), "40");
    EXPECT_EQ(Slider(d, "brightness")->value(), 40);
    EXPECT_GT(d.PreviewCount(), before);
    TEffectSettings levels;
    levels.Brightness = 40;
    expectResultWith(levels);

    // A slider writes its field; the field's own change does not update the preview a second time.
    before = d.PreviewCount();
    Slider(d, "contrast")->setValue(-30);
    EXPECT_EQ(Field(d, "contrast")->value(), -30);
    // The slider's change writes the field, and the field's change would normally move the slider
    // and update again. Exactly one more update shows that this loop is cut.
    EXPECT_EQ(d.PreviewCount(), before + 1);
    // The levels add up: brightness is still 40 here, so the expected picture needs both values.
    levels.Contrast = -30;
    expectResultWith(levels);

    // A field takes what its slider can: beyond the slider's range it shows the slider's end.
    const struct {
      const char* Key;
      const char* Typed;
      int Value;
    } typed[] = {{"mosaic", "99", 30}, {"blur", "-5", 0}, {"red", "-255", -255}, {"sharpen", "7", 7}};
    // "-5" for blur is the subtle case: the slider already stands at 0 and clamps -5 to 0, so it
    // has no change to signal, yet the field must still be set back to 0. "99" for mosaic moves
    // the slider to 30, and the field follows.
    for (const auto& t : typed) {
      SCOPED_TRACE(std::string(t.Key) + " typed " + t.Typed);
      Type(Field(d, t.Key), t.Typed);
      EXPECT_EQ(Slider(d, t.Key)->value(), t.Value);
      EXPECT_EQ(Field(d, t.Key)->value(), t.Value);
    }
    // The levels handed to the pipeline are the limited ones: 30 for mosaic, not the 99 that was
    // typed.
    EXPECT_EQ(d.Levels().Mosaic, 30);
    EXPECT_EQ(d.Levels().Red, -255);
    d.CancelButton->click();
  }));
}

TEST_F(EffectDialog, OkStoresTheLevelsAndTheRectangleAndListsEachLevelSet) {
  ASSERT_EQ(Add({"h264_aac.mp4"}), 1);
  // All twelve values differ and none is 0, so two levels stored in each other's place, or one
  // left out, would show up. Each lies within its slider's range and is therefore stored
  // unchanged.
  const struct {
    const char* Key;
    int Level;
  } levels[] = {{"brightness", 12}, {"contrast", -30}, {"saturation", 5}, {"mosaic", 4},
                {"blur", 2},        {"sharpen", 1},    {"emboss", 3},     {"noise", 7},
                {"oldfilm", 6},     {"red", -1},       {"green", 9},      {"blue", 255}};
  TDisplayGeometry geometry;
  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    StopPreview(d);
    for (const auto& l : levels) Slider(d, l.Key)->setValue(l.Level);
    // The band from the whole view to its top-left part.
    Drag(d.SourceView, {280, 209}, {140, 100});
    EXPECT_EQ(d.SourceView->Band(), QRectF(0, 0, 140, 100));
    // Copied out before OK, because d is only at hand inside this function and the geometry is
    // checked after the dialog has closed.
    geometry = d.Geometry();
    d.OkButton->click();
  }));
  const TTree& t = Task(0)->Data;
  EXPECT_TRUE(t.EffectOn);
  const TEffectSettings stored = EffectSettingsOf(t);
  // EffectLevels() gives a pointer to the member for each level, and LevelIndex picks the entry
  // just as it picks the slider. This ties the dialog's order to the fields of the settings.
  for (const auto& l : levels) EXPECT_EQ(stored.*EffectLevels()[TForm_effect::LevelIndex(l.Key)].Level, l.Level) << l.Key;
  // 320x240 in the view: 279 x 209 view pixels, 320 / 279 source pixels a view pixel across.
  EXPECT_EQ((std::array{geometry.iL, geometry.iT, geometry.iR, geometry.iB}), (std::array{0, 0, 279, 209}));
  // The scale follows from the picture's size in the view, not from the view's own width of 280:
  // at 209 rows a 4:3 picture is 278.67 wide, which rounds to 279.
  EXPECT_DOUBLE_EQ(t.EffectScaleX, 320.0 / 279);
  EXPECT_DOUBLE_EQ(t.EffectScaleY, 240.0 / 209);
  EXPECT_EQ(t.EffectArea, (TIntRect{0, 0, 161, 115}));  // Round(140 x 1.147), Round(100 x 1.148)
  // EffectArea is kept in source pixels for the pipeline, EffectView in view pixels for putting
  // the band back. The rounding matters for the first: 140 x 320 / 279 is 160.57, which gives 161
  // and not 160.
  EXPECT_EQ(t.EffectView, (TIntRect{0, 0, 140, 100}));
  EXPECT_FALSE(t.EffectWholeFrame);

  auto nodes = EffectNodes(Task(0));
  ASSERT_EQ(nodes.size(), 1u);
  // The lines follow the order of the pages, whatever order the sliders were moved in.
  EXPECT_EQ(ChildCaptions(nodes[0]),
            (std::vector<std::string>{"Brightness = 12", "Contrast = -30", "Saturation = 5", "Mosaic = 4", "Blur = 2",
                                      "Sharpen = 1", "Emboss = 3", "Noise = 7", "Old Film = 6", "Red = -1",
                                      "Green = 9", "Blue = 255"}));
  EXPECT_EQ(nodes[0]->Check, Qt::Checked);
  // SelectedNodes gives pointers to non-const nodes, so the const is cast away for the comparison
  // only. The new node has to be the whole selection.
  EXPECT_EQ(Form().SelectedNodes(), std::vector<TTaskNode*>{const_cast<TTaskNode*>(nodes[0])});
  EXPECT_TRUE(Form().TaskTree->isExpanded(Form().TreeModel->IndexOf(nodes[0])));

  // Opened again, the dialog shows what the task keeps; a second OK replaces the node.
  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    for (const auto& l : levels) EXPECT_EQ(Field(d, l.Key)->value(), l.Level) << l.Key;
    EXPECT_EQ(d.SourceView->Band(), QRectF(0, 0, 140, 100));
    // A level of 0 gets no line of its own. Setting the last one, blue, to 0 leaves eleven lines
    // and makes "Green = 9" the last.
    Slider(d, "blue")->setValue(0);
    d.OkButton->click();
  }));
  // The second OK has replaced the node, so the earlier pointer must not be used any more.
  nodes = EffectNodes(Task(0));
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(ChildCaptions(nodes[0]).size(), 11u);
  EXPECT_EQ(ChildCaptions(nodes[0]).back(), "Green = 9");
}

TEST_F(EffectDialog, DefaultThenOkStoresZerosAndAnEffectNodeWithoutLines) {
  ASSERT_EQ(Add({"h264_aac.mp4"}), 1);
  // The levels are written straight into the task before the dialog opens, so that "Default" has
  // something to clear and the loading of stored values is checked as well.
  Task(0)->Data.Brightness = 30;
  Task(0)->Data.Blur = 3;
  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    EXPECT_EQ(Slider(d, "brightness")->value(), 30);
    EXPECT_EQ(Field(d, "blur")->value(), 3);
    d.DefaultButton->click();
    for (std::size_t i = 0; i < d.LevelSliders.size(); ++i) {
      EXPECT_EQ(d.LevelSliders[i]->value(), 0) << i;
      EXPECT_EQ(d.LevelEdits[i]->value(), 0) << i;
    }
    d.OkButton->click();
  }));
  EXPECT_FALSE(EffectSettingsOf(Task(0)->Data).AnyLevel());
  // OK switches the effects on even when each level is 0. The empty node in the list stands for
  // that state.
  EXPECT_TRUE(Task(0)->Data.EffectOn);
  const auto nodes = EffectNodes(Task(0));
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_TRUE(nodes[0]->Children.empty());
}

TEST_F(EffectDialog, TheOldFilmLevelMakesItsScratchLinesWithTheClipOpenMeanwhile) {
  ASSERT_EQ(Add({"h264_aac.mp4"}), 1);
  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    // The old-film clip feeds the pipeline while the dialog is open.
    ASSERT_NE(Form().OldFilmClip, nullptr);
    // The main window owns the clip, and the pipeline holds only a plain pointer to it. The clip
    // is opened with the dialog and closed after it, so the pointer has to be cleared again at the
    // end.
    EXPECT_TRUE(Form().OldFilmClip->IsOpen());
    EXPECT_EQ(FrameEffects().OldFilmSource(), Form().OldFilmClip.get());
    const struct {
      int Level, Lines;
    } cases[] = {{30, 7}, {4, 1}, {10, 3}, {0, 1}, {29, 6}};
    // The five cases fit Level / 5 + 1 in whole numbers: 29 / 5 + 1 = 6 and 30 / 5 + 1 = 7, and
    // level 0 still gives one line. The case of 0 comes after others because a slider already at 0
    // would signal no change.
    for (const auto& c : cases) {
      Slider(d, "oldfilm")->setValue(c.Level);
      EXPECT_EQ(FrameEffects().ScratchLineCount(), c.Lines) << c.Level;
    }
    d.CancelButton->click();
  }));
  EXPECT_FALSE(Form().OldFilmClip->IsOpen());
  EXPECT_EQ(FrameEffects().OldFilmSource(), nullptr);
  // The lines stay for the conversion.
  EXPECT_EQ(FrameEffects().ScratchLineCount(), 6);
}

TEST_F(EffectDialog, CancelKeepsTheLevelsAndTheAreaButRemembersWhereTheBandWas) {
  ASSERT_EQ(Add({"h264_aac.mp4"}), 1);
  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    StopPreview(d);
    Slider(d, "brightness")->setValue(20);
    Drag(d.SourceView, {280, 209}, {140, 100});
    d.OkButton->click();
  }));
  // This has to be a copy, not a reference, because the next dialog writes to the same task while
  // it is open.
  const TTree kept = Task(0)->Data;
  ASSERT_EQ(kept.EffectView, (TIntRect{0, 0, 140, 100}));

  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    StopPreview(d);
    // The grip (70, 50) is the middle of the 140 x 100 band, so the drag moves the band instead of
    // one of its sides, and its size stays the same.
    Drag(d.SourceView, {70, 50}, {120, 80});  // moved by (50, 30)
    // The band's place is written to the task while it is being dragged, before any button is
    // pressed. That is how it can outlast Cancel.
    EXPECT_EQ(Task(0)->Data.EffectView, (TIntRect{50, 30, 190, 130}));
    Slider(d, "brightness")->setValue(90);
    Slider(d, "noise")->setValue(9);
    // Over the whole picture: for as long as the dialog is open, the effects would cover all of it.
    d.RestoreBandButton->click();
    EXPECT_TRUE(Task(0)->Data.EffectWholeFrame);
    d.CancelButton->click();
  }));
  const TTree& t = Task(0)->Data;
  EXPECT_EQ(t.Brightness, 20);
  EXPECT_EQ(t.Noise, 0);
  // The area is in the task from the first OK and must come back unchanged, although both the drag
  // and "Restore" moved the band in between.
  EXPECT_EQ(t.EffectArea, kept.EffectArea);
  // The effects still cover the rectangle they kept, not the whole frame.
  EXPECT_FALSE(t.EffectWholeFrame);
  // The view rectangle is now the whole view while EffectArea still holds the smaller part. After
  // Cancel the two may differ, so neither can be worked out from the other.
  EXPECT_EQ(t.EffectView, (TIntRect{0, 0, 280, 209}));
  EXPECT_EQ(EffectNodes(Task(0)).size(), 1u);
  EXPECT_EQ(ChildCaptions(EffectNodes(Task(0))[0]), std::vector<std::string>{"Brightness = 20"});

  // The band comes back where it was left.
  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    EXPECT_EQ(d.SourceView->Band(), QRectF(0, 0, 280, 209));
    EXPECT_EQ(Slider(d, "brightness")->value(), 20);
    d.CancelButton->click();
  }));
}

TEST_F(EffectDialog, OkWithABandInTheBlackBarsLeavesTheTaskAsItWas) {
  // The 16:9 picture fills the view's width and leaves black bars above (rows 0 to 25) and below (183 to 209).
  ASSERT_EQ(Add({"hd_1280x720.mp4"}), 1);
  // A snapshot of all that OK could change, including the captions in the list, so that one
  // comparison covers the whole task. The defaulted operator compares member by member, so a
  // member added here is checked without further code.
  struct TEffectState {
    bool On, WholeFrame;
    TEffectSettings Levels;
    TIntRect Area, View;
    double ScaleX, ScaleY;
    std::vector<std::string> Nodes;
    bool operator==(const TEffectState&) const = default;
  };
  // Reads the task anew on each call and puts each node's caption and its lines into one flat
  // list, such as "Effect", "Brightness = 30".
  auto state = [&] {
    const TTree& t = Task(0)->Data;
    std::vector<std::string> nodes;
    for (const TTaskNode* node : EffectNodes(Task(0))) {
      nodes.push_back(node->Data.Caption);
      for (const std::string& line : ChildCaptions(node)) nodes.push_back(line);
    }
    return TEffectState{t.EffectOn, t.EffectWholeFrame, EffectSettingsOf(t), t.EffectArea, t.EffectView,
                        t.EffectScaleX, t.EffectScaleY, nodes};
  };
  const struct {
    const char* What;
    QPointF Grip, To;  // the band's side grabbed and where it is dragged
  } bars[] = {{"the bar above", {140, 209}, {140, 20}}, {"the bar below", {140, 0}, {140, 190}}};
  // The first drag pulls the bottom side up to row 20, above the picture's first row; the second
  // pulls the top side down to row 190, below its last. The grips fit only a band that covers the
  // whole view, so each pass also relies on the one before having left it so.
  const auto intoBlackBar = [&](TForm_effect& d, int bar, int level) {
    StopPreview(d);
    // The level differs from the stored one (40 against 0, later 80 against 30), so an OK that did
    // store something would be noticed.
    Slider(d, "brightness")->setValue(level);
    Drag(d.SourceView, bars[bar].Grip, bars[bar].To);
    // A band without picture may give a rectangle that is empty or turned inside out, hence the
    // comparison with <= in both directions.
    const TIntRect r = d.EffectRect();
    EXPECT_TRUE(r.Right <= r.Left || r.Bottom <= r.Top) << "the band still covers picture";
    d.OkButton->click();
  };

  // A task without effects gets none.
  for (int bar = 0; bar < 2; ++bar) {
    SCOPED_TRACE(bars[bar].What);
    const TEffectState before = state();
    ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) { intoBlackBar(d, bar, 40); }));
    EXPECT_FALSE(Task(0)->Data.EffectOn);
    EXPECT_TRUE(Task(0)->Children.empty());
    // The snapshot includes EffectView, so this OK must also take back the place written during
    // the drag. Cancel, by contrast, keeps it.
    EXPECT_TRUE(state() == before);
  }

  // A task with effects keeps them, its rectangle and its node.
  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    Slider(d, "brightness")->setValue(30);
    d.OkButton->click();
  }));
  const TEffectState kept = state();
  ASSERT_TRUE(kept.On);
  ASSERT_EQ(kept.Nodes, (std::vector<std::string>{"Effect", "Brightness = 30"}));
  for (int bar = 0; bar < 2; ++bar) {
    SCOPED_TRACE(bars[bar].What);
    ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) { intoBlackBar(d, bar, 80); }));
    EXPECT_TRUE(state() == kept);
    EXPECT_EQ(Task(0)->Data.Brightness, 30);
  }
  // Opened again, the dialog shows the band the effects cover.
  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    EXPECT_EQ(d.SourceView->Band(), QRectF(0, 0, 280, 209));
    d.CancelButton->click();
  }));
}

TEST_F(EffectDialog, TheEffectsChangeOnlyThePictureInsideTheBand) {
  ASSERT_EQ(Add({"h264_aac.mp4"}), 1);
  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    StopPreview(d);
    // Adding 255 brings any channel value to its upper limit, so inside and outside can be told
    // apart without knowing the clip's content.
    Type(Field(d, "brightness"), "255");  // everything inside the band turns white
    const std::array<int, 3> white{255, 255, 255};
    EXPECT_TRUE(Task(0)->Data.EffectWholeFrame);
    EXPECT_EQ(d.EffectRect(), (TIntRect{0, 0, 320, 240}));
    EXPECT_EQ(Pixel(d.Result(), 40, 120), white);

    // The right half of the picture: the left half stays as the frame has it.
    Drag(d.SourceView, {0, 104}, {140, 104});
    EXPECT_FALSE(Task(0)->Data.EffectWholeFrame);
    EXPECT_EQ(d.EffectRect(), (TIntRect{161, 0, 320, 240}));
    EXPECT_EQ(Pixel(d.Result(), 40, 120), Pixel(d.Frame(), 40, 120));
    // Guards the check above: if the frame were white at this point, an unchanged pixel and a
    // changed one would look the same.
    EXPECT_NE(Pixel(d.Frame(), 40, 120), white);
    EXPECT_EQ(Pixel(d.Result(), 280, 120), white);
    // The two neighbours pin down the edge: column 160 is still outside and 161, the rectangle's
    // Left, is already inside.
    EXPECT_EQ(Pixel(d.Result(), 160, 120), Pixel(d.Frame(), 160, 120));
    EXPECT_EQ(Pixel(d.Result(), 161, 120), white);

    // "Restore" under the view: the whole picture again, at once.
    d.RestoreBandButton->click();
    EXPECT_EQ(d.SourceView->Band(), QRectF(0, 0, 280, 209));
    EXPECT_TRUE(Task(0)->Data.EffectWholeFrame);
    EXPECT_EQ(Pixel(d.Result(), 40, 120), white);
    d.OkButton->click();
  }));
  const TTree& t = Task(0)->Data;
  EXPECT_TRUE(t.EffectWholeFrame);
  EXPECT_EQ(t.EffectArea, (TIntRect{0, 0, 320, 240}));
}

TEST_F(EffectDialog, ThePreviewGoesThroughTheFramesWithTheEffects) {
  ASSERT_EQ(Add({"hd_1280x720.mp4"}), 1);
  ASSERT_TRUE(WithDialog<TForm_effect>(Form().EffectButton, [&](TForm_effect& d) {
    Slider(d, "emboss")->setValue(2);
    const int start = d.PreviewCount();
    // The key changes when the view gets another picture, which makes it a cheap way to notice a
    // new frame without comparing pixels.
    qint64 shown = d.SourceView->Picture().cacheKey();
    int newFrames = 0;
    // The timer is left running in this test, and the check hangs on its ticks. With d as the
    // context object, Qt drops the connection when the dialog is destroyed.
    QObject::connect(d.PreviewTimer, &QTimer::timeout, &d, [&] {
      if (d.SourceView->Picture().cacheKey() == shown) return;
      shown = d.SourceView->Picture().cacheKey();
      ++newFrames;
      // Each new frame goes through the pipeline at once.
      TEffectSettings s;
      s.EffectOn = true;
      s.Emboss = 2;
      s.EffectArea = {0, 0, 1280, 720};
      TBitmap24 expected = d.Frame();
      FrameEffects().Apply(expected, s);
      EXPECT_EQ(d.ResultView->Picture(), BitmapToImage(expected));
    });
    // Ten frames, two a tick: the preview starts again from the beginning along the way.
    ASSERT_TRUE(WaitFor([&] { return newFrames >= 8; }, 30000));
    EXPECT_GE(d.PreviewCount() - start, 8);
    // Reaching the end of the clip must not switch the preview off.
    EXPECT_TRUE(d.PreviewCheck->isChecked());
    d.CancelButton->click();
  }));
}

TEST_F(EffectDialog, WithoutTheOldFilmClipItDoesNotOpen) {
  // The data folder gets format.dat and nothing else: enough for the main window to start, as
  // checked below, but without the old-film clip that the dialog needs.
  const std::string data = TempDir("data");
  std::filesystem::copy_file(BinDir() + "/data/format.dat", data + "/format.dat");
  CreateForm(data);
  ASSERT_FALSE(Form().StartupFailed());
  ASSERT_EQ(Add({"h264_aac.mp4"}), 1);
  QStringList shown;
  // The click does not return while a modal dialog is open, so the second function has to close
  // whatever appears. A dialog other than a message box is rejected to keep the test from hanging,
  // and its class name in the list then makes the comparison fail.
  EXPECT_TRUE(WhileModal([&] { Form().EffectButton->click(); },
                         [&](QDialog& d) {
                           shown << d.metaObject()->className();
                           if (auto* box = qobject_cast<QMessageBox*>(&d)) {
                             shown << box->text();
                             box->button(QMessageBox::Ok)->click();
                           } else {
                             d.reject();
                           }
                         }));
  EXPECT_EQ(shown, (QStringList{"QMessageBox", "Can not find required files, please reinstall!"}));
  EXPECT_FALSE(Task(0)->Data.EffectOn);
  EXPECT_TRUE(Task(0)->Children.empty());
}

}  // namespace
