#pragma once
// The preview player: plays one media file with picture and sound into a display of the user interface (the main
// window's preview panel, the clip dialog's picture area), and turns what it does into three events for the user
// interface: file opened, position, state. TCustomPlayer has all the behaviour, TFFPlayer is the component the
// program places.
//
// Threads (who calls what):
//   caller (the main thread)   every operation below; OnFileOpen
//   play thread                the player's event loop: refresh, display, close (PlayerThreads.cpp)
//   event thread               hands OnPosition and OnState to the main thread (or calls them itself when
//                              TriggerEventInMainThread is false), one event after another
//   read, video, subtitle, refresh threads and SDL's audio thread: the pipeline of one open file (PlaySession.h)
//   video thread               OnHook
// Waits of the main thread for the player's threads (Open, Stop, destruction) run the pending main-thread calls
// (RunInMainThread) meanwhile, so an event on its way to the main thread never blocks them.
//
// Sound goes through the program's sound system (ffbind/SoundSystem.h), pictures to a TPlayerDisplay.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ffbind/Bitmap24.h"
#include "ffbind/FFUtils.h"
#include "player/PlayerDisplay.h"
#include "player/PlayerEvents.h"

// The sound driver the player asks for. adDefault keeps SDL's choice (the environment's SDL_AUDIODRIVER wins);
// the others are SDL's Linux drivers, dummy and disk being its silent and file-writing test drivers.
enum TAudioDriver { adDefault, adPulseAudio, adPipeWire, adALSA, adDummy, adDisk };
// SDL's name of the driver; "" for adDefault.
const char* AudioDriverName(TAudioDriver driver);
// Pictures go to the TPlayerDisplay given to Open; there is no video driver to choose.
enum TVideoDriver { vdDefault };

class TCustomPlayer;
// duration: microseconds (-1 unknown, 0 a still image); frameWidth, frameHeight: the picture's upright size (-1
// without video); screenWidth, screenHeight: the display size, which the handler may change.
using TFileOpenEvent = std::function<void(TCustomPlayer* sender, std::int64_t duration, int frameWidth,
                                          int frameHeight, int& screenWidth, int& screenHeight)>;
// pts: microseconds from the start of the file.
using TPositionEvent = std::function<void(TCustomPlayer* sender, std::int64_t pts)>;
using TPlayStateEvent = std::function<void(TCustomPlayer* sender, TPlayState state)>;
// Every picture as a bitmap the handler may change (on the video thread); pts as above.
using THookEvent = std::function<void(TCustomPlayer* sender, TBitmap24& bitmap, std::int64_t pts)>;

// Counters of one open file (for measuring; they start at 0 with every Open).
struct TPlayerStatistics {
  int PicturesShown = 0;
  int PicturesDropped = 0;  // decoded but thrown away late by the refresh
  int PicturesSkipped = 0;  // not passed on by the decoder because it ran behind
};

class TPlaySession;

class TCustomPlayer : private TPlayerDisplayEvents {
public:
  TCustomPlayer();
  // Unhooks OnPosition, OnState and OnHook, then stops with waiting: no event is raised after this.
  ~TCustomPlayer() override;
  TCustomPlayer(const TCustomPlayer&) = delete;
  TCustomPlayer& operator=(const TCustomPlayer&) = delete;

  // ---- libraries ----------------------------------------------------------------------------------------------
  bool LibrariesLoaded() const;
  bool LoadLibraries(const std::string& folder = "");

  // ---- operations (main thread) -------------------------------------------------------------------------------
  // Stops what plays, opens the file and starts playing it into the display (nullptr: sound only, pictures are
  // decoded but shown nowhere); with startPaused the first picture is shown and the player waits paused.
  // False with the reason in LastError().
  bool Open(const std::string& fileName, TPlayerDisplay* display, bool startPaused = false);
  // Closes the file; with wait, returns when the player's threads have ended.
  void Stop(bool wait);
  void Pause();
  void Resume();
  // True when nothing is open or the file is paused.
  bool IsPaused() const;
  // flags: backward 1, byte position 2, any frame 4, frame number 8. target: microseconds from the start of the
  // file (clamped to the duration), or a byte position. Ignored while an earlier seek is still pending.
  void Seek(int flags, std::int64_t target);
  // The picture on the display as a bitmap of the picture's size, owned by the player (valid until the next
  // call; callers copy it). Empty without video. CaptureFrame also gives its time (-1 without video).
  const TBitmap24& CurrentFrame();
  const TBitmap24& CaptureFrame(std::int64_t& time);
  int VideoStreamIndex() const;
  int AudioStreamIndex() const;
  // Microseconds from the start of the file; -1 when nothing is open.
  std::int64_t Position() const;
  std::string FileName() const;
  std::string LastError() const;
  TPlayState State() const { return FState.load(); }

