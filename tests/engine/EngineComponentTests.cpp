// The engine component's operations without a long run: records and their defaults, properties, adding files
// and the reasons it fails, and what may not be done while a run is active.
#include <gtest/gtest.h>

#include <stdexcept>

#include "EngineTestSupport.h"
#include "ffbind/FFmpegException.h"

namespace {
// Drives the engine through its public calls and checks return values, LastError, thrown messages
// and termination events. Failures show in two ways: a file or option that cannot be used gives -1
// or false with a text in LastError, while a call with a bad index or during a run throws. ErrorOf
// turns the second kind into a string by running the callable and returning the message, or an
// empty string if nothing was thrown; anything not derived from std::exception passes through. The
// tests of active runs use tasks without outputs, or no tasks at all, so they need no timing. A
// started engine counts as working until ClearTasks, even after its last task has ended.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}
}  // namespace

TEST(EngineComponent, FreshRecordsCarryTheirDefaults) {
  TFFEngine engine;
  // The fields get values other than the defaults first, so the checks show that the call resets a
  // used record and does not merely leave a new one alone.
  TInputOptions input;
  input.FileName = "x";
  input.StartTime = 5;
  input.ProgramId = 3;
  engine.InitInputOptions(input);
  EXPECT_TRUE(input.FileName.empty());
  // The smallest 64-bit integer, which leaves 0 and ordinary negative times usable as real start
  // times.
  EXPECT_EQ(input.StartTime, static_cast<std::int64_t>(0x8000000000000000ULL));
  EXPECT_EQ(input.ProgramId, -1);

  TOutputOptions output;
  output.CropTop = 8;
  output.Join = true;
  output.DefaultNorm = 2;
  engine.InitOutputOptions(output);
  // CropTop was set to 8 above, so its -1 can only come from the reset.
  const int minusOne[] = {output.PacketSize, output.MuxRate, output.AudioVolume, output.AudioChannels,
                          output.AudioSampleRate, output.AudioBitrate, output.AudioBitrateTolerance,
                          output.CropTop, output.CropBottom, output.CropLeft, output.CropRight, output.PadTop,
                          output.PadBottom, output.PadLeft, output.PadRight, output.GopSize, output.VideoBitrate,
                          output.VideoMaxRate, output.VideoMinRate, output.VideoBitrateTolerance,
                          output.VideoBufferSize, output.VideoSync, output.Metadata.Year, output.Metadata.Track};
  for (int v : minusOne) EXPECT_EQ(v, -1);
  EXPECT_EQ(output.MuxDelay, -1.0f);
  EXPECT_EQ(output.MuxPreload, -1.0f);
  EXPECT_EQ(output.Metadata.Timestamp, -1.0);
  EXPECT_EQ(output.AudioSync + static_cast<int>(output.PadColor) + output.Target + output.TVNorm + output.UserTag, 0);
  EXPECT_EQ(output.DefaultNorm, 1);
  EXPECT_FALSE(output.Join || output.CustomHook || output.DisableAudio || output.DisableVideo);
  EXPECT_EQ(output.StartTime, NoTimeValue);
  EXPECT_EQ(output.RecordingTime, NoTimeValue);
}

TEST(EngineComponent, PropertiesAndTheirLimits) {
  TFFEngine engine;
  EXPECT_EQ(engine.Version(), "3.2");
  EXPECT_FALSE(engine.Preview());
  EXPECT_FALSE(engine.PreviewBitmap());
  EXPECT_TRUE(engine.TriggerEventInMainThread());
  EXPECT_EQ(engine.ThreadPriority(), tpNormal);
  EXPECT_EQ(engine.ProgressInterval(), 500);
  // Values under 100 are raised to 100, negative ones included; from there on the value is kept
  // exactly, so 101 is not rounded.
  const struct {
    int Given, Stored;
  } intervals[] = {{50, 100}, {100, 100}, {-5, 100}, {101, 101}, {1000, 1000}};
  for (const auto& c : intervals) {
    engine.SetProgressInterval(c.Given);
    EXPECT_EQ(engine.ProgressInterval(), c.Stored) << c.Given;
  }
  EXPECT_TRUE(engine.LibrariesLoaded());
}

