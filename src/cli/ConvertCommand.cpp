// brenlow-cli convert: converts files with a profile of the catalogue, as the desktop program's run converts
// its tasks: each file is examined with the probe, takes the profile and the options (which change it the way
// the output-setting boxes and the clip, crop and effects dialogs do), and is converted by the engine, with
// the frame effects in the engine's per-frame hook.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CliProgress.h"
#include "cli/ConvertOptions.h"
#include "effects/FrameEffects.h"
#include "engine/FFEngine.h"
#include "model/ConversionRun.h"
#include "model/Folders.h"
#include "model/IniFile.h"
#include "model/OutputSettings.h"
#include "model/ProfileCatalogue.h"
#include "model/ProfileMenu.h"
#include "model/ProgramPaths.h"
#include "model/Settings.h"
#include "model/Task.h"
#include "probe/AVProbe.h"

namespace {
// The ranges and defaults in this text are enforced elsewhere, mostly in ParseConvertArguments, so
// a changed limit (such as 1 to 8 channels) has to be changed in both places.
const char* const kUsage =
    "Usage: brenlow-cli convert [options] FILE...\n"
    "\n"
    "Converts each FILE with a profile of the catalogue (see 'brenlow-cli profiles') into the output folder, as\n"
    "the desktop program does: the output is named after the source with \"_(new)\" (\"_(new_1)\", ... when that\n"
    "file exists; nothing is overwritten). Each output path is printed when its conversion has succeeded.\n"
    "\n"
    "  --profile INDEX|NAME    the profile (default: the one chosen last in the desktop program)\n"
    "  --output-dir DIR        the output folder (default: the current directory); made, with its parents,\n"
    "                          when it does not exist\n"
    "\n"
    "Output settings, as the profile settings offer them:\n"
    "  --size WxH|keep         picture size, or keep the source's size\n"
    "  --video-bitrate KBPS    video bit rate in kbit/s\n"
    "  --audio-bitrate KBPS    audio bit rate in kbit/s (96.5 allowed)\n"
    "  --fps N                 frame rate (29.97 allowed; 0 keeps the source's rate)\n"
    "  --aspect A              Auto (keep the picture's shape with black bands), W:H such as 16:9, or a number\n"
    "  --sample-rate HZ        audio sample rate\n"
    "  --channels N            audio channels, 1 to 8\n"
    "  --volume N|keep         volume, 256 being the original one\n"
    "  --video-encoder NAME    video encoder of the profile's list (x264, x265, vp9, svt-av1, xvid, mpeg4, ...)\n"
    "                          or Default\n"
    "  --audio-encoder NAME    audio encoder of the profile's list (aac, opus, mp3, ac3, ...) or Default\n"
    "\n"
    "Edits:\n"
    "  --clip START,END        convert only this stretch; times as H:M:S, for example 0:1:30.5,0:2:0\n"
    "  --clip-mode MODE        accuracy (decode from the start and cut exactly) or speed (jump to the start);\n"
    "                          default: the desktop program's preference\n"
    "  --crop L,T,R,B          keep the picture from column L and row T up to (not including) column R and row B\n"
    "  --effects SPEC          picture effects, a comma-separated list of NAME=LEVEL with the names brightness,\n"
    "                          contrast, saturation, red, green, blue (-255..255), mosaic (0..30), blur, sharpen,\n"
    "                          emboss (0..10), noise (0..255) and oldfilm (0..30)\n"
    "  --effect-area L,T,R,B   the effects only inside this rectangle of the picture (default: the whole picture)\n"
    "\n"
    "  --loglevel LEVEL        print the libraries' log to stderr from LEVEL on (quiet ... debug)\n"
    "\n"
    "Video profiles need a source with video. Progress goes to stderr. A file that fails is reported and the next\n"
    "one converted. Exit status: 0 all converted, 1 a file failed, the output folder could not be made or the\n"
    "conversion was stopped, 2 wrong arguments.\n"
    "\n"
    "Example:\n"
    "  brenlow-cli convert --profile \"MP4 (H.264)\" --size 640x360 --clip 0:0:10,0:0:40 --effects brightness=20 in.avi\n";

// Returns the exit status for wrong arguments, so a caller can report and leave in one statement.
int Usage(const std::string& error) {
  std::fprintf(stderr, "brenlow-cli convert: %s (see brenlow-cli convert --help)\n", error.c_str());
  return 2;
}

// "FILE: reason"; the probe's own reasons already start with the file's name.
void ReportFailure(const std::string& file, const std::string& reason) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: for
  // in.avi, the reason "in.avi: ..." is printed as it is.
  if (reason.rfind(file + ":", 0) == 0)
    std::fprintf(stderr, "%s\n", reason.c_str());
  else
    std::fprintf(stderr, "%s: %s\n", file.c_str(), reason.c_str());
}

