// TCustomPlayer: opening and stopping, pause, resume and seek, the picture for snapshots, and the properties.
#include <chrono>

#include "ffbind/FFLoader.h"
#include "ffbind/FFLogger.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/MainThread.h"
#include "ffbind/MyUtils.h"
#include "ffbind/SoundSystem.h"
#include "player/PlaySession.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {
// Waits one step of a wait of the main thread for the player's threads, running its pending calls meanwhile.
void WaitStep(std::chrono::milliseconds step) {
  std::this_thread::sleep_for(step);
  ProcessPendingMessages();  // does nothing off the main thread
}
// Tries to take the lock for a while (in short steps: a timed mutex would hide its waits from the thread
// sanitizer's view of the program).
bool TryLockFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit) {
  // The first try comes before the clock is checked, so even a zero limit gets one attempt. On
  // true the caller's unique_lock owns the mutex and releases it when it goes out of scope.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
}  // namespace

const char* AudioDriverName(TAudioDriver driver) {
  switch (driver) {
    case adPulseAudio: return "pulseaudio";
    case adPipeWire: return "pipewire";
    case adALSA: return "alsa";
    case adDummy: return "dummy";
    case adDisk: return "disk";
    case adDefault: break;
  }
  return "";
}

TCustomPlayer::TCustomPlayer() : FLastReported(AV_NOPTS_VALUE) {}

// The handlers are cleared before Stop, so closing runs with none assigned. When the destructor
// itself runs on the play thread, a join would wait for itself, so the thread is detached; left
// joinable, its std::thread member would end the program.
TCustomPlayer::~TCustomPlayer() {
  OnPosition = nullptr;
  OnState = nullptr;
  OnHook = nullptr;
  Stop(true);
  if (FPlayThread.joinable()) {
    if (FPlayThread.get_id() == std::this_thread::get_id())
      FPlayThread.detach();
    else
      FPlayThread.join();
  }
  FinishEventChannel();
}

bool TCustomPlayer::LibrariesLoaded() const { return LibrariesLoadedFor(PlayerLibraries); }

bool TCustomPlayer::LoadLibraries(const std::string& folder) {
  std::string error;
  const bool loaded = LoadLibrariesFor(PlayerLibraries, folder, error);
  if (!loaded) {
    std::lock_guard<std::mutex> lock(FSessionLock);
    FLastError = error;
  }
  return loaded;
}

// Hands out a counted reference copied under the lock. Callers work on that copy, so the session
// stays alive for them even if another thread clears FSession meanwhile.
std::shared_ptr<TPlaySession> TCustomPlayer::Session() const {
  std::lock_guard<std::mutex> lock(FSessionLock);
  return FSession;
}

// Without an open file there is no queue and the event is dropped. Testing and pushing under one
// lock keeps the queue from being replaced in between.
void TCustomPlayer::PushPlayEvent(const TPlayThreadEvent& event) {
  std::lock_guard<std::mutex> lock(FSessionLock);
  if (FPlayQueue) FPlayQueue->Push(event);
}

void TCustomPlayer::LogError(const std::string& message) { Logger().Log(this, llError, message); }

