/*
 * Builds a new task's record, replacing the struct's 0 defaults by -1 where 0 would not mean "no
 * profile" or "original volume".
 */
#include "model/Task.h"

#include <filesystem>

TTree NewSourceTask(int taskId, const std::string& sourceFile) {
  TTree t;
  t.TaskID = taskId;
  t.SourceFile = sourceFile;
  t.Caption = std::filesystem::path(sourceFile).filename().string();
  t.ProfileName = NoValueText;
  t.EstimatedSize = NoValueText;
  t.State = NoValueText;
  t.ProfileIndex = -1;
  t.Volume = -1;
  t.OutputName = sourceFile;
  return t;
}
