#pragma once
// The main window "Brenlow" (TForm1): the task list, the profile menu and bar, the output settings of the
// selected task, the output folder, the menus and the tray icon, and the program-wide state they share.
//
// The class is spread over one file per feature:
//   MainWindow.cpp               building the controls and menus, wiring their signals
//   MainWindow_Startup.cpp       FormCreate (libraries, settings, catalogue), FormShow, closing, tray, help
//   MainWindow_SecondStart.cpp   files from the command line and from later starts of the program
//   MainWindow_TaskList.cpp      adding, examining, selecting, checking and removing tasks; enabling
//   MainWindow_ProfileMenu.cpp   ApplyProfile, PROMENUClick, the profile bar
//   MainWindow_OutputSettings.cpp the setting boxes, Video_sizeChange, the output folder
//   MainWindow_Merge.cpp         the merge dialog over the task list, and merge tasks built from its result
//   MainWindow_ProfileSettings.cpp the profile settings dialog, saving a user profile
//   MainWindow_Info.cpp          the media information dialog
//   MainWindow_Run.cpp           the conversion run: the checked tasks into the run controller, the progress
//                                window, the engine's progress and preview, the controller's reports
//   AfterDone.cpp                what happens when a batch has ended
//   MainWindow_Update.cpp        the update check, the update download and the about box
//   MainWindow_DesktopCare.cpp   the desktop notification at the end of a batch, no sleep while converting
// The run's own control flow (start, pause, stop, the ends of the tasks, the joining step of merged items) is
// the run controller's (RunController.h). Everything here runs on the window thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDate>
#include <QMainWindow>
#include <QStringList>

#include "app/CompletionSound.h"
#include "dialogs/UpdateDialog.h"
#include "effects/OldFilmClipReader.h"
#include "engine/EngineTypes.h"
#include "model/IniFile.h"
#include "model/OptionBuilder.h"
#include "model/OutputSettings.h"
#include "model/ProfileCatalogue.h"
#include "model/ProfileMenu.h"
#include "model/ProgramPaths.h"
#include "model/RunState.h"
#include "model/Settings.h"
#include "model/Task.h"

class QAction;
class QActionGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QTimer;
class TAVProbe;
class TCustomFFEngine;
class TDesktopNotifier;
class TFFEngine;
class TForm_Convert;
class TForm_Merge;
class TForm_crop;
class TForm_effect;
class TForm_Preferences;
class TForm_About;
class TUpdateCheck;
class TForm_clip;
class TFFPlayer;
class TPlayerVideoWidget;
class TForm_SavePro;
class TForm_info;
class TForm_seting;
class TSystemPower;
class TProfileBar;
class TQtMainThreadDispatcherScope;
class TRunController;
class TSingleInstance;
class TSleepInhibitor;
class TProfileMenuWidget;
class TTaskTreeModel;
class TTaskTreeView;
class TTrayIcon;
struct TTaskNode;

// The "After Done" choices, in the order of the menu (and of the preferences' list).
inline constexpr int AfterDoneCount = 6;

class TForm1 : public QMainWindow {
  Q_OBJECT
public:
  explicit TForm1(const TProgramPaths& paths, QWidget* parent = nullptr);
  ~TForm1() override;

  // FormCreate could not bind the libraries or read the catalogue; the user was told, the program ends.
  bool StartupFailed() const { return FStartupFailed; }

  // ---- program-wide state ----------------------------------------------------------------------------
  TProgramPaths Paths;
  TIniFile SetupIni;
  TSetupSettings Settings;
  TProfileCatalogue Catalogue;  // Profiles and BuiltInCount
  TProfileMenu ProfileMenuData;
  int CurrentProfile = 0;
  QString ProfileBarName;
  int ProfileBarCategory = 0;
  int TaskIdCounter = 0;
  QString PreviewFile;
  bool SuppressChange = false;
  std::unique_ptr<TAVProbe> FileProbe;
  std::unique_ptr<TFFEngine> FFEngine;
  // The batch run: its state, the engine's tasks and the TaskID behind each, the merged items, the old-film
  // clip; starting, pausing, stopping and the ends of the tasks.
  std::unique_ptr<TRunController> Controller;
  TCompletionSound CompletionSound;
  // Restart and shut down (the login manager; tests put an observer in its place).
  std::unique_ptr<TSystemPower> SystemPower;
  TForm_Convert* Form_Convert = nullptr;
  TForm_Preferences* Form_Preferences = nullptr;
  QTimer* CloseTimer = nullptr;  // 1000 ms, closes the main window (after-done "Exit")
  // The preferences' "After Done:" choice, 0 "No Action" ... 5 "Shut Down".
  int AfterDoneIndex() const;
  bool OpenLastCategory = false;
  TSettingBoxes Boxes;  // items and selections of the setting boxes (main window and settings dialog)