TEST(EngineComponent, AddingFilesReportsWhyItFailed) {
  TFFEngine engine;
  EXPECT_EQ(engine.AddTask(FixturePath("no-such-file.mp4")), -1);
  EXPECT_NE(engine.LastError().find("no-such-file.mp4"), std::string::npos) << engine.LastError();
  EXPECT_EQ(engine.TaskCount(), 0) << "a task that could not open its input is not kept";

  // Options are applied before the input is opened: a wrong one fails the task with the option's message.
  TInputOptions bad;
  // The number before the colon is a stream index and the one after it the scale; 25 is beyond the
  // limit of 20.
  bad.ExtOptions = "itsscale=25:2";
  EXPECT_EQ(engine.AddTask(FixturePath("h264_aac.mp4"), &bad), -1);
  EXPECT_EQ(engine.LastError(), "stream index over MAX_STREAMS(20)");

  TInputOptions named;
  const int task = engine.AddTask(FixturePath("h264_aac.mp4"), &named);
  // Index 0 shows that the two failed calls before it used up no place in the list.
  ASSERT_EQ(task, 0) << engine.LastError();
  // Starts at 1 because AddTask has already opened the first input: 1 + 19 makes the 20 allowed,
  // and the next call is the one refused.
  for (int i = 1; i < 20; ++i) ASSERT_TRUE(engine.AddInputFile(task, FixturePath("audio.wav"))) << i;
  EXPECT_FALSE(engine.AddInputFile(task, FixturePath("audio.wav")));
  EXPECT_EQ(engine.LastError(), "max input files 20 reached");

  const std::string dir = TempDir("outputs");
  // The null muxer with raw video and no sound needs no real encoder, which keeps twenty outputs
  // cheap to set up.
  TOutputOptions record = OutputWith("f=null\nvcodec=rawvideo\nan=1");
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(engine.SetOutputFile(task, dir + "/out" + std::to_string(i) + ".nul", &record)) << engine.LastError();
  EXPECT_FALSE(engine.SetOutputFile(task, dir + "/one-more.nul", &record));
  EXPECT_EQ(engine.LastError(), "max output files 20 reached");

  // A fresh engine is needed, as the first task is full and would report the output limit instead
  // of the unknown format.
  TFFEngine other;
  const int t2 = other.AddTask(FixturePath("h264_aac.mp4"));
  ASSERT_GE(t2, 0);
  TOutputOptions unknownFormat = OutputWith("f=no-such-format");
  EXPECT_FALSE(other.SetOutputFile(t2, dir + "/x.avi", &unknownFormat));
  EXPECT_EQ(other.LastError(), "Requested output format 'no-such-format' is not a suitable output format");
  EXPECT_EQ(other.ReadOutputOptions(t2, 0).ExtOptions, "") << "the failed output's record was reset";
}

TEST(EngineComponent, StoredOutputRecordsAreReadBack) {
  TFFEngine engine;
  const int task = engine.AddTask(FixturePath("h264_aac.mp4"));
  ASSERT_GE(task, 0);
  TOutputOptions record = OutputWith("vcodec=mpeg4\nacodec=mp2");
  // A value other than the default 0, so that a stored record can be told from a default one
  // below.
  record.UserTag = 77;
  const std::string out = TempDir("read") + "/out.avi";
  ASSERT_TRUE(engine.SetOutputFile(task, out, &record)) << engine.LastError();
  const TOutputOptions stored = engine.ReadOutputOptions(task, 0);
  EXPECT_EQ(stored.UserTag, 77);
  EXPECT_EQ(stored.FileName, out) << "an empty FileName becomes the output's name";
  EXPECT_EQ(engine.ReadOutputOptions(task, 1).UserTag, 0) << "nothing stored there: a default record";
  // Task 5 does not exist. A bad task index throws, whereas an output index with nothing stored,
  // as above, gives a default record.
  EXPECT_THROW(engine.ReadOutputOptions(5, 0), std::out_of_range);
  EXPECT_THROW(engine.AddInputFile(-1, FixturePath("audio.wav")), std::out_of_range);
}

