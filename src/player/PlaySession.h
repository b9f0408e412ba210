#pragma once
// The pipeline of one open file: everything the preview player does between opening a file and closing it.
//
//   ReadThread.cpp    opening, the read loop with its queue limits, end of file and seeking, opening and
//                     closing the streams, closing the whole file
//   VideoThread.cpp   decoding, time stamps, frame skipping, the filter graph (upright, planar 4:2:0), the
//                     picture queue of two, the hook
//   AudioOutput.cpp   SDL's pull callback: decoding, conversion to 16-bit samples, volume, the sound's clock
//   Subtitles.cpp     bitmap subtitles: decoding, their palette in YUV, blending into the picture
//   Refresh.cpp       the clocks, the target time of each picture, the refresh that shows or drops pictures,
//                     the display rectangle and the waveform of a file without video
//
// Threads: the read thread (also opens the file), the video thread, the subtitle thread, the refresh thread and
// SDL's audio thread belong to the session; the player's play thread shows the pictures. Flags read across
// threads are atomics; the picture queue, the clocks of the pictures and frame skipping are guarded by FPictLock;
// the sound's clock by FAudioClockLock; the subtitles by FSubLock.
#include <SDL_audio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ffbind/FFUtils.h"
#include "ffbind/Handles.h"
#include "player/PacketQueue.h"
#include "player/Player.h"
#include "player/PlayerEvents.h"

// One Open's delivery of events: its ring, its thread, and the handlers it calls (shared with the player, so the
// thread never touches a player that is gone).
struct TCustomPlayer::TEventChannel {
  TPlayerEventRing Ring;
  std::thread Thread;
  TPlayerSignal Finished{false};
  std::atomic<bool> Superseded{false};  // a later Open took over: what is left is not delivered
  TCustomPlayer* Sender = nullptr;
  std::shared_ptr<TPlayerEventSlot<TPositionEvent>::TState> Position;
  std::shared_ptr<TPlayerEventSlot<TPlayStateEvent>::TState> State;
  std::shared_ptr<std::atomic<bool>> InMainThread;
};

// One decoded picture waiting to be shown (or the one shown last).
struct TPictureSlot {
  double Pts = 0;         // presentation time, seconds
  double TargetTime = 0;  // when to show it, seconds on the monotonic clock
  std::int64_t Pos = -1;  // byte position of its packet
  TFramePtr Picture = MakeFrame();  // the filtered 4:2:0 picture (a reference)
  int Width = 0;   // the slot's size, even
  int Height = 0;
  bool Allocated = false;
  bool SubtitlesBlended = false;
};

// One decoded subtitle waiting for its time.
struct TSubPicture {
  double Pts = 0;  // seconds
  AVSubtitle Sub{};
};

class TPlaySession {
public:
  static constexpr int PictureQueueSize = 2;
  static constexpr int SubPictureQueueSize = 4;
  static constexpr std::int64_t MaxQueueBytes = 15 * 1024 * 1024;
  static constexpr std::int64_t MaxAudioQueueBytes = 327680;
  static constexpr int MinFrames = 5;
  static constexpr int SampleRingSize = 131072;
  static constexpr int AudioSamplesPerBuffer = 1024;

  TPlaySession(TCustomPlayer& player, TPlayerDisplay* display, std::shared_ptr<TPlayThreadQueue> queue,
               const std::string& fileName, bool startPaused);
  ~TPlaySession();
  TPlaySession(const TPlaySession&) = delete;
  TPlaySession& operator=(const TPlaySession&) = delete;

  // ---- opening and closing (ReadThread.cpp) -----------------------------------------------------------------
  // Starts the read thread; false when it could not start.
  bool StartReading();
  // Waits for the result of opening (0 pending, 1 success, -1 failed and cleaning up, -2 failed and done).
  int OpenResult() const { return FOpenResult.load(); }
  void StartRefresh();
  // Stops every thread and frees the pipeline (the play state's close).
  void Close();
  void RequestSeek(std::int64_t target, std::int64_t relative, int flags);

  // ---- shown on the play thread (Refresh.cpp) ---------------------------------------------------------------
  void Refresh(bool keep);
  void Show();
  bool OpenDisplay(bool force);
  void AllocPicture();
  void SetDisplaySize(int width, int height);

