// The run controller on its own, with a real engine and no window: the states a batch goes through when it is
// paused and stopped, when it runs to its end (with and without merged items) and when it is stopped while its
// merged items are being joined; the after-done action follows only a batch that was not stopped.
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/RunController.h"
#include "common/TestSupport.h"
#include "engine/FFEngine.h"
#include "model/OutputSettings.h"
#include "model/ProfileCatalogue.h"
#include "probe/AVProbe.h"

namespace fs = std::filesystem;

namespace {
class RunController : public ::testing::Test {
protected:
  void SetUp() override {
    Settings.OutputDir = TempDir("output");
    Settings.MergeDir = TempDir("merge") + "/";
    QObject::connect(&Run, &TRunController::StateChanged, [this](TRunState s) { States.push_back(s); });
    QObject::connect(&Run, &TRunController::BatchEnded, [this](bool afterDone) { AfterDone.push_back(afterDone); });
    QObject::connect(&Run, &TRunController::TaskFinished, [this](int t) { Finished.push_back(Run.TaskIdOf(t)); });
    Engine.OnProgress = [this](TCustomFFEngine*, PProgressInfo) { ++Progress; };
  }
  void TearDown() override { Run.Shutdown(); }

  // A merged item of two fixtures; its joined output is "Merged Item 1_(new).mpg".
  void AddMergedItem() {
    TTree group = FixtureTask("h264_aac.mp4", 10, "MPEG-1 Video");
    group.IsMerge = true;
    group.SourceFile = group.OutputName = group.Caption = "Merged Item 1";
    const TTree first = FixtureTask("h264_aac.mp4", 11, "MPEG-1 Video");
    const TTree second = FixtureTask("mpeg4_mp3.avi", 12, "MPEG-1 Video");
    std::string reason;
    ASSERT_TRUE(Run.AddMergeGroup(group, {&first, &second}, reason)) << reason;
  }

  bool WaitForState(TRunState state) { return WaitFor([&] { return Run.State() == state; }, 60000); }

  TFFEngine Engine;
  TRunController Run{Engine};
  TRunSettings Settings;
  std::vector<TRunState> States;
  std::vector<bool> AfterDone;
  std::vector<int> Finished;  // the TaskIDs behind the tasks that finished
  std::atomic<int> Progress{0};
};
}  // namespace

TEST_F(RunController, StopDuringPauseEndsTheBatchWithoutItsAfterDone) {
  ASSERT_TRUE(Run.NewBatch(Settings));
  // x264 at 1080p: slow enough to be caught running, also on a quick machine (HD MPEG-2 of this file takes under
  // a second there).
  TTree task = FixtureTask("join_10s.mp4", 1, "HD MP4 1080p");
  std::string reason;
  ASSERT_TRUE(Run.AddTask(task, reason)) << reason;
  EXPECT_EQ(Run.EngineTag(), -1);

  Run.Start();
  EXPECT_EQ(Run.State(), rsConverting);
  EXPECT_EQ(Run.EngineTag(), 1);
  ASSERT_TRUE(WaitFor([&] { return Progress > 0; }, 30000));
  Run.Pause();
  EXPECT_EQ(Run.State(), rsPaused);
  // Requests that do not fit the state change nothing.
  Run.Start();
  Run.Pause();
  EXPECT_EQ(Run.State(), rsPaused);

  Run.Stop(true);
  EXPECT_EQ(Run.State(), rsStopping);  // the stopped task's end is on its way
  Run.Pause();
  Run.Resume();
  EXPECT_EQ(Run.State(), rsStopping);
  ASSERT_TRUE(WaitForState(rsFinished));
  EXPECT_EQ(States, (std::vector<TRunState>{rsConverting, rsPaused, rsStopping, rsFinished}));
  EXPECT_EQ(AfterDone, std::vector<bool>{false});
  EXPECT_TRUE(Finished.empty());  // a stopped task did not finish
  EXPECT_EQ(Run.EngineTag(), 0);

  Run.Finish();
  EXPECT_EQ(Run.State(), rsIdle);
  EXPECT_FALSE(Run.StoppedByUser());
  EXPECT_TRUE(Run.NewBatch(Settings));  // nothing of the stopped batch holds the engine
}

