// A conversion run without a window: source facts from the probe, tasks turned into engine tasks, the effects
// applied in the engine's frame hook to the frames of the task they belong to, the old-film clip.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/TestSupport.h"
#include "effects/FrameEffects.h"
#include "engine/FFEngine.h"
#include "ffbind/Bitmap24.h"
#include "model/ConversionRun.h"
#include "model/ProfileCatalogue.h"
#include "model/OutputSettings.h"
#include "model/Task.h"
#include "model/TaskTestSupport.h"
#include "probe/AVProbe.h"

namespace {
// The mean of all colour values of the first picture of a file; -1 when none can be read.
double MeanOfFirstPicture(const std::string& file) {
  TAVProbe probe;
  if (!probe.OpenFile(file) || !probe.DecodeNextFrame(-1)) return -1;
  TBitmap24 bitmap;
  if (!probe.GetBitmap(bitmap) || bitmap.Width() == 0) return -1;
  double sum = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width() * 3; ++x) sum += row[x];
  }
  return sum / (bitmap.Width() * 3.0 * bitmap.Height());
}

struct TRunResult {
  std::vector<TTerminateInfo> Ends;
};

TRunResult RunSequentially(TCustomFFEngine& engine) {
  TRunResult result;
  engine.OnTerminate = [&](TCustomFFEngine*, const TTerminateInfo& info) {
    if (info.TaskIndex >= 0) result.Ends.push_back(info);
  };
  engine.StartTask(0);
  engine.OnTerminate = nullptr;
  return result;
}
}  // namespace

