// The player as the windows drive it: opening (and failing to), the events and the thread they arrive on, pause,
// resume, seek, the end of a file, stopping, opening during play, destroying during play.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <iterator>

#include "PlayerTestSupport.h"
#include "ffbind/FFUtils.h"

namespace {
constexpr std::int64_t Second = 1000000;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST_F(PlayerTest, OpensEachKindOfFileAndReportsIt) {
  const struct {
    const char* File;
    std::int64_t Duration;  // -1: not checked
    int Width, Height;      // -1: no picture
    bool Audio;
  } cases[] = {
      {"h264_aac.mp4", 2 * Second, 320, 240, true},
      {"mpeg4_mp3.avi", -1, 320, 240, true},
      {"theora_vorbis.ogg", -1, 320, 240, true},
      {"odd_321x241.mp4", -1, 320, 240, true},             // 4:4:4, shown in 4:2:0
      {"odd_321x241_yuv420p.mkv", -1, 321, 241, false},    // odd size: shown 320x240
      {"audio.mp3", -1, -1, -1, true},
      {"cover.mp3", -1, -1, -1, true},  // album art is no moving picture
      {"still.png", 0, 320, 240, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    Log.Clear();
    Player->SetScreenWidth(0);
    Player->SetScreenHeight(0);
    ASSERT_TRUE(OpenFile(FixturePath(c.File)));
    EXPECT_EQ(Player->FileName(), FixturePath(c.File));
    if (c.Duration >= 0) {
      EXPECT_EQ(Log.Duration, c.Duration);
    }
    EXPECT_EQ(Log.FrameWidth, c.Width);
    EXPECT_EQ(Log.FrameHeight, c.Height);
    EXPECT_EQ(Player->VideoStreamIndex() >= 0, c.Width > 0);
    EXPECT_EQ(Player->AudioStreamIndex() >= 0, c.Audio);
    // The display's own size, since the handler left the size at 0.
    EXPECT_EQ(Player->ScreenWidth(), 320);
    EXPECT_EQ(Player->ScreenHeight(), 240);
    ASSERT_TRUE(WaitUntil([&] { return Display.PictureCount() > 0; }, 10000));
    if (c.Duration != 0) {
      ASSERT_TRUE(WaitUntil([&] { return Log.LastPosition() >= std::min(Second / 2, Log.Duration); }, 10000));
      // Reports come only for changes of more than 10 ms (the final report of the duration always).
      const auto positions = Log.Positions();
      for (std::size_t i = 1; i < positions.size(); ++i) {
        if (positions[i] != Log.Duration) {
          EXPECT_GT(std::llabs(positions[i] - positions[i - 1]), 10000) << i;
        }
      }
    }
    const TShownPicture picture = Display.LastPicture();
    if (c.Width > 0) {
      EXPECT_EQ(picture.Width, c.Width & ~1);
      EXPECT_EQ(picture.Height, c.Height & ~1);
    } else {
      EXPECT_EQ(picture.Time, -1) << "a waveform";
    }
    Player->Stop(true);
    EXPECT_EQ(Player->Position(), -1);
    EXPECT_EQ(Player->VideoStreamIndex(), -1);
    EXPECT_TRUE(Player->IsPaused());
    ASSERT_TRUE(WaitForState(psStop));
    EXPECT_EQ(Log.States().front(), psPlay);
    EXPECT_EQ(Log.States().back(), psStop);
    for (const auto& e : Log.Events()) EXPECT_TRUE(e.OnMainThread);
    EXPECT_FALSE(Display.Attached());
  }
}

TEST_F(PlayerTest, OpenFailuresKeepTheReason) {
  const std::string missing = FixturePath("missing.mp4");
  const struct {
    std::string File;
    std::string Error;
    bool RefuseDisplay;
  } cases[] = {
      {missing, OpenErrorText(missing, AVERROR(ENOENT)), false},
      {FixturePath("not_media.txt"), OpenErrorText(FixturePath("not_media.txt"), AVERROR_INVALIDDATA), false},
      {FixturePath("empty.mp4"), OpenErrorText(FixturePath("empty.mp4"), AVERROR_INVALIDDATA), false},
      {FixturePath("h264_aac.mp4"), "Could not initialize SDL with ScreenHandle(7): the display is gone", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    Display.RefuseAttach = c.RefuseDisplay;
    EXPECT_FALSE(Player->Open(c.File, &Display, false));
    EXPECT_EQ(Player->LastError(), c.Error);
    EXPECT_EQ(Player->VideoStreamIndex(), -1);
    EXPECT_FALSE(Display.Attached());
  }
  ServeMainThread(100);
  EXPECT_TRUE(Log.Events().empty());
  EXPECT_EQ(Display.PictureCount(), 0u);
}

TEST_F(PlayerTest, StartPausedShowsTheFirstPictureAndWaits) {
  ASSERT_TRUE(OpenFile(FixturePath("flash_beep.mp4"), true));
  EXPECT_TRUE(Player->IsPaused());
  ASSERT_TRUE(WaitUntil([&] { return Display.PictureCount() > 0; }, 10000));
  // The first pictures (the white one, unless it came too late for its time and was passed over).
  EXPECT_LE(Display.Pictures().front().Time, 120000);
  ServeMainThread(400);
  const std::size_t shown = Display.PictureCount();
  ServeMainThread(300);
  EXPECT_EQ(Display.PictureCount(), shown) << "paused: no further pictures";
  EXPECT_LE(Display.LastPicture().Time, 120000);
  EXPECT_TRUE(Player->IsPaused());

  // Resume when playing and pause when paused change nothing and report nothing.
  Player->Pause();
  Player->Resume();
  EXPECT_FALSE(Player->IsPaused());
  Player->Resume();
  ASSERT_TRUE(WaitUntil([&] { return Log.LastPosition() >= Second / 2; }, 10000));
  Player->Pause();
  Player->Pause();
  EXPECT_TRUE(Player->IsPaused());
  ServeMainThread(200);
  const std::int64_t pausedAt = Log.LastPosition();
  ServeMainThread(400);
  EXPECT_LE(Log.LastPosition() - pausedAt, 100000) << "the position stands while paused";
  const std::vector<TPlayState> expected = {psPlay, psResume, psPause};
  EXPECT_EQ(Log.States(), expected);
}

TEST_F(PlayerTest, SeekWhilePausedShowsTheNewPictureAndStaysPaused) {
  ASSERT_TRUE(OpenFile(FixturePath("flash_beep.mp4"), true));
  ASSERT_TRUE(WaitUntil([&] { return Display.PictureCount() > 0; }, 10000));
  ServeMainThread(200);
  for (const std::int64_t target : {3 * Second, 7 * Second, 1 * Second}) {
    SCOPED_TRACE(target);
    Player->Seek(0, target);
    ASSERT_TRUE(WaitUntil([&] { return Display.LastPicture().Time == target; }, 10000));
    const TShownPicture picture = Display.LastPicture();
    EXPECT_GT(picture.MeanLuma, 200) << "the flash at the whole second";
    ServeMainThread(300);
    EXPECT_EQ(Display.LastPicture().Time, target) << "still paused";
    EXPECT_TRUE(Player->IsPaused());
    std::int64_t time = 0;
    const TBitmap24& frame = Player->CaptureFrame(time);
    EXPECT_EQ(time, target);
    ASSERT_EQ(frame.Width(), 320);
    ASSERT_EQ(frame.Height(), 240);
    EXPECT_GT(frame.ScanLine(120)[480], 200) << "the snapshot is the picture on the display";
    EXPECT_EQ(Log.LastPosition(), target);
  }
  Player->Resume();
  ASSERT_TRUE(WaitUntil([&] { return Display.LastPicture().Time > Second + Second / 2; }, 10000));
}

TEST_F(PlayerTest, SeekGoesNoFurtherThanTheEndAndCountsFromTheFileStart) {
  // A transport stream starts well after 0 (1.4 s): the target counts from the file's start. Every picture is a
  // key picture, so the seek lands on the target itself.
  const std::string stream = TempDir("seek") + "/intra.ts";
  int status = 0;
  RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(FixturePath("flash_beep.mp4")) +
                 " -an -c:v mpeg2video -g 1 -q:v 8 -f mpegts " + ShellQuote(stream),
             &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(OpenFile(stream, true));
  ASSERT_TRUE(WaitUntil([&] { return Display.PictureCount() > 0; }, 10000));
  Player->Seek(0, 3 * Second);
  ASSERT_TRUE(WaitUntil([&] { return Display.LastPicture().Time >= Second; }, 10000));
  // The stream's seek finds its place by time stamps, to a picture or two.
  EXPECT_NEAR(static_cast<double>(Display.LastPicture().Time), 3e6, 80000);

  // Beyond the end: the end.
  ASSERT_TRUE(OpenFile(FixturePath("flash_beep.mp4"), true));
  ASSERT_TRUE(WaitUntil([&] { return Display.PictureCount() > 0; }, 10000));
  Player->Seek(0, 60 * Second);
  ASSERT_TRUE(WaitUntil([&] { return Display.LastPicture().Time >= 9 * Second; }, 10000));
  Player->Resume();
  ASSERT_TRUE(WaitForState(psEnd));
  EXPECT_TRUE(WaitUntil([&] { return Log.LastPosition() == 10 * Second; }, 1000));
}

TEST_F(PlayerTest, TheEndComesAfterTheLastPictures) {
  ASSERT_TRUE(OpenFile(FixturePath("h264_aac.mp4")));
  ASSERT_TRUE(WaitForState(psEnd));
  const std::size_t shownAtEnd = Display.PictureCount();
  // The pictures the decoder held back until it was drained (the last two) were shown first — unless a busy
  // machine made the player pass pictures over, which may be those.
  const TPlayerStatistics statistics = Player->Statistics();
  if (statistics.PicturesSkipped + statistics.PicturesDropped == 0) EXPECT_GE(Display.LastPicture().Time, 1920000);
  ASSERT_TRUE(WaitUntil([&] { return Log.LastPosition() == 2 * Second; }, 10000)) << "the final report: the duration";
  ServeMainThread(300);
  EXPECT_EQ(Display.PictureCount(), shownAtEnd) << "no picture comes after the end";
  int ends = 0;
  for (TPlayState s : Log.States()) ends += s == psEnd;
  EXPECT_EQ(ends, 1) << "a file with pictures reports its end once";
  EXPECT_FALSE(Player->IsPaused()) << "the file stays open at its end";

  // As the main window does: back to the start, paused; the next play ends again.
  Player->Seek(0, 0);
  Player->Pause();
  // The picture at the start; a slow machine (or an instrumented build) may pass over the first few after the seek.
  ASSERT_TRUE(WaitUntil([&] { return Display.LastPicture().Time < Second / 5; }, 10000));
  Player->Resume();
  ASSERT_TRUE(WaitUntil([&] {
    int n = 0;
    for (TPlayState s : Log.States()) n += s == psEnd;
    return n == 2;
  }, 10000));

  // A file without pictures ends on its sound's clock.
  ASSERT_TRUE(OpenFile(FixturePath("audio.wav")));
  ASSERT_TRUE(WaitUntil([&] { return Log.States().back() == psEnd; }, 10000));
  // The end is there once the last sound has been taken; the final report follows when it has been heard.
  EXPECT_TRUE(WaitUntil([&] { return Log.LastPosition() == Log.Duration; }, 10000)) << Log.LastPosition();
}

TEST_F(PlayerTest, PositionEventsCoalesceWhileTheWindowIsBusy) {
  ASSERT_TRUE(OpenFile(FixturePath("flash_beep.mp4")));
  ASSERT_TRUE(WaitUntil([&] { return Log.LastPosition() >= Second / 4; }, 10000));
  // The window thread is busy for half a second: one event waits for it, the later ones coalesce into one.
  const std::size_t before = Log.Positions().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::int64_t clock = Player->Position();
  ASSERT_TRUE(WaitUntil([&] { return Log.LastPosition() >= clock - 60000; }, 5000)) << "the latest position arrives";
  EXPECT_LE(Log.Positions().size() - before, 3u) << "the one on its way, then the latest";

  // Delivered on the event thread itself when asked so.
  Player->SetTriggerEventInMainThread(false);
  ASSERT_TRUE(OpenFile(FixturePath("h264_aac.mp4")));
  Log.Clear();
  ASSERT_TRUE(WaitUntil([&] { return Log.LastPosition() >= Second / 2; }, 10000));
  for (const auto& e : Log.Events()) EXPECT_FALSE(e.OnMainThread) << e.Value;
}

TEST_F(PlayerTest, OpenDuringPlayStopsTheFirstFileFirst) {
  ASSERT_TRUE(OpenFile(FixturePath("flash_beep.mp4")));
  ASSERT_TRUE(WaitUntil([&] { return Log.LastPosition() >= Second / 4; }, 10000));
  ASSERT_TRUE(OpenFile(FixturePath("h264_aac.mp4")));
  ASSERT_TRUE(WaitUntil([&] { return Log.States().size() >= 3; }, 10000));
  const auto events = Log.Events();
  std::vector<std::string> order;
  for (const auto& e : events)
    if (e.Kind != TPlayerEventRecord::Position) order.push_back(e.Kind == TPlayerEventRecord::FileOpen ? "open" : std::to_string(e.Value));
  const std::vector<std::string> expected = {"open", std::to_string(psPlay), std::to_string(psStop), "open",
                                             std::to_string(psPlay)};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(Display.AttachCount(), 2);
  EXPECT_EQ(Display.DetachCount(), 1);
  EXPECT_EQ(Player->FileName(), FixturePath("h264_aac.mp4"));
  ASSERT_TRUE(WaitUntil([&] { return Log.LastPosition() >= Second / 2 && Log.LastPosition() <= 2 * Second; }, 10000));
}

TEST_F(PlayerTest, StopWithoutWaitingClosesTheFileOnThePlayersOwnThread) {
  for (bool startPaused : {false, true}) {
    SCOPED_TRACE(startPaused ? "paused" : "playing");
    Log.Clear();
    ASSERT_TRUE(OpenFile(FixturePath("flash_beep.mp4"), startPaused));
    ASSERT_TRUE(WaitUntil([&] { return Display.PictureCount() > 0; }, 10000));
    Player->Stop(false);
    ASSERT_TRUE(WaitForState(psStop));
    EXPECT_EQ(Player->VideoStreamIndex(), -1);
    EXPECT_EQ(Player->Position(), -1);
    EXPECT_FALSE(Display.Attached());
    const std::vector<TPlayState> expected = {psPlay, psStop};
    EXPECT_EQ(Log.States(), expected);
  }
  // Opening right after a stop that did not wait waits for that file to close first.
  Player->Stop(false);
  ASSERT_TRUE(OpenFile(FixturePath("flash_beep.mp4")));
  Player->Stop(false);
  ASSERT_TRUE(OpenFile(FixturePath("h264_aac.mp4")));
  ASSERT_TRUE(WaitForPictureAt(Second / 2));
  EXPECT_EQ(Display.AttachCount(), Display.DetachCount() + 1);
}

TEST_F(PlayerTest, DestroyingDuringPlayRaisesNoFurtherEvents) {
  for (bool inMainThread : {true, false}) {
    SCOPED_TRACE(inMainThread);
    Player = std::make_unique<TFFPlayer>();
    Log.Clear();
    Log.Connect(*Player);
    Player->SetTriggerEventInMainThread(inMainThread);
    ASSERT_TRUE(OpenFile(FixturePath("flash_beep.mp4")));
    ASSERT_TRUE(WaitUntil([&] { return Log.LastPosition() >= Second / 4; }, 10000));
    // The window is busy while the player goes: an event is on its way to it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::size_t before = Log.Events().size();
    Player.reset();
    // Handed to the main thread, nothing can arrive while it destroys the player; on the event thread an event
    // may be under way when the destruction begins, but none comes after it.
    if (inMainThread)
      EXPECT_EQ(Log.Events().size(), before);
    else
      before = Log.Events().size();
    ServeMainThread(200);
    EXPECT_EQ(Log.Events().size(), before);
    EXPECT_TRUE(Dispatcher.Idle());
    EXPECT_FALSE(Display.Attached());
  }
}

// A stream server that sends the first half of a file and then nothing, keeping the connection open: the
// player's read blocks.
class TStallingServer {
public:
  explicit TStallingServer(std::string data) : FData(std::move(data)) {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(FSocket, 1);
    socklen_t length = sizeof address;
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] {
      const int client = accept(FSocket, nullptr, nullptr);
      if (client < 0) return;
      send(client, FData.data(), FData.size() / 2, MSG_NOSIGNAL);
      while (!FDone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      close(client);
    });
  }
  ~TStallingServer() {
    FDone = true;
    shutdown(FSocket, SHUT_RDWR);
    close(FSocket);
    FThread.join();
  }
  std::string Url() const { return "tcp://127.0.0.1:" + std::to_string(FPort); }

private:
  std::string FData;
  int FSocket = -1;
  int FPort = 0;
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

TEST_F(PlayerTest, StopWithWaitReturnsWhileAReadBlocks) {
  const std::string stream = TempDir("stall") + "/flash.ts";
  int status = 0;
  RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(FixturePath("flash_beep.mp4")) + " -c copy -f mpegts " +
                 ShellQuote(stream),
             &status);
  ASSERT_EQ(status, 0);
  TStallingServer server(ReadWhole(stream));
  ASSERT_TRUE(OpenFile(server.Url()));
  ASSERT_TRUE(WaitUntil([&] { return Log.LastPosition() >= Second / 4; }, 10000));
  // Everything sent has been read by now: the read waits for data that never comes.
  ServeMainThread(300);
  const auto start = std::chrono::steady_clock::now();
  Player->Stop(true);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_EQ(Player->VideoStreamIndex(), -1);
  ASSERT_TRUE(WaitForState(psStop));
}
