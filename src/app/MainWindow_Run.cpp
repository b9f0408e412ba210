// The conversion run: every checked task becomes an engine task (one input, one output) through the option
// builder; the progress window runs the batch; the engine's events move the task states, the gauges, the tray
// icon and the preview, apply the picture effects, and end the batch with its after-done action.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "app/TaskTreeModel.h"
#include "app/TrayIcon.h"
#include "dialogs/ConvertDialog.h"
#include "dialogs/PreferencesDialog.h"
#include "engine/FFEngine.h"
#include "ffbind/FFLogger.h"
#include "ffbind/MyUtils.h"
#include "model/ConversionRun.h"
#include "probe/AVProbe.h"

namespace {

// The texts the user sees.
constexpr const char* ErrorId01Message = "                    Error ID=01                    ";
constexpr const char* ConversionFailedMessage =
    "Current file can not be conversion! Please modify its profile settings.\rTip: If your video does not "
    "contain sound, so the video can not be conversion.";

// Why outputs cannot be made in a folder, as far as the folder tells, for the hidden log.
std::string FolderProblem(const std::string& folderName) {
  const QFileInfo folder(QString::fromStdString(folderName));
  if (!folder.exists()) return "the folder " + folderName + " does not exist";
  if (!folder.isDir()) return folderName + " is not a folder";
  if (!folder.isWritable()) return "the folder " + folderName + " cannot be written";
  return std::string();
}

int Percent(double value) { return static_cast<int>(Clip<std::int64_t>(RoundHalfEven(value), 0, 100)); }

}  // namespace

// ---- the engine's events -------------------------------------------------------------------------------------

int TForm1::RunState() const { return static_cast<int>(FFEngine->Tag); }
void TForm1::SetRunState(int state) { FFEngine->Tag = state; }

void TForm1::ConnectEngine() {
  FFEngine->OnProgress = [this](TCustomFFEngine*, PProgressInfo info) { FFEngineProgress(*info); };
  FFEngine->OnPreviewBitmap = [this](TCustomFFEngine*, const TPreviewInfo& info) { FFEnginePreviewBitmap(info); };
  FFEngine->OnCustomHook = [this](TCustomFFEngine*, PHookInfo info) { FFEngineCustomHook(*info); };
  FFEngine->OnTerminate = [this](TCustomFFEngine*, const TTerminateInfo& info) { FFEngineTerminate(info); };
}

void TForm1::DetachEngine() {
  FFEngine->OnCustomHook = nullptr;
  FFEngine->OnProgress = nullptr;
  FFEngine->OnTerminate = nullptr;
  FFEngine->OnPreviewBitmap = nullptr;
}

TTaskNode* TForm1::TaskNodeById(const QString& taskId) const {
  if (taskId.isEmpty()) return nullptr;
  for (int row = 0; row < TreeModel->TaskCount(); ++row) {
    TTaskNode* node = TreeModel->TaskAt(row);
    if (QString::number(node->Data.TaskID) == taskId) return node;
  }
  return nullptr;
}

QString TForm1::TaskIdOf(int t) const {
  const std::vector<int>& ids = Run->TaskIds();
  if (t < 0 || t >= static_cast<int>(ids.size())) return QString();
  return QString::number(ids[static_cast<std::size_t>(t)]);
}

void TForm1::FFEngineProgress(const TProgressInfo& p) {
  if (RunState() == 0) return;
  const int t = p.TaskIndex;
  const int n = FFEngine->TaskCount();
  if (t < 0 || t >= n) return;
  const QString label = ShortenClipLabel(QString("Current Clip [%1/%2]: ").arg(t + 1).arg(n),
                                         QString::fromStdString(FFEngine->ReadOutputOptions(t, 0).FileName));
  if (TTaskNode* node = TaskNodeById(TaskIdOf(t)); node && node->Data.State != StateConverting) {
    node->Data.State = StateConverting;
    TreeModel->NodeChanged(node);
    RepaintTree();
  }
  if (p.TotalDuration <= 0) return;  // how far it got is not known: nothing changes
  const int current = Percent(static_cast<double>(p.CurrentTime) / static_cast<double>(p.TotalDuration) * 100);
  Form_Convert->Gauge->setValue(current);
  Form_Convert->Gauge->SetText(QString("%1 %").arg(current));
  Form_Convert->Label1->setText(label);
  const int total = Percent(static_cast<double>(current) / n + 100.0 / n * t);
  Form_Convert->Main_Gauge->setValue(total);
  Form_Convert->Main_Gauge->SetText(QString("%1 %").arg(total));
  Tray->SetProgress(total / 10, label + "\nElapsed time:" + Form_Convert->Label5->text() + "\nRemaining time:" +
                                    Form_Convert->Label7->text() + QString("\n%1 % Processed").arg(total));
}