  // ---- controls (each carries the name the program's parts give it as its objectName, "Tree1", "N1231" ...)
  TTaskTreeView* TaskTree = nullptr;
  TTaskTreeModel* TreeModel = nullptr;
  QFrame* LogoPanel = nullptr;
  QPushButton* LogoAddButton = nullptr;
  QPlainTextEdit* HiddenLog = nullptr;  // hidden: why files could not be added or a run could not start
  QToolButton* AddButton = nullptr;
  QToolButton* RemoveButton = nullptr;
  QPushButton* ProfileButton = nullptr;  // hidden
  QToolButton* RunButton = nullptr;
  TProfileBar* ProfileBar = nullptr;
  TProfileMenuWidget* ProfileMenu = nullptr;
  QComboBox* VideoSizeBox = nullptr;
  QComboBox* VideoBitrateBox = nullptr;
  QComboBox* AudioBitrateBox = nullptr;
  QPushButton* AdvancedButton = nullptr;  // "Advanced"
  QLineEdit* OutputFolderEdit = nullptr;
  QToolButton* OutputFolderBrowseButton = nullptr;
  QPushButton* OpenOutputFolderButton = nullptr;  // "Open"
  TPlayerVideoWidget* PreviewPanel = nullptr;  // the preview player draws here
  QLabel* PreviewDurationLabel = nullptr;  // total time of the file loaded for preview
  QLabel* PreviewPositionLabel = nullptr;  // preview position
  TTrayIcon* Tray = nullptr;

  QAction* AddFilesAction = nullptr;  // "Add Files"
  QAction* AddFolderAction = nullptr;  // "Add Folder"
  QAction* MinimizeToTrayAction = nullptr;
  QAction* PreferencesAction = nullptr;  // "Preferences..."
  QAction* ExitAction = nullptr;
  QAction* RemoveAction = nullptr;
  QAction* ClearAction = nullptr;
  QAction* SelectAllAction = nullptr;
  QAction* CheckAllAction = nullptr;
  QAction* UncheckAllAction = nullptr;
  QAction* AddProfileAction = nullptr;  // "Add Profile"
  QAction* StartConversionAction = nullptr;
  QMenu* AfterDoneMenu = nullptr;
  QActionGroup* AfterDoneGroup = nullptr;
  QAction* AfterDoneItems[AfterDoneCount] = {};
  QAction* HomePageAction = nullptr;
  QAction* ProductPageAction = nullptr;
  QAction* HelpAction = nullptr;
  QAction* EmailAction = nullptr;
  QMenu* TreePopupMenu = nullptr;
  QAction* PopupChangeProfileAction = nullptr;
  QAction* PopupRemoveAction = nullptr;
  QAction* PopupClearAction = nullptr;
  QAction* PopupCheckAllAction = nullptr;
  QAction* PopupUncheckAllAction = nullptr;

  // ---- start-up, showing and closing (MainWindow_Startup.cpp) -----------------------------------------
  // The update schedule: counts the days the program was started on; true when an automatic update check
  // is due (and the preferences allow it). Writes Date and Date_count.
  bool RunUpdateSchedule(const QDate& today);
  void CenterOnScreen();
  // A second copy of the program was started: come to the front, also from the tray or minimised.
  void BringToFront();
  // To the notification area (minimised where there is none). A run's progress window goes with the window.
  void MinimizeToTray();
  // Hides the program in the notification area (whether or not the desktop shows the icon).
  void HideInTray();
  // Back from the notification area; a run's progress window comes to the front again.
  void RestoreFromTray();
  // Enables or disables the window's controls and menus (a modal window in front of it).
  void SetMainEnabled(bool enabled);
  void PreferencesClick();
  bool IsInTray() const { return FInTray; }
  void HomePageClick();
  void ProductPageClick();
  void HelpClick();
  void EmailClick();

