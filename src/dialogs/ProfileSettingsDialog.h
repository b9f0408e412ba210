#pragma once
// "Profile settings" (TForm_seting), the dialog behind the main window's "Advanced" button: the output settings
// of the selected task, each a drop-down list offered by the task's profile. Every change takes effect on the
// task at once (the main window's change handler reads the dialog's lists); "OK" only closes, "Cancel" puts back
// what the task had when the dialog was opened, "Default" the profile's own values, and "Save as" keeps the
// task's settings as a new profile of the user's.
//
// The dialog shows and reports; the main window works on the task, its lists and the catalogue. The lists the
// profile fills (resolution, bit rates, frame rate, sample rate, channels, encoders) come from the main
// window's TSettingBoxes; aspect ratio, norm and volume have items of their own.
#include <string>

#include <QDialog>

#include "model/OutputSettings.h"

class QComboBox;
class QPushButton;

// The items of the aspect ratio and volume lists; the first of each keeps the source's.
inline constexpr const char* AspectRatioItems[] = {"Auto", "4:3", "16:9", "37:20", "47:20"};
inline constexpr const char* VolumeItems[] = {"Keep original volume", "255", "225", "200", "180", "150", "100",
                                              "50", "0"};

class TForm_seting : public QDialog {
  Q_OBJECT
public:
  explicit TForm_seting(QWidget* parent = nullptr);

  // ---- controls (each carries its own name as objectName) ------------------------------------------------------
  QComboBox* VideoSizeBox = nullptr;      // "Video_size1", "Resolution:"
  QComboBox* VideoBitrateBox = nullptr;   // "video_quality1", "Bit Rate:"
  QComboBox* FrameRateBox = nullptr;      // "Video_FrameRate", "Frame Rate:"
  QComboBox* VideoEncoderBox = nullptr;   // "Video_Encoder", "Encoder:"
  QComboBox* AspectRatioBox = nullptr;    // "AspectRatio", "Aspect Ratio:"
  QComboBox* NormBox = nullptr;           // "Norm": hidden, never filled
  QComboBox* AudioBitrateBox = nullptr;   // "audio_quality1", "Bit Rate:"
  QComboBox* SampleRateBox = nullptr;     // "Audio_SampleRate", "Sample Rate:"
  QComboBox* ChannelsBox = nullptr;       // "Channels", "Channels:"
  QComboBox* AudioEncoderBox = nullptr;   // "Audio_Encoder", "Encoder:"
  QComboBox* VolumeBox = nullptr;         // "Audio_Volume", "Volume:"
  QPushButton* SaveAsButton = nullptr;    // "bsSkinButton3", "Save as"
  QPushButton* DefaultButton = nullptr;   // "bsSkinButton1", "Default"
  QPushButton* OKButton = nullptr;        // "Button_OK", "OK"
  QPushButton* CancelButton = nullptr;    // "bsSkinButton2", "Cancel"

  // What the task held when the dialog was opened ("Cancel" puts it back). Taken by whoever handles Activated.
  TSettingsSnapshot Snapshot;

  // The list of a box of this dialog; nullptr for the main window's boxes.
  QComboBox* Box(TSettingBox box) const;
  // Shows the items and selections of the lists the profile fills, without reporting a change.
  void ShowBoxes(const TSettingBoxes& boxes);
  // The selections the user made, into boxes.
  void ReadSelections(TSettingBoxes& boxes) const;
  // Selects an aspect ratio (empty: "Auto") and a volume (-1: "Keep original volume") without reporting a
  // change.
  void ShowAspectAndVolume(const std::string& aspectRatio, int volume);
  // The texts of the lists the change handler reads from this dialog only.
  std::string AspectRatioText() const;
  std::string NormText() const;
  std::string VolumeText() const;

  // "Cancel", Escape: Cancelled is reported (the task is put back), then the dialog closes with Cancel.
  void reject() override;

signals:
  // The dialog is being shown: the time to take the snapshot and to decide about "Save as".
  void Activated();
  // A list changed.
  void BoxChanged(TSettingBox box);
  void DefaultClicked();
  void SaveAsClicked();
  void Cancelled();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BuildControls();
};
