// Runs of the engine component: worker threads or the caller's thread, the order and the threads of the
// events, the main-thread hand-over, and the workers' priority.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "EngineTestSupport.h"

namespace {
// Adds count tasks converting the 2-second clip to MPEG-4 in AVI; returns the output names.
std::vector<std::string> AddClipTasks(TCustomFFEngine& engine, int count, const std::string& dir) {
  std::vector<std::string> outputs;
  for (int i = 0; i < count; ++i) {
    const int task = engine.AddTask(FixturePath("h264_aac.mp4"));
    // The engine must hold no tasks yet: the returned index is compared with the loop counter, so
    // a list that already held one task would give 1 where 0 is expected.
    EXPECT_EQ(task, i) << engine.LastError();
    outputs.push_back(dir + "/out" + std::to_string(i) + ".avi");
    TOutputOptions record = OutputWith("vcodec=mpeg4\nacodec=mp2\ns=160x120");
    EXPECT_TRUE(engine.SetOutputFile(task, outputs.back(), &record)) << engine.LastError();
  }
  return outputs;
}
}  // namespace

TEST(EngineRun, ThreeTasksOnOneWorkerEndOneAfterAnother) {
  TFFEngine engine;
  engine.SetProgressInterval(100);
  TEngineEvents events(engine);
  const auto outputs = AddClipTasks(engine, 3, TempDir("three"));
  engine.StartTask(1);
  ASSERT_TRUE(events.WaitAllEnded());

  const auto ends = events.Terminations();
  // Three tasks give one record each, and the all-ended record with index -1 makes the fourth.
  ASSERT_EQ(ends.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Records 0, 1 and 2 must carry their own position as the task index, since a single worker
    // takes the tasks in the order they were added; record 3 must be the closing -1.
    EXPECT_EQ(ends[i].Info.TaskIndex, i < 3 ? i : -1);
    EXPECT_TRUE(ends[i].Info.Finished);
    EXPECT_FALSE(ends[i].Info.Exception) << ends[i].Info.ExceptionMsg;
    EXPECT_NE(ends[i].Thread, std::this_thread::get_id()) << "OnTerminate arrives on a thread of its own";
  }

  // One task at a time: the reports of a task never come before those of the task started before it, and
  // each task ends with its final report (file index -1).
  const auto progress = events.Progress();
  ASSERT_FALSE(progress.empty());
  // Equal neighbours are allowed because a task may report more than once: 0, 0, 1, 2 passes,
  // while 0, 1, 0 fails at its last pair.
  for (std::size_t i = 1; i < progress.size(); ++i)
    EXPECT_LE(progress[i - 1].Info.TaskIndex, progress[i].Info.TaskIndex);
  for (int task = 0; task < 3; ++task) {
    // Searching from the back finds the task's newest report. A task without a report gives
    // rend(), and the assertion stops the test before that iterator is dereferenced.
    auto last = std::find_if(progress.rbegin(), progress.rend(), [&](auto& p) { return p.Info.TaskIndex == task; });
    ASSERT_NE(last, progress.rend()) << task;
    EXPECT_EQ(last->Info.FileIndex, -1) << task;
    // TotalDuration counts microseconds: 2000000 / 1e6 gives 2.0, and roughly 1.8 to 2.2 passes.
    EXPECT_NEAR(last->Info.TotalDuration / 1e6, 2.0, 0.2) << task;
    EXPECT_NE(last->Thread, std::this_thread::get_id());
  }
  // The width of 160 comes from s=160x120 in AddClipTasks, so this shows that the option text took
  // effect in the written file.
  for (const auto& out : outputs) EXPECT_EQ(ProbeStream(out, "v:0", "width"), "160") << out;
}