TEST(ConversionRun, ExamineSourceReadsTheFactsOfTheSource) {
  struct TCase {
    const char* Fixture;
    bool Opens, HasVideo, HasAudio;
    int Width, Height;
    std::int64_t Duration;  // microseconds, 0: not checked
  };
  const TCase cases[] = {
      {"h264_aac.mp4", true, true, true, 320, 240, 2000000},
      {"audio.mp3", true, false, true, 0, 0, 3000000},
      {"cover.mp3", true, false, true, 0, 0, 0},  // the cover picture is no video
      {"noduration.h264", true, true, false, 320, 240, 0},
      {"not_media.txt", false, false, false, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fixture);
    TAVProbe probe;
    TTree task = NewSourceTask(1, FixturePath(c.Fixture));
    std::string error;
    ASSERT_EQ(ExamineSource(probe, task, error), c.Opens) << error;
    EXPECT_FALSE(probe.IsOpen());
    if (!c.Opens) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(task.HasVideo, c.HasVideo);
    EXPECT_EQ(task.HasAudio, c.HasAudio);
    EXPECT_EQ(task.SourceWidth, c.Width);
    EXPECT_EQ(task.SourceHeight, c.Height);
    if (c.Duration) {
      EXPECT_NEAR(static_cast<double>(task.Duration), static_cast<double>(c.Duration), 100000.0);
      EXPECT_EQ(task.DurationText, c.Duration == 2000000 ? "00:00:02" : "00:00:03");
    }
    EXPECT_FALSE(task.SizeText.empty());
    EXPECT_EQ(task.SizeText.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << task.SizeText;
  }
}

TEST(ConversionRun, EffectSettingsTravelBetweenTaskAndPipeline) {
  TTree task;
  task.EffectOn = true;
  task.EffectWholeFrame = false;
  task.EffectArea = {1, 2, 30, 40};
  task.Brightness = 10, task.Mosaic = 2, task.Contrast = -3, task.Saturation = 4, task.Blur = 5, task.Sharpen = 6;
  task.Emboss = 7, task.Noise = 8, task.OldFilm = 9, task.Red = -10, task.Green = 11, task.Blue = 12;
  const TEffectSettings effects = EffectSettingsOf(task);
  EXPECT_TRUE(effects.EffectOn);
  EXPECT_EQ(effects.EffectArea, (TEffectRect{1, 2, 30, 40}));
  EXPECT_EQ(effects.Brightness, 10);
  EXPECT_EQ(effects.OldFilm, 9);
  EXPECT_EQ(effects.Blue, 12);
  TTree back;
  StoreEffectSettings(effects, back);
  EXPECT_EQ(EffectSettingsOf(back), effects);
}

// Three tasks of which only the middle one has effects (white by brightness); a task in between fails to get
// its output, so engine task indices and the tasks behind them no longer line up by position: the effects must
// still reach exactly the frames of their own task.
TEST(ConversionRun, EffectsReachOnlyTheFramesOfTheirTask) {
  const std::string dir = TempDir("run");
  TFFEngine engine;
  TConversionRun run(engine);
  TRunSettings settings;
  settings.OutputDir = dir;

  std::vector<TTree> tasks;
  tasks.push_back(FixtureTask("h264_aac.mp4", 10, "AVI (Xvid)"));
  tasks.push_back(FixtureTask("h264_aac.mp4", 11, "AVI (Xvid)"));
  tasks.push_back(FixtureTask("mpeg4_mp3.avi", 12, "AVI (Xvid)"));
  tasks.push_back(FixtureTask("mpeg4_mp3.avi", 13, "AVI (Xvid)"));
  tasks[2].EffectOn = true;
  tasks[2].EffectWholeFrame = true;
  tasks[2].Brightness = 255;

  std::string error;
  std::vector<std::string> outputs;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    TRunSettings taskSettings = settings;
    if (i == 1) taskSettings.OutputDir = dir + "/no/such/folder";
    TOutputOptions output;
    const int t = run.AddTask(tasks[i], taskSettings, error, &output);
    if (i == 1) {
      EXPECT_EQ(t, -1);
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_GE(t, 0) << error;
    EXPECT_EQ(output.UserTag, tasks[i].TaskID);
    EXPECT_TRUE(output.CustomHook == tasks[i].EffectOn);
    outputs.push_back(output.FileName);
  }
  EXPECT_EQ(engine.TaskCount(), 3);
  EXPECT_EQ(run.TaskIds(), (std::vector<int>{10, 12, 13}));
  ASSERT_NE(run.EffectSettingsFor(12), nullptr);
  EXPECT_EQ(run.EffectSettingsFor(11), nullptr);

  const TRunResult result = RunSequentially(engine);
  ASSERT_EQ(result.Ends.size(), 3u);
  for (const TTerminateInfo& end : result.Ends) EXPECT_TRUE(end.Finished && !end.Exception) << end.ExceptionMsg;

  const double plain = MeanOfFirstPicture(outputs[0]);
  const double white = MeanOfFirstPicture(outputs[1]);
  const double after = MeanOfFirstPicture(outputs[2]);
  EXPECT_GT(plain, 20);
  EXPECT_LT(plain, 200);
  EXPECT_GT(white, 245);
  EXPECT_LT(after, 200);
  // The whole frame was taken: the stored rectangle is the frame's size.
  const TEffectSettings* effects = run.EffectSettingsFor(12);
  ASSERT_NE(effects, nullptr);
  EXPECT_EQ(effects->EffectArea.Width(), tasks[2].SourceWidth);
  EXPECT_GT(effects->EffectArea.Height(), 0);

  // A new run forgets the old one.
  run.Clear();
  EXPECT_EQ(engine.TaskCount(), 0);
  EXPECT_TRUE(run.TaskIds().empty());
  EXPECT_EQ(run.EffectSettingsFor(12), nullptr);
}

// A clip of seconds 3 to 5 of a file whose only key frame is at its beginning, in both clip modes: "Speed"
// seeks the input (and decodes the 3 s before the start point), "Accuracy" reads it from the beginning. Both
// give two seconds, the sound starting with the pictures.
TEST(ConversionRun, ClipModesGiveTheClipAndNothingBeforeIt) {
  for (const bool accuracy : {false, true}) {
    SCOPED_TRACE(accuracy ? "Accuracy" : "Speed");
    const std::string dir = TempDir("clip");
    TFFEngine engine;
    TConversionRun run(engine);
    TRunSettings settings;
    settings.OutputDir = dir;
    settings.ClipAccuracy = accuracy;
    TTree task = FixtureTask("join_10s.mp4", 20, "AVI (Xvid)");
    task.ClipOn = true;
    task.ClipStart = 3000000;
    task.ClipEnd = 5000000;
    std::string error;
    TOutputOptions output;
    ASSERT_GE(run.AddTask(task, settings, error, &output), 0) << error;
    const TRunResult result = RunSequentially(engine);
    ASSERT_EQ(result.Ends.size(), 1u);
    ASSERT_TRUE(result.Ends[0].Finished && !result.Ends[0].Exception) << result.Ends[0].ExceptionMsg;

    const auto probe = [&](const std::string& entries) {
      return RunCommand("ffprobe -v error " + entries + " -of default=nw=1:nk=1 " + ShellQuote(output.FileName));
    };
    EXPECT_NEAR(std::strtod(probe("-show_entries format=duration").c_str(), nullptr), 2.0, 0.05);
    const double videoStart = std::strtod(probe("-select_streams v -show_entries stream=start_time").c_str(), nullptr);
    const double audioStart = std::strtod(probe("-select_streams a -show_entries stream=start_time").c_str(), nullptr);
    EXPECT_NEAR(audioStart, videoStart, 0.05);
  }
}

TEST(ConversionRun, JoiningStepKeepsTaskIdsAndFinishedTasksAreRefused) {
  const std::string dir = TempDir("run");
  TFFEngine engine;
  TConversionRun run(engine);
  TRunSettings settings;
  settings.OutputDir = dir;
  settings.StopRequested = true;
  TTree task = FixtureTask("audio.wav", 5, "MP3 Audio");
  std::string error;
  ASSERT_GE(run.AddTask(task, settings, error), 0) << error;
  EXPECT_TRUE(run.TaskIds().empty());

  TTree done = FixtureTask("audio.wav", 6, "MP3 Audio");
  done.State = StateDone;
  settings.StopRequested = false;
  EXPECT_EQ(run.AddTask(done, settings, error), -1);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(engine.TaskCount(), 1);
  // The joined outputs are then named after their merged items.
  run.SetTaskIds({40});
  EXPECT_EQ(run.TaskIds(), std::vector<int>{40});
}

TEST(ConversionRun, OldFilmClipIsInstalledWhileOpen) {
  TFFEngine engine;
  std::string error;
  {
    TConversionRun run(engine);
    EXPECT_FALSE(run.OpenOldFilmClip(TempDir("nofilm") + "/oldfilm.dat", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FrameEffects().OldFilmSource(), nullptr);

    error.clear();
    ASSERT_TRUE(run.OpenOldFilmClip(BinDir() + "/data/oldfilm.dat", error)) << error;
    EXPECT_NE(FrameEffects().OldFilmSource(), nullptr);
    run.CloseOldFilmClip();
    EXPECT_EQ(FrameEffects().OldFilmSource(), nullptr);
    ASSERT_TRUE(run.OpenOldFilmClip(BinDir() + "/data/oldfilm.dat", error)) << error;
    EXPECT_TRUE(static_cast<bool>(engine.OnCustomHook));
  }
  // The run gives everything back when it goes.
  EXPECT_EQ(FrameEffects().OldFilmSource(), nullptr);
  EXPECT_FALSE(static_cast<bool>(engine.OnCustomHook));
}
