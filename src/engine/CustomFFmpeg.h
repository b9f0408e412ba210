#pragma once
// TCustomFFmpeg: the transcoder of one conversion task. It owns the task's option state (TFFmpegOptions), its
// input and output files, and runs the whole conversion: the file handling and the transcoding loop of the
// converter tool whose option vocabulary the engine speaks, built on today's libraries.
//
// The pipeline, one stage per file:
//
//   OpenInput          InputSetup.cpp     open, program id, stream information (CodecLock), seek, per stream a
//                                         decoder context with the task's decoder options, progress total
//   OpenOutput         OutputSetup.cpp    format, stream kinds, New*Stream (encoder context with the task's
//                                         encoder options, or stream copy; bitstream filter requests),
//                                         metadata, the file itself; join: one slot per input, same context
//   RunTask
//    ├ PrepareRun      StreamMapping.cpp  stream tables, maps / automatic mapping, stream copy parameters and
//    │                                    the three incompatibilities with hooks and preview
//    │                 CodecSetup.cpp     crop/scale/pad and audio set-up, filter graphs, pass logs, encoders
//    │                                    and decoders opened under CodecLock, metadata maps, chapters,
//    │                                    headers, the stream mapping lines
//    ├ loop            TranscodeLoop.cpp  pause gate, stop request, input choice, size limit, read, timestamp
//    │                                    offset/scale, discontinuity, recording time, packet processing:
//    │                   decode ──► PreprocessVideoFrame ──► FilterGraph.cpp ──► VideoOutput.cpp ──┐
//    │                          └─► (volume) AudioOutput.cpp (swresample, async, FIFO) ────────────┤
//    │                          └─► Subtitles.cpp ──────────────────────────────────────────────────┤
//    │                   stream copy ─────────────────────────────────────────► PacketWriter.cpp ◄──┘
//    │                                                                          (encoders, bitstream
//    │                 Progress.cpp       throttled reports, final report        filters, writing)
//    │                 Join.cpp           one joined input ended: drain it, move the next one behind it
//    │                 Pipeline.cpp       reading, picture, sound and encoding stages on threads of their
//    │                                    own, in the order of the run (see Pipeline.h); StageTimes.cpp
//    ├ flush, trailers, final report
//    └ FinishRun       RunCleanup.cpp     codecs closed under CodecLock, run tables freed
//   ReleaseFiles       RunCleanup.cpp     files closed; outputs that stayed empty (0 bytes) are deleted
//
// Contract with the engine component (the task class derives from this one):
//   - Errors of OpenInput / OpenOutput are returned (false / -1) with the reason in LastError(). RunTask raises
//     FFmpegException; it has already called FinishRun when it raises, so the codecs are closed.
//   - RequestStop() may be called from any thread; the loop reads it at the top of every iteration and before
//     every duplicated video frame. A stopped run still flushes, writes its trailers and reports, and ends with
//     Finished() false.
//   - The run's stages work on threads of their own (Pipeline.h) unless SetPipelined(false): the same output,
//     the same decisions and events as without them. Every event call (ProgressReport, and what
//     PreprocessVideoFrame and PreviewFrame hand to RunOnTaskThread) happens on the thread that runs RunTask.
//   - The protected virtuals below are the component's call sites. ProgressReport and WaitWhilePaused are
//     called on the thread that runs RunTask; PreprocessVideoFrame and PreviewFrame on the picture stage's
//     thread (the same thread when the run is not pipelined); the Stage* calls on the stage threads. Their
//     defaults do nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FFmpegOptions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

class TTranscoder;  // the files and the run (Transcoder.h); internal to the engine

class TCustomFFmpeg : public TFFmpegOptions {
public:
  // capacity: the most input files and output files the task takes (the engine uses MaxFiles = 20).
  explicit TCustomFFmpeg(int capacity = MaxFiles);
  ~TCustomFFmpeg() override;

  // Makes the task like new: releases every file, restores the option defaults (progress total -1), clears
  // the stop request, Finished() and the error text.
  virtual void Reset();

  // ---- files -----------------------------------------------------------------------------------------------
  // Opens an input with the option state as it is now (apply the input's options first). False: LastError().
  bool OpenInput(const std::string& fileName);
  // Creates an output and its streams. With join and more than one input the task enters join mode: the
  // inputs are written one after another into this output, and the output takes one slot per input.
  // Returns the new number of output slots, or -1 with LastError().
  int OpenOutput(const std::string& fileName, bool join);
  // Add one stream of that kind to an output of this task (used by OpenOutput and by "newvideo" ...).
  // Raise FFmpegException on failure.
  void NewVideoStream(AVFormatContext* oc);
  void NewAudioStream(AVFormatContext* oc);
  void NewSubtitleStream(AVFormatContext* oc);

  // The stages of the loop on threads of their own (default), or all on the thread that runs the task, one
  // after the other. The default can be changed with the environment variable BRENLOW_SEQUENTIAL=1 (for
  // comparing the two).
  void SetPipelined(bool pipelined) { FPipelined = pipelined; }
  bool Pipelined() const { return FPipelined; }

  int Capacity() const { return FCapacity; }
  int InputFileCount() const override;
  int OutputFileCount() const;  // output slots (join mode: one per input, all the same file)
  AVFormatContext* InputFile(int index) const;
  AVFormatContext* OutputFile(int slot) const;
  const std::string& InputFileName(int index) const;
  const std::string& OutputFileName(int slot) const;
  bool Joining() const;
  // Microseconds; -1 unknown. Inputs raise it to their duration, "t" / RecordingTime set it, join mode sums.
  std::int64_t ProgressTotal() const { return Options.ProgressTotal; }

