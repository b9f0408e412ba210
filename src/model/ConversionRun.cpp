/*
 * Feeds tasks to the engine and applies their effects to the frames it hands back. AddTask gets an
 * engine index for the input, then sets the output; SetEngineOutput keeps the output's UserTag
 * under that index and a copy of the effect settings under the TaskID. CustomHook follows the same
 * path back, from index to tag to settings. Apart from this, ExamineSource fills a task with what
 * the probe reports.
 */
#include "model/ConversionRun.h"

#include "effects/FrameEffects.h"
#include "engine/FFEngine.h"
#include "model/Task.h"
#include "probe/AVProbe.h"

// A start past the end gives an empty text, where substr could throw. From "ab\r\ncd" with at 1
// and count 4 the piece is "b\r\nc", cut to "b".
std::string CutOnLine(const std::string& text, std::size_t at, std::size_t count) {
  if (at >= text.size()) return std::string();
  std::string piece = text.substr(at, count);
  const std::size_t end = piece.find_first_of("\r\n");
  if (end != std::string::npos) piece.erase(end);
  return piece;
}

namespace {
std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}
}  // namespace

std::string ReadSourceFacts(TAVProbe& probe, TTree& task) {
  const std::string info = probe.GetFormatInfoText();
  const std::size_t d = info.find("Duration:");
  // The label and a space take 10 characters; the next 8 have room for a time such as 00:03:25.
  if (d != std::string::npos) task.DurationText = CutOnLine(info, d + 10, 8);
  const std::size_t s = info.find("File Size:");
  if (s != std::string::npos) {
    std::size_t e = info.find('\r', s);
    // The size starts at s + 11, after the label and a space, and at most 40 characters of it are
    // taken: with s = 100, from 111 up to 151. The test below keeps e - s - 11 from wrapping below
    // zero.
    if (e == std::string::npos || e > s + 51) e = std::min(s + 51, info.size());
    if (e > s + 11) task.SizeText = UpperCase(info.substr(s + 11, e - s - 11));
  }
  TFileStreamInfo fileInfo;
  if (probe.GetFileStreamInfo(fileInfo)) task.Duration = fileInfo.Duration;
  task.HasAudio = probe.AudioStreamCount() > 0;
  // A cover picture of a music file counts as a video stream but makes no video of it.
  const int video = probe.FirstRealVideoStreamIndex();
  task.HasVideo = video >= 0;
  TVideoStreamInfo videoInfo;
  if (task.HasVideo && probe.GetVideoStreamInfoByIndex(video, videoInfo)) {
    task.SourceWidth = videoInfo.Width;
    task.SourceHeight = videoInfo.Height;
  }
  return info;
}

