// The conversion run from the main window's side: every checked task becomes an engine task through the run
// controller; the progress window shows the batch modally; the engine's progress and preview frames go into it
// and into the tray icon; the controller's reports move the task states and end the batch with its after-done
// action.
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/RunController.h"
#include "app/TaskTreeModel.h"
#include "app/TrayIcon.h"
#include "dialogs/ConvertDialog.h"
#include "dialogs/PreferencesDialog.h"
#include "engine/FFEngine.h"
#include "ffbind/FFLogger.h"
#include "ffbind/MyUtils.h"
#include "probe/AVProbe.h"
#include "widgets/MessageBoxes.h"

namespace {

// The texts the user sees.
constexpr const char* ErrorId01Message = "                    Error ID=01                    ";
constexpr const char* ConversionFailedMessage =
    "Current file can not be conversion! Please modify its profile settings.\rTip: If your video does not "
    "contain sound, so the video can not be conversion.";
constexpr const char* MergeErrorMessage = "          Merge Error!          ";

int Percent(double value) { return static_cast<int>(Clip<std::int64_t>(RoundHalfEven(value), 0, 100)); }

}  // namespace

// ---- wiring -------------------------------------------------------------------------------------------------

void TForm1::ConnectEngine() {
  FFEngine->OnProgress = [this](TCustomFFEngine*, PProgressInfo info) { FFEngineProgress(*info); };
  FFEngine->OnPreviewBitmap = [this](TCustomFFEngine*, const TPreviewInfo& info) { FFEnginePreviewBitmap(info); };
}

void TForm1::DetachEngine() {
  FFEngine->OnProgress = nullptr;
  FFEngine->OnPreviewBitmap = nullptr;
}

void TForm1::ConnectRunController() {
  Controller->SetTaskIdSource([this] { return TaskIdCounter++; });
  connect(Controller.get(), &TRunController::StateChanged, this, &TForm1::RunStateChanged);
  connect(Controller.get(), &TRunController::TaskFinished, this, &TForm1::RunTaskFinished);
  connect(Controller.get(), &TRunController::TaskFailed, this, &TForm1::RunTaskFailed);
  connect(Controller.get(), &TRunController::BatchEnded, this, &TForm1::RunBatchEnded);
  connect(Controller.get(), &TRunController::JoinFailed, this, &TForm1::RunJoinFailed);

  // The progress window asks; the controller does.
  connect(Form_Convert, &TForm_Convert::StartRequested, Controller.get(), &TRunController::Start);
  connect(Form_Convert, &TForm_Convert::PauseRequested, Controller.get(), &TRunController::Pause);
  connect(Form_Convert, &TForm_Convert::ResumeRequested, Controller.get(), &TRunController::Resume);
  // A stop from the window waits for the tasks to end; the window closes after it.
  connect(Form_Convert, &TForm_Convert::StopRequested, Controller.get(), [this] { Controller->Stop(true); });
  connect(Form_Convert, &TForm_Convert::PreviewSwitched, this, [this](bool on) { FFEngine->SetPreviewBitmap(on); });
  connect(Form_Convert, &TForm_Convert::BackgroundRequested, this, &TForm1::MinimizeToTray);
  connect(Form_Convert, &TForm_Convert::Activated, this, [this] { SetMainEnabled(false); });
  connect(Form_Convert, &TForm_Convert::Closed, this, &TForm1::ProgressWindowClosed);
}

// ---- the engine's events ------------------------------------------------------------------------------------

TTaskNode* TForm1::TaskNodeById(int taskId) const {
  if (taskId < 0) return nullptr;
  for (int row = 0; row < TreeModel->TaskCount(); ++row) {
    TTaskNode* node = TreeModel->TaskAt(row);
    if (node->Data.TaskID == taskId) return node;
  }
  return nullptr;
}

