#include "app/RunController.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QPointer>

#include "engine/FFEngine.h"
#include "ffbind/FFLogger.h"
#include "model/Folders.h"

namespace {
constexpr int JoinRetryMs = 500;

// The reason for the user: what failed, the engine's word on it, and what the folder tells.
std::string Reason(const std::string& what, const std::string& error, const std::string& folder) {
  std::string why = error;
  const std::string problem = FolderProblem(folder);
  if (!problem.empty()) why += (why.empty() ? "" : "; ") + problem;
  return why.empty() ? what : what + ": " + why;
}

std::string FolderOf(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? std::string(".") : fileName.substr(0, slash);
}

// The scratch task of a joined output: the merged item's output settings, reading its converted members.
void TakeGroupSettings(TTree& t, const TTree& group) {
  t.SourceFile = group.SourceFile;
  t.OutputName = group.OutputName;
  t.OutputExt = group.OutputExt;
  t.Width = group.Width;
  t.Height = group.Height;
  t.Video_Bitrate = group.Video_Bitrate;
  t.Frame_Rate = group.Frame_Rate;
  t.Sample_Rate = group.Sample_Rate;
  t.Audio_Bitrate = group.Audio_Bitrate;
  t.Channels = group.Channels;
  t.Interpolation = group.Interpolation;
  t.ResizeStyle = group.ResizeStyle;
  t.Zoom = group.Zoom;
  t.Norm = group.Norm;
  t.Volume = group.Volume;
  t.ProfileSubType = group.ProfileSubType;
  t.Formate = group.Formate;
  t.State = StateReady;
  t.AspectRatio = std::string(1, '1');  // not "Auto": the members already carry their padding
  t.IsMerge = false;
  t.EffectOn = false;
  t.ClipOn = false;
  t.CropOn = false;
  // The members already have the item's codecs: they are copied unless the container names one.
  t.VideoEncoder = "copy";
  t.AudioEncoder = "copy";
}
}  // namespace

TRunController::TRunController(TFFEngine& engine, QObject* parent) : QObject(parent), FEngine(engine), FRun(engine) {
  setObjectName("RunController");
  SetEngineTag(-1);
  JoinTimer = new QTimer(this);
  JoinTimer->setObjectName("Timer_merge");
  JoinTimer->setInterval(JoinRetryMs);
  connect(JoinTimer, &QTimer::timeout, this, &TRunController::Timer_mergeTimer);
  // The end of a task arrives on a short-lived engine thread: it is carried over to the window thread without
  // waiting there. The weak reference lets a report that is still on its way find the controller gone.
  QPointer<TRunController> self(this);
  FEngine.OnTerminate = [self](TCustomFFEngine*, const TTerminateInfo& info) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;  // the program is ending
    QMetaObject::invokeMethod(
        app,
        [self, info] {
          if (self) self->Arrive(info);
        },
        Qt::QueuedConnection);
  };
}

TRunController::~TRunController() { FEngine.OnTerminate = nullptr; }

int TRunController::EngineTag() const { return static_cast<int>(FEngine.Tag); }
void TRunController::SetEngineTag(int tag) { FEngine.Tag = tag; }

void TRunController::SetState(TRunState state) {
  if (state == FState) return;
  Logger().LogFormat(this, llVerbose, "run: %s -> %s", RunStateName(FState), RunStateName(state));
  FState = state;
  emit StateChanged(state);
}

// ---- setting a batch up -------------------------------------------------------------------------------------

bool TRunController::NewBatch(const TRunSettings& settings) {
  try {
    FRun.Clear();
  } catch (const std::exception& e) {
    // The last batch's tasks are still ending.
    Logger().LogFormat(this, llInfo, "run: %s", e.what());
    return false;
  }
  FSettings = settings;
  FSettings.StopRequested = false;
  FSettings.JoinNext = false;
  FMergeGroups.clear();
  FJoining = false;
  FStoppedByUser = false;
  FOutputFolderReady = false;
  FMergeFolderReady = false;
  SetState(rsIdle);
  return true;
}

bool TRunController::PrepareFolder(const std::string& folder, bool& ready, std::string& reason) {
  if (ready) return true;
  ready = MakeFolder(folder, reason);
  if (!ready) Logger().LogFormat(this, llError, "run: %s", reason.c_str());
  return ready;
}

bool TRunController::AddTask(TTree& task, std::string& reason) {
  if (!PrepareFolder(FSettings.OutputDir, FOutputFolderReady, reason)) return false;
  std::string error;
  if (FRun.AddTask(task, FSettings, error) >= 0) return true;
  reason = Reason(task.SourceFile + " cannot be converted", error, FSettings.OutputDir);
  Logger().LogFormat(this, llError, "run: %s", reason.c_str());
  return false;
}

