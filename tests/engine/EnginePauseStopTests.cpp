// Stopping and pausing running tasks. The long tasks read their input at its own speed ("re"), so a 10-second
// clip is still running when the test acts on it.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "ffbind/FFmpegException.h"

namespace {
// A task converting the 10-second clip in real time.
int AddRealTimeTask(TCustomFFEngine& engine, const std::string& output) {
  TInputOptions input;
  input.ExtOptions = "re=1";
  const int task = engine.AddTask(FixturePath("join_10s.mp4"), &input);
  EXPECT_GE(task, 0) << engine.LastError();
  TOutputOptions record = OutputWith("vcodec=mpeg4\nacodec=mp2");
  EXPECT_TRUE(engine.SetOutputFile(task, output, &record)) << engine.LastError();
  return task;
}

int AddQuickTask(TCustomFFEngine& engine, const std::string& output) {
  const int task = engine.AddTask(FixturePath("h264_aac.mp4"));
  TOutputOptions record = OutputWith("vcodec=mpeg4\nacodec=mp2");
  EXPECT_TRUE(engine.SetOutputFile(task, output, &record)) << engine.LastError();
  return task;
}

// Lets time pass on the main thread, running the calls handed to it meanwhile.
void PumpFor(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < until) {
    ProcessPendingMessages();
    std::this_thread::sleep_for(5ms);
  }
}
}  // namespace

TEST(EngineStop, StopWithWaitWhileTheSecondOfThreeTasksRuns) {
  TFFEngine engine;
  engine.SetProgressInterval(100);
  TEngineEvents events(engine);
  const std::string dir = TempDir("stop");
  AddQuickTask(engine, dir + "/first.avi");
  AddRealTimeTask(engine, dir + "/second.avi");
  AddRealTimeTask(engine, dir + "/third.avi");
  engine.StartTask(1);
  ASSERT_TRUE(events.WaitProgressOf(1));
  const auto stopAt = std::chrono::steady_clock::now();
  engine.StopTasks(true);
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 5s) << "the running task stops after its current packet";
  ASSERT_TRUE(events.WaitAllEnded());

  const auto ends = events.Terminations();
  ASSERT_EQ(ends.size(), 4u);
  const struct {
    int TaskIndex;
    bool Finished;
  } expected[] = {{0, true}, {1, false}, {2, false}, {-1, true}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ends[i].Info.TaskIndex, expected[i].TaskIndex);
    EXPECT_EQ(ends[i].Info.Finished, expected[i].Finished);
    EXPECT_FALSE(ends[i].Info.Exception) << ends[i].Info.ExceptionMsg;
  }
  // The stopped task's output is complete as far as it got: the trailer was written.
  const double duration = ProbeDuration(dir + "/second.avi");
  EXPECT_GT(duration, 0);
  EXPECT_LT(duration, 9);
  engine.ClearTasks();
  EXPECT_FALSE(FileExistsW(dir + "/third.avi")) << "the never-started task's empty output is removed";
}

