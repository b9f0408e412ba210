#pragma once
// What a conversion run does for each task, with no window involved, so that the desktop program and the command
// line convert alike:
//   - examine a source with the probe and copy its facts into a new task node (ReadSourceFacts);
//   - turn a task into one engine task: its input record (AddEngineInput) and its output record
//     (SetEngineOutput), keeping TaskIds (engine task k -> the TaskID its output carries as UserTag);
//   - the per-frame hook: the effect settings of the task behind the hook's engine task, found by that UserTag,
//     are applied to the frame. The settings are copied when the output is set, so the worker thread never
//     reads a task node that the window thread may be changing;
//   - the old-film clip that the effects read, opened before a run starts.
#include <map>
#include <string>
#include <vector>

#include "effects/EffectSettings.h"
#include "effects/OldFilmClipReader.h"
#include "engine/EngineTypes.h"
#include "model/OptionBuilder.h"

class TAVProbe;
class TCustomFFEngine;
struct TTree;

// Copies the facts of the file open in probe into the task: the "Duration" and "Size" columns (cut from the
// probe's format text), the duration, the stream flags and the size of the first moving video stream (a
// music file's cover picture is no video). Returns the format text, which the window also cuts its preview's
// total time from.
std::string ReadSourceFacts(TAVProbe& probe, TTree& task);
// Opens the file in probe, reads its facts into task and closes it again. False with the probe's reason.
bool ExamineSource(TAVProbe& probe, TTree& task, std::string& error);

// The characters of text from position at, at most count of them, cut at the end of their line.
std::string CutOnLine(const std::string& text, std::size_t at, std::size_t count);

// The effect data of a task as the pipeline takes it, and back into the task.
TEffectSettings EffectSettingsOf(const TTree& task);
void StoreEffectSettings(const TEffectSettings& effects, TTree& task);

class TConversionRun {
public:
  // Binds the engine's OnCustomHook to this run; the destructor unbinds it and gives the old-film clip back.
  explicit TConversionRun(TCustomFFEngine& engine);
  ~TConversionRun();
  TConversionRun(const TConversionRun&) = delete;
  TConversionRun& operator=(const TConversionRun&) = delete;

  // A new run: the engine's ClearTasks (raises "Cannot ClearTasks while working." while tasks still run), and
  // TaskIds and the copied effect settings are forgotten.
  void Clear();

  // The engine input of a task: first = true creates an engine task (AddTask) and returns its index, otherwise
  // the input is added to engine task t (AddInputFile) and t is returned. -1 with the engine's reason in error.
  int AddEngineInput(int t, const TInputOptions& input, bool first, std::string& error);
  // The output of engine task t for task. On success the task's TaskID is appended to TaskIds (unless
  // stopRequested: the joining step of a merge run) together with a copy of its effect settings. On failure
  // engine task t is removed and error holds the engine's reason.
  bool SetEngineOutput(int t, const TTree& task, const TOutputOptions& output, bool stopRequested,
                       std::string& error);
  // An ordinary task (no merge group) as one engine task: BuildInputOptions, AddEngineInput, BuildOutputOptions,
  // SetEngineOutput. Returns the engine task's index, or -1 with the reason in error. The output's file name
  // is then in output (when given).
  int AddTask(TTree& task, const TRunSettings& settings, std::string& error, TOutputOptions* output = nullptr);

  // Entry k: the TaskID of the task behind engine task k.
  const std::vector<int>& TaskIds() const { return FTaskIds; }
  // The effect settings a task's frames got (with EffectWholeFrame, EffectArea then holds the frame's size);
  // null when the task is not part of the run.
  const TEffectSettings* EffectSettingsFor(int taskId) const;

  // Opens the old-film clip and hands it to the program-wide effects pipeline. False with the reason.
  bool OpenOldFilmClip(const std::string& fileName, std::string& error);
  void CloseOldFilmClip();

  // The engine's OnCustomHook: the frame of the hook's engine task gets the effects of its task when that
  // task's EffectOn is set. Runs on the engine's worker thread.
  void CustomHook(THookInfo& info);

private:
  TCustomFFEngine& FEngine;
  std::vector<int> FTaskIds;
  std::vector<int> FUserTags;  // engine task k -> UserTag of its output 0
  std::map<int, TEffectSettings> FEffects;  // by TaskID
  TOldFilmClipReader FOldFilm;
  bool FOldFilmInstalled = false;
};
