// Real-world files: each opens and plays two seconds, or fails to open with a reason; none hangs a stop. Files that
// change under the player (cut short, deleted) end with the reading messages, not a hang.
#include <filesystem>

#include "PlayerTestSupport.h"

namespace fs = std::filesystem;

namespace {
constexpr std::int64_t Second = 1000000;

std::vector<std::string> MediaFiles() {
  std::vector<std::string> names;
  if (!MediaDir().empty())
    for (const auto& entry : fs::directory_iterator(MediaDir()))
      if (entry.is_regular_file() && entry.path().extension() != ".md") names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("");  // one case that says why it skips
  return names;
}

std::string CaseName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.empty() ? "none" : info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}
}  // namespace

class PlayerMediaTest : public PlayerTest, public testing::WithParamInterface<std::string> {};

TEST_P(PlayerMediaTest, PlaysTwoSecondsOrFailsToOpenWithAReason) {
  SKIP_WITHOUT_MEDIA();
  const std::string file = MediaPath(GetParam());
  TLogCapture logLines;
  if (!Player->Open(file, &Display, false)) {
    EXPECT_FALSE(Player->LastError().empty());
    EXPECT_EQ(Player->VideoStreamIndex(), -1);
    std::printf("%s: %s\n", GetParam().c_str(), Player->LastError().c_str());
    return;
  }
  EXPECT_TRUE(Player->VideoStreamIndex() >= 0 || Player->AudioStreamIndex() >= 0);
  // Two seconds of playing, or the whole file when it is shorter (or broken).
  WaitUntil([&] { return Log.LastPosition() >= 2 * Second || Log.HasState(psEnd) || Log.HasState(psStop); }, 8000);
  // A damaged file only has to come to its end without a hang; the others show their pictures.
  const bool damaged = GetParam().rfind("DAMAGED_", 0) == 0;
  if (Player->VideoStreamIndex() >= 0 && Log.Duration != 0 && !damaged) {
    EXPECT_GT(Display.PictureCount(), 0u);
  }
  if (Player->VideoStreamIndex() >= 0 && Display.PictureCount() > 0) {
    const TShownPicture picture = Display.LastPicture();
    EXPECT_EQ(picture.Width, Log.FrameWidth & ~1);
    EXPECT_EQ(picture.Height, Log.FrameHeight & ~1);
  }
  // A stop that hangs, not a slow one: the last picture of a 4K source may still be decoding on a busy machine.
  const auto start = std::chrono::steady_clock::now();
  Player->Stop(true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_TRUE(WaitForState(psStop));
  std::printf("%s: %zu pictures, at %lld us\n", GetParam().c_str(), Display.PictureCount(),
              static_cast<long long>(Log.LastPosition()));
}

INSTANTIATE_TEST_SUITE_P(Media, PlayerMediaTest, testing::ValuesIn(MediaFiles()), CaseName);

TEST_F(PlayerTest, AFileCutShortOrDeletedWhilePlayingEnds) {
  // Four seconds of moving pictures with the index at the front, so the file still opens when the data behind it
  // is gone. Without sound the player reads only a few pictures ahead of what it shows.
  const std::string dir = TempDir("changing");
  const std::string source = dir + "/source.mp4";
  int status = 0;
  RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(FixturePath("join_10s.mp4")) +
                 " -t 4 -an -c copy -movflags +faststart " + ShellQuote(source),
             &status);
  ASSERT_EQ(status, 0);
  const struct {
    const char* What;
    bool Truncate;
  } cases[] = {{"cut short", true}, {"deleted", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TLogCapture logLines;
    Log.Clear();
    const std::string file = dir + "/" + c.What + ".mp4";
    fs::copy_file(source, file);
    ASSERT_TRUE(OpenFile(file));
    ASSERT_TRUE(WaitUntil([&] { return Log.LastPosition() >= Second / 2; }, 10000));
    if (c.Truncate)
      fs::resize_file(file, fs::file_size(file) / 2);
    else
      fs::remove(file);
    // Cut short, it ends where the data ends; deleted, the open file plays on to its end.
    ASSERT_TRUE(WaitForState(psEnd, 20000));
    EXPECT_TRUE(logLines.Contains("reach end of file: " + file)) << testing::PrintToString(logLines.Lines());
    if (c.Truncate) {
      EXPECT_LT(Log.LastPosition(), Log.Duration);
    } else {
      EXPECT_TRUE(WaitUntil([&] { return Log.LastPosition() == Log.Duration; }, 1000)) << Log.LastPosition();
    }
    const auto start = std::chrono::steady_clock::now();
    Player->Stop(true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "a hang";
    ASSERT_TRUE(WaitForState(psStop));  // every event of this file has arrived
  }
}