  // ---- files from the command line and from later starts (MainWindow_SecondStart.cpp) -------------------
  // Takes the requests of later starts of the program: the files they were started with, and the window to
  // the front.
  void ListenToSecondStarts(TSingleInstance& instance);
  // Files the program was started with, or that a later start handed over: added in their order as soon as the
  // window can take them; none is dropped.
  void HandOverFiles(const QStringList& files);
  // The window takes files now: it is up, no run, modal window, menu or other adding is in the way.
  bool CanTakeFiles() const;
  // Handed-over files that wait for the window.
  int PendingHandOverCount() const { return static_cast<int>(FHandedOver.size()); }

  // ---- task list (MainWindow_TaskList.cpp) --------------------------------------------------------------
  // "Add Files": the open dialog, then AddFiles.
  void YCLButton_addClick();
  // The add routine: examines the files in order, each becoming a task. Returns the number added.
  int AddFiles(const QStringList& files);
  // "Add Folder": the folder dialog, then AddFolder.
  void N34531Click();
  // Adds the media files of a folder (not of its sub-folders). Returns the number added.
  int AddFolder(const QString& folder);
  // The entries of a folder that "Add Folder" takes, in name order.
  static QStringList MediaFilesInFolder(const QString& folder);
  // Examines one file with FileProbe and appends its task, selected, with the current profile applied; false
  // (logged) when the probe cannot open it. Without selectNow the selection follows at the next repaint.
  bool ExamineFile(const QString& path, bool selectNow = true);
  void YCLButton_removeClick();
  void Clear1Click();
  void SelectAll1Click();
  void CheckAll1Click();
  void UncheckAll1Click();
  void Tree1Change();
  void Tree1Click();
  void Tree1AfterPaint();
  void Tree1GetPopupMenu(const QPoint& pos);
  // Selected nodes in tree order, the first of them, and the task above it.
  std::vector<TTaskNode*> SelectedNodes() const;
  TTaskNode* FirstSelectedNode() const;
  TTaskNode* SelectedTask() const;
  void SelectOnly(const TTaskNode* node);
  void RepaintTree();

  // ---- profile menu and bar (MainWindow_ProfileMenu.cpp) ------------------------------------------------
  // Applies profile index to the selected tasks; returns how many took it. Leaves SuppressChange set.
  int ApplyProfile(int index);
  // The same for the given task nodes.
  int ApplyProfileTo(int index, const std::vector<TTaskNode*>& tasks);
  void PROMENUClick(QAction* item);
  // Pops the profile menu up at the place the menu entries and the bar use.
  void PopupProfileMenu(bool fromBar);
  void DrawProfileBar();

  // ---- output settings (MainWindow_OutputSettings.cpp) --------------------------------------------------
  // Fills the boxes for a task from its profile and shows them.
  void FillSettingBoxes(TTree& task);
  // Empties every setting box; "Advanced" and "Profile Settings" are disabled.
  void EmptySettingBoxes();
  void Video_sizeChange(TSettingBox box);
  // The boxes' texts as Video_sizeChange reads them for task.
  TSettingTexts SettingTexts(const TTree& task) const;
  void OutputFolderBrowseClick();
  // The folder chosen with the browse button: shown and written as OutputDir.
  void SetOutputFolder(const QString& folder);
  void OpenOutputFolderClick();

  // ---- profile settings and "Save Profile As" (MainWindow_ProfileSettings.cpp) -------------------------------
  TForm_seting* Form_seting = nullptr;
  TForm_SavePro* Form_SavePro = nullptr;
  QAction* ProfileSettingsAction = nullptr;  // "Profile Settings"
  // "Advanced" (and "Profile Settings" while "Advanced" is enabled): the settings of the selected task.
  void Button_setClick();
  // "Advanced" and "Profile Settings" are enabled together.
  void SetAdvancedEnabled(bool enabled);
  // The dialog's handlers: opening (the snapshot), "Default", "Cancel" and "Save as".
  void ProfileSettingsActivate();
  void ProfileSettingsDefault();
  void ProfileSettingsCancel();
  void ProfileSettingsSaveAs();
  // Keeps the settings of task as a new user profile called name, lists it under "User Defined" and gives it
  // to the task. Returns its profile index, or -1 (the user was told why) when User.ini cannot be written.
  int SaveUserProfile(TTaskNode* task, const std::string& name);