void TForm1::FFEnginePreviewBitmap(const TPreviewInfo& info) {
  if (RunState() == 0 || !info.Bitmap) return;
  try {
    Form_Convert->Image_preview->DrawFrame(*info.Bitmap);
  } catch (const std::exception& e) {
    Logger().LogFormat(this, llDebug, "preview: %s", e.what());
  }
}

void TForm1::FFEngineCustomHook(THookInfo& info) {
  // On the engine's worker. The run reads only the effect settings it copied when the tasks were made, never
  // the task list the window thread may be changing. The run state is not asked: it is the window thread's,
  // and a hook only runs while a task of the run converts.
  Run->CustomHook(info);
}

void TForm1::FFEngineTerminate(const TTerminateInfo& info) {
  // On a short-lived engine thread: the record is handed to the window thread without waiting there. Queued
  // calls to one object run in the order they were made.
  QMetaObject::invokeMethod(
      this,
      [this, info] {
        FTerminations.push_back(info);
        ProcessTerminations();
      },
      Qt::QueuedConnection);
}

void TForm1::ProcessTerminations() {
  // A record that arrives while another is handled (its message box is open) waits for its turn.
  if (FHandlingTermination) return;
  FHandlingTermination = true;
  while (!FTerminations.empty()) {
    const TTerminateInfo info = FTerminations.front();
    FTerminations.pop_front();
    try {
      HandleTermination(info);
    } catch (const std::exception& e) {
      Logger().LogFormat(this, llError, "end of task %d: %s", info.TaskIndex, e.what());
    }
  }
  FHandlingTermination = false;
}

void TForm1::HandleTermination(const TTerminateInfo& r) {
  if (RunState() != 1) return;
  if (r.TaskIndex >= 0 && r.Finished) {
    Form_Convert->Gauge->setValue(Form_Convert->Gauge->maximum());
    Form_Convert->Gauge->SetText("100 %");
    Form_Convert->Image_preview->FillBlack();
    if (r.TaskIndex < static_cast<int>(Run->TaskIds().size())) {
      if (TTaskNode* node = TaskNodeById(TaskIdOf(r.TaskIndex))) {
        node->Data.State = !node->Data.IsMerge || StopRequested ? StateDone : StateWaiting;
        TreeModel->NodeChanged(node);
      }
      RepaintTree();
    }
    if (Form_Preferences->SoundOn()) CompletionSound.Play(Form_Preferences->SoundFile().toStdString());
  }
  if (r.TaskIndex < 0) {
    if (MergeTemp.isEmpty() || StopRequested) {
      ShowBatchEnded();
      // A batch the user stopped did not get done: nothing follows it.
      if (!StoppedByUser) RunAfterDoneAction();
    } else {
      Timer_merge->start();
    }
  }
  if (r.Exception) {
    Logger().LogFormat(this, llWarning, "task %d failed: %s", r.TaskIndex, r.ExceptionMsg.c_str());
    ShowMessage(Form_Convert->isVisible() ? static_cast<QWidget*>(Form_Convert) : this, TMessageKind::mkWarning,
                ConversionFailedMessage, QMessageBox::Ok, QApplication::applicationDisplayName());
  }
}

void TForm1::ShowBatchEnded() {
  for (TGauge* gauge : {Form_Convert->Gauge, Form_Convert->Main_Gauge}) {
    gauge->setValue(gauge->maximum());
    gauge->SetText("100 %");
  }
  Form_Convert->Image_preview->FillBlack();
  Form_Convert->Button_SP->setText("Finish");
  Form_Convert->Button_cancel->setEnabled(false);
  Form_Convert->Timer1->stop();
  Form_Convert->Label7->setText("00:00:00");
  SetRunState(0);
  Tray->SetProgress(10, "100 % Processed");
  Tray->Pause1->setEnabled(false);
  Form_Convert->Button2->setEnabled(false);
  RepaintTree();
  YCLButton_RUN->update();
}

// ---- starting a run ------------------------------------------------------------------------------------------

TRunSettings TForm1::RunSettings() const {
  TRunSettings run;
  run.OutputDir = video_name1->text().toStdString();
  run.MergeDir = Paths.MergeDir();
  run.ClipAccuracy = Form_Preferences->ClipAccuracy();
  run.StopRequested = StopRequested;
  run.JoinNext = JoinNext;
  return run;
}

void TForm1::LogTaskFailure(const std::string& what, const std::string& error, const std::string& folder) {
  std::string why = error;
  const std::string problem = FolderProblem(folder);
  if (!problem.empty()) why += (why.empty() ? "" : "; ") + problem;
  Logger().LogFormat(this, llError, "run: %s: %s", what.c_str(), why.c_str());
  // The user is only told "Error ID=01"; the hidden log keeps the reason for whoever looks into it.
  mmoLog->appendPlainText(QString::fromStdString(what + ": " + why));
}

