#pragma once
// The records of a merge task and of its members, as the main window builds them from the merge dialog's
// result: a merge task stands for one joined output, its member nodes for the files joined into it.
#include <cstdint>
#include <string>
#include <vector>

#include "model/Task.h"

class TAVProbe;

// The task-list caption of a merged item: the file-name part of its name.
std::string MergedItemCaption(const std::string& name);

// A new merge task named name: no profile yet ("---"), original volume, its name as source and output name.
TTree NewMergeTask(int taskId, const std::string& name);

// A member node for path: its name and identifier, original volume, and the source facts read with probe. A
// file the probe cannot open is a member all the same, with no facts (the run leaves it out of the joined
// file); false then, with the probe's reason in error.
bool NewMergeMember(TAVProbe& probe, int taskId, const std::string& path, TTree& member, std::string& error);

// A duration in microseconds as "HH:MM:SS" (the hours not wrapped at a day).
std::string HoursMinutesSeconds(std::int64_t microseconds);

// Takes the facts of its members into a merge task: Duration (the sum of the members' lengths; a length that
// is not known counts nothing), DurationText, HasVideo (some member has video), the picture size of the first
// member, and with a profile the estimated size over the summed duration.
void SumMergeMembers(TTree& task, const std::vector<const TTree*>& members);

// The text lines under a task's "Effect" node: one per effect level that is not 0, "Brightness = 20" ...
std::vector<std::string> EffectNodeLines(const TTree& task);