// The first two checks fail without touching the file that is playing; a failure after Stop leaves
// the player with no file. The new session is published only once opening has succeeded, so until
// then the other methods act as if nothing were open.
bool TCustomPlayer::Open(const std::string& fileName, TPlayerDisplay* display, bool startPaused) {
  auto fail = [this](const std::string& message, bool log) {
    if (log) LogError(message);
    std::lock_guard<std::mutex> lock(FSessionLock);
    FLastError = message;
    return false;
  };
  if (!LibrariesLoaded()) return fail("libav or libsdl not loaded.", true);
  if (OnPipelineThread()) return fail("the player cannot open a file from inside its own pipeline", true);
  Stop(true);
  // Stop returns on a signal or after closing the session itself, which leaves the thread object
  // joinable. Assigning a new thread to it further down would then terminate the program.
  if (FPlayThread.joinable()) FPlayThread.join();
  // The events of the file played before are all delivered before this one reports anything.
  FinishEventChannel();

  const std::uint32_t handle = display ? display->Handle() : 0;
  std::string error;
  TSoundSystem* sound = SoundSystem();
  if (sound && !sound->SelectDriver(AudioDriverName(AudioDriver()), error))
    return fail(FormatText("Could not initialize SDL with ScreenHandle(%u): %s", handle, error.c_str()), true);
  if (display && !display->Attach(this, error))
    return fail(FormatText("Could not initialize SDL with ScreenHandle(%u): %s", handle, error.c_str()), true);
  if (display && sound) Logger().LogFormat(this, llDebug, "using audio driver: %s\n", sound->Driver().c_str());
  if (DisableDisplay()) SetDisableVideo(true);

  // FReady starts set so that a first pause need not wait for a seek; FPictureDecoded starts reset
  // so that it does wait briefly for a picture.
  FReady.Set();
  FPictureDecoded.Reset();
  {
    std::lock_guard<std::mutex> lock(FReportLock);
    FLastReported = AV_NOPTS_VALUE;
  }
  FPosition = -1;
  auto channel = std::make_shared<TEventChannel>();
  channel->Sender = this;
  channel->Position = OnPosition.Shared();
  channel->State = OnState.Shared();
  channel->InMainThread = FDeliverInMainThread;
  auto queue = std::make_shared<TPlayThreadQueue>();
  auto session = std::make_shared<TPlaySession>(*this, display, queue, fileName, startPaused);
  session->Channel = channel;
  if (!session->StartReading()) {
    if (display) display->Detach();
    return fail("SDL_CreateThread() failed.", true);
  }
  // The read thread opens the file; this thread keeps serving the main thread's pending calls meanwhile.
  while (session->OpenResult() == 0) WaitStep(std::chrono::milliseconds(10));
  // The result -1 means the read thread is still cleaning up, so the session is kept until that
  // changes. The reason is copied out first because the string belongs to the session.
  if (session->OpenResult() != 1) {
    while (session->OpenResult() == -1) WaitStep(std::chrono::milliseconds(10));
    const std::string reason = session->LastError;
    session.reset();
    if (display) display->Detach();
    return fail(reason, false);
  }

  session->WaveformMode = session->VideoIndex < 0 && !DisableDisplay();
  {
    // Session and queue change under one lock, so an event pushed from another thread cannot reach
    // the old queue once the new session is visible.
    std::lock_guard<std::mutex> lock(FSessionLock);
    FSession = session;
    FPlayQueue = queue;
    FFileName = fileName;
    FLastStatistics = {};
  }
  session->StartRefresh();
  // The event thread starts after this call returns, so the position and state events it delivers
  // follow the file-open handler.
  ReportFileOpen(*session, display);
  FChannel = channel;
  channel->Thread = std::thread(EventThreadMain, channel);
  // Must come before the thread starts: a signal left from the previous file would make Stop
  // return at once, and a later reset could wipe out the new thread's own signal.
  FPlayFinished.Reset();
  FPlayThread = std::thread([this, queue, channel] { PlayThreadMain(queue, channel); });
  return true;
}

void TCustomPlayer::ReportFileOpen(TPlaySession& session, TPlayerDisplay* display) {
  ResetBitmapConverter(FFrameConverter);
  if (const auto handler = OnFileOpen.Get()) {
    int screenWidth = ScreenWidth(), screenHeight = ScreenHeight();
    const bool withVideo = session.VideoIndex >= 0 && session.FrameWidth > 0;
    auto call = [&] {
      (*handler)(this, session.Duration, withVideo ? session.FrameWidth : -1, withVideo ? session.FrameHeight : -1,
                 screenWidth, screenHeight);
    };
    if (TriggerEventInMainThread())
      RunInMainThread(call);
    else
      call();
    SetScreenWidth(screenWidth);
    SetScreenHeight(screenHeight);
  }
  // One zero is enough to replace both sizes: 640 by 0 becomes the display's full client size, and
  // the 640 is dropped as well.
  if (display && (ScreenWidth() == 0 || ScreenHeight() == 0)) {
    int width = 0, height = 0;
    display->ClientSize(width, height);
    SetScreenWidth(width);
    SetScreenHeight(height);
  }
}