// Failed lets the batch go on with the next file, while Stopped ends it.
enum class TOutcome { Converted, Failed, Stopped };

// Converts one file per call of Convert, with one engine, run and probe kept for the whole batch.
// The engine's callbacks capture this, so the object must stay where it was built. It keeps
// references to the options and the catalogue, which have to outlive it.
class TConverter {
public:
  TConverter(const TConvertOptions& options, TProfileCatalogue& catalogue, int profile, TRunSettings settings)
      : FOptions(options), FCatalogue(catalogue), FProfile(profile), FSettings(std::move(settings)), FRun(FEngine) {
    // Called from inside StartTask, on the same thread. This is where the signal flag takes
    // effect: a conversion is asked to stop at its next report, not at the moment of the key
    // press.
    FEngine.OnProgress = [this](TCustomFFEngine* sender, PProgressInfo info) {
      if (Interrupted()) sender->StopTasks(false);
      if (FPrinter) FPrinter->Report(*info);
    };
    // Events with a negative index do not belong to a task and are passed over; the task's own
    // result is kept for Convert to judge once StartTask has returned.
    FEngine.OnTerminate = [this](TCustomFFEngine*, const TTerminateInfo& info) {
      if (info.TaskIndex < 0) return;
      FResult = info;
      FEnded = true;
    };
  }

  TConversionRun& Run() { return FRun; }

  // Each step builds on the one before: the probe fills the task from the source, the profile sets
  // its output values, the options override those, and AddTask then chooses the output name. A
  // failure at any of them reports the file and leaves the converter ready for the next one.
  TOutcome Convert(const std::string& file, int number, int count) {
    TTree task = NewSourceTask(number, file);
    std::string error;
    if (!ExamineSource(FProbe, task, error)) return Fail(file, error);
    const TFormat& profile = FCatalogue.Profiles[static_cast<std::size_t>(FProfile)];
    // This has to come before ApplyConvertOptions, or the profile would overwrite what the user
    // asked for.
    if (!ApplyProfileToTask(task, FCatalogue, FProfile))
      return Fail(file, "the file has no video, so the video profile \"" + profile.Name +
                            "\" cannot convert it; choose an audio profile (see brenlow-cli profiles)");
    if (!ApplyConvertOptions(FOptions, task, error)) return Fail(file, error);
    // Reads the effect values that ApplyConvertOptions has just stored in the task, so it cannot
    // move up.
    PrepareScratchLines(task);

    // Drops the previous file's task, so the run holds one file at a time.
    FRun.Clear();
    TOutputOptions output;
    if (FRun.AddTask(task, FSettings, error, &output) < 0) return Fail(file, error);
    std::fprintf(stderr, "Current Clip [%d/%d]: %s\n", number, count, output.FileName.c_str());

    TProgressPrinter printer;
    // The printer lives on this call's stack, so the pointer is valid only until it is set back to
    // null below. No return may be added in between.
    FPrinter = &printer;
    // Both are reset so that the previous file's result cannot be taken for this one's if no end
    // event arrives.
    FEnded = false;
    FResult = TTerminateInfo();
    FEngine.StartTask(0);  // sequential: the whole conversion, every event included, on this thread
    // Ends the bar's line before a result or an error is printed.
    printer.Finish();
    FPrinter = nullptr;

    // The order matters: without an end event FResult holds only defaults, and an exception has to
    // be told apart from a stop before Finished is looked at.
    if (!FEnded) return Fail(file, "the conversion did not run");
    if (FResult.Exception) return Fail(file, "the conversion failed: " + FResult.ExceptionMsg);
    if (!FResult.Finished) {
      std::fprintf(stderr, "The conversion was stopped; %s is incomplete.\n", output.FileName.c_str());
      return TOutcome::Stopped;
    }
    // Only the finished path goes to stdout; progress and errors use stderr, so a script can read
    // the paths alone. The flush hands over each path as soon as its file is done, even through a
    // pipe.
    std::printf("%s\n", output.FileName.c_str());
    std::fflush(stdout);
    return TOutcome::Converted;
  }

private:
  static TOutcome Fail(const std::string& file, const std::string& reason) {
    ReportFailure(file, reason);
    return TOutcome::Failed;
  }

