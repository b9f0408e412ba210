#pragma once
// The control flow of a batch run, kept by no window. The main window sets a batch up (its checked tasks, each
// one engine task; a merged item one engine task per member) and shows the progress window; from then on the
// controller owns what happens: starting, pausing, resuming and stopping the engine, the ends of the tasks as
// the engine reports them, the joining step of merged items, and the end of the batch. Windows send it requests
// and follow its signals: the progress window shows the state, the main window marks tasks and runs the
// after-done action, and anything else that cares about a run (notifications, keeping the computer awake)
// connects to StateChanged and BatchEnded.
//
// Everything here runs on the window thread. The engine reports the end of a task on a short-lived thread of
// its own; the report is carried over to the window thread and handled there, in the order of arrival.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include "engine/EngineTypes.h"
#include "model/ConversionRun.h"
#include "model/OptionBuilder.h"
#include "model/RunState.h"
#include "model/Task.h"

class TFFEngine;

// A merged item of the batch: its members are converted one by one into the temporary folder, then joined
// into one output in the output folder.
struct TMergeGroup {
  int Id = 0;                               // the merged item's TaskID
  TTree Settings;                           // the merged item's profile and settings, which the joined output takes
  std::vector<std::string> TemporaryFiles;  // the converted members, in joining order
};

class TRunController : public QObject {
  Q_OBJECT
public:
  explicit TRunController(TFFEngine& engine, QObject* parent = nullptr);
  ~TRunController() override;

  TRunState State() const { return FState; }
  // The engine's Tag: -1 before the first batch and once the program is closing, 1 while a batch is active
  // (from its start to its end), 0 after it. Reports that arrive while it is not 1 change nothing.
  int EngineTag() const;
  bool Active() const { return EngineTag() == 1; }

  // ---- setting a batch up -------------------------------------------------------------------------------------
  // A new batch with these settings; the last batch's engine tasks are cleared. False (and nothing changes)
  // while they are still working.
  bool NewBatch(const TRunSettings& settings);
  // An ordinary task as one engine task. False with the reason (for the user's eyes) when it cannot be set up.
  // The output folder is made first when it is missing.
  bool AddTask(TTree& task, std::string& reason);
  // A merged item: every member (in order) one engine task writing into the temporary folder with the item's
  // settings; a member that cannot be read is left out. False with the reason when an output cannot be made.
  // The group's record is left as it is.
  bool AddMergeGroup(const TTree& group, const std::vector<const TTree*>& members, std::string& reason);
  // A batch that cannot start: its engine tasks go, and with them the empty files their outputs made.
  void DiscardBatch();
  int TaskCount() const;
  // The first output file of engine task t.
  std::string OutputFileOf(int t) const;
  // The TaskID behind engine task t; -1 when t is not one of the batch's tasks.
  int TaskIdOf(int t) const;
  const std::vector<TMergeGroup>& MergeGroups() const { return FMergeGroups; }
  // The old-film clip the effects read while the batch converts.
  bool OpenOldFilmClip(const std::string& fileName, std::string& error);
  void CloseOldFilmClip();
  // Where the joining step takes the TaskIDs of its scratch tasks from (the main window's counter).
  void SetTaskIdSource(std::function<int()> source) { FNewTaskId = std::move(source); }

  // ---- the batch ----------------------------------------------------------------------------------------------
  // Starts the engine with one task at a time (idle -> converting).
  void Start();
  // Holds the running task (converting or joining -> paused) and lets it go on (paused -> where it was).
  void Pause();
  void Resume();
  // The user stops the batch: every task is stopped (with wait: the call returns when they have ended), no
  // merge step follows and no after-done action. A joining step that has not started yet does not start.
  void Stop(bool wait);
  // The batch's window has closed: the temporary files of merged items are deleted and everything of the
  // batch is forgotten (any state -> idle). Ends that still arrive change nothing.
  void Finish();
  // The program is closing: nothing of the engine reaches the controller any more, and every task is stopped
  // and waited for.
  void Shutdown();

  // No merge step follows the end of the tasks now running: they are the joining step, or the user stopped.
  bool NoMergeStepFollows() const { return FJoining || FStoppedByUser; }
  bool StoppedByUser() const { return FStoppedByUser; }

  // The joining step: started by the timer (500 ms) once the members have ended, and tried again at every
  // tick while the engine still holds their tasks.
  void Timer_mergeTimer();
  QTimer* JoinTimer = nullptr;  // "Timer_merge"

signals:
  void StateChanged(TRunState state);
  // Engine task t has finished (the main window marks its task, the progress window fills its bar).
  void TaskFinished(int t);
  // Engine task t failed while converting.
  void TaskFailed(int t, const QString& message);
  // The batch has ended (the state is finished). afterDone: it ran to its end rather than being stopped, so the
  // after-done action follows.
  void BatchEnded(bool afterDone);
  // The joining step could not be set up; the batch has ended.
  void JoinFailed(const QString& reason);

private:
  void SetState(TRunState state);
  void SetEngineTag(int tag);
  void Arrive(const TTerminateInfo& info);
  void HandleTermination(const TTerminateInfo& info);
  void EndBatch(bool afterDone);
  void FailJoin(const std::string& reason);
  // Makes folder when it is missing, once per batch (ready remembers it).
  bool PrepareFolder(const std::string& folder, bool& ready, std::string& reason);

  TFFEngine& FEngine;
  TConversionRun FRun;
  TRunSettings FSettings;
  std::vector<TMergeGroup> FMergeGroups;
  TRunState FState = rsIdle;
  TRunState FPausedFrom = rsConverting;  // where Resume goes back to
  bool FJoining = false;
  bool FStoppedByUser = false;
  bool FOutputFolderReady = false;
  bool FMergeFolderReady = false;
  std::function<int()> FNewTaskId;
  int FOwnTaskIds = 0;
  std::deque<TTerminateInfo> FArrived;  // ends carried over to the window thread, not handled yet
  bool FHandling = false;
};
