// The joining step of a run with merge groups: once every member has been converted into the temporary
// folder, one engine task per group reads the group's converted members one after another and writes them
// into one output in the output folder, copying the streams where the container allows it.
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "app/TaskTreeModel.h"
#include "dialogs/ConvertDialog.h"
#include "engine/FFEngine.h"
#include "ffbind/FFLogger.h"
#include "model/ConversionRun.h"

namespace {
constexpr const char* MergeErrorMessage = "          Merge Error!          ";
constexpr const char* GroupEnd = " ";

// The merge group's output settings on a scratch task that reads the converted members.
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
  // The members already have the group's codecs: they are copied unless the container names one.
  t.VideoEncoder = "copy";
  t.AudioEncoder = "copy";
}
}  // namespace

void TForm1::Timer_mergeTimer() {
  try {
    Run->Clear();
  } catch (const std::exception&) {
    return;  // the members' tasks are still ending: the next tick tries again
  }
  Timer_merge->stop();

  TTree t;
  int b = -1;        // the engine task of the group being built
  int group = 0;     // position of the group in Merge_ID_LIST
  bool first = true; // the next file line starts a group
  auto mergeError = [this](const std::string& why) {
    Logger().LogFormat(this, llError, "merge: %s", why.c_str());
    ShowMessage(Form_Convert, TMessageKind::mkWarning, MergeErrorMessage);
    ShowBatchEnded();
    Merge_ID_LIST.clear();
    Form_Convert->close();
  };
  const QStringList lines = MergeTemp;
  for (const QString& line : lines) {
    if (line != GroupEnd) {
      t.TaskID = TaskIdCounter++;
      t.SourceFile = t.OutputName = line.toStdString();
      const TInputOptions input = BuildInputOptions(t, RunSettings());
      if (first || b < 0) {
        b = AddEngineInput(-1, input, true);
        first = false;
      } else {
        AddEngineInput(b, input, false);  // a file that cannot be read is left out of the joined output
      }
      continue;
    }
    // The end of group number "group".
    JoinNext = true;
    StopRequested = true;
    const TTaskNode* node = group < Merge_ID_LIST.size() ? TaskNodeById(Merge_ID_LIST[group]) : nullptr;
    ++group;
    first = true;
    if (!node || b < 0) {
      JoinNext = false;
      mergeError(node ? "no converted member could be read" : "the merge task is gone");
      return;
    }
    TakeGroupSettings(t, node->Data);
    TOutputOptions output;
    const bool built = BuildOutputOptions(t, RunSettings(), output);
    // Only the outputs of this step join their inputs.
    JoinNext = false;
    if (!built || !SetEngineOutput(b, output, t)) {
      mergeError("the joined output " + output.FileName + " cannot be made");
      return;
    }
    b = -1;
  }
  std::vector<int> groupIds;
  for (const QString& id : Merge_ID_LIST) groupIds.push_back(id.toInt());
  Run->SetTaskIds(std::move(groupIds));
  Merge_ID_LIST.clear();
  FFEngine->SetPreviewBitmap(false);
  Form_Convert->PREVIEW_CHECK->setEnabled(false);
  try {
    FFEngine->StartTask(1);
  } catch (const std::exception& e) {
    mergeError(e.what());
  }
}