// Without wait, or on a pipeline thread, this only asks for the end and returns while the file may
// still be open. A paused session is resumed first through TogglePause, so no psResume is
// reported.
void TCustomPlayer::Stop(bool wait) {
  const std::shared_ptr<TPlaySession> session = Session();
  if (!session) return;
  if (session->Paused) TogglePause(*session);
  PushPlayEvent({peQuit});
  // A thread of the pipeline waiting for the pipeline would wait for itself.
  if (!wait || OnPipelineThread()) return;
  int rounds = 1;
  for (;;) {
    if (FPlayFinished.WaitFor(std::chrono::milliseconds(100))) return;
    // Keeps the main thread's pending calls moving, since a thread that waits for one of them
    // could otherwise never finish.
    ProcessPendingMessages();
    if (!Session()) return;
    // Only rounds that get this lock are counted. With the limit of 10, the first nine push peQuit
    // again and the tenth closes the session; with 20, the twentieth does. The lock is still held
    // during CloseSession, and PushPlayEvent takes FSessionLock inside it, so the two must not be
    // taken in the opposite order.
    std::unique_lock<std::mutex> lock(FPlayerLock, std::defer_lock);
    if (!TryLockFor(lock, std::chrono::milliseconds(100))) continue;
    ++rounds;
    // The play thread does not react: ask again a few times (fewer while a read blocks), then close the file
    // from here.
    if (rounds <= (session->ReadingInProgress ? 10 : 20)) {
      PushPlayEvent({peQuit});
      continue;
    }
    CloseSession();
    return;
  }
}

void TCustomPlayer::TogglePause(TPlaySession& session) {
  // A pause right after a seek comes after the seek and after the first picture at the new position.
  if (!FReady.WaitFor(std::chrono::milliseconds(250))) FReady.Set();
  // The wait above may have outlasted the session; once it is closed there is nothing left to
  // toggle.
  if (!Session()) return;
  if (session.Paused) {
    {
      std::lock_guard<std::mutex> lock(session.FPictLock);
      // Nothing has been shown yet: the pictures' timing has not started, there is nothing to shift.
      if (session.FCurrentPtsDrift != 0) {
        const double now = NowSeconds();
        // Adds the time since the picture was shown. With a picture of 5 s shown at clock 100 the
        // drift is -95; resuming at 130 moves the timer by 130 - 95 - 5 = 30. After ENOSYS the
        // time stays 5 and the drift becomes -125; otherwise the time becomes 35 and the drift
        // stays -95.
        session.FFrameTimer += now + session.FCurrentPtsDrift - session.FCurrentPts;
        if (session.ReadPauseResult != AVERROR(ENOSYS)) session.FCurrentPts = session.FCurrentPtsDrift + now;
        session.FCurrentPtsDrift = session.FCurrentPts - now;
      }
    }
    // Cleared after the timing is shifted, so a thread that sees the session running also finds
    // the corrected timer.
    session.Paused = false;
  } else {
    if (session.VideoIndex >= 0) {
      // On a timeout the signal is set by hand, so that later pauses do not wait again for a
      // picture that may not come.
      if (!FPictureDecoded.WaitFor(std::chrono::milliseconds(250))) FPictureDecoded.Set();
      if (!Session()) return;
    }
    session.Paused = true;
  }
}

// Does nothing without a file or when already paused, so a repeated call reports no second
// psPause.
void TCustomPlayer::Pause() {
  const std::shared_ptr<TPlaySession> session = Session();
  if (!session || session->Paused) return;
  TogglePause(*session);
  SetState(psPause, session->Channel);
}

void TCustomPlayer::Resume() {
  const std::shared_ptr<TPlaySession> session = Session();
  if (!session || !session->Paused) return;
  TogglePause(*session);
  SetState(psResume, session->Channel);
}

// No open file counts as paused.
bool TCustomPlayer::IsPaused() const {
  const std::shared_ptr<TPlaySession> session = Session();
  return !session || session->Paused;
}

// A byte target is passed on unchanged. A time target counts microseconds from the start of the
// file: it is capped at a known duration, then moved by StartTime. With a duration of 10000000 and
// a start of 1400000, 12000000 becomes 10000000 and then 11400000.
void TCustomPlayer::Seek(int flags, std::int64_t target) {
  const std::shared_ptr<TPlaySession> session = Session();
  if (!session) return;
  if (flags & AVSEEK_FLAG_BYTE) {
    session->RequestSeek(target, 0, flags);
    return;
  }
  std::int64_t time = target;
  if (session->Duration >= 0 && session->Duration < time) time = session->Duration;
  time += session->StartTime;
  session->RequestSeek(time, target <= 0 ? 1 : 0, flags);
}

