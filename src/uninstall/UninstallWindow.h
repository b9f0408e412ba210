#pragma once
// The uninstaller's window: a white panel with the title and a line of explanation, the file being deleted,
// a progress bar and a "Cancel" button that does nothing (the removal is short and is not left half done).
// One second after the window is shown, the work starts: the registration, then the list's entries in their
// order with short pauses, so that the user can follow; then the success message, the product page, the end.
#include <memory>

#include <QWidget>

#include "Installation.h"
#include "UninstallStart.h"
#include "Uninstaller.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class TUninstallUi;

// The pauses of the work, in milliseconds (tests shorten them).
struct TUninstallPauses {
  int Start = 200;       // after the window is shown and painted
  int SubDirs = 1000;    // before each "<SDIR>" entry
  int File = 10;         // after each file
};

class TForm_Uninstall : public QWidget {
  Q_OBJECT
public:
  // programFile: the uninstaller's own file (its name, its folder). layoutDir and registration: see
  // TInstallation.
  TForm_Uninstall(TUninstallUi& ui, const std::string& programFile, const std::string& layoutDir,
                  const std::vector<std::string>& registration, QWidget* parent = nullptr);
  ~TForm_Uninstall() override;

  // The question and the list; false when the program is to end at once (ExitCode says how).
  bool FormCreate();
  int ExitCode() const { return FExitCode; }
  bool Working() const { return FWorking; }
  void SetPauses(const TUninstallPauses& pauses) { FPauses = pauses; }
  const std::string& InstallDir() const { return FStart.InstallDir; }

  // The work, started by the first tick of Timer1.
  void Timer1Timer();

  QLabel* Label30 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* CancelButton = nullptr;
  QListWidget* ListBox1 = nullptr;
  QTimer* Timer1 = nullptr;

signals:
  // The work is done (or was never started) and the window has closed.
  void Finished(int exitCode);

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void DoWork();
  void Pause(int milliseconds);

  TUninstallUi& FUi;
  std::string FProgramFile;
  std::string FLayoutDir;
  std::vector<std::string> FRegistration;
  TUninstallStart FStart;
  std::unique_ptr<TInstallation> FInstallation;
  std::unique_ptr<TUninstaller> FUninstaller;
  TUninstallPauses FPauses;
  bool FAbort = false;
  bool FWorking = false;
  bool FDone = false;
  int FExitCode = 0;
};