TEST(EngineRun, TwoWorkersRunAllTasksAndReportTheEndLast) {
  TFFEngine engine;
  TEngineEvents events(engine);
  AddClipTasks(engine, 3, TempDir("two"));
  engine.StartTask(2);
  ASSERT_TRUE(events.WaitAllEnded());
  const auto ends = events.Terminations();
  ASSERT_EQ(ends.size(), 4u);
  std::set<int> tasks;
  // With two workers the tasks may end in any order, so the first three indexes are compared as a
  // set. A task reported twice would leave fewer than three members and fail.
  for (int i = 0; i < 3; ++i) tasks.insert(ends[i].Info.TaskIndex);
  EXPECT_EQ(tasks, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(ends[3].Info.TaskIndex, -1);
}

TEST(EngineRun, ThreadCountZeroRunsEverythingOnTheCaller) {
  TFFEngine engine;
  engine.SetProgressInterval(100);
  TEngineEvents events(engine);
  // Repeated hook calls from one thread collapse into one id, so the final comparison holds only
  // if the hook ran at least once and on this thread alone.
  std::set<std::thread::id> hookThreads;
  engine.OnCustomHook = [&](TCustomFFEngine*, PHookInfo) { hookThreads.insert(std::this_thread::get_id()); };
  const std::string dir = TempDir("seq");
  AddClipTasks(engine, 2, dir);
  const int hooked = engine.AddTask(FixturePath("h264_aac.mp4"));
  TOutputOptions record = OutputWith("vcodec=mpeg4\nan=1");
  record.CustomHook = true;
  ASSERT_TRUE(engine.SetOutputFile(hooked, dir + "/hooked.avi", &record)) << engine.LastError();

  engine.StartTask(0);
  // StartTask returned: every task has ended and every event was raised already.
  const auto ends = events.Terminations();
  // Two clip tasks, the hooked task and the closing -1 record.
  ASSERT_EQ(ends.size(), 4u);
  EXPECT_EQ(ends.back().Info.TaskIndex, -1);
  for (const auto& end : ends) EXPECT_EQ(end.Thread, std::this_thread::get_id());
  for (const auto& p : events.Progress()) EXPECT_EQ(p.Thread, std::this_thread::get_id());
  EXPECT_EQ(hookThreads, (std::set<std::thread::id>{std::this_thread::get_id()}));
}

TEST(EngineRun, ProgressAndPreviewReachTheMainThreadWhenAsked) {
  // The second case keeps the hand-over installed but switches the trigger off, which shows that
  // the setting decides the thread and not the mere presence of a dispatcher.
  const struct {
    bool Trigger;
    bool OnMain;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Trigger);
    // Declared before the engine and so destroyed after it: the hand-over stays installed for the
    // engine's whole life.
    TTestMainThread main;
    TFFEngine engine;
    engine.SetProgressInterval(100);
    engine.SetTriggerEventInMainThread(c.Trigger);
    engine.SetPreviewBitmap(true);
    TEngineEvents events(engine);
    std::vector<std::thread::id> previewThreads;
    engine.OnPreviewBitmap = [&](TCustomFFEngine*, const TPreviewInfo&) {
      previewThreads.push_back(std::this_thread::get_id());
    };
    std::vector<std::thread::id> hookThreads;
    engine.OnCustomHook = [&](TCustomFFEngine*, PHookInfo) { hookThreads.push_back(std::this_thread::get_id()); };
    const int task = engine.AddTask(FixturePath("h264_aac.mp4"));
    TOutputOptions record = OutputWith("vcodec=mpeg4\nan=1");
    record.CustomHook = true;
    ASSERT_TRUE(engine.SetOutputFile(task, TempDir("main") + "/out.avi", &record)) << engine.LastError();
    engine.StartTask(1);
    ASSERT_TRUE(events.WaitAllEnded());  // runs the handed-over calls meanwhile

    const auto progress = events.Progress();
    ASSERT_FALSE(progress.empty());
    // Comparing two booleans covers both cases: with OnMain true every report must be on this
    // thread, with false none may be.
    for (const auto& p : progress) EXPECT_EQ(p.Thread == std::this_thread::get_id(), c.OnMain);
    ASSERT_FALSE(previewThreads.empty());
    for (const auto& t : previewThreads) EXPECT_EQ(t == std::this_thread::get_id(), c.OnMain);
    // The hook always runs on the worker, and OnTerminate on a thread of its own.
    ASSERT_FALSE(hookThreads.empty());
    for (const auto& t : hookThreads) EXPECT_NE(t, std::this_thread::get_id());
    for (const auto& end : events.Terminations()) EXPECT_NE(end.Thread, std::this_thread::get_id());
    // Calls made on the main thread itself are not counted, so the count must be above 0 in the
    // first case and exactly 0 in the second.
    EXPECT_EQ(main.HandedOver() > 0, c.OnMain);
  }
}

TEST(EngineRun, WorkersRunAtTheChosenPriority) {
  const struct {
    TThreadPriority Priority;
    int Nice;
  } cases[] = {{tpLower, 5}, {tpIdle, 19}};
  // On Linux the nice value belongs to the single thread, and getpriority with PRIO_PROCESS
  // accepts a thread id. The raw system call supplies that id without needing a library wrapper
  // for it.
  const auto callerNice = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); };
  const int before = callerNice();
  for (const auto& c : cases) {
    TFFEngine engine;
    engine.SetThreadPriority(c.Priority);
    // With the trigger off the report handler stays on the worker, so the thread id it asks about
    // is the worker's own.
    engine.SetTriggerEventInMainThread(false);
    TEngineEvents events(engine);
    // Nice values run from -20 to 19, so -100 can match no case; if no report arrives, the check
    // below fails instead of passing by chance.
    int nice = -100;
    std::thread::id worker;
    events.ProgressAction = [&](TCustomFFEngine*, const TProgressInfo&) {
      errno = 0;
      nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
      worker = std::this_thread::get_id();
    };
    AddClipTasks(engine, 1, TempDir("nice"));
    engine.StartTask(1);
    // ProgressAction writes nice and worker without a lock, so they are read only after the end of
    // all tasks was recorded.
    ASSERT_TRUE(events.WaitAllEnded());
    EXPECT_EQ(nice, c.Nice) << c.Priority;
    EXPECT_NE(worker, std::this_thread::get_id());
  }
  // The caller's own priority is left alone (whatever it was: the suite may itself run under nice).
  EXPECT_EQ(callerNice(), before);
}