  // ---- the run ---------------------------------------------------------------------------------------------
  // The whole conversion: PrepareRun, the loop, flushing, trailers, the final report, FinishRun. Sets
  // Finished() true at its end unless a stop was requested.
  void RunTask();
  // The stages RunTask is made of, for callers that clean up after a failure themselves.
  void PrepareRun();
  void FinishRun();
  // Closes encoders and decoders that are still open (under CodecLock); does nothing when none are.
  void CloseCodecs();
  // Closes every file; an output file that exists and is 0 bytes long is deleted. Also run by Reset (through
  // this virtual) and by the destructor (the transcoder's part only: a derived class releases what it owns in
  // its own destructor). The component overrides it to release its hooks too (and calls this one).
  virtual void ReleaseFiles();

  void RequestStop() noexcept { FStopRequested.store(true, std::memory_order_relaxed); }
  bool StopRequested() const noexcept { return FStopRequested.load(std::memory_order_relaxed); }
  bool Finished() const { return FFinished; }
  const std::string& LastError() const { return FLastError; }
  void SetLastError(const std::string& text) { FLastError = text; }

  // Interval of the intermediate progress reports, microseconds (default 500000).
  std::int64_t ProgressInterval() const { return FProgressInterval; }
  void SetProgressInterval(std::int64_t microseconds) { FProgressInterval = microseconds; }

  // ---- for the frame hooks and the preview (valid while a run is prepared) --------------------------------
  // Input streams are numbered over all inputs in file and stream order.
  int InputStreamCount() const;
  // The decoder of an input stream (pixel format, width, height), nullptr when it is not decoded.
  const AVCodecContext* InputStreamDecoder(int inputStream) const;
  bool DeinterlaceEnabled() const { return Options.DoDeinterlace; }
  // Output streams of the run, numbered over all output slots in slot and stream order.
  int OutputStreamCount() const;
  bool OutputStreamIsCopy(int outputStream) const;
  AVMediaType OutputStreamKind(int outputStream) const;

protected:
  // ---- the component's call sites ----------------------------------------------------------------------
  // Pause gate, at the top of every loop iteration: return only when the task may go on. While it waits the
  // run makes no progress, writes nothing and raises nothing.
  virtual void WaitWhilePaused() {}
  // The same gate for the other stages of a pipelined run, before each piece of work.
  virtual void StageWaitWhilePaused() {}
  // A stage thread joins the run (called before it starts) / has left it.
  virtual void StageThreadAdded() {}
  virtual void StageThreadRemoved() {}
  // A thread of the run begins (true) / ends waiting for another thread of the run: while it waits it cannot
  // hold up a pause.
  virtual void RunThreadWaits(bool waiting) { (void)waiting; }
  // Whether a progress handler is connected (then every report raises ProgressReport and the duplicate/drop
  // line is logged; without one the report line is only logged when verbosity is above 0).
  virtual bool ProgressConnected() const { return false; }
  // A progress report of this task: the input file the last packet came from (-1 in the final report), the
  // progress total and the current time (microseconds), the size of the first output (bytes), its bit rate
  // (kbit/s), the video quality (quantiser, -1 for a copied stream), frames per second and the frame number.
  virtual void ProgressReport(int fileIndex, std::int64_t totalDuration, std::int64_t currentTime,
                              std::int64_t totalSize, float bitRate, float quality, int fps, int frameNumber) {
    (void)fileIndex, (void)totalDuration, (void)currentTime, (void)totalSize, (void)bitRate, (void)quality,
        (void)fps, (void)frameNumber;
  }
  // Every decoded video frame, before it reaches any output (inputStream: see InputStreamCount; pts: the
  // frame's time in microseconds), one at a time and in order. The frame belongs to the transcoder. To change
  // its pixels, make it writable first (av_frame_make_writable: the decoder may still hold a reference to its
  // buffers), or replace its buffers with a picture of the same format and size (av_frame_unref +
  // av_frame_ref / av_frame_move_ref). The outputs encode what it holds afterwards.
  virtual void PreprocessVideoFrame(int inputStream, AVFrame* frame, std::int64_t pts) {
    (void)inputStream, (void)frame, (void)pts;
  }
  // Whether a preview is wanted; read for every video frame handed to an encoder.
  virtual bool PreviewFlagsSet() const { return false; }
  // Each video frame handed to an encoder (after cropping, scaling and padding) while PreviewFlagsSet(),
  // before its packet is written. picture->pts is in the encoder's time base; format, width and height are
  // the encoder's. Read only.
  virtual void PreviewFrame(const AVFrame* picture, const AVCodecContext* encoder) { (void)picture, (void)encoder; }
  // The hooks that need decoded frames: a video stream copy is refused while one of these is true.
  virtual bool CustomHookAttached() const { return false; }
  virtual bool FrameHookModulesInUse() const { return Options.UsingFrameHooks; }

  // Runs call on the thread that runs RunTask, handing it over from a stage thread and waiting for it (an
  // exception of the call is raised here). False when the run was stopped before the call could run.
  bool RunOnTaskThread(const std::function<void()>& call);

  // ---- what the options need from the files (TFFmpegOptions) -----------------------------------------
  std::vector<AVRational> InputVideoTimeBases() const override;
  void NewOutputStream(AVMediaType kind) override;

private:
  friend class TTranscoder;
  friend class TPipeline;
  const int FCapacity;
  std::unique_ptr<TTranscoder> FCore;
  std::atomic<bool> FStopRequested{false};
  bool FFinished = false;
  std::string FLastError;
  std::int64_t FProgressInterval = 500000;
  bool FPipelined;
};
