#pragma once
// The effects dialog "Effect" (TForm_effect): the user chooses the picture effects of one task and the part of
// the picture they change. The source plays on the left with a rubber band on it; on the right the same frame
// goes through the frame-effects pipeline with the levels of the twelve pages, inside the band, on every change
// and every frame of the preview. OK stores the levels and the rectangle in the task; the conversion then
// applies the same pipeline to every frame of that task.
//
// The dialog reads the source with a probe of its own; the old-film clip, opened by the caller, feeds the
// Old Film effect while the dialog is open. Everything here runs on the window thread.
#include <array>
#include <string>

#include "dialogs/PictureEditDialog.h"
#include "effects/EffectSettings.h"
#include "model/Task.h"

class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class TOldFilmClipReader;
class TOldFilmFrameSource;

class TForm_effect : public TPictureEditDialog {
  Q_OBJECT
public:
  static constexpr int LevelCount = 12;

  explicit TForm_effect(const std::string& libraryFolder, QWidget* parent = nullptr);
  ~TForm_effect() override;

  // Shows the dialog modally for task, with oldFilmClip (open; may be null) as the Old Film effect's clip. A
  // source without a picture, or with fewer than two frames, does not open it: Rejected, nothing stored. After
  // OK the task holds the levels and the rectangle. The band's place (EffectView) is kept also on Cancel. OK
  // with a band that covers no picture (one wholly in the black bars beside it) stores nothing, not even the
  // band's place, and the dialog closes Rejected: the task stays as it was.
  int Execute(TTree& task, TOldFilmClipReader* oldFilmClip);

  // The twelve levels as the sliders hold them.
  TEffectSettings Levels() const;
  // The effect rectangle of the last preview, in source pixels.
  const TIntRect& EffectRect() const { return FRect; }
  // The frame with the effects, as the result view shows it.
  const TBitmap24& Result() const { return FResult; }
  // How many previews the dialog has computed since it was made.
  int PreviewCount() const { return FPreviewCount; }
  // Position of a level among the pages (EffectLevels() order), -1 for a key that is not one.
  static int LevelIndex(const char* key);

  // ---- controls (each carries its own name as objectName; the views and buttons: TPictureEditDialog) --------
  QTabWidget* Pages = nullptr;            // "bsSkinPageControl1": one page per effect, "Brightness" first
  // Per page, in the order of EffectLevels(): the field ("Edit1", "Edit3", "Edit4", "Edit2", "Edit5",
  // "edit6" ... "edit12"), the slider ("bsSkinSlider1", "bsSkinSlider3" ...) and its "Restore" button.
  std::array<QSpinBox*, LevelCount> LevelEdits{};
  std::array<QSlider*, LevelCount> LevelSliders{};
  std::array<QPushButton*, LevelCount> LevelRestoreButtons{};
  QPushButton* RestoreBandButton = nullptr;  // "bsSkinButton6", "Restore" under the left view

  // ---- handlers ------------------------------------------------------------------------------------------------
  bool FormActivate();
  // The result view: the current frame with the effects applied inside the band.
  void PreviewUpdate();
  void RestoreBandClick();
  void DefaultClick();
  void Button_OKClick();

protected:
  void NewPreviewFrame() override { PreviewUpdate(); }
  // Closing in any way also gives the clip back.
  void done(int result) override;

private:
  void BuildPages();
  void SliderChanged(int level, int value);
  void FieldChanged(int level, int value);
  void BandResized();

  TBitmap24 FResult;
  TTree* FTask = nullptr;
  TOldFilmFrameSource* FOldFilm = nullptr;
  TOldFilmFrameSource* FOldFilmBefore = nullptr;  // the pipeline's clip before the dialog opened
  TIntRect FRect;
  bool FActivated = false;
  bool FGuard = false;  // a slider writes its field
  bool FWholeFrameBefore = false;
  TIntRect FViewBefore;  // the task's band when the dialog opened
  int FPreviewCount = 0;
};