TEST(EngineStop, StopFromInsideAHandlerDoesNotWaitForItself) {
  // A handler that stops the run, with waiting, while its own task waits for it: on the worker (threaded), on
  // the caller (sequential), on the main thread while the worker waits for the hand-over, and in the handler of
  // a task's end while that end holds the termination lock (sequential).
  const struct {
    int Threads;
    bool MainThread;
    bool FromTermination;
  } cases[] = {{1, false, false}, {0, false, false}, {1, true, false}, {0, false, true}, {1, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Threads << " " << c.MainThread << " " << c.FromTermination);
    std::unique_ptr<TTestMainThread> main;
    if (c.MainThread) main = std::make_unique<TTestMainThread>();
    TFFEngine engine;
    engine.SetProgressInterval(100);
    TEngineEvents events(engine);
    const std::string dir = TempDir("inside");
    if (c.FromTermination) {
      events.TerminateAction = [](TCustomFFEngine* sender, const TTerminateInfo& info) {
        if (info.TaskIndex == 0) sender->StopTasks(true);
      };
      AddQuickTask(engine, dir + "/a.avi");
      AddRealTimeTask(engine, dir + "/b.avi");  // may have started already: stopped while it runs
    } else {
      events.ProgressAction = [](TCustomFFEngine* sender, const TProgressInfo& info) {
        if (info.TaskIndex == 0) sender->StopTasks(true);
      };
      AddRealTimeTask(engine, dir + "/a.avi");
      AddQuickTask(engine, dir + "/b.avi");
    }
    engine.StartTask(c.Threads);
    ASSERT_TRUE(events.WaitAllEnded(20s));
    const auto ends = events.Terminations();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[2].Info.TaskIndex, -1);
    for (int i = 0; i < 2; ++i) {
      const int task = ends[i].Info.TaskIndex;
      EXPECT_EQ(ends[i].Info.Finished, task == 0 && c.FromTermination) << "task " << task;
    }
    if (!c.FromTermination) {
      // The task that never started ends inside StopTasks, the stopped one once its handler has returned.
      EXPECT_EQ(ends[0].Info.TaskIndex, 1);
      EXPECT_EQ(ends[1].Info.TaskIndex, 0);
    }
  }
}

TEST(EngineStop, StopWithWaitOnTheMainThreadRunsTheHandedOverEvents) {
  TTestMainThread main;
  TFFEngine engine;
  engine.SetProgressInterval(100);
  TEngineEvents events(engine);
  // A slow handler keeps the worker inside the hand-over most of the time.
  events.ProgressAction = [](TCustomFFEngine*, const TProgressInfo&) { std::this_thread::sleep_for(30ms); };
  AddRealTimeTask(engine, TempDir("main-stop") + "/out.avi");
  engine.StartTask(1);
  ASSERT_TRUE(events.WaitProgressOf(0));
  engine.StopTasks(true);
  EXPECT_TRUE(events.WaitAllEnded(10s));
  EXPECT_GT(main.HandedOver(), 0);
}

TEST(EngineStop, ClearTasksWaitsUntilTheRunHasEnded) {
  TFFEngine engine;
  TEngineEvents events(engine);
  AddRealTimeTask(engine, TempDir("clear") + "/out.avi");
  engine.StartTask(1);
  try {
    engine.ClearTasks();
    FAIL() << "ClearTasks must be refused while the task runs";
  } catch (const FFmpegException& e) {
    EXPECT_STREQ(e.what(), "Cannot ClearTasks while working.");
  }
  engine.StopTasks(false);
  ASSERT_TRUE(events.WaitAllEnded());
  engine.ClearTasks();
  EXPECT_EQ(engine.TaskCount(), 0);
}

TEST(EnginePause, APausedTaskMakesNoProgressUntilResumed) {
  TTestMainThread main;  // progress is handed to this thread, which must keep running while others are paused
  TFFEngine engine;
  engine.SetProgressInterval(100);
  TEngineEvents events(engine);
  const std::string out = TempDir("pause") + "/out.avi";
  AddRealTimeTask(engine, out);
  engine.StartTask(1);
  ASSERT_TRUE(events.WaitProgressOf(0));
  PumpFor(300ms);

  engine.PauseTasks();
  const std::size_t reports = events.ProgressCount();
  const std::int64_t size = FileSizeOf(out);
  PumpFor(600ms);
  EXPECT_EQ(events.ProgressCount(), reports) << "no progress while paused";
  EXPECT_EQ(FileSizeOf(out), size) << "nothing written while paused";
  EXPECT_TRUE(events.Terminations().empty());

  engine.ResumeTasks();
  PumpFor(400ms);
  EXPECT_GT(events.ProgressCount(), reports) << "resumed";

  // Stopping releases a paused task too.
  engine.PauseTasks();
  engine.StopTasks(true);
  ASSERT_TRUE(events.WaitAllEnded(10s));
  EXPECT_FALSE(events.Terminations()[0].Info.Finished);
}
