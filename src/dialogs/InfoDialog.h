#pragma once
// "Information" (TForm_info): the technical details of one media file, read with the main window's probe:
// name, folder, duration, overall bit rate, size, creation time, and the codec, picture size, frame rate,
// sample rate and channels of its first video and audio streams. The fields can be read and copied, not
// changed; "Open" shows the folder in the file manager; "OK" and "Cancel" only close.
#include <QDialog>
#include <QString>

#include "model/MediaInformation.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TCustomAVProbe;

class TForm_info : public QDialog {
  Q_OBJECT
public:
  // The probe is the main window's; the dialog opens the file in it while it is shown and closes it after.
  explicit TForm_info(TCustomAVProbe& probe, QWidget* parent = nullptr);

  // ---- controls (each carries its own name as objectName), top to bottom ----------------------------------------
  QLineEdit* FileNameEdit = nullptr;      // "Edit1": the file name without its folder
  QLineEdit* DurationEdit = nullptr;      // "Edit2"
  QLineEdit* BitRateEdit = nullptr;       // "Edit3": the overall bit rate
  QLineEdit* FolderEdit = nullptr;        // "edit4": the folder, with a trailing separator
  QPushButton* OpenFolderButton = nullptr;  // "bsSkinButton1", "Open"
  QLineEdit* FileSizeEdit = nullptr;      // "edit5"
  QLabel* CreatedCaption = nullptr;       // "Created:", or "Modified:" where the file system keeps no birth time
  QLineEdit* CreatedEdit = nullptr;       // "edit6", "yyyy-mm-dd,hh:mm:ss"
  QLineEdit* VideoCodecEdit = nullptr;    // "edit7"
  QLineEdit* PictureSizeEdit = nullptr;   // "edit8"
  QLineEdit* FrameRateEdit = nullptr;     // "edit9"
  QLineEdit* AudioCodecEdit = nullptr;    // "edit10"
  QLineEdit* AudioBitRateEdit = nullptr;  // "edit11"
  QLineEdit* SampleRateEdit = nullptr;    // "edit12"
  QLineEdit* ChannelsEdit = nullptr;      // "edit13"
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

  // Opens the file in the probe and fills every field anew. False when the probe cannot open it: the probe's
  // file is closed again and LastError() says why.
  bool FormActivate(const QString& fileName);
  // Shows the details of a file modally. A file the probe cannot open gets a beep, no dialog (Rejected).
  int ShowFile(const QString& fileName);
  QString LastError() const { return FLastError; }
  // "Open": the folder of the file in the file manager.
  void OpenFolderClick();

  // Closing (OK, Cancel, Escape) closes the probe's file.
  void done(int result) override;

private:
  void BuildControls();
  void ShowFields(const TMediaInformation& info);

  TCustomAVProbe& FProbe;
  QString FLastError;
};
