// Frame-hook modules: loading and the answers for broken modules, and the shipped sample module at work.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>

#include "EngineTestSupport.h"
#include "engine/FrameHookModules.h"

namespace {
// Variant "full" gives test_hook_full.so in the folder that the build passes in as a macro.
std::string TestHook(const std::string& variant) { return std::string(BRENLOW_TEST_HOOKS_DIR) + "/test_hook_" + variant + ".so"; }
std::string NegateModule() { return BinDir() + "/hooks/negate.so"; }

std::string CurrentFolder() {
  // An empty string stands for a failed getcwd.
  char path[PATH_MAX];
  return ::getcwd(path, sizeof path) ? path : "";
}
}  // namespace

TEST(HookModules, AddAnswersWithTheModulesResultCodes) {
  const struct {
    // The first word names the module and the others are its arguments. Configure is required only
    // when there are arguments: "without_configure" loads alone but answers -2 with "x".
    std::vector<std::string> Words;
    int Result;
    std::string Logged;
  } cases[] = {
      {{}, -2, ""},
      {{"/no/such/folder/hook.so"}, -1, "/no/such/folder/hook.so"},
      {{TestHook("full")}, 0, ""},
      {{TestHook("full"), "a", "b"}, 0, ""},
      {{TestHook("full"), "refuse"}, -22, "Failed to Configure " + TestHook("full")},
      {{TestHook("without_configure")}, 0, ""},
      {{TestHook("without_configure"), "x"}, -2, "Failed to find Configure entrypoint in " + TestHook("without_configure")},
      {{TestHook("without_process")}, -2, "Failed to find Process entrypoint in " + TestHook("without_process")},
      // A bare name is found in the program's hooks folder.
      {{"test_hook_full.so"}, 0, ""},
  };
  // Taken once before the loop, so a folder change left by one row shows up in every later row
  // too.
  const std::string folder = CurrentFolder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Words.empty() ? "(none)" : c.Words[0] + (c.Words.size() > 1 ? " " + c.Words[1] : ""));
    TEngineLog log;
    TFrameHookModules modules;
    EXPECT_EQ(modules.Add(c.Words), c.Result);
    // A module that failed to load or configure must not stay in the list.
    EXPECT_EQ(modules.Empty(), c.Result != 0);
    // An empty text means that the row makes no claim about the log.
    if (!c.Logged.empty()) {
      EXPECT_TRUE(log.Contains(c.Logged)) << c.Logged;
    }
    EXPECT_EQ(CurrentFolder(), folder) << "the current folder is restored";
  }
}

TEST(HookModules, TheVhookOptionRunsTheSampleModuleOnEveryFrame) {
  const std::string input = FixturePath("h264_aac.mp4");
  const std::string dir = TempDir("vhook");
  const std::string options = "vcodec=rawvideo\npix_fmt=yuv420p\nan=1";
  ASSERT_TRUE(RunOneTask(input, dir + "/plain.nut", OutputWith(options)).Finished);
  const std::string plain = RawVideoFrames(dir + "/plain.nut", "yuv420p");

  const struct {
    std::string Hook;
    // X1 and Y1 are exclusive. The arguments "300 8 100 16" are x, y, width and height: 300 + 100
    // is cut to the picture width of 320, and 8 + 16 gives 24.
    int X0, Y0, X1, Y1;  // the negated rectangle
  } cases[] = {{NegateModule(), 0, 0, 320, 240}, {NegateModule() + " 300 8 100 16", 300, 8, 320, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Hook);
    const TTerminateInfo end = RunOneTask(input, dir + "/hooked.nut", OutputWith(options + "\nvhook=" + c.Hook));
    ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
    const std::string hooked = RawVideoFrames(dir + "/hooked.nut", "yuv420p");
    ASSERT_EQ(hooked.size(), plain.size());
    // 76800 luma bytes followed by 38400 chroma bytes, 115200 for each frame.
    const std::size_t frameBytes = 320 * 240 * 3 / 2;
    int wrong = 0;
    for (std::size_t f = 0; f < plain.size() / frameBytes; ++f)
      for (std::size_t i = 0; i < frameBytes; ++i) {
        const std::size_t at = f * frameBytes + i;
        const int x = static_cast<int>(i % 320), y = static_cast<int>(i / 320);
        // x and y make sense for luma only. The first condition makes every chroma byte count as
        // outside, so it has to be unchanged.
        const bool inside = i < 320 * 240 && x >= c.X0 && x < c.X1 && y >= c.Y0 && y < c.Y1;
        const int expected = inside ? 255 - static_cast<unsigned char>(plain[at]) : static_cast<unsigned char>(plain[at]);
        // Counted rather than checked one by one, so a broken module gives one failure instead of
        // millions.
        wrong += static_cast<unsigned char>(hooked[at]) != expected;
      }
    EXPECT_EQ(wrong, 0);
  }

  TFFEngine engine;
  const int task = engine.AddTask(input);
  TOutputOptions missing = OutputWith(options + "\nvhook=/no/such/hook.so");
  // A missing module is refused when the output is set, before anything is converted.
  EXPECT_FALSE(engine.SetOutputFile(task, dir + "/never.nut", &missing));
  EXPECT_EQ(engine.LastError(), "Failed to add video hook function: /no/such/hook.so");
}