void TForm1::FFEngineProgress(const TProgressInfo& p) {
  if (!Controller->Active()) return;
  const int t = p.TaskIndex;
  const int n = Controller->TaskCount();
  if (t < 0 || t >= n) return;
  const QString label = ShortenClipLabel(QString("Current Clip [%1/%2]: ").arg(t + 1).arg(n),
                                         QString::fromStdString(Controller->OutputFileOf(t)));
  if (TTaskNode* node = TaskNodeById(Controller->TaskIdOf(t)); node && node->Data.State != StateConverting) {
    node->Data.State = StateConverting;
    TreeModel->NodeChanged(node);
    RepaintTree();
  }
  if (p.TotalDuration <= 0) return;  // how far it got is not known: nothing changes
  const int current = Percent(static_cast<double>(p.CurrentTime) / static_cast<double>(p.TotalDuration) * 100);
  const int total = Percent(static_cast<double>(current) / n + 100.0 / n * t);
  Form_Convert->ShowProgress(label, current, total);
  Tray->SetProgress(total / 10, label + "\nElapsed time:" + Form_Convert->ElapsedLabel->text() +
                                    "\nRemaining time:" + Form_Convert->RemainingLabel->text() +
                                    QString("\n%1 % Processed").arg(total));
}

void TForm1::FFEnginePreviewBitmap(const TPreviewInfo& info) {
  if (!Controller->Active() || !info.Bitmap) return;
  try {
    Form_Convert->ShowPreviewFrame(*info.Bitmap);
  } catch (const std::exception& e) {
    Logger().LogFormat(this, llDebug, "preview: %s", e.what());
  }
}

// ---- the controller's reports -------------------------------------------------------------------------------

void TForm1::RunStateChanged(TRunState state) {
  Form_Convert->ShowRunState(state);
  // The tray's entry pauses and resumes like the progress window's button, and only then.
  switch (state) {
    case rsConverting:
    case rsJoining:
      Tray->PauseAction->setText("Pause");
      Tray->PauseAction->setEnabled(true);
      break;
    case rsPaused:
      Tray->PauseAction->setText("Resume");
      Tray->PauseAction->setEnabled(true);
      break;
    case rsFinished:
      Tray->SetProgress(10, "100 % Processed");
      Tray->PauseAction->setEnabled(false);
      RepaintTree();
      RunButton->update();
      break;
    case rsIdle:
    case rsStopping:
      Tray->PauseAction->setEnabled(false);
      break;
  }
}

void TForm1::RunTaskFinished(int t) {
  Form_Convert->ShowTaskFinished();
  if (TTaskNode* node = TaskNodeById(Controller->TaskIdOf(t))) {
    // A merged item is done once joined; its members' ends leave it waiting for that.
    node->Data.State = !node->Data.IsMerge || Controller->NoMergeStepFollows() ? StateDone : StateWaiting;
    TreeModel->NodeChanged(node);
  }
  RepaintTree();
  if (Form_Preferences->SoundOn()) CompletionSound.Play(Form_Preferences->SoundFile().toStdString());
}

void TForm1::RunTaskFailed(int, const QString&) {
  ShowMessage(Form_Convert->isVisible() ? static_cast<QWidget*>(Form_Convert) : this, TMessageKind::mkWarning,
              ConversionFailedMessage, QMessageBox::Ok, QApplication::applicationDisplayName());
}

void TForm1::RunBatchEnded(bool afterDone) {
  // A batch the user stopped did not get done: nothing follows it.
  if (afterDone) RunAfterDoneAction();
}

void TForm1::RunJoinFailed(const QString& reason) {
  ShowMessage(Form_Convert, TMessageKind::mkWarning, MergeErrorMessage, QMessageBox::Ok, QString(), reason);
  CloseProgressWindow();
}

void TForm1::CloseProgressWindow() {
  if (Form_Convert->isVisible() || FRunning) Form_Convert->close();
}

void TForm1::ProgressWindowClosed() {
  Controller->Finish();
  SetMainEnabled(true);
  emit ProgressWindowDone();
}

void TForm1::TrayPauseClick() {
  if (!FRunning) return;
  if (Controller->State() == rsPaused)
    Controller->Resume();
  else
    Controller->Pause();
}

// ---- starting a run ------------------------------------------------------------------------------------------

TRunSettings TForm1::RunSettings() const {
  TRunSettings run;
  run.OutputDir = OutputFolderEdit->text().toStdString();
  run.MergeDir = Paths.MergeDir();
  run.ClipAccuracy = Form_Preferences->ClipAccuracy();
  return run;
}

