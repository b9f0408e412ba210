#pragma once
// What the crop and effects dialogs have in common: the task's source playing in a picture view with a rubber
// band ("Image32", every other frame, 20 a second while "Preview" is checked), a second view of the same size
// beside it ("Image") for what the dialog makes of the band, and the buttons "Default", "OK" and "Cancel".
//
// The source is read with a probe of the dialog's own, open only while the dialog is shown. Everything here runs
// on the window thread.
#include <string>

#include <QDialog>
#include <QSize>

#include "dialogs/PreviewFrames.h"
#include "ffbind/Bitmap24.h"

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QTimer;
class TPictureView;
class TRubberBandView;

class TPictureEditDialog : public QDialog {
  Q_OBJECT
public:
  ~TPictureEditDialog() override;

  // Where the frame lies in the source view, and how many source pixels a view pixel is.
  const TDisplayGeometry& Geometry() const { return FGeometry; }
  // The frame the source view shows (24-bit, rows from the bottom up).
  const TBitmap24& Frame() const { return FFrame; }

  // ---- controls (each carries its own name as objectName) ----------------------------------------------------
  TRubberBandView* SourceView = nullptr;  // "Image32": the source frame with the band
  TPictureView* ResultView = nullptr;     // "Image": the cropped part, or the frame with the effects
  QCheckBox* PreviewCheck = nullptr;      // "PREVIEW_CHECK", "Preview", checked
  QPushButton* DefaultButton = nullptr;   // "bsSkinButton14", "Default"
  QPushButton* OkButton = nullptr;        // "Button_OK", "OK"
  QPushButton* CancelButton = nullptr;    // "button_cancel", "Cancel"
  QTimer* PreviewTimer = nullptr;         // "Timer1", 50 ms

  // ---- handlers ------------------------------------------------------------------------------------------------
  // "Preview" clicked: the clock follows the check box.
  void PREVIEW_CHECKClick();
  // A tick of the clock (skipped while busy): two frames are decoded and the first shown. At the end of the
  // source it starts again from the beginning; a source that gives no frame even from there switches the
  // preview off.
  void Timer1Timer();

protected:
  // name, title and size: the dialog's. libraryFolder: where the probe's libraries are loaded from when they
  // are not loaded yet (a message says so when they cannot be). The controls are made here; the dialog lays
  // them out.
  TPictureEditDialog(const char* name, const char* title, const QSize& size, const std::string& libraryFolder,
                     QWidget* parent);

  // Opens the source and decodes its first two frames: both views show the first, and the geometry of the
  // source view is taken. False, with nothing shown, for a source without a picture or with fewer than two
  // frames.
  bool OpenSource(const std::string& fileName);
  // Starts the clock when "Preview" is checked, as the user last left it.
  void StartPreview();
  // "Default" on the left, "OK" and "Cancel" on the right.
  QHBoxLayout* ButtonRow();

  // A tick brought a new frame; it is in Frame() and in the source view.
  virtual void NewPreviewFrame() = 0;
  // The source stopped giving frames; the preview is off and the last frame stays.
  virtual void PreviewStopped() {}
  // Closing in any way stops the clock and closes the source.
  void done(int result) override;

  TBitmap24 FFrame;
  TDisplayGeometry FGeometry;
  bool FBusy = false;  // the band is being worked on, or the preview reads

private:
  TPreviewFrames FFrames;
  bool FPreviewWanted = true;  // "Preview" as the user last set it
};