TEST(EngineComponent, NothingChangesWhileARunIsActive) {
  TFFEngine engine;
  TEngineEvents events(engine);
  ASSERT_EQ(engine.AddTask(FixturePath("h264_aac.mp4")), 0);
  engine.StartTask(0);  // a task without outputs: it ends at once
  // After this no task is running, yet the engine still counts as working, so the refusals below
  // do not depend on timing.
  ASSERT_TRUE(events.WaitAllEnded(1s));

  const std::string in = FixturePath("h264_aac.mp4");
  // Name must match the method exactly, because the expected message is built from it: "AddTask"
  // gives "Cannot AddTask while working." The lambdas capture by reference and are called while
  // engine and in are still alive.
  const struct {
    const char* Name;
    std::function<void()> Call;
  } operations[] = {
      {"AddTask", [&] { engine.AddTask(in); }},
      {"AddInputFile", [&] { engine.AddInputFile(0, in); }},
      {"SetOutputFile", [&] { engine.SetOutputFile(0, TempDir("w") + "/o.avi"); }},
      {"RemoveTask", [&] { engine.RemoveTask(0); }},
      {"StartTask", [&] { engine.StartTask(1); }},
  };
  for (const auto& op : operations)
    EXPECT_EQ(ErrorOf(op.Call), std::string("Cannot ") + op.Name + " while working.") << op.Name;
  // The refused AddTask added nothing and the refused RemoveTask took nothing away.
  EXPECT_EQ(engine.TaskCount(), 1);

  // Once every task has ended the list may be cleared, and the engine takes new tasks again.
  engine.ClearTasks();
  EXPECT_EQ(engine.TaskCount(), 0);
  // Indices start again from 0 once the list has been cleared.
  EXPECT_EQ(engine.AddTask(in), 0);
  engine.RemoveTask(0);
  EXPECT_EQ(engine.TaskCount(), 0);
}

TEST(EngineComponent, ATaskWithoutOutputsFailsWhenStarted) {
  TFFEngine engine;
  TEngineEvents events(engine);
  TEngineLog log;
  ASSERT_EQ(engine.AddTask(FixturePath("h264_aac.mp4")), 0);
  // With 0 threads the task runs on the calling thread, so its events are there when the call
  // returns and no wait is needed.
  engine.StartTask(0);
  const auto ends = events.Terminations();
  // One end for the task, then one with index -1 for the run as a whole.
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].Info.TaskIndex, 0);
  EXPECT_TRUE(ends[0].Info.Exception);
  EXPECT_FALSE(ends[0].Info.Finished);
  EXPECT_EQ(ends[0].Info.ExceptionMsg, "At least one output file must be specified");
  EXPECT_TRUE(log.Contains("At least one output file must be specified", llQuiet));
  EXPECT_EQ(ends[1].Info.TaskIndex, -1);
  // The run counts as finished without an exception although its only task failed; the failure is
  // reported with the task alone.
  EXPECT_TRUE(ends[1].Info.Finished);
  EXPECT_FALSE(ends[1].Info.Exception);
  EXPECT_TRUE(ends[1].Info.ExceptionMsg.empty());
}

TEST(EngineComponent, StartingNoTasksReportsNothingAndDoesNotLockTheList) {
  TFFEngine engine;
  TEngineEvents events(engine);
  // The list is empty, but the call still puts the engine into its working state, as the refusal
  // of the second call shows.
  engine.StartTask(1);
  EXPECT_EQ(ErrorOf([&] { engine.StartTask(1); }), "Cannot StartTask while working.");
  // Not even the closing event with index -1 is sent, so code that waits for it after starting an
  // empty list would wait in vain.
  EXPECT_TRUE(events.Terminations().empty());
  // Nothing ran, so nothing is left to wait for: the list can be cleared and used again.
  EXPECT_EQ(ErrorOf([&] { engine.ClearTasks(); }), "");
  EXPECT_EQ(engine.AddTask(FixturePath("h264_aac.mp4")), 0);
}