  // ---- media information (MainWindow_Info.cpp) ----------------------------------------------------------------
  TForm_info* Form_info = nullptr;
  QAction* InformationAction = nullptr;       // "Information" of the File menu
  QAction* PopupInformationAction = nullptr;  // "Information" of the list's pop-up menu
  // The file the information is about: the source of the task above the first selected node (a merge
  // group's first member, a member its own file). Empty when nothing is selected.
  QString CurrentFile() const;
  void Information1Click();

  // ---- the run (MainWindow_Run.cpp) ---------------------------------------------------------------------
  // The run button and "Start Conversion": converts the checked tasks in the progress window.
  void YCLButton_RUNClick();
  void StartConversionClick();
  // The settings of this run that the option builder takes from outside the task.
  TRunSettings RunSettings() const;
  // The engine's progress and preview frames, on the window thread.
  void FFEngineProgress(const TProgressInfo& info);
  void FFEnginePreviewBitmap(const TPreviewInfo& info);
  // The tray's "Pause" entry: pauses or resumes the batch like the progress window's action button.
  void TrayPauseClick();
  // Closes the progress window of the batch (the window asks first while the batch runs).
  void CloseProgressWindow();

  // ---- merging (MainWindow_Merge.cpp) -------------------------------------------------------------------
  QToolButton* MergeButton = nullptr;  // "Merge" (button_merge)
  QAction* MergeAction = nullptr;  // Tools > "Merge", works while the button is enabled
  TForm_Merge* Form_Merge = nullptr;  // made at its first opening; lives (with its name counter) as long as the window
  // A merge task as it was when the dialog opened: the whole record, its members' files, its check box and
  // whether its branch was open. One that comes back from the dialog is restored from this.
  struct TSavedMergeTask {
    TTree Record;
    QStringList Members;
    Qt::CheckState Check = Qt::Checked;
    bool Expanded = false;
  };
  std::vector<TSavedMergeTask> SavedMergeTasks;
  // "Merge": the dialog over the task list; after OK its result replaces the merge tasks.
  void button_mergeClick();
  // The merge dialog, made when first asked for.
  TForm_Merge* MergeDialog();
  // Rebuilds the task list from the dialog's result: the files of merged items and every merge task go, files
  // that left their items come back as tasks (with the identifiers they had), every merged item becomes a
  // merge task with its members (a new one with the current profile, one that was there with its own).
  void ApplyMergeResult(const TForm_Merge& dialog);
  // A merge task's duration, picture and estimated size from its member nodes.
  void UpdateMergeTotals(TTaskNode* task);
  void SetMergeEnabled(bool enabled);
  void ConnectMergeSignals();
  // ---- effects (MainWindow_Effect.cpp) ------------------------------------------------------------------
  QToolButton* EffectButton = nullptr;            // "button_effect", "Effect"
  QAction* EffectsAction = nullptr;               // Tools "Effects"
  QAction* PopupAddEffectAction = nullptr;        // "Add Effect"
  // The old-film clip the effects dialog shows the Old Film effect with; open while the dialog is.
  std::unique_ptr<TOldFilmClipReader> OldFilmClip;
  // The effects dialog, made at its first use and kept.
  TForm_effect* EffectDialog();
  // The effect button: the effects dialog for the selected task; on OK its "Effect" node with the levels.
  void button_effectClick();
  void ConnectEffectSignals();
  // The effect and crop buttons and entries follow the selection (the task needs a picture, and no merge group).
  void EnablePictureEditControls(bool anySelected);