  // ---- clocks (Refresh.cpp, AudioOutput.cpp) ------------------------------------------------------------------
  double VideoClock();
  double AudioClock();
  double MasterClock();

  // ---- facts of the open file ---------------------------------------------------------------------------------
  TCustomPlayer& Player;
  TPlayerDisplay* const Display;
  const std::shared_ptr<TPlayThreadQueue> PlayQueue;
  const std::string FileName;
  std::string LastError;          // of opening; read after the open result is known
  std::int64_t StartTime = 0;     // microseconds, 0 when unknown
  std::int64_t Duration = -1;     // microseconds, -1 when unknown
  std::int64_t AudioDuration = -1;
  bool IsImage = false;           // a still-picture format: no position reports
  bool IsCaptureDevice = false;
  int FrameWidth = -1, FrameHeight = -1;  // the upright picture size, -1 without video
  int Rotation = 0;
  std::atomic<int> VideoIndex{-1};
  std::atomic<int> AudioIndex{-1};
  std::atomic<int> SubtitleIndex{-1};
  std::atomic<bool> WaveformMode{false};
  // Where the events of this file go (the user interface's event thread).
  std::shared_ptr<TCustomPlayer::TEventChannel> Channel;

  // ---- control, read across threads ----------------------------------------------------------------------
  std::atomic<bool> AbortRequest{false};
  std::atomic<bool> Paused{false};
  std::atomic<bool> PausedAtSeek{false};
  std::atomic<int> StartPausedCount{0};
  std::atomic<bool> AfterSeek{false};
  std::atomic<bool> Flushed{false};
  std::atomic<bool> RefreshPending{false};
  std::atomic<bool> EndReported{false};
  std::atomic<bool> EndOfQueues{false};
  std::atomic<bool> ReadingInProgress{false};
  std::atomic<int> ReadPauseResult{0};
  std::atomic<int> Shown{0}, Dropped{0}, Skipped{0};

private:
  friend class TCustomPlayer;

  // ---- ReadThread.cpp --------------------------------------------------------------------------------------
  void ReadThreadMain();
  bool OpenInput();
  void ChooseStreams();
  int OpenStream(int index);
  void CloseStream(int index);
  void ReadLoop();
  void DoSeek();
  bool QueuesFull() const;
  void FinishReading(bool failed);
  static int InterruptCallback(void* opaque);

  // ---- VideoThread.cpp -------------------------------------------------------------------------------------
  void VideoThreadMain();
  int GetFilteredPicture(AVFrame* out);
  int GetVideoFrame(AVFrame* frame);
  int AcceptDecodedPicture(AVFrame* frame);
  void FlushVideo();
  bool BuildVideoGraph(const AVFrame* frame);
  int QueuePicture(AVFrame* picture, double pts, std::int64_t pos);
  void RunHook(AVFrame* picture, double pts);

  // ---- AudioOutput.cpp -------------------------------------------------------------------------------------
  static void SDLCALL AudioCallback(void* opaque, Uint8* stream, int length);
  void FillAudio(Uint8* stream, int length);
  int DecodeAudioFrame();
  int ConvertAudio(AVFrame* frame);

  // ---- Subtitles.cpp ---------------------------------------------------------------------------------------
  void SubtitleThreadMain();
  void ExpireSubtitles(double pictureTime);
  void BlendSubtitles(TPictureSlot& slot);
  void FreeSubPictures();

  // ---- Refresh.cpp -----------------------------------------------------------------------------------------
  void RefreshThreadMain();
  double TargetTime(double pts);
  void ShowPicture(TPictureSlot& slot);
  void DrawWaveform();

  // ---- threads ---------------------------------------------------------------------------------------------
  std::thread FReadThread, FVideoThread, FSubtitleThread, FRefreshThread;
  std::atomic<int> FOpenResult{0};

  // ---- demuxing (read thread) --------------------------------------------------------------------------------
  AVFormatContext* FContext = nullptr;  // owned; closed by the read thread at its end
  std::atomic<bool> FEof{false};
  bool FEndMessageReported = false;
  bool LastPaused = false;
  std::mutex FSeekLock;  // the seek request
  bool FSeekRequest = false;
  std::int64_t FSeekTarget = 0;
  std::int64_t FSeekRelative = 0;
  int FSeekFlags = 0;

