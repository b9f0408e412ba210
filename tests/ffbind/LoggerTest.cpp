/*
 * Checks how the shared logger converts levels, joins message parts into lines, filters them and
 * picks the thread that delivers them. The fixture hooks OnLog and collects what arrives; tests
 * then either push library messages in through Feed or call Log directly, and compare the
 * collected lines. All of them work on the one object that Logger() returns, so a level or handler
 * changed by one test would reach the next unless it is put back.
 */
#include <cstdarg>
#include <thread>
#include <vector>

#include "common/TestSupport.h"
#include "ffbind/FFLogger.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/MainThread.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {
struct Line {
  const void* sender;
  std::uint32_t thread;
  TLogLevel level;
  std::string text;
};

// Collects delivered lines; restores the logger's state afterwards.
struct LoggerTest : testing::Test {
  // Guards lines, because the handler runs on whichever thread delivers the message.
  std::mutex lock;
  std::vector<Line> lines;
  TLogLevel savedLevel = llInfo;
  void SetUp() override {
    savedLevel = Logger().LogLevel();
    Logger().TriggerEventInMainThread = true;
    Logger().OnLog = [this](const void* s, std::uint32_t t, TLogLevel l, const std::string& m) {
      std::lock_guard<std::mutex> g(lock);
      lines.push_back({s, t, l, m});
    };
  }
  // The handler captures this, so it must be gone before the fixture is destroyed.
  void TearDown() override {
    Logger().OnLog = nullptr;
    Logger().SetLogLevel(savedLevel);
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> g(lock);
    std::vector<std::string> t;
    for (auto& l : lines) t.push_back(l.text);
    return t;
  }
};

// Stands in for the library's log callback: LibraryMessage takes a va_list, which only a variadic
// function can build.
void Feed(void* ctx, int level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Logger().LibraryMessage(ctx, level, fmt, args);
  va_end(args);
}

// The library expects a log context to start with a pointer to its AVClass, so cls has to stay the
// first member.
struct FakeContext {
  const AVClass* cls;
};
const char* FakeName(void*) { return "mp4"; }
// Zeroing the rest leaves the parent offset at 0, so no parent context adds a second prefix.
AVClass MakeFakeClass() {
  AVClass c{};
  c.class_name = "Fake";
  c.item_name = FakeName;
  c.version = LIBAVUTIL_VERSION_INT;
  return c;
}
const AVClass kFakeClass = MakeFakeClass();
}  // namespace

TEST(LogLevelTest, ConversionsBothWays) {
  struct {
    TLogLevel level;
    int library;
  } to[] = {{llQuiet, -8}, {llPanic, 0}, {llFatal, 8}, {llError, 16}, {llWarning, 24}, {llInfo, 32},
            {llVerbose, 40}, {llDebug, 48}};
  for (auto c : to) EXPECT_EQ(LogLevelToLibrary(c.level), c.library);
  // Values between two steps fall to the lower one: 47 is still llVerbose and 7 still llPanic. Of
  // the negatives, -1 is llPanic while -8 and the values below it are llQuiet; 56 stays at
  // llDebug.
  struct {
    int library;
    TLogLevel level;
  } from[] = {{-100, llQuiet}, {-16, llQuiet}, {-9, llQuiet}, {-8, llQuiet}, {-1, llPanic}, {0, llPanic},
              {7, llPanic},   {8, llFatal},   {16, llError}, {24, llWarning}, {32, llInfo}, {40, llVerbose},
              {47, llVerbose}, {48, llDebug}, {56, llDebug}};
  for (auto c : from) EXPECT_EQ(LogLevelFromLibrary(c.library), c.level) << c.library;
}

TEST_F(LoggerTest, PartialLibraryLinesAreJoinedPerThreadWithThePrefixOfTheFirstPart) {
  FakeContext ctx{&kFakeClass};
  Feed(&ctx, AV_LOG_ERROR, "a");
  Feed(&ctx, AV_LOG_ERROR, "b%s", "\n");
  // One call can finish several lines: "one" and "two" go out, while "thr" waits for the "ee" of
  // the next call.
  Feed(nullptr, AV_LOG_WARNING, "one\ntwo\nthr");
  Feed(nullptr, AV_LOG_WARNING, "ee\n");
  char expected[64];
  // The prefix holds the context's address, so the expected text can only be built at run time.
  std::snprintf(expected, sizeof expected, "[mp4 @ %p]ab", static_cast<void*>(&ctx));
  EXPECT_EQ(Texts(), (std::vector<std::string>{expected, "one", "two", "three"}));
  EXPECT_EQ(lines[0].level, llError);
  // Library lines carry the logger itself as sender, not the context they came from.
  EXPECT_EQ(lines[0].sender, &Logger());
  EXPECT_EQ(lines[1].level, llWarning);
}

TEST_F(LoggerTest, LibraryLinesAboveTheLibraryLevelAreDropped) {
  Logger().SetLogLevel(llWarning);
  EXPECT_EQ(TFFLogger::LibraryLevel(), 24);
  EXPECT_EQ(av_log_get_level(), 24);
  // Feed bypasses av_log, so LibraryMessage itself has to drop this: 32 is above 24, while a
  // warning at exactly 24 passes.
  Feed(nullptr, AV_LOG_INFO, "dropped\n");
  Feed(nullptr, AV_LOG_WARNING, "kept\n");
  EXPECT_EQ(Texts(), std::vector<std::string>{"kept"});
}