bool TRunController::AddMergeGroup(const TTree& group, const std::vector<const TTree*>& members,
                                   std::string& reason) {
  // The members go into a folder of the program's own, the joined output into the output folder.
  if (!PrepareFolder(FSettings.MergeDir, FMergeFolderReady, reason) ||
      !PrepareFolder(FSettings.OutputDir, FOutputFolderReady, reason))
    return false;
  TMergeGroup merged;
  merged.Id = group.TaskID;
  for (const TTree* member : members) {
    std::string error;
    const int t = FRun.AddEngineInput(-1, BuildInputOptions(*member, FSettings), true, error);
    if (t < 0) {
      // Left out of its item, which is joined from the other members.
      Logger().LogFormat(this, llWarning, "run: %s cannot be read: %s", member->SourceFile.c_str(), error.c_str());
      continue;
    }
    // Each member keeps its own shape inside the item's picture: the item's settings with this member's size,
    // on a copy, so that the task in the list keeps the first member's size after the run.
    TTree settings = group;
    settings.SourceWidth = member->SourceWidth;
    settings.SourceHeight = member->SourceHeight;
    TOutputOptions output;
    if (!BuildOutputOptions(settings, FSettings, output)) {
      reason = group.SourceFile + " has no profile";
      return false;
    }
    if (!FRun.SetEngineOutput(t, settings, output, false, error)) {
      reason = Reason("the output " + output.FileName + " cannot be made", error, FolderOf(output.FileName));
      Logger().LogFormat(this, llError, "run: %s", reason.c_str());
      return false;
    }
    merged.TemporaryFiles.push_back(output.FileName);
  }
  merged.Settings = group;
  FMergeGroups.push_back(std::move(merged));
  return true;
}

void TRunController::DiscardBatch() {
  FRun.Clear();
  FMergeGroups.clear();
}

int TRunController::TaskCount() const { return FEngine.TaskCount(); }

std::string TRunController::OutputFileOf(int t) const { return FEngine.ReadOutputOptions(t, 0).FileName; }

int TRunController::TaskIdOf(int t) const {
  const std::vector<int>& ids = FRun.TaskIds();
  return t >= 0 && t < static_cast<int>(ids.size()) ? ids[static_cast<std::size_t>(t)] : -1;
}

bool TRunController::OpenOldFilmClip(const std::string& fileName, std::string& error) {
  return FRun.OpenOldFilmClip(fileName, error);
}

void TRunController::CloseOldFilmClip() { FRun.CloseOldFilmClip(); }

// ---- the batch ----------------------------------------------------------------------------------------------

void TRunController::Start() {
  if (FState != rsIdle) return;
  try {
    SetEngineTag(1);
    FEngine.StartTask(1);
    SetState(rsConverting);
  } catch (const std::exception& e) {
    Logger().LogFormat(this, llError, "run: start: %s", e.what());
  }
}

void TRunController::Pause() {
  if (FState != rsConverting && FState != rsJoining) return;
  try {
    FEngine.PauseTasks();
    FPausedFrom = FState;
    SetState(rsPaused);
  } catch (const std::exception& e) {
    Logger().LogFormat(this, llError, "run: pause: %s", e.what());
  }
}

void TRunController::Resume() {
  if (FState != rsPaused) return;
  try {
    FEngine.ResumeTasks();
    SetState(FPausedFrom);
  } catch (const std::exception& e) {
    Logger().LogFormat(this, llError, "run: resume: %s", e.what());
  }
}

void TRunController::Stop(bool wait) {
  if (FState != rsConverting && FState != rsPaused && FState != rsJoining) return;
  FStoppedByUser = true;
  SetState(rsStopping);
  if (JoinTimer->isActive()) {
    // Between the members' end and the joining step nothing runs, and nothing would report an end.
    JoinTimer->stop();
    EndBatch(false);
    return;
  }
  try {
    FEngine.StopTasks(wait);
  } catch (const std::exception& e) {
    Logger().LogFormat(this, llError, "run: stop: %s", e.what());
  }
}

void TRunController::Finish() {
  JoinTimer->stop();
  if (EngineTag() != -1) SetEngineTag(0);
  // The converted members of merged items were only the material of the joined files; one that cannot be
  // deleted stays without a word to the user.
  for (const TMergeGroup& group : FMergeGroups)
    for (const std::string& file : group.TemporaryFiles) {
      const QString name = QString::fromStdString(file);
      if (QFile::exists(name) && !QFile::remove(name))
        Logger().LogFormat(this, llInfo, "run: cannot delete %s", file.c_str());
    }
  FMergeGroups.clear();
  FJoining = false;
  FStoppedByUser = false;
  SetState(rsIdle);
}