  // ---- properties ---------------------------------------------------------------------------------------------
  std::string About;
  std::string Version() const { return "2.2"; }
  // < 0 fills the display area; 0 keeps the picture's own shape; > 0 this width/height ratio. A change while a
  // file is open shows the picture again at once.
  float AspectRatio() const { return FAspectRatio.load(); }
  void SetAspectRatio(float value);
  TAudioDriver AudioDriver() const { return FAudioDriver.load(); }
  void SetAudioDriver(TAudioDriver value) { FAudioDriver = value; }
  TVideoDriver VideoDriver() const { return vdDefault; }
  void SetVideoDriver(TVideoDriver) {}
  // 0 .. 128 (128 = the sound as it is).
  int AudioVolume() const { return FAudioVolume.load(); }
  void SetAudioVolume(int value);
  // Silence instead of the sound; the sound's clock runs on.
  bool Mute() const { return FMute.load(); }
  void SetMute(bool value) { FMute = value; }
  bool DisableAudio() const { return FDisableAudio.load(); }
  void SetDisableAudio(bool value) { FDisableAudio = value; }
  bool DisableVideo() const { return FDisableVideo.load(); }
  void SetDisableVideo(bool value) { FDisableVideo = value; }
  // Show nothing: the next Open chooses no video and draws no waveform.
  bool DisableDisplay() const { return FDisableDisplay.load(); }
  void SetDisableDisplay(bool value) { FDisableDisplay = value; }
  // The picture size for raw input formats (0 = not given).
  int FrameWidth() const { return FFrameWidth.load(); }
  void SetFrameWidth(int value) { FFrameWidth = value; }
  int FrameHeight() const { return FFrameHeight.load(); }
  void SetFrameHeight(int value) { FFrameHeight = value; }
  // The display size in pixels; 0 = the display's own size, taken after opening.
  int ScreenWidth() const { return FScreenWidth.load(); }
  void SetScreenWidth(int value) { FScreenWidth = value; }
  int ScreenHeight() const { return FScreenHeight.load(); }
  void SetScreenHeight(int value) { FScreenHeight = value; }
  bool Hook() const { return FHook.load(); }
  void SetHook(bool value) { FHook = value; }
  // OnPosition and OnState on the main thread (default) or on the event thread.
  bool TriggerEventInMainThread() const { return FDeliverInMainThread->load(); }
  void SetTriggerEventInMainThread(bool value) { *FDeliverInMainThread = value; }

  // ---- events -------------------------------------------------------------------------------------------------
  TPlayerEventSlot<TFileOpenEvent> OnFileOpen;
  TPlayerEventSlot<TPositionEvent> OnPosition;
  TPlayerEventSlot<TPlayStateEvent> OnState;
  TPlayerEventSlot<THookEvent> OnHook;

  // ---- for measuring --------------------------------------------------------------------------------------
  // The sound's clock as it is heard, in microseconds from the start of the file; -1 without sound.
  std::int64_t AudioClock() const;
  TPlayerStatistics Statistics() const;

private:
  friend class TPlaySession;
  struct TEventChannel;

  // The display's requests (any thread).
  void DisplayExposed() override;
  void DisplayResized(int width, int height) override;

  std::shared_ptr<TPlaySession> Session() const;
  // Posts an event for the play thread of the open file.
  void PushPlayEvent(const TPlayThreadEvent& event);
  void SetState(TPlayState state, const std::shared_ptr<TEventChannel>& channel);
  void PostEvent(const TQueuedEvent& event, const std::shared_ptr<TEventChannel>& channel);
  // The position report of the pipeline (play thread after each refresh, video thread at the end).
  void ReportPosition(TPlaySession& session);
  void TogglePause(TPlaySession& session);
  void ReportFileOpen(TPlaySession& session, TPlayerDisplay* display);
  void PlayThreadMain(std::shared_ptr<TPlayThreadQueue> queue, std::shared_ptr<TEventChannel> channel);
  static void EventThreadMain(std::shared_ptr<TEventChannel> channel);
  void HandlePlayEvent(TPlaySession& session, const TPlayThreadEvent& event);
  // Stops the pipeline and forgets the file (under the player lock).
  void CloseSession();
  // Waits for the event thread of an earlier Open to finish its deliveries.
  void FinishEventChannel();
  // True on a thread of the open file's pipeline, which must never wait for that pipeline.
  static bool OnPipelineThread();
  static void MarkPipelineThread();
  void LogError(const std::string& message);

  // ---- properties ------------------------------------------------------------------------------------------
  std::atomic<float> FAspectRatio{0.0f};
  std::atomic<TAudioDriver> FAudioDriver{adDefault};
  std::atomic<int> FAudioVolume{128};
  std::atomic<bool> FMute{false};
  std::atomic<bool> FDisableAudio{false};
  std::atomic<bool> FDisableVideo{false};
  std::atomic<bool> FDisableDisplay{false};
  std::atomic<int> FFrameWidth{0};
  std::atomic<int> FFrameHeight{0};
  std::atomic<int> FScreenWidth{0};
  std::atomic<int> FScreenHeight{0};
  std::atomic<bool> FHook{false};

  // ---- the open file ---------------------------------------------------------------------------------------
  mutable std::mutex FSessionLock;  // guards FSession, FPlayQueue, FFileName, FLastError
  std::shared_ptr<TPlaySession> FSession;
  std::shared_ptr<TPlayThreadQueue> FPlayQueue;
  std::string FFileName;
  std::string FLastError;
  std::atomic<std::int64_t> FPosition{-1};
  std::atomic<TPlayState> FState{psStop};
  std::mutex FPlayerLock;  // the play thread holds it while it handles an event; a forced close takes it
  std::thread FPlayThread;
  std::shared_ptr<TEventChannel> FChannel;  // of the last Open
  std::shared_ptr<std::atomic<bool>> FDeliverInMainThread = std::make_shared<std::atomic<bool>>(true);
  TPlayerStatistics FLastStatistics;  // of the file closed last

  // Set while no seek is pending; set after each queued picture; reset while the play thread runs.
  TPlayerSignal FReady{true};
  TPlayerSignal FPictureDecoded{false};
  TPlayerSignal FPlayFinished{true};

  // ---- position reports (guarded by FReportLock) -----------------------------------------------------------
  std::mutex FReportLock;
  std::int64_t FLastReported;  // the libraries' no-value marker when none

  // ---- pictures for the caller (main thread) ---------------------------------------------------------------
  TBitmapConverter FFrameConverter;
};

// The player as the program places it (the main window's instance is named FFPlayer).
class TFFPlayer final : public TCustomPlayer {};