  // ---- video ---------------------------------------------------------------------------------------------
  AVStream* FVideoStream = nullptr;
  TCodecContextPtr FVideoDecoder;
  TPacketQueue FVideoQueue;
  bool FVideoPending = false;     // the decoder may still give frames for what it was sent
  bool FLastWasEndPacket = false;
  TPacketPtr FVideoPacket = MakePacket();
  double FFrameDuration = 0;      // seconds, from the stream's frame rate
  int FDtsFaults = 0, FPtsFaults = 0;
  std::int64_t FLastDts = AV_NOPTS_VALUE, FLastPts = AV_NOPTS_VALUE;
  double FVideoClock = 0;         // the decoder's clock: time of the next picture
  TFilterGraphPtr FGraph;
  AVFilterContext* FGraphSource = nullptr;
  AVFilterContext* FGraphSink = nullptr;
  int FGraphWidth = 0, FGraphHeight = 0, FGraphFormat = -1;
  AVRational FSinkAspect{0, 1};
  TBitmapConverter FHookConverter;

  // ---- the picture queue and the pictures' clocks (FPictLock) ----------------------------------------------
  std::mutex FPictLock;
  std::condition_variable FPictChanged;
  TPictureSlot FPictures[PictureQueueSize];
  int FPictSize = 0, FPictRead = 0, FPictWrite = 0;
  int FWantedWidth = 0, FWantedHeight = 0;  // the size the video thread asked a slot for
  TFramePtr FShownPicture = MakeFrame();  // the picture on the display
  double FShownPts = 0;
  double FFrameTimer = 0;
  double FLastFramePts = 0;
  bool FLastFramePtsKnown = false;
  double FLastFrameDelay = 0;
  double FCurrentPts = 0;        // the picture shown last
  double FCurrentPtsDrift = 0;   // its time minus the monotonic clock when it was shown
  std::int64_t FCurrentPos = -1;
  float FSkipFactor = 1.0f, FSkipCounter = 0.0f;

  // ---- audio ---------------------------------------------------------------------------------------------
  AVStream* FAudioStream = nullptr;
  TCodecContextPtr FAudioDecoder;
  TPacketQueue FAudioQueue;
  SDL_AudioDeviceID FAudioDevice = 0;
  int FAudioChannels = 0, FAudioRate = 0;
  TPacketPtr FAudioPacket = MakePacket();
  bool FAudioPacketSent = true;
  bool FAudioDecoderHasFrames = false;
  TFramePtr FAudioFrame = MakeFrame();
  TSwrContextPtr FResampler;
  int FResamplerFormat = -1, FResamplerRate = 0;
  AVChannelLayout FResamplerLayout{};
  std::vector<std::uint8_t> FAudioBuffer;  // converted samples
  const std::uint8_t* FAudioData = nullptr;
  std::mutex FAudioClockLock;  // the three below
  double FAudioClockValue = 0;
  int FAudioBufSize = 0, FAudioBufIndex = 0;
  bool FAudioBufSilent = false;
  std::atomic<std::int64_t> FAudioCallbackTime{0};
  std::mutex FSampleLock;  // the waveform's sample ring
  std::vector<std::int16_t> FSampleRing = std::vector<std::int16_t>(SampleRingSize);
  int FSampleRingIndex = 0;
  int FLastWaveStart = 0;

  // ---- subtitles -----------------------------------------------------------------------------------------
  AVStream* FSubtitleStream = nullptr;
  TCodecContextPtr FSubtitleDecoder;
  TPacketQueue FSubtitleQueue;
  std::mutex FSubLock;
  std::condition_variable FSubChanged;
  TSubPicture FSubPictures[SubPictureQueueSize];
  int FSubSize = 0, FSubRead = 0, FSubWrite = 0;
  bool FSubStreamChanged = false;

  // ---- display (play thread) -------------------------------------------------------------------------------
  int FDisplayWidth = 0, FDisplayHeight = 0;
  bool FDisplayOpen = false;
  std::vector<std::uint8_t> FWaveform;  // the waveform picture, planar 4:2:0
};

// Seconds on the monotonic clock.
double NowSeconds();
// The palette entry of a bitmap subtitle (0xAARRGGBB) in studio-range YUV with alpha (0xAAYYUUVV).
std::uint32_t SubtitleColourToYuva(std::uint32_t argb);