bool ExamineSource(TAVProbe& probe, TTree& task, std::string& error) {
  bool opened = false;
  try {
    opened = probe.OpenFile(task.SourceFile);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (opened) ReadSourceFacts(probe, task);
  // The text of an exception is kept; otherwise the probe's own text is used, read before
  // CloseFile.
  if (!opened && error.empty()) error = probe.LastError().empty() ? "cannot be opened" : probe.LastError();
  probe.CloseFile();
  return opened;
}

namespace {
// The same field of both records, for reading and writing alike.
template <typename TFrom, typename TTo>
void CopyEffectFields(const TFrom& from, TTo& to) {
  to.EffectOn = from.EffectOn;
  to.EffectWholeFrame = from.EffectWholeFrame;
  to.EffectArea.Left = from.EffectArea.Left;
  to.EffectArea.Top = from.EffectArea.Top;
  to.EffectArea.Right = from.EffectArea.Right;
  to.EffectArea.Bottom = from.EffectArea.Bottom;
  to.Brightness = from.Brightness;
  to.Mosaic = from.Mosaic;
  to.Contrast = from.Contrast;
  to.Saturation = from.Saturation;
  to.Blur = from.Blur;
  to.Sharpen = from.Sharpen;
  to.Emboss = from.Emboss;
  to.Noise = from.Noise;
  to.OldFilm = from.OldFilm;
  to.Red = from.Red;
  to.Green = from.Green;
  to.Blue = from.Blue;
}
}  // namespace

TEffectSettings EffectSettingsOf(const TTree& task) {
  TEffectSettings effects;
  CopyEffectFields(task, effects);
  return effects;
}

void StoreEffectSettings(const TEffectSettings& effects, TTree& task) { CopyEffectFields(effects, task); }

TConversionRun::TConversionRun(TCustomFFEngine& engine) : FEngine(engine) {
  // The lambda holds this, so the destructor must unbind it, and the engine has to outlive the
  // run.
  FEngine.OnCustomHook = [this](TCustomFFEngine*, PHookInfo info) { CustomHook(*info); };
}

TConversionRun::~TConversionRun() {
  FEngine.OnCustomHook = nullptr;
  CloseOldFilmClip();
}

void TConversionRun::Clear() {
  FEngine.ClearTasks();
  FTaskIds.clear();
  FUserTags.clear();
  FEffects.clear();
}

int TConversionRun::AddEngineInput(int t, const TInputOptions& input, bool first, std::string& error) {
  if (first) {
    const int index = FEngine.AddTask(input.FileName, &input);
    if (index < 0) error = FEngine.LastError();
    return index;
  }
  if (FEngine.AddInputFile(t, input.FileName, &input)) return t;
  error = FEngine.LastError();
  return -1;
}

bool TConversionRun::SetEngineOutput(int t, const TTree& task, const TOutputOptions& output, bool stopRequested,
                                     std::string& error) {
  if (!FEngine.SetOutputFile(t, output.FileName, &output)) {
    error = FEngine.LastError();
    FEngine.RemoveTask(t);
    // FUserTags is indexed like the engine's tasks, so the removed task's entry goes too and later
    // entries move down by one.
    if (t < static_cast<int>(FUserTags.size())) FUserTags.erase(FUserTags.begin() + t);
    return false;
  }
  // -1 marks an index without a tag. With one entry and t = 2 the list grows to three, and entries
  // 1 and 2 start at -1.
  if (t >= static_cast<int>(FUserTags.size())) FUserTags.resize(static_cast<std::size_t>(t) + 1, -1);
  // Only the first output of an engine task names its task.
  if (FUserTags[static_cast<std::size_t>(t)] == -1) FUserTags[static_cast<std::size_t>(t)] = output.UserTag;
  if (!stopRequested) {
    FTaskIds.push_back(task.TaskID);
    FEffects[task.TaskID] = EffectSettingsOf(task);
  }
  return true;
}

// The engine task exists before the output options are built, so a later failure has to remove it
// again: here directly, or inside SetEngineOutput. output is written only on success.
int TConversionRun::AddTask(TTree& task, const TRunSettings& settings, std::string& error, TOutputOptions* output) {
  const TInputOptions input = BuildInputOptions(task, settings);
  const int t = AddEngineInput(-1, input, true, error);
  if (t < 0) return -1;
  TOutputOptions out;
  if (!BuildOutputOptions(task, settings, out)) {
    error = "the task has no profile or is already converted";
    FEngine.RemoveTask(t);
    return -1;
  }
  if (!SetEngineOutput(t, task, out, settings.StopRequested, error)) return -1;
  if (output) *output = out;
  return t;
}

// The pointer leads into the map and stays valid until Clear or the end of the run.
const TEffectSettings* TConversionRun::EffectSettingsFor(int taskId) const {
  const auto found = FEffects.find(taskId);
  return found == FEffects.end() ? nullptr : &found->second;
}

bool TConversionRun::OpenOldFilmClip(const std::string& fileName, std::string& error) {
  CloseOldFilmClip();
  if (!FOldFilm.OpenFile(fileName)) {
    error = FOldFilm.LastError();
    return false;
  }
  FrameEffects().SetOldFilmSource(&FOldFilm);
  FOldFilmInstalled = true;
  return true;
}

void TConversionRun::CloseOldFilmClip() {
  // The pipeline is shared, so the source is withdrawn only if it is still this run's, and before
  // the file behind it is closed.
  if (FOldFilmInstalled && FrameEffects().OldFilmSource() == &FOldFilm) FrameEffects().SetOldFilmSource(nullptr);
  FOldFilmInstalled = false;
  FOldFilm.CloseFile();
}

void TConversionRun::CustomHook(THookInfo& info) {
  if (!info.Bitmap || info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(FUserTags.size())) return;
  // Without settings for the tag, or with EffectOn off, the frame and Update stay as they came.
  const auto found = FEffects.find(FUserTags[static_cast<std::size_t>(info.TaskIndex)]);
  if (found == FEffects.end() || !found->second.EffectOn) return;
  ApplyFrameEffects(*info.Bitmap, found->second);
  info.Update = true;
}
