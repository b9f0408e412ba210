#pragma once
// A pipelined run: the stages of the transcoding loop on threads of their own, joined by small bounded queues.
//
//   reading thread (the task's own)       picture thread               encoding thread
//   read, timestamps, decode ─pictures──► turn upright, hooks, ─────► video encoders; writes every
//     │  stream copies, subtitles ───────── frame-rate sync, crop, ──► packet to the outputs; progress
//     │  progress report ────────────────── scale, pad, preview ────►  reports
//     └─ sound ──► sound thread: volume, resampling, audio sync, FIFO, audio encoders
//                  (its packets are written by the encoding thread when their turn comes)
//
// Order. Every piece of work passes the picture thread and the encoding thread in the order the reading
// thread made it; sound is worked on ahead on its own thread, and the encoding thread writes its packets
// when it reaches that sound's place. So every output receives exactly the packets, in exactly the order, of
// a run without threads, and each stage's state (frame-rate sync, audio FIFO and sync, encoder input) goes
// through the same steps. Where the reading thread needs what a later stage has done (choosing between
// several inputs by the outputs' times, the file size limit, frame limits, the change to the next joined
// input), it waits until every stage has caught up (Barrier) and then decides as a run without threads does.
//
// Ownership. Each thread owns the state of its stage: the reading thread the inputs, decoders and stream
// copies; the picture thread the hooks, scalers, filter graphs and the video outputs' sync counters; the
// sound thread the audio outputs' resamplers, FIFOs and sync counters and the audio encoders; the encoding
// thread the video encoders, bitstream filters, output files and byte counts. Progress reports travel
// through the stages, each adding the numbers it owns.
//
// Events. Every event of the task (the hook's call, previews, progress) is raised on the reading thread, as
// in a run without threads: the other stages hand the call over (RunOnReader) and wait for it.
//
// Errors. The first failure of a stage stops every stage; the reading thread raises it at its next hand-over.
// The pause gate: each stage thread passes it before each piece of work; a thread waiting on a queue counts
// as held.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/StageTimes.h"
#include "ffbind/Handles.h"

class TTranscoder;

// A packet finished elsewhere, written by the encoding thread: output stream (run table), the packet, its
// time base and whose byte count it adds to (AVMEDIA_TYPE_UNKNOWN: none).
struct TReadyPacket {
  int Output = 0;
  TPacketPtr Packet;
  AVRational TimeBase{0, 1};
  AVMediaType CountAs = AVMEDIA_TYPE_UNKNOWN;
};

// The numbers of a progress report that the stages producing the outputs own, gathered as the report passes
// them. Indexed by output stream.
struct TReportNumbers {
  int FileIndex = -1;
  std::vector<int> Frames;    // the output's frame counter
  std::vector<char> Started;  // its encoder was handed something (encoded streams)
  int DupFrames = 0, DropFrames = 0, DupDropEvents = 0;
};

// Work for the sound thread. Its packets are kept until the encoding thread writes them.
struct TSoundWork {
  enum TKind { swSamples, swDrainResampler, swFlush, swReport };
  TKind Kind = swSamples;
  int Stream = -1;                         // input stream (samples) or output stream (drain, flush)
  std::int64_t Pts = 0;                    // of the samples, microseconds
  TFramePtr Frame;                         // the samples
  std::shared_ptr<TReportNumbers> Report;  // swReport: the sound outputs' numbers go here
  std::vector<TReadyPacket> Packets;       // made by the audio encoders
  bool Done = false;                       // guarded by the pipeline's lock
};

// Work passed from the reading thread through the picture thread to the encoding thread.
struct TStageWork {
  enum TKind {
    wkPicture,      // a decoded picture of input stream Stream for the picture stage
    wkFlushGraphs,  // input stream Stream ended: the filter graphs it feeds give out what they hold
    wkEncode,       // a finished picture (pts set) for output stream Stream's encoder
    wkFlushVideo,   // output stream Stream's encoder gives out what it holds
    wkSound,        // sound done on the sound thread: its packets are written now
    wkPackets,      // packets made by the reading thread (stream copies, subtitles)
    wkReport,       // a progress report on its way
    wkBarrier,      // every stage has done everything before this
    wkEnd,          // no more work: the thread ends
  };
  explicit TStageWork(TKind kind = wkPicture) : Kind(kind) {}
  TKind Kind;
  int Stream = -1;
  std::int64_t Pts = 0;
  bool ReachesStart = true;
  TFramePtr Frame;
  std::shared_ptr<TSoundWork> Sound;        // wkSound, and wkReport's sound part
  std::shared_ptr<TReportNumbers> Report;   // wkReport
  std::vector<TReadyPacket> Packets;        // wkPackets
};

