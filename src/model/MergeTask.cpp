/*
 * Builds the tree records for a joined output and for the files that go into it, then folds the
 * members' facts into the task's own record. NewMergeMember has to fill the member records before
 * SumMergeMembers reads their lengths, video flags and picture sizes.
 */
#include "model/MergeTask.h"

#include <filesystem>

#include "model/ConversionRun.h"
#include "model/OutputSettings.h"
#include "model/TextValues.h"

std::string MergedItemCaption(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  // "clips/Trip 2.5" gives "Trip 2.5"; a name that ends in a slash gives an empty caption.
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

TTree NewMergeTask(int taskId, const std::string& name) {
  TTree t;
  t.TaskID = taskId;
  t.SourceFile = t.OutputName = name;
  t.Caption = MergedItemCaption(name);
  t.IsMerge = true;
  t.ProfileName = t.EstimatedSize = t.State = NoValueText;
  // SumMergeMembers tests for this -1 and leaves the size text alone until a profile is applied.
  t.ProfileIndex = -1;
  t.Volume = -1;
  return t;
}

bool NewMergeMember(TAVProbe& probe, int taskId, const std::string& path, TTree& member, std::string& error) {
  // Clears a reused record first, so no facts of an earlier file survive a failed probe.
  member = TTree();
  member.SourceFile = path;
  member.Caption = std::filesystem::path(path).filename().string();
  member.TaskID = taskId;
  member.Volume = -1;
  return ExamineSource(probe, member, error);
}

std::string HoursMinutesSeconds(std::int64_t microseconds) {
  // "HH:MM:SS.mmm" without its milliseconds.
  const std::string text = FormatDuration(microseconds);
  // Drops the last four characters: "01:02:03.456" becomes "01:02:03".
  return text.substr(0, text.size() - 4);
}

void SumMergeMembers(TTree& task, const std::vector<const TTree*>& members) {
  std::int64_t sum = 0;
  bool video = false;
  for (const TTree* member : members) {
    // An unknown length of -1 would otherwise shorten the sum.
    if (member->Duration > 0) sum += member->Duration;
    video = video || member->HasVideo;
  }
  task.Duration = sum;
  task.DurationText = HoursMinutesSeconds(sum);
  task.HasVideo = video;
  task.SourceWidth = members.empty() ? 0 : members.front()->SourceWidth;
  task.SourceHeight = members.empty() ? 0 : members.front()->SourceHeight;
  if (task.ProfileIndex != -1) task.EstimatedSize = EstimateSize(task, sum);
}

std::vector<std::string> EffectNodeLines(const TTree& t) {
  const std::pair<const char*, int> levels[] = {
      {"Brightness = ", t.Brightness}, {"Contrast = ", t.Contrast}, {"Saturation = ", t.Saturation},
      {"Mosaic = ", t.Mosaic},         {"Blur = ", t.Blur},         {"Sharpen = ", t.Sharpen},
      {"Emboss = ", t.Emboss},         {"Noise = ", t.Noise},       {"Old Film = ", t.OldFilm},
      {"Red = ", t.Red},               {"Green = ", t.Green},       {"Blue = ", t.Blue}};
  std::vector<std::string> lines;
  // Negative levels are listed too, and the lines keep the table's order.
  for (const auto& [text, level] : levels)
    if (level != 0) lines.push_back(text + std::to_string(level));
  return lines;
}
