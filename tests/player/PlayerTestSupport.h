#pragma once
// What the player's tests share: a display that records what it is given, a main-thread hand-over that queues
// calls like the desktop program's, a record of the player's events, and the log lines of a test.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "ffbind/FFLogger.h"
#include "ffbind/MainThread.h"
#include "ffbind/MyUtils.h"
#include "player/Player.h"

// One picture the display was given.
struct TShownPicture {
  std::int64_t Time = -1;
  int Width = 0, Height = 0;
  TDisplayRect Rect;
  double MeanLuma = 0;        // of the whole picture
  double MeanU = 0, MeanV = 0;  // of the whole picture
  std::vector<std::uint8_t> Luma;  // rows of Width bytes (only when the display keeps them)
  std::int64_t AudioClock = -1;    // the player's sound clock when the picture was shown (when asked for)
};

class TRecordingDisplay : public TPlayerDisplay {
public:
  explicit TRecordingDisplay(int width = 320, int height = 240) : FWidth(width), FHeight(height) {}

  bool Attach(TPlayerDisplayEvents* events, std::string& error) override;
  void Detach() override;
  std::uint32_t Handle() const override { return 7; }
  void ClientSize(int& width, int& height) const override;
  bool SetMode(int width, int height) override;
  void ShowPicture(const TDisplayPicture& picture, const TDisplayRect& rect) override;

  // Test side.
  bool KeepLuma = false;
  bool RefuseAttach = false;
  const TCustomPlayer* ClockOf = nullptr;  // record this player's sound clock with each picture
  // What the display got since the player attached it for the current file.
  std::vector<TShownPicture> Pictures() const;
  std::size_t PictureCount() const;
  TShownPicture LastPicture() const;
  int AttachCount() const;
  int DetachCount() const;
  bool Attached() const;
  std::vector<std::pair<int, int>> Modes() const;
  // What a widget does when it is uncovered or resized.
  void Expose();
  void Resize(int width, int height);

private:
  mutable std::mutex FLock;
  int FWidth, FHeight;
  TPlayerDisplayEvents* FEvents = nullptr;
  int FAttached = 0, FDetached = 0;
  std::vector<std::pair<int, int>> FModes;
  std::vector<TShownPicture> FPictures;
};

// Calls from other threads wait in a queue until the main thread runs them (as the desktop program's blocking
// queued calls do); the main thread runs them when it processes its pending messages.
class TQueuedDispatcher : public TMainThreadDispatcher {
public:
  TQueuedDispatcher() : FMain(std::this_thread::get_id()) {}
  bool IsMainThread() const override { return std::this_thread::get_id() == FMain; }
  void RunInMainThread(const std::function<void()>& fn) override;
  void ProcessPendingMessages() override;
  // No call waits for the main thread.
  bool Idle() const { return FCalls.Empty(); }

private:
  std::thread::id FMain;
  THandOverQueue FCalls;
};

// The player's events as they arrived.
struct TPlayerEventRecord {
  enum { FileOpen, Position, State } Kind;
  std::int64_t Value = 0;  // duration, position or state
  bool OnMainThread = false;
};

class TEventLog {
public:
  void Connect(TCustomPlayer& player);
  // Forgets what was recorded.
  void Clear();
  std::vector<TPlayerEventRecord> Events() const;
  std::vector<TPlayState> States() const;
  std::vector<std::int64_t> Positions() const;
  bool HasState(TPlayState state) const;
  std::int64_t LastPosition() const;
  int FrameWidth = 0, FrameHeight = 0;
  std::int64_t Duration = -2;
  // Set, the file-open handler changes the display size.
  int SetScreenWidth = 0, SetScreenHeight = 0;

private:
  void Add(const TPlayerEventRecord& record);
  mutable std::mutex FLock;
  std::vector<TPlayerEventRecord> FEvents;
};

// The log sink's lines during a test.
class TLogCapture {
public:
  TLogCapture();
  ~TLogCapture();
  std::vector<std::string> Lines() const;
  bool Contains(const std::string& text) const;

private:
  mutable std::mutex FLock;
  std::vector<std::string> FLines;
};

// Waits until done() holds (true) or the time is up (false), running the main thread's pending calls meanwhile.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
// Runs the main thread's pending calls for the given time.
void ServeMainThread(int milliseconds);

// A Matroska file with a picture stream copied from source and a stream of bitmap subtitles (DVD format): each
// subtitle is a white box of the given rectangle shown from start to end (milliseconds).
struct TSubtitleCue {
  int StartMs, EndMs;
  int X, Y, W, H;
};
bool MakeBitmapSubtitleFile(const std::string& source, const std::string& target, const std::vector<TSubtitleCue>& cues,
                            std::string& error);

// The test fixture: a player on a main thread with a queued hand-over, a recording display and an event log.
class PlayerTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Opens a fixture file (or any path) into the display; false with the player's reason added to the test output.
  bool OpenFile(const std::string& path, bool startPaused = false, TPlayerDisplay* display = nullptr);
  // Waits until the player has shown a picture with a time at or after the given one.
  bool WaitForPictureAt(std::int64_t time, int timeoutMs = 10000);
  bool WaitForState(TPlayState state, int timeoutMs = 10000);

  TQueuedDispatcher Dispatcher;
  TRecordingDisplay Display;
  TEventLog Log;
  std::unique_ptr<TFFPlayer> Player;
};
