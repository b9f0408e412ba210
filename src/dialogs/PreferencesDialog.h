#pragma once
// "Preferences" (TForm_Preferences): the user's program-wide choices. Every change is written into Setup.ini
// the moment it is made; "OK" only closes (and so do Escape and the title bar's close button), "Cancel" puts
// back what the dialog showed when it was opened (and writes that back), "Default" sets the built-in values.
// The dialog lives as long as the main window, so the other parts read the choices from it even when it was
// never shown.
//
// The after-done choice is not stored: it starts at "No Action" with every start of the program and is kept
// in step with the main window's "After Done" menu.
#include <QDialog>
#include <QString>

#include "model/ProgramPaths.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TIniFile;
struct TSetupSettings;

class TForm_Preferences : public QDialog {
  Q_OBJECT
public:
  // The controls start from settings (read from setupIni); changes go into both.
  TForm_Preferences(TIniFile& setupIni, TSetupSettings& settings, const TProgramPaths& paths,
                    QWidget* parent = nullptr);
  ~TForm_Preferences() override;

  // ---- controls ---------------------------------------------------------------------------------------------
  QComboBox* AfterDoneList = nullptr;  // "After Done:"
  QGroupBox* PriorityGroup = nullptr;  // "Thread Priority"
  QButtonGroup* PriorityButtons = nullptr;  // its six items, ids 0 "Idle" .. 5 "Highest"
  QLineEdit* SnapshotFolderEdit = nullptr;  // snapshot folder
  QToolButton* SnapshotFolderButton = nullptr;  // choose the snapshot folder
  QPushButton* OpenSnapshotFolderButton = nullptr;  // "Open"
  QComboBox* SnapshotFormatList = nullptr;  // snapshot "Format:"
  QLineEdit* SnapshotCountEdit = nullptr;  // "Statistics:", snapshots taken
  QPushButton* ZeroButton = nullptr;  // "Zero"
  QCheckBox* SoundCheck = nullptr;
  QLineEdit* SoundFileEdit = nullptr;  // sound file
  QToolButton* SoundFileButton = nullptr;  // choose the sound file
  QRadioButton* AccuracyButton = nullptr;  // "Accuracy"
  QRadioButton* SpeedButton = nullptr;  // "Speed"
  QCheckBox* UpdateCheck = nullptr;
  QComboBox* UpdatePeriodList = nullptr;  // update period
  QPushButton* UpdateNowButton = nullptr;  // "Update Now": runs the update check at once
  QPushButton* DefaultButton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

  // The values shown when the dialog was opened, for "Cancel".
  struct TSaved {
    int AfterDone = 0;
    int Priority = 3;
    QString Snapshot;
    int SnapshotFormat = 0;
    QString SoundFile;
    bool Sound = true;
    bool ClipMode = true;
    bool Update = true;
    int Autoupdate = 1;
  } tsave;

  // ---- what the other parts read ------------------------------------------------------------------------------
  int AfterDone() const;
  void SetAfterDone(int index);
  int ThreadMode() const;  // 0 "Idle" .. 5 "Highest"
  QString SnapshotFolder() const;
  int SnapshotFormat() const;
  int SnapshotCount() const;
  void SetSnapshotCount(int count);
  bool SoundOn() const;
  QString SoundFile() const;
  bool ClipAccuracy() const;  // "Accuracy" (else "Speed")
  bool UpdateOn() const;
  int UpdatePeriod() const;  // 0 every day, 1 every week, 2 every month
  // "Update Now" is off while a check runs, and when no update address is set.
  void SetUpdateNowEnabled(bool enabled);

  // ---- handlers -----------------------------------------------------------------------------------------------
  void FormActivate();
  void DefaultButtonClick();
  void CancelClick();
  void ChooseSnapshotFolderClick();
  void OpenSnapshotFolderClick();
  void ChooseSoundFileClick();
  void ZeroClick();

signals:
  // The after-done list changed (the main window's menu follows).
  void AfterDoneChanged(int index);
  // "Update Now" was pressed.
  void UpdateNowClicked();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BuildControls();
  void ConnectSignals();
  // One writer per key: the control's value goes into Setup.ini and the settings.
  void WriteThreadMode();
  void WriteSnapshot();
  void WriteSnapshotFormat();
  void WriteSnapshotCount();
  void WriteSound();
  void WriteSoundFile();
  void WriteClipMode();
  void WriteUpdate();
  void WriteAutoupdate();
  void WriteAll();
  void UpdateEnabling();
  // Puts a full set of values into the controls without their change handlers.
  void PutValues(const TSaved& values);
  // The same, and every value is written (and the menu follows the after-done choice).
  void ShowValues(const TSaved& values);
  // Writes one key of section "Setup" (a failure goes to the log).
  template <typename T>
  void Store(const char* key, const T& value);

  TIniFile& FSetupIni;
  TSetupSettings& FSettings;
  TProgramPaths FPaths;
};