TEST_F(RunController, ABatchRunToItsEndIsFollowedByItsAfterDone) {
  const struct {
    const char* Name;
    bool Merged;
    std::vector<TRunState> States;
    std::vector<int> Finished;
    const char* Output;
  } cases[] = {
      {"two tasks", false, {rsConverting, rsFinished}, {1, 2}, "mpeg4_mp3_(new).mpg"},
      // The members finish one by one for their item, then the joined output.
      {"a merged item", true, {rsConverting, rsJoining, rsFinished}, {10, 10, 10}, "Merged Item 1_(new).mpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    States.clear();
    AfterDone.clear();
    Finished.clear();
    ASSERT_TRUE(Run.NewBatch(Settings));
    if (c.Merged) {
      AddMergedItem();
    } else {
      TTree first = FixtureTask("h264_aac.mp4", 1, "MPEG-1 Video");
      TTree second = FixtureTask("mpeg4_mp3.avi", 2, "MPEG-1 Video");
      std::string reason;
      ASSERT_TRUE(Run.AddTask(first, reason) && Run.AddTask(second, reason)) << reason;
    }
    Run.Start();
    ASSERT_TRUE(WaitForState(rsFinished));
    EXPECT_EQ(States, c.States);
    EXPECT_EQ(AfterDone, std::vector<bool>{true});
    EXPECT_EQ(Finished, c.Finished);
    EXPECT_TRUE(fs::is_regular_file(Settings.OutputDir + "/" + c.Output));

    std::vector<std::string> temporary;
    for (const TMergeGroup& group : Run.MergeGroups())
      temporary.insert(temporary.end(), group.TemporaryFiles.begin(), group.TemporaryFiles.end());
    EXPECT_EQ(temporary.size(), c.Merged ? 2u : 0u);
    for (const std::string& file : temporary) EXPECT_TRUE(fs::exists(file)) << file;
    Run.Finish();
    // The converted members were only material for the joined output.
    for (const std::string& file : temporary) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_EQ(Run.State(), rsIdle);
    EXPECT_EQ(Run.EngineTag(), 0);
  }
}

TEST_F(RunController, StoppingWhileMergedItemsAreJoinedEndsTheBatchWithoutItsAfterDone) {
  const struct {
    const char* Name;
    bool HeldFirst;  // paused until the joining task has started, then stopped
    std::vector<TRunState> States;
  } cases[] = {
      // Before the joining step has started its task: nothing runs, the batch ends at once.
      {"before its task starts", false, {rsConverting, rsJoining, rsStopping, rsFinished}},
      {"while its task is held", true, {rsConverting, rsJoining, rsPaused, rsStopping, rsFinished}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    States.clear();
    AfterDone.clear();
    ASSERT_TRUE(Run.NewBatch(Settings));
    AddMergedItem();
    Run.Start();
    ASSERT_TRUE(WaitForState(rsJoining));
    if (c.HeldFirst) {
      Run.Pause();
      EXPECT_EQ(Run.State(), rsPaused);
      // The joining step still comes, and its task waits at once.
      ASSERT_TRUE(WaitFor([&] { return !Run.JoinTimer->isActive() && Run.TaskCount() == 1; }, 30000));
      EXPECT_EQ(Run.State(), rsPaused);
      EXPECT_EQ(Run.TaskIdOf(0), 10);
    }
    Run.Stop(true);
    ASSERT_TRUE(WaitForState(rsFinished));
    EXPECT_EQ(States, c.States);
    EXPECT_EQ(AfterDone, std::vector<bool>{false});
    EXPECT_FALSE(Run.JoinTimer->isActive());
    Run.Finish();
    EXPECT_TRUE(fs::is_empty(Settings.MergeDir));
  }
}