  // ---- crop (MainWindow_Crop.cpp) -------------------------------------------------------------------------
  QToolButton* CropButton = nullptr;              // "Button_Crop", "Crop"
  QAction* CropAction = nullptr;                  // Tools "Crop" ("Crop1")
  QAction* PopupAddCropAction = nullptr;          // "Add Crop"
  // The crop dialog, made at its first use and kept.
  TForm_crop* CropDialog();
  // The crop button: the crop dialog for the selected task; on OK its "Crop" node with the edges.
  void Button_CropClick();
  void ConnectCropSignals();
  // Whether the effect and crop commands take the task of node: it has a picture and is no merge group.
  static bool TakesPictureEdits(const TTaskNode* node);
  // Puts the task's edit node captioned caption in place with its lines, selected and expanded.
  void ShowEditNode(TTaskNode* task, const char* caption, const std::vector<std::string>& lines);

private:
  TForm_effect* FEffectDialog = nullptr;
  TForm_crop* FCropDialog = nullptr;
public:


  // ---- preview and snapshot (MainWindow_Preview.cpp) ----------------------------------------------------
  std::unique_ptr<TFFPlayer> FFPlayer;
  std::int64_t PlayerDuration = 0;  // of the file the player opened, microseconds; 0 until one is open
  bool SliderDragging = false;
  bool PausedForDrag = false;
  QToolButton* PlayButton = nullptr;
  QToolButton* PauseButton = nullptr;
  QToolButton* StopButton = nullptr;
  QToolButton* SnapshotButton = nullptr;
  QToolButton* OpenSnapshotFolderButton = nullptr;
  QSlider* PositionSlider = nullptr;
  QFrame* PositionBar = nullptr;  // the played part, inside the slider
  QSlider* VolumeBar = nullptr;
  QToolButton* SoundOnButton = nullptr;
  QToolButton* SoundOffButton = nullptr;  // over SoundOnButton while muted
  // The preview area: panel, buttons, slider, times and sound; the player and its events.
  QWidget* BuildPreviewArea(QWidget* parent);
  void YCLButton_playClick();
  void YCLButton_pauseClick();
  void YCLButton_stopClick();
  void YCLButton_shotClick();
  void YCLButton_openClick();
  void bsSkinSlider2Change(int value);
  void bsSkinSlider2MouseUp();
  void SOUND_VOLChange(int value);
  void SOUND_ONClick();
  void SOUND_OFFClick();
  void FFPlayerFileOpen(std::int64_t duration);
  void FFPlayerPosition(std::int64_t position);
  void FFPlayerState(int state);
  // The selection's effects on the preview: another file (stop without waiting, play enabled), removing and
  // clearing (stop with waiting, controls off), nothing selected (stop, controls off).
  void PreviewFileChanged();
  void PreviewStopAndDisable(bool wait);
  // The window closes: the player goes silent.
  void PreviewFormClose();
  // The snapshot's file name for the player's file: folder, name, counter + 1, extension.
  QString SnapshotFileName() const;

  // ---- clip (MainWindow_Clip.cpp) ------------------------------------------------------------------------
  QToolButton* ClipButton = nullptr;  // "Clip" (button_clip)
  QAction* ClipAction = nullptr;  // Edit > "Clip", works while the button is enabled
  QAction* PopupClipAction = nullptr;  // "Add Clip"
  TForm_clip* Form_clip = nullptr;  // made at its first opening
  QToolButton* BuildClipButton(QWidget* parent);
  // The menu entries and their wiring (after the menus are built).
  void BuildClipEntries();
  // "Clip": the dialog over the selected task; after OK the task's clip and its "Clip" node.
  void button_clipClick();
  TForm_clip* ClipDialog();
  // The task's clip from its ClipStart and ClipEnd: ClipOn, the estimate and the "Clip" node.
  void ApplyClip(TTaskNode* task);
  // The clip button and entries after the selection changed.
  void UpdateClipEnabled(bool anySelected);
  // The player's events go to the clip dialog while it is shown.
  bool ClipDialogShown() const;

  // ---- after done (AfterDone.cpp) -----------------------------------------------------------------------
  void RunAfterDoneAction();
  void OpenOutputFolder();
  void ShutdownComputer(bool reboot);