class TPipeline {
public:
  // Starts the threads: a picture thread when a video output is encoded, a sound thread when an audio output
  // is, and the encoding thread. Called on the reading thread.
  TPipeline(TTranscoder& run, TStageTimes& times, bool pictureStage, bool soundStage);
  // Stops every stage (work not done yet is dropped) and waits for the threads.
  ~TPipeline();
  TPipeline(const TPipeline&) = delete;
  TPipeline& operator=(const TPipeline&) = delete;

  // ---- the reading thread -------------------------------------------------------------------------------
  // Hands work on (to the picture thread when there is one, else to the encoding thread); waits while the
  // queue is full. Raises a stage's failure.
  void Send(TStageWork work);
  // Starts sound work on the sound thread; its packets are written when `turn` (which is sent on, with the
  // sound work attached) reaches the encoding thread.
  void SendSound(std::shared_ptr<TSoundWork> work, TStageWork turn = TStageWork{TStageWork::wkSound});
  // A packet of the reading thread, written in turn.
  void SendPacket(TReadyPacket packet);
  // Returns when every stage has done all work sent before.
  void Barrier();
  // Every stage finishes the work sent and ends; raises a stage's failure.
  void Finish();
  // Runs the calls other stages handed over (also done whenever the reading thread waits).
  void RunHandedOverCalls();
  // Stops every stage at once; work not done is dropped.
  void Abort();
  bool SoundStage() const { return FSoundStage; }

  // ---- the picture thread -------------------------------------------------------------------------------
  void SendToEncoder(TStageWork work);

  // ---- any thread of the run ------------------------------------------------------------------------------
  // Runs the call on the reading thread: at once when called there, else handed over, waiting until it has
  // run (its exception is raised here). False when the run was stopped before the call could run.
  bool RunOnReader(const std::function<void()>& call);
  bool OnReader() const { return std::this_thread::get_id() == FReader; }
  // The sound work whose encoders are running on the calling thread (the sound thread), else nullptr.
  TSoundWork* CurrentSound() const { return OnSoundThread() ? FCurrentSound : nullptr; }

private:
  struct THandedCall {
    const std::function<void()>* Call;
    std::exception_ptr Failure;
    bool Started = false, Done = false;
  };
  struct TQueue {
    std::deque<TStageWork> Items;
    int Pictures = 0;  // the items holding a picture (the queue's real size in memory) ...
    int PictureLimit = 0;  // ... and how many it may hold
    bool HasRoom() const;
  };
  enum TWaitKind { wtWork, wtRoom };

  void PictureThread();
  void EncoderThread();
  void SoundThread();
  void Launch(void (TPipeline::*body)(), TStageId stage, const char* name);
  void Push(TQueue& queue, TStageWork work, std::unique_lock<std::mutex>& lock);
  TStageWork Pop(TQueue& queue, std::unique_lock<std::mutex>& lock);
  // Waits until ready() holds or the run was stopped (false). On the reading thread it runs handed-over calls
  // meanwhile (and, on the main thread, the main thread's pending calls).
  template <class TReady>
  bool Wait(std::unique_lock<std::mutex>& lock, TReady ready, TWaitKind kind);
  // Waits until every stage thread has ended.
  void WaitForThreads(std::unique_lock<std::mutex>& lock);
  void Fail(std::exception_ptr failure);
  void RaiseFailure(std::unique_lock<std::mutex>& lock);
  bool OnSoundThread() const { return std::this_thread::get_id() == FSoundThread; }

  TTranscoder& FRun;
  TStageTimes& FTimes;
  const bool FPictureStage, FSoundStage;
  const std::thread::id FReader;
  std::thread::id FSoundThread;
  std::vector<std::thread> FThreads;

  // ---- guarded by FLock ---------------------------------------------------------------------------------------
  std::mutex FLock;
  std::condition_variable FChanged;
  TQueue FToPictures, FToEncoder;
  std::deque<std::shared_ptr<TSoundWork>> FToSound;
  std::deque<THandedCall*> FCalls;
  std::exception_ptr FFailure;
  bool FAborted = false;
  int FBarriers = 0;  // barriers the encoding thread has reached
  int FEnded = 0;     // threads that have ended

  // ---- the sound thread only ------------------------------------------------------------------------------
  TSoundWork* FCurrentSound = nullptr;
};
