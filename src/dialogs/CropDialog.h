#pragma once
// The crop dialog "Crop" (TForm_crop): the user chooses the part of the picture a task keeps. The task's source
// plays in a view with a rubber band on it (every other frame, 20 a second, while "Preview" is checked); the
// part inside the band is shown in a second view, and its edges, in source pixels, in four number fields that
// can also be typed into. OK stores the edges and the band in the task; the main window then marks the task as
// cropped and the conversion cuts the picture to them.
//
// The dialog reads the source with a probe of its own, open only while the dialog is. Everything here runs on
// the window thread.
#include <string>

#include <QRectF>

#include "dialogs/PictureEditDialog.h"
#include "model/Task.h"

class QLabel;
class QSpinBox;

class TForm_crop : public TPictureEditDialog {
  Q_OBJECT
public:
  explicit TForm_crop(const std::string& libraryFolder, QWidget* parent = nullptr);
  ~TForm_crop() override;

  // Shows the dialog modally for task. A source without a picture, or with fewer than two frames, does not
  // open it: Rejected, the task unchanged. After OK the task holds the edges and the dialog's state.
  int Execute(TTree& task);

  // The size of the part kept ("edit_x" by "edit_y").
  int CroppedWidth() const;
  int CroppedHeight() const;

  // ---- controls (each carries its own name as objectName; the views and buttons: TPictureEditDialog) --------
  QSpinBox* LeftEdit = nullptr;           // "edit1", "Left:"
  QSpinBox* RightEdit = nullptr;          // "edit2", "Right:"
  QSpinBox* TopEdit = nullptr;            // "edit3", "Top:"
  QSpinBox* BottomEdit = nullptr;         // "edit4", "Bottom:"
  QSpinBox* CroppedWidthEdit = nullptr;   // "edit_x", read-only
  QSpinBox* CroppedHeightEdit = nullptr;  // "edit_y", read-only
  QLabel* CroppedSizeLabel = nullptr;     // "Label5", "Cropped area size:"
  QLabel* TimesLabel = nullptr;           // "Label6", "X"

  // ---- handlers ------------------------------------------------------------------------------------------------
  // Opens the source and sets the dialog up for the task; false when there is nothing to show.
  bool FormActivate();
  // Turns the band into edges: the fields, the kept size and the cropped view follow it.
  void BandToEdges();
  void DefaultClick();
  void Button_OKClick();

protected:
  void NewPreviewFrame() override { BandToEdges(); }
  void PreviewStopped() override { BandToEdges(); }

private:
  enum TEdge { eLeft, eRight, eTop, eBottom };
  // The user changed one of the edge fields.
  void EdgeChanged(TEdge edge);
  void BandResized();
  void SetField(QSpinBox* field, int value);

  TTree* FTask = nullptr;
  TIntRect FEdges;       // the edges last derived from the band
  bool FGuard = false;   // the dialog writes the edge fields itself
  // Edges the user typed (or the task brought along) and the band made from them. As long as the band stays
  // there, those are its edges: taken back from the band they could come out a pixel off, since a view pixel
  // covers several source pixels.
  bool FKnownEdgesValid = false;
  TIntRect FKnownEdges;
  QRectF FKnownBand;
};