void TRunController::Shutdown() {
  FEngine.OnTerminate = nullptr;
  FEngine.OnCustomHook = nullptr;
  SetEngineTag(-1);
  JoinTimer->stop();
  FEngine.StopTasks(true);
  FRun.CloseOldFilmClip();
}

// ---- the ends of the tasks ----------------------------------------------------------------------------------

void TRunController::Arrive(const TTerminateInfo& info) {
  FArrived.push_back(info);
  // A report that arrives while another is handled (its message box is open) waits for its turn.
  if (FHandling) return;
  FHandling = true;
  while (!FArrived.empty()) {
    const TTerminateInfo next = FArrived.front();
    FArrived.pop_front();
    try {
      HandleTermination(next);
    } catch (const std::exception& e) {
      Logger().LogFormat(this, llError, "run: end of task %d: %s", next.TaskIndex, e.what());
    }
  }
  FHandling = false;
}

void TRunController::HandleTermination(const TTerminateInfo& r) {
  if (!Active()) return;
  if (r.TaskIndex >= 0 && r.Finished) emit TaskFinished(r.TaskIndex);
  if (r.TaskIndex < 0) {
    if (FMergeGroups.empty() || NoMergeStepFollows()) {
      EndBatch(!FStoppedByUser);
    } else {
      // A batch held meanwhile stays held; the joining step follows when it is resumed.
      if (FState == rsPaused)
        FPausedFrom = rsJoining;
      else
        SetState(rsJoining);
      JoinTimer->start();
    }
  }
  if (r.Exception) {
    Logger().LogFormat(this, llWarning, "run: task %d failed: %s", r.TaskIndex, r.ExceptionMsg.c_str());
    emit TaskFailed(r.TaskIndex, QString::fromStdString(r.ExceptionMsg));
  }
}

void TRunController::EndBatch(bool afterDone) {
  JoinTimer->stop();
  SetEngineTag(0);
  SetState(rsFinished);
  emit BatchEnded(afterDone);
}

// ---- the joining step ---------------------------------------------------------------------------------------

void TRunController::Timer_mergeTimer() {
  try {
    FRun.Clear();
  } catch (const std::exception&) {
    return;  // the members' tasks are still ending: the next tick tries again
  }
  JoinTimer->stop();
  FJoining = true;
  TRunSettings join = FSettings;
  join.StopRequested = true;  // the option builder's mark of the joining step
  std::vector<int> groupIds;
  for (const TMergeGroup& group : FMergeGroups) {
    TTree t;
    int b = -1;  // the engine task that reads this item's members
    for (const std::string& file : group.TemporaryFiles) {
      t.TaskID = FNewTaskId ? FNewTaskId() : --FOwnTaskIds;
      t.SourceFile = t.OutputName = file;
      std::string error;
      // A member that cannot be read is left out of the joined output.
      const int added = FRun.AddEngineInput(b, BuildInputOptions(t, join), b < 0, error);
      if (added < 0)
        Logger().LogFormat(this, llWarning, "run: %s cannot be read: %s", file.c_str(), error.c_str());
      else
        b = added;
    }
    if (b < 0) {
      FailJoin("no converted member of " + group.Settings.SourceFile + " could be read");
      return;
    }
    TakeGroupSettings(t, group.Settings);
    TOutputOptions output;
    join.JoinNext = true;  // only the outputs of this step join their inputs
    std::string error;
    const bool built = BuildOutputOptions(t, join, output);
    join.JoinNext = false;
    if (!built || !FRun.SetEngineOutput(b, t, output, true, error)) {
      FailJoin(Reason("the joined output " + output.FileName + " cannot be made", error, FSettings.OutputDir));
      return;
    }
    groupIds.push_back(group.Id);
  }
  // Engine task k now writes merged item k.
  FRun.SetTaskIds(std::move(groupIds));
  FEngine.SetPreviewBitmap(false);
  try {
    FEngine.StartTask(1);
    if (FState == rsPaused) FEngine.PauseTasks();
  } catch (const std::exception& e) {
    FailJoin(e.what());
  }
}

void TRunController::FailJoin(const std::string& reason) {
  Logger().LogFormat(this, llError, "run: merge: %s", reason.c_str());
  // The joined outputs set up before the failure will not be written: they go again, and with them the empty
  // files they made in the output folder.
  try {
    FRun.Clear();
  } catch (const std::exception& e) {
    Logger().LogFormat(this, llInfo, "run: merge: %s", e.what());
  }
  EndBatch(false);
  emit JoinFailed(QString::fromStdString(reason));
}