bool TForm1::BuildEngineTasks(std::string& reason) {
  for (int row = 0; row < TreeModel->TaskCount(); ++row) {
    TTaskNode* node = TreeModel->TaskAt(row);
    TTree& task = node->Data;
    if (node->Check != Qt::Checked || task.ProfileName == NoValueText || task.State == StateDone) continue;
    if (!task.IsMerge) {
      if (!Controller->AddTask(task, reason)) return false;
      continue;
    }
    std::vector<const TTree*> members;
    for (const auto& child : node->Children)
      if (child->Data.Caption != EffectNodeCaption) members.push_back(&child->Data);
    if (!Controller->AddMergeGroup(task, members, reason)) return false;
  }
  return true;
}

void TForm1::StartConversionClick() {
  if (RunButton->isEnabled()) YCLButton_RUNClick();
}

void TForm1::YCLButton_RUNClick() {
  if (FRunning || FClosing) return;
  // The engine is still busy with the last batch: nothing happens.
  if (!Controller->NewBatch(RunSettings())) return;
  std::string reason;
  bool built = false;
  try {
    built = BuildEngineTasks(reason);
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (!built) {
    // The tasks set up so far go again, and with them the empty output files they made: a batch that never
    // started leaves nothing in the output folder. The box says why, for whoever wants to know.
    Controller->DiscardBatch();
    Logger().LogFormat(this, llError, "run: %s", reason.c_str());
    HiddenLog->appendPlainText(QString::fromStdString(reason));
    ShowMessage(this, TMessageKind::mkWarning, ErrorId01Message, QMessageBox::Ok, QString(),
                QString::fromStdString(reason));
    return;
  }

  if (Controller->TaskCount() == 0 && !Controller->MergeGroups().empty()) {
    // Not one member of the merged items could be read: there is nothing to convert and nothing to join.
    QStringList items;
    for (const TMergeGroup& group : Controller->MergeGroups()) items << QString::fromStdString(group.Settings.SourceFile);
    Controller->DiscardBatch();
    ShowMessage(this, TMessageKind::mkWarning, MergeErrorMessage, QMessageBox::Ok, QString(),
                "No member of " + items.join(", ") + " can be read.");
    return;
  }
  RunButton->setEnabled(false);
  const int count = Controller->TaskCount();
  Form_Convert->PrepareBatch(count, count > 0 ? QString::fromStdString(Controller->OutputFileOf(0)) : QString());

  // The old-film effect reads its clip during the run; without it the installation is broken.
  FileProbe->CloseFile();
  std::string filmError;
  if (!Controller->OpenOldFilmClip(Paths.OldFilmDat(), filmError)) {
    Logger().LogFormat(this, llError, "run: %s: %s", Paths.OldFilmDat().c_str(), filmError.c_str());
    Controller->DiscardBatch();
    ShowMessage(this, TMessageKind::mkWarning, RequiredFilesMessage);
    RepaintTree();
    return;
  }

  if (count > 0) {
    Tray->SetProgress(0, "Converting...");
    FFEngine->SetThreadPriority(static_cast<TThreadPriority>(Form_Preferences->ThreadMode()));
    QCoreApplication::processEvents();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      Form_Convert->move(area.left() + (area.width() - Form_Convert->width()) / 2,
                         area.top() + (area.height() - Form_Convert->height()) / 2);
    }
    // Shown modally with a loop of its own rather than exec(): the window is hidden while the program sits in
    // the notification area, and hiding must not end the run's wait.
    FRunning = true;
    QEventLoop loop;
    connect(this, &TForm1::ProgressWindowDone, &loop, &QEventLoop::quit);
    Form_Convert->setWindowModality(Qt::ApplicationModal);
    Form_Convert->show();
    loop.exec();
    FRunning = false;
  }
  Controller->CloseOldFilmClip();

  if (FInTray) {
    // Sent to the background and closed from there: the program ends with the batch.
    close();
    return;
  }
  for (int row = 0; row < TreeModel->TaskCount(); ++row) {
    TTaskNode* node = TreeModel->TaskAt(row);
    if (node->Data.State == StateConverting || node->Data.State == StateWaiting) {
      node->Data.State = StateReady;
      TreeModel->NodeChanged(node);
    }
  }
  RepaintTree();
}
