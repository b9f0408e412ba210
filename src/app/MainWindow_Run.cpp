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
#include "effects/FrameEffects.h"
#include "engine/FFEngine.h"
#include "ffbind/FFLogger.h"
#include "ffbind/MyUtils.h"

namespace {

// The texts the user sees.
constexpr const char* ErrorId01Message = "                    Error ID=01                    ";
constexpr const char* ConversionFailedMessage =
    "Current file can not be conversion! Please modify its profile settings.\rTip: If your video does not "
    "contain sound, so the video can not be conversion.";

TEffectSettings EffectSettingsOf(const TTree& t) {
  TEffectSettings s;
  s.EffectOn = t.EffectOn;
  s.EffectWholeFrame = t.EffectWholeFrame;
  s.EffectArea = {t.EffectArea.Left, t.EffectArea.Top, t.EffectArea.Right, t.EffectArea.Bottom};
  s.Brightness = t.Brightness;
  s.Mosaic = t.Mosaic;
  s.Contrast = t.Contrast;
  s.Saturation = t.Saturation;
  s.Blur = t.Blur;
  s.Sharpen = t.Sharpen;
  s.Emboss = t.Emboss;
  s.Noise = t.Noise;
  s.OldFilm = t.OldFilm;
  s.Red = t.Red;
  s.Green = t.Green;
  s.Blue = t.Blue;
  return s;
}

// Why an output cannot be made, as far as the folder tells, for the hidden log.
std::string FolderProblem(const std::string& fileName) {
  const QFileInfo folder(QFileInfo(QString::fromStdString(fileName)).absolutePath());
  if (!folder.exists()) return "the folder " + folder.filePath().toStdString() + " does not exist";
  if (!folder.isDir()) return folder.filePath().toStdString() + " is not a folder";
  if (!folder.isWritable()) return "the folder " + folder.filePath().toStdString() + " cannot be written";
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
  for (int row = 0; row < TreeModel->TaskCount(); ++row) {
    TTaskNode* node = TreeModel->TaskAt(row);
    if (QString::number(node->Data.TaskID) == taskId) return node;
  }
  return nullptr;
}

void TForm1::FFEngineProgress(const TProgressInfo& p) {
  if (RunState() == 0) return;
  const int t = p.TaskIndex;
  const int n = FFEngine->TaskCount();
  if (t < 0 || t >= n) return;
  const QString label = ShortenClipLabel(QString("Current Clip [%1/%2]: ").arg(t + 1).arg(n),
                                         QString::fromStdString(FFEngine->ReadOutputOptions(t, 0).FileName));
  if (t < TaskIds.size()) {
    if (TTaskNode* node = TaskNodeById(TaskIds[t]); node && node->Data.State != StateConverting) {
      node->Data.State = StateConverting;
      TreeModel->NodeChanged(node);
      RepaintTree();
    }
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

void TForm1::StartRunEffects(std::map<int, TEffectSettings> byTaskId) {
  std::vector<int> userTags;
  for (int k = 0; k < FFEngine->TaskCount(); ++k) userTags.push_back(FFEngine->ReadOutputOptions(k, 0).UserTag);
  {
    std::lock_guard<std::mutex> lock(FRunEffects.Lock);
    FRunEffects.ByTaskId = std::move(byTaskId);
    FRunEffects.UserTags = std::move(userTags);
    FRunEffects.Active = true;
  }
  FrameEffects().SetOldFilmSource(&OldFilmClip);
}

void TForm1::StopRunEffects() {
  {
    // Taken only between two frames: a frame being processed is finished first.
    std::lock_guard<std::mutex> lock(FRunEffects.Lock);
    FRunEffects.Active = false;
    FRunEffects.ByTaskId.clear();
    FRunEffects.UserTags.clear();
  }
  if (FrameEffects().OldFilmSource() == &OldFilmClip) FrameEffects().SetOldFilmSource(nullptr);
  OldFilmClip.CloseFile();
}

void TForm1::FFEngineCustomHook(THookInfo& info) {
  // On the engine's worker: only the copies taken when the run started are read, never the task list.
  std::lock_guard<std::mutex> lock(FRunEffects.Lock);
  const auto& tags = FRunEffects.UserTags;
  if (!FRunEffects.Active || !info.Bitmap || info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(tags.size())) {
    info.Update = false;
    return;
  }
  const auto found = FRunEffects.ByTaskId.find(tags[static_cast<std::size_t>(info.TaskIndex)]);
  if (found == FRunEffects.ByTaskId.end() || !found->second.EffectOn) {
    info.Update = false;  // the picture is unchanged: nothing to copy back
    return;
  }
  ApplyFrameEffects(*info.Bitmap, found->second);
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
    if (r.TaskIndex < TaskIds.size()) {
      if (TTaskNode* node = TaskNodeById(TaskIds[r.TaskIndex])) {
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

int TForm1::AddEngineInput(int t, const TInputOptions& options, bool first) {
  if (first) return FFEngine->AddTask(options.FileName, &options);
  return FFEngine->AddInputFile(t, options.FileName, &options) ? t : -1;
}

bool TForm1::SetEngineOutput(int t, const TOutputOptions& options, const TTree& task) {
  if (FFEngine->SetOutputFile(t, options.FileName, &options)) {
    if (!StopRequested) TaskIds << QString::number(task.TaskID);
    if (task.IsMerge) MergeTemp << QString::fromStdString(options.FileName);
    return true;
  }
  std::string why = FFEngine->LastError();
  const std::string folder = FolderProblem(options.FileName);
  if (!folder.empty()) why += " (" + folder + ")";
  Logger().LogFormat(this, llError, "run: the output %s cannot be made: %s", options.FileName.c_str(), why.c_str());
  FFEngine->RemoveTask(t);
  return false;
}

bool TForm1::BuildEngineTasks(std::map<int, TEffectSettings>& effects) {
  TaskIds.clear();
  MergeTemp.clear();
  Merge_ID_LIST.clear();
  const TRunSettings run = RunSettings();
  bool mergeFolderMade = false;
  auto fail = [this] {
    ShowMessage(this, TMessageKind::mkWarning, ErrorId01Message);
    return false;
  };
  for (int row = 0; row < TreeModel->TaskCount(); ++row) {
    TTaskNode* node = TreeModel->TaskAt(row);
    TTree& task = node->Data;
    if (node->Check != Qt::Checked || task.ProfileName == NoValueText || task.State == StateDone) continue;
    if (task.EffectOn) effects[task.TaskID] = EffectSettingsOf(task);
    if (task.IsMerge) {
      Merge_ID_LIST << QString::number(task.TaskID);
      if (!mergeFolderMade) mergeFolderMade = QDir().mkpath(QString::fromStdString(run.MergeDir));
      for (const auto& child : node->Children) {
        if (child->Data.Caption == EffectNodeCaption) continue;
        const int t = AddEngineInput(-1, BuildInputOptions(child->Data, run), true);
        if (t < 0) {
          // A member that cannot be opened is left out of its group.
          Logger().LogFormat(this, llWarning, "run: merge member %s left out: %s", child->Data.SourceFile.c_str(),
                             FFEngine->LastError().c_str());
          continue;
        }
        task.SourceWidth = child->Data.SourceWidth;
        task.SourceHeight = child->Data.SourceHeight;
        TOutputOptions output;
        if (!BuildOutputOptions(task, run, output) || !SetEngineOutput(t, output, task)) return fail();
      }
      MergeTemp << " ";
      continue;
    }
    const int t = AddEngineInput(-1, BuildInputOptions(task, run), true);
    if (t < 0) {
      Logger().LogFormat(this, llError, "run: %s cannot be opened: %s", task.SourceFile.c_str(),
                         FFEngine->LastError().c_str());
      return fail();
    }
    TOutputOptions output;
    if (!BuildOutputOptions(task, run, output) || !SetEngineOutput(t, output, task)) return fail();
  }
  return true;
}

void TForm1::StartConversion1Click() {
  if (YCLButton_RUN->isEnabled()) YCLButton_RUNClick();
}

void TForm1::YCLButton_RUNClick() {
  if (FRunning || FClosing) return;
  try {
    FFEngine->ClearTasks();
  } catch (const std::exception& e) {
    // The engine is still busy with the last batch.
    Logger().LogFormat(this, llInfo, "run: %s", e.what());
    return;
  }
  StoppedByUser = false;
  std::map<int, TEffectSettings> effects;
  try {
    if (FFEngine->TaskCount() == 0 && !BuildEngineTasks(effects)) return;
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
  OldFilmClip.CloseFile();
  if (!OldFilmClip.OpenFile(Paths.OldFilmDat())) {
    Logger().LogFormat(this, llError, "run: %s: %s", Paths.OldFilmDat().c_str(), OldFilmClip.LastError().c_str());
    ShowMessage(this, TMessageKind::mkWarning, RequiredFilesMessage);
    RepaintTree();
    return;
  }

  if (FFEngine->TaskCount() > 0) {
    Tray->SetProgress(0, "Converting...");
    FFEngine->SetThreadPriority(static_cast<TThreadPriority>(Form_Preferences->ThreadMode()));
    StartRunEffects(std::move(effects));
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
    StopRunEffects();
  } else {
    OldFilmClip.CloseFile();
  }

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