  // ---- update check, update download and about box (MainWindow_Update.cpp) -------------------------------
  QNetworkAccessManager* Network = nullptr;
  // What the check and the download know of the program (tests point it at their own server and folder).
  TUpdateContext UpdateContext;
  TUpdateCheck* UpdateCheck = nullptr;
  TForm_Update* Form_Update = nullptr;
  TForm_About* Form_About = nullptr;
  QAction* AboutAction = nullptr;  // "About"
  // Makes the about box, the "Updating" window and the check, and connects "Update Now" and the schedule.
  void CreateUpdateWindows();
  // Before the settings and the update context they use go.
  void DestroyUpdateWindows();
  void About1Click();
  // An update was downloaded and brenlow-upgrade waits for the program to end: it ends.
  void EndForUpgrade();
  // ---- desktop care: a notification when a batch ends, no sleep while converting (MainWindow_DesktopCare.cpp)
  TDesktopNotifier* Notifier = nullptr;       // owned by the controller
  TSleepInhibitor* SleepInhibitor = nullptr;  // owned by the controller
  // The program is in front: its window is up (not in the notification area, not minimised) and one of its
  // windows is the active one.
  bool ProgramInFront() const;

signals:
  // The update schedule says an automatic check is due.
  void UpdateCheckDue();
  // The progress window has closed and its batch is over.
  void ProgressWindowDone();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // MainWindow.cpp
  void BuildControls();
  void BuildMenus();
  void BuildTreePopupMenu();
  void ConnectSignals();
  // The progress window, the preferences, the run button and the timers of a run.
  void ConnectRunSignals();
  // MainWindow_DesktopCare.cpp: the notifier and the sleep inhibitor follow the run controller.
  void ConnectDesktopCare();
  QWidget* BuildSettingsArea();
  // MainWindow_Startup.cpp
  void FormCreate();
  bool BindLibraries();
  bool LoadCatalogue();
  // Setup.ini and User.ini that cannot be read go aside; the user is told once the window is up.
  void SetAsideUnreadableSettings();
  void FormShow();
  void FormClose();
  void FailStartup(const QString& reason);
  void OpenLink(const QString& url);
  void TrayExitClick();
  // MainWindow_TaskList.cpp
  // Examines files in order with the window alive between them; with loadLast the last new task is selected
  // (and loaded for preview) as it is added. Returns the number added.
  int ExamineFiles(const QStringList& files, bool loadLast);
  void NodeChecked(TTaskNode* node);
  void PlaceLogoPanel();
  void ShowLogoPanel(bool show);
  void SetRemoveEnabled(bool enabled);
  void SetAddEnabled(bool enabled);
  void SelectNewestTask();
  // MainWindow_OutputSettings.cpp
  // Shows Boxes in the main window's and the settings dialog's lists; with a task, the dialog's aspect ratio
  // and volume show that task's.
  void ShowSettingBoxes(const TTree* task = nullptr);
  // MainWindow_ProfileSettings.cpp
  void BuildProfileSettings();
  // Fills every list of the main window and the settings dialog for the task's own values ("Default",
  // "Cancel") and shows the task in the list.
  void ShowProfileSettings(TTaskNode* node);
  // MainWindow_Info.cpp
  void BuildInformation();
  // MainWindow_Run.cpp
  void ConnectEngine();
  // The controller's reports and the progress window's requests.
  void ConnectRunController();
  void DetachEngine();
  // Sets the checked tasks up in the controller; false with the reason when one cannot be.
  bool BuildEngineTasks(std::string& reason);
  TTaskNode* TaskNodeById(int taskId) const;
  // The controller's reports.
  void RunStateChanged(TRunState state);
  void RunTaskFinished(int t);
  void RunTaskFailed(int t, const QString& message);
  void RunBatchEnded(bool afterDone);
  void RunJoinFailed(const QString& reason);
  void ProgressWindowClosed();

  bool FRunning = false;  // the run button's handler is active (the progress window is up)

  std::unique_ptr<TQtMainThreadDispatcherScope> FDispatcher;
  QString FSettingsNotice;  // settings files set aside at start-up, told when the window is first shown
  bool FStartupFailed = false;
  bool FShownOnce = false;
  bool FInTray = false;
  bool FClosing = false;
  bool FAdding = false;
  bool FRemoving = false;
  QStringList FPendingAdds;  // files dropped while others are being added
  // MainWindow_SecondStart.cpp
  void TakeHandedOverFiles();
  QStringList FHandedOver;  // handed over, waiting for the window
  QTimer* FHandOverRetry = nullptr;  // looks again while they wait
  TTaskNode* FNewestTask = nullptr;  // added, not selected yet
};