  // The effects dialog lays out new scratch lines over the effect rectangle whenever its Old Film value
  // changes; here that happens once, for the first file the effects apply to.
  void PrepareScratchLines(const TTree& task) {
    if (FLinesReady || !task.EffectOn || task.OldFilm == 0) return;
    // The lines are laid out over the width the effects cover: an area from column 100 to 420
    // gives 320, the whole frame gives the source's width.
    const int width = task.EffectWholeFrame ? task.SourceWidth : task.EffectArea.Right - task.EffectArea.Left;
    FrameEffects().RebuildScratchLines(task.OldFilm, width);
    FLinesReady = true;
  }

  const TConvertOptions& FOptions;
  TProfileCatalogue& FCatalogue;
  int FProfile;
  TRunSettings FSettings;
  // The engine has to stay declared above the run: members are built in declaration order, and
  // FRun is constructed with FEngine.
  TFFEngine FEngine;
  TConversionRun FRun;
  TAVProbe FProbe;
  TProgressPrinter* FPrinter = nullptr;
  TTerminateInfo FResult;
  bool FEnded = false;
  bool FLinesReady = false;
};

// Everything that can be checked without a source file is checked first, and the output folder is
// made last, so a wrong argument leaves no empty folder behind.
int RunConvert(const std::vector<std::string>& args) {
  TConvertOptions options;
  std::string error;
  std::vector<std::string> warnings;
  if (!ParseConvertArguments(args, options, error, warnings)) return Usage(error);
  for (const std::string& warning : warnings) std::fprintf(stderr, "brenlow-cli convert: %s\n", warning.c_str());
  if (!options.LogLevel.empty() && !CliSetLogLevel(options.LogLevel)) return 2;

  const TProgramPaths paths = TProgramPaths::ForExecutable();
  TProfileCatalogue catalogue;
  if (!CliLoadCatalogue(paths, catalogue)) return 1;
  const TIniFile setupIni(paths.SetupIni());
  TSetupSettings setup = ReadSetupSettings(setupIni, paths);
  // The settings are matched with the loaded catalogue before Default is used as a profile index
  // below.
  ResolveProfileSettings(setup, catalogue);

  const int profile = options.Profile.empty() ? setup.Default : catalogue.FindProfile(options.Profile);
  // One test covers both a name or index the catalogue does not have and a stored default that no
  // longer fits it.
  if (!catalogue.IsValidIndex(profile))
    return Usage("there is no profile \"" + options.Profile + "\"; 'brenlow-cli profiles' lists them");
  const TFormat& format = catalogue.Profiles[static_cast<std::size_t>(profile)];
  // Refused instead of ignored: --fps 25 with an audio profile ends with status 2 before any file
  // is opened.
  if (!format.IsVideoProfile() && !options.VideoOnlyOption().empty())
    return Usage(options.VideoOnlyOption() + " applies to video profiles only, and \"" + format.Name +
                 "\" is an audio profile");
  if (!CliLoadLibraries()) return 1;

  TRunSettings settings;
  settings.OutputDir = options.OutputDir;
  settings.MergeDir = paths.MergeDir();
  // An explicit --clip-mode wins; the stored preference counts only when the option was not given.
  settings.ClipAccuracy = options.ClipAccuracy.value_or(setup.ClipMode);
  TConverter converter(options, catalogue, profile, settings);
  // As in the desktop program, a run does not start without the old-film clip the effects read.
  if (!converter.Run().OpenOldFilmClip(paths.OldFilmDat(), error)) {
    std::fprintf(stderr, "Can not find required files, please reinstall!\n%s\n", error.c_str());
    return 1;
  }
  // A missing output folder is made as the run starts, as in the desktop program.
  if (!options.OutputDir.empty() && !MakeFolder(options.OutputDir, error)) {
    std::fprintf(stderr, "brenlow-cli convert: %s\n", error.c_str());
    return 1;
  }

  // Ctrl+C stops the conversion cleanly: the output still gets its trailer and stays playable.
  CatchInterrupts();
  bool failed = false;
  const int count = static_cast<int>(options.Files.size());
  for (int i = 0; i < count; ++i) {
    const TOutcome outcome = converter.Convert(options.Files[static_cast<std::size_t>(i)], i + 1, count);
    if (outcome != TOutcome::Converted) failed = true;
    // The flag is tested as well because a signal can arrive outside the progress reports, for
    // example while a file is being examined.
    if (outcome == TOutcome::Stopped || Interrupted()) break;
  }
  ReleaseInterrupts();
  return failed ? 1 : 0;
}

// Its constructor runs during static initialisation, before main. UsesSound keeps its default of
// false, as converting plays nothing.
const TCliCommandRegistration kRegistration(
    TCliCommand{"convert", "convert files with a profile of the catalogue", kUsage, RunConvert});
}  // namespace