TEST_F(LoggerTest, TwoThreadsWritingPartsAtOnceGiveTwoSeparateLines) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([t] {
      // Each thread ends a line at i = 49, 99, 149 and 199. That makes 4 lines of 50 pairs, 100
      // characters each, and 8 lines for both threads.
      for (int i = 0; i < 200; ++i) {
        Feed(nullptr, AV_LOG_ERROR, "%c", 'A' + t);
        Feed(nullptr, AV_LOG_ERROR, "%c%s", 'a' + t, i % 50 == 49 ? "\n" : "");
      }
    });
  for (auto& th : threads) th.join();
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 8u);
  for (const auto& text : texts) {
    ASSERT_EQ(text.size(), 100u);
    const char upper = text[0];
    for (std::size_t i = 0; i < text.size(); i += 2) {
      EXPECT_EQ(text[i], upper) << "parts of one thread never mix with another's";
      EXPECT_EQ(text[i + 1], upper - 'A' + 'a');
    }
  }
}

TEST_F(LoggerTest, OwnMessagesAreFilteredByLevelButVerbosePassesUnlessQuiet) {
  struct {
    TLogLevel setting;
    TLogLevel message;
    bool delivered;
  } cases[] = {{llWarning, llError, true},   {llWarning, llWarning, true}, {llWarning, llInfo, false},
               {llWarning, llVerbose, true}, {llQuiet, llVerbose, false},  {llQuiet, llQuiet, true},
               {llInfo, llDebug, false},     {llDebug, llDebug, true}};
  for (auto c : cases) {
    // Read and cleared without the lock, since only this thread logs here.
    lines.clear();
    Logger().SetLogLevel(c.setting);
    Logger().Log(this, c.message, "m");
    EXPECT_EQ(lines.size(), c.delivered ? 1u : 0u) << c.setting << " / " << c.message;
  }
  Logger().SetLogLevel(llInfo);
  lines.clear();
  Logger().LogFormat(this, llError, "%s %d%%", "x", 5);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "x 5%");
  EXPECT_EQ(lines[0].sender, this);
  EXPECT_EQ(lines[0].thread, CurrentThreadId());
}

TEST_F(LoggerTest, LevelByName) {
  struct {
    const char* name;
    TLogLevel level;
    int library;
  } cases[] = {{"error", llError, 16}, {"ERROR", llError, 16}, {"24", llWarning, 24}, {"quiet", llQuiet, -8},
               {"debug", llDebug, 48}, {"Verbose", llVerbose, 40}, {"32", llInfo, 32}};
  for (auto c : cases) {
    // Names match in either case, and a library number given as text works too: "24" selects
    // llWarning.
    Logger().SetLogLevelByName(c.name);
    EXPECT_EQ(Logger().LogLevel(), c.level) << c.name;
    EXPECT_EQ(TFFLogger::LibraryLevel(), c.library) << c.name;
  }
  EXPECT_THROW(Logger().SetLogLevelByName("loud"), FFmpegException);
}

TEST_F(LoggerTest, OnlyOneLoggerMayExist) {
  Logger();
  EXPECT_THROW({ TFFLogger second; }, std::logic_error);
}

namespace {
// A dispatcher whose "main thread" is a thread of the test's: work from others is queued to it.
class TQueueDispatcher : public TMainThreadDispatcher {
public:
  std::thread::id main = std::this_thread::get_id();
  std::mutex m;
  std::condition_variable cv;
  // Points to functions on the stacks of waiting callers; they stay alive because RunInMainThread
  // returns only after its job has run.
  std::vector<std::function<void()>*> queue;
  bool IsMainThread() const override { return std::this_thread::get_id() == main; }
  // Call it from another thread only: on the main thread it would wait for a queue that this same
  // thread has to empty.
  void RunInMainThread(const std::function<void()>& fn) override {
    std::function<void()> job = fn;
    bool done = false;
    std::function<void()> wrapped = [&] {
      job();
      std::lock_guard<std::mutex> g(m);
      done = true;
      cv.notify_all();
    };
    std::unique_lock<std::mutex> g(m);
    queue.push_back(&wrapped);
    cv.notify_all();
    // Waiting releases m, so the main thread can take the queue; the predicate ignores wakeups
    // that come before the job is done.
    cv.wait(g, [&] { return done; });
  }
  void ProcessPendingMessages() override {
    std::vector<std::function<void()>*> jobs;
    {
      // The jobs are swapped out and run after the lock is released, because each one locks m
      // itself and would otherwise deadlock.
      std::lock_guard<std::mutex> g(m);
      jobs.swap(queue);
    }
    for (auto* j : jobs) (*j)();
  }
};
}  // namespace

TEST_F(LoggerTest, DeliveryHappensOnTheMainThreadWhileTheWorkerWaits) {
  TQueueDispatcher dispatcher;
  InstallMainThreadDispatcher(&dispatcher);
  std::thread::id deliveredOn;
  Logger().OnLog = [&](const void*, std::uint32_t, TLogLevel, const std::string&) {
    deliveredOn = std::this_thread::get_id();
  };
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    Logger().Log(this, llError, "from the worker");
    returned = true;
  });
  // Joining right away would hang: the worker's Log waits until this thread runs the delivery.
  while (!returned) {
    ProcessPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  // The dispatcher lives on this stack frame, so it is uninstalled before the test ends.
  InstallMainThreadDispatcher(nullptr);
  EXPECT_EQ(deliveredOn, dispatcher.main);

  // Without the flag the worker delivers on its own thread.
  Logger().TriggerEventInMainThread = false;
  std::thread::id workerId;
  std::thread w2([&] {
    workerId = std::this_thread::get_id();
    Logger().Log(this, llError, "direct");
  });
  w2.join();
  EXPECT_EQ(deliveredOn, workerId);
  // TearDown does not reset this flag, so it is set back here.
  Logger().TriggerEventInMainThread = true;
}