int TForm1::AddEngineInput(int t, const TInputOptions& options, bool first) {
  std::string error;
  const int index = Run->AddEngineInput(t, options, first, error);
  if (index < 0) Logger().LogFormat(this, llWarning, "run: %s cannot be read: %s", options.FileName.c_str(), error.c_str());
  return index;
}

bool TForm1::SetEngineOutput(int t, const TOutputOptions& options, const TTree& task) {
  std::string error;
  if (!Run->SetEngineOutput(t, task, options, StopRequested, error)) {
    LogTaskFailure("the output " + options.FileName + " cannot be made", error,
                   QFileInfo(QString::fromStdString(options.FileName)).absolutePath().toStdString());
    return false;
  }
  if (task.IsMerge) MergeTemp << QString::fromStdString(options.FileName);
  return true;
}

bool TForm1::BuildEngineTasks() {
  MergeTemp.clear();
  Merge_ID_LIST.clear();
  const TRunSettings run = RunSettings();
  bool mergeFolderMade = false;
  auto fail = [this] {
    // The tasks set up so far go again, and with them the empty output files they made: a run that never
    // started leaves nothing in the output folder.
    Run->Clear();
    ShowMessage(this, TMessageKind::mkWarning, ErrorId01Message);
    return false;
  };
  for (int row = 0; row < TreeModel->TaskCount(); ++row) {
    TTaskNode* node = TreeModel->TaskAt(row);
    TTree& task = node->Data;
    if (node->Check != Qt::Checked || task.ProfileName == NoValueText || task.State == StateDone) continue;
    if (task.IsMerge) {
      Merge_ID_LIST << QString::number(task.TaskID);
      // The members are converted into a folder of the program's own; it is made when missing rather than
      // refusing every merge run of a fresh installation.
      if (!mergeFolderMade) mergeFolderMade = QDir().mkpath(QString::fromStdString(run.MergeDir));
      for (const auto& child : node->Children) {
        if (child->Data.Caption == EffectNodeCaption) continue;
        // A member that cannot be opened is left out of its group.
        const int t = AddEngineInput(-1, BuildInputOptions(child->Data, run), true);
        if (t < 0) continue;
        task.SourceWidth = child->Data.SourceWidth;
        task.SourceHeight = child->Data.SourceHeight;
        TOutputOptions output;
        if (!BuildOutputOptions(task, run, output) || !SetEngineOutput(t, output, task)) return fail();
      }
      MergeTemp << " ";
      continue;
    }
    std::string error;
    if (Run->AddTask(task, run, error) < 0) {
      LogTaskFailure(task.SourceFile + " cannot be converted", error, run.OutputDir);
      return fail();
    }
  }
  return true;
}

void TForm1::StartConversion1Click() {
  if (YCLButton_RUN->isEnabled()) YCLButton_RUNClick();
}

void TForm1::YCLButton_RUNClick() {
  if (FRunning || FClosing) return;
  try {
    Run->Clear();
  } catch (const std::exception& e) {
    // The engine is still busy with the last batch.
    Logger().LogFormat(this, llInfo, "run: %s", e.what());
    return;
  }
  StoppedByUser = false;
  try {
    if (FFEngine->TaskCount() == 0 && !BuildEngineTasks()) return;
  } catch (const std::exception& e) {
    Logger().LogFormat(this, llError, "run: %s", e.what());
    ShowMessage(this, TMessageKind::mkWarning, ErrorId01Message);
    return;
  }

  YCLButton_RUN->setEnabled(false);
  for (TGauge* gauge : {Form_Convert->Gauge, Form_Convert->Main_Gauge}) {
    gauge->setRange(0, 100);
    gauge->setValue(0);
    gauge->SetText(QString());
  }
  Form_Convert->Button_SP->setText("Start");

  // The old-film effect reads its clip during the run; without it the installation is broken.
  FileProbe->CloseFile();
  std::string filmError;
  if (!Run->OpenOldFilmClip(Paths.OldFilmDat(), filmError)) {
    Logger().LogFormat(this, llError, "run: %s: %s", Paths.OldFilmDat().c_str(), filmError.c_str());
    Run->Clear();
    ShowMessage(this, TMessageKind::mkWarning, RequiredFilesMessage);
    RepaintTree();
    return;
  }

  if (FFEngine->TaskCount() > 0) {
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
    connect(Form_Convert, &TForm_Convert::Closed, &loop, &QEventLoop::quit);
    Form_Convert->setWindowModality(Qt::ApplicationModal);
    Form_Convert->show();
    loop.exec();
    FRunning = false;
  }
  Run->CloseOldFilmClip();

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