const TBitmap24& TCustomPlayer::CurrentFrame() {
  std::int64_t time;
  return CaptureFrame(time);
}

// The result refers to the player's own bitmap, which the next capture overwrites, so a caller
// must copy what it wants to keep. Without video it is 0 by 0; before the first picture it is
// black at the frame size; in both cases time stays -1.
const TBitmap24& TCustomPlayer::CaptureFrame(std::int64_t& time) {
  if (!FFrameConverter.Bitmap) FFrameConverter.Bitmap = std::make_unique<TBitmap24>();
  TBitmap24& bitmap = *FFrameConverter.Bitmap;
  time = -1;
  const std::shared_ptr<TPlaySession> session = Session();
  if (!session || session->VideoIndex < 0) {
    bitmap.SetSize(0, 0);
    return bitmap;
  }
  bitmap.SetSize(session->FrameWidth, session->FrameHeight);
  bitmap.Fill(0, 0, 0);
  TFramePtr picture = MakeFrame();
  double pts = 0;
  {
    // Only a reference is taken under the lock; the slow conversion runs after it, without holding
    // up the threads that need FPictLock.
    std::lock_guard<std::mutex> lock(session->FPictLock);
    if (session->FShownPicture->data[0]) av_frame_ref(picture.get(), session->FShownPicture.get());
    pts = session->FShownPts;
  }
  if (!picture->data[0]) return bitmap;
  // Reverses the shift made in Seek: a picture at 3.4 s with a StartTime of 1400000 gives 2000000.
  time = RoundHalfEven(pts * 1000000.0) - session->StartTime;
  // Clearing the lowest bit rounds odd sizes down, 719 to 718, because 4:2:0 chroma covers pixels
  // in pairs.
  if (!FrameToBitmap(FFrameConverter, picture->data, picture->linesize, AV_PIX_FMT_YUV420P, picture->height & ~1,
                     picture->width & ~1))
    bitmap.SetSize(0, 0);
  return bitmap;
}

int TCustomPlayer::VideoStreamIndex() const {
  const std::shared_ptr<TPlaySession> session = Session();
  return session ? session->VideoIndex.load() : -1;
}

int TCustomPlayer::AudioStreamIndex() const {
  const std::shared_ptr<TPlaySession> session = Session();
  return session ? session->AudioIndex.load() : -1;
}

std::int64_t TCustomPlayer::Position() const { return FPosition.load(); }

std::string TCustomPlayer::FileName() const {
  std::lock_guard<std::mutex> lock(FSessionLock);
  return FFileName;
}

std::string TCustomPlayer::LastError() const {
  std::lock_guard<std::mutex> lock(FSessionLock);
  return FLastError;
}

void TCustomPlayer::SetAspectRatio(float value) {
  // The event goes out only when the value really changes. Without a file the value is kept and
  // the event dropped.
  if (FAspectRatio.exchange(value) != value) PushPlayEvent({peDisplayChange});
}

// 128 is SDL's full mixing volume; 200 is stored as 128 and -5 as 0.
void TCustomPlayer::SetAudioVolume(int value) { FAudioVolume = Clip(value, 0, 128); }

std::int64_t TCustomPlayer::AudioClock() const {
  const std::shared_ptr<TPlaySession> session = Session();
  if (!session || session->AudioIndex < 0) return -1;
  return RoundHalfEven(session->AudioClock() * 1000000.0) - session->StartTime;
}

TPlayerStatistics TCustomPlayer::Statistics() const {
  // FSession is read directly because Session() would lock the same non-recursive mutex again.
  std::lock_guard<std::mutex> lock(FSessionLock);
  if (!FSession) return FLastStatistics;
  return {FSession->Shown.load(), FSession->Dropped.load(), FSession->Skipped.load()};
}

void TCustomPlayer::DisplayExposed() { PushPlayEvent({peExpose}); }

void TCustomPlayer::DisplayResized(int width, int height) { PushPlayEvent({peResize, width, height}); }
