#pragma once
// The inside of a TCustomFFmpeg: its file tables (filled by OpenInput / OpenOutput and kept until ReleaseFiles)
// and its run tables (built by PrepareRun, freed by FinishRun), with the stages that work on them. Only the
// engine's own files include this header; the component sees CustomFFmpeg.h.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/CustomFFmpeg.h"
#include "engine/Pipeline.h"
#include "engine/StageTimes.h"
#include "ffbind/DisplayRotation.h"
#include "ffbind/FFLogger.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/Handles.h"

struct AVFilterContext;

inline constexpr std::int64_t NoPts = AV_NOPTS_VALUE;
inline constexpr AVRational MicrosecondBase{1, AV_TIME_BASE};
inline constexpr int LambdaPerQuantiser = 118;           // FF_QP2LAMBDA
inline constexpr int SubtitleBufferSize = 1024 * 1024;   // one encoded subtitle

// Attached pictures (cover art) are not a video of the file: the converter never saw them as streams.
inline bool IsAttachedPicture(const AVStream* st) { return (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0; }

// ---- file tables ---------------------------------------------------------------------------------------------

// One stream of an opened input: its decoder context, made when the input was opened so that it carries the
// decoder options in force at that moment; opened by PrepareRun when an output needs the stream decoded.
struct TInputStreamSetup {
  const AVCodec* Decoder = nullptr;  // the forced decoder, else the one registered for the codec id
  TCodecContextPtr Context;
  bool Opened = false;
  int Rotation = 0;  // clockwise turn that shows the decoded pictures upright (0: shown as stored)
};

struct TInputFileEntry {
  TInputContextPtr Context;
  std::string FileName;          // as the caller gave it
  std::int64_t TsOffset = 0;     // added to every timestamp of the file, microseconds
  // The point the file was asked to start at ("ss" before it), on the run's time line (its timestamps with
  // TsOffset added); NoPts when it plays from its beginning. Nothing decoded from before it reaches an output;
  // stream copies begin at the key frame the seek found.
  std::int64_t ClipStart = NoPts;
  std::vector<TInputStreamSetup> Streams;
};

// One stream of an output, made by New*Stream: the encoder context with the options in force when the stream
// was created, or a stream copy. In join mode every slot of the output shares these, so the encoder, its
// FIFO and its counters run on from one input to the next.
struct TOutputStreamSetup {
  AVStream* Stream = nullptr;
  AVMediaType Kind = AVMEDIA_TYPE_UNKNOWN;
  bool StreamCopy = false;
  const AVCodec* Encoder = nullptr;      // forced, or the format's choice; nullptr when this build has none
  TCodecContextPtr Context;              // the encoder (nullptr for a stream copy)
  TDictionaryPtr EncoderOptions;         // for avcodec_open2
  bool Opened = false;
  std::uint32_t CodecTag = 0;            // "vtag" / "atag" / "stag"
  TBitstreamFilterChain Filters;         // requested bitstream filters, in order
  std::vector<TBsfContextPtr> FilterContexts;
  std::vector<TPacketPtr> FilterPackets;  // one per filter, for what it gives back
  AVRational FilterTimeBase{0, 1};       // time base of the packets entering the filters
  // Picture settings of the moment the stream was made.
  int CropTop = 0, CropBottom = 0, CropLeft = 0, CropRight = 0;
  int PadTop = 0, PadBottom = 0, PadLeft = 0, PadRight = 0;
  int PadColor[3] = {16, 128, 128};
  std::string VideoFilters;              // "vfilters" text; empty = no filter graph
  int TopFieldFirst = -1;
  // ---- run state ----
  std::int64_t SyncOpts = 0;             // next frame (video) or sample (audio) position, encoder time base
  std::int64_t NextAudioPts = NoPts;     // audio frames handed on never go back in time
  std::int64_t LastVideoPts = NoPts;
  int FrameNumber = 0;                   // frames (packets for copies) handed to the muxer or encoder
  int VideoPackets = 0;                  // encoded pictures given back by the encoder
  double WrittenEnd = 0;                 // seconds: end of the last packet written
  float Quality = 0;                     // of the last encoded video packet (lambda units)
  int PictType = 0;
  std::int64_t FrameError[4] = {};       // PSNR: of the last encoded picture
  int QpHistogram[52] = {};
  TAudioFifoPtr Fifo;
  TFramePtr AudioFrame;                  // reused for every frame taken from the FIFO
  TPacketPtr Encoded;                    // reused for every packet the encoder gives back
  int AudioFrameCapacity = 0;
  bool EncoderFlushed = false;
  std::FILE* PassLog = nullptr;          // pass 1 statistics
  std::string PassLogName;
};

struct TOutputFileEntry {
  TOutputContextPtr Context;
  std::string FileName;                  // as the caller gave it
  std::vector<std::unique_ptr<TOutputStreamSetup>> Streams;
  bool FileOpened = false;               // the file itself exists (created by OpenOutput)
  bool HeaderWritten = false;
  bool TrailerWritten = false;
};

// ---- run tables ----------------------------------------------------------------------------------------------

struct TInputFileRun {
  int FirstStream = 0;
  int StreamCount = 0;
  bool EofReached = false;
  bool NoPacket = false;
};

struct TInputStream {
  AVStream* St = nullptr;
  int FileIndex = 0;
  int StreamIndex = 0;
  bool Discard = true;                   // until an output stream takes it
  bool DecodingNeeded = false;
  AVCodecContext* Decoder = nullptr;
  std::int64_t NextPts = NoPts;          // predicted, microseconds
  std::int64_t Pts = 0;                  // current, microseconds
  bool IsStart = true;                   // the audio sync's start (the sound stage's)
  std::int64_t StartWallClock = 0;       // rate emulation
  bool PastRecordingTime = false;
  bool Flushed = false;
  bool MultipleFramesLogged = false;
  // ---- the picture stage's ----
  TUprightTurner Upright;                // decoded pictures stored sideways are turned before anything sees them
  // ---- the sound stage's ----
  // "vol": decoded audio is made 16-bit first, then scaled
  TSwrContextPtr ToS16;
  TFramePtr S16Frame;
  int S16Capacity = 0;
  int S16Format = -1, S16Rate = 0;
  AVChannelLayout S16Layout{};
};

// Each output stream's conversions belong to the stage that feeds its encoder (Pipeline.h): the picture
// stage's for video, the sound stage's for audio.
struct TOutputStream {
  int FileIndex = 0;                     // the output slot
  int Index = 0;                         // stream index in the output
  int SourceIndex = 0;                   // input stream (run table)
  int SyncIndex = 0;
  TOutputStreamSetup* Setup = nullptr;
  AVStream* St = nullptr;
  AVCodecContext* Enc = nullptr;         // nullptr for a stream copy
  bool EncodingNeeded = false;
  bool CountsForReport = true;
  // video
  bool Crop = false, Pad = false, Resample = false;
  int TopBand = 0, BottomBand = 0, LeftBand = 0, RightBand = 0;  // current crops (scaled on a size change)
  int ResampleWidth = 0, ResampleHeight = 0, ResamplePixFmt = -1;  // input size after cropping, format
  int ScalerMadeForWidth = 0, ScalerMadeForHeight = 0;             // input size the crops refer to
  TSwsContextPtr Scaler;
  TFramePtr Picture;                     // scaled / padded picture of the encoder's size ...
  TBufferPoolPtr PicturePool;            // ... with its buffers from here
  TFramePtr CropView;                    // a cropped reference to the decoded picture
  // filter graph
  TFilterGraphPtr Graph;
  AVFilterContext* GraphSource = nullptr;
  AVFilterContext* GraphSink = nullptr;
  int GraphWidth = 0, GraphHeight = 0, GraphPixFmt = -1;
  std::int64_t GraphPts = 0;             // of the last filtered picture, microseconds
  TFramePtr Filtered;
  // audio
  TSwrContextPtr Resampler;
  bool AudioResample = false;            // rates differ or drift compensation wanted
  int SwrInFormat = -1, SwrInRate = 0;
  AVChannelLayout SwrInLayout{};
  std::uint8_t** Converted = nullptr;    // converted samples (grown only)
  int ConvertedCapacity = 0;
  std::vector<std::uint8_t*> InputPlanes;
};

// ---- the transcoder ------------------------------------------------------------------------------------------

class TTranscoder {
public:
  explicit TTranscoder(TCustomFFmpeg& task);
  ~TTranscoder();

  TCustomFFmpeg& Task;
  TOptionState& Options;

  // files
  std::vector<TInputFileEntry> Inputs;
  std::vector<TOutputFileEntry> Outputs;
  std::vector<int> Slots;                // output slot -> Outputs index
  bool Join = false;

  // run
  bool Prepared = false;
  std::vector<TInputFileRun> InputRuns;
  std::vector<TInputStream> Ist;
  std::vector<TOutputStream> Ost;
  std::int64_t VideoSize = 0, AudioSize = 0, ExtraSize = 0;  // written bytes (the encoding stage's)
  int DupFrames = 0, DropFrames = 0;     // the picture stage's
  int DupDropEvents = 0;                 // duplicates and drops so far (the picture stage's) ...
  int DupDropLogged = 0;                 // ... and as many as the last logged report line had seen
  std::int64_t TimerStart = 0, LastReportTime = 0;
  // A pipelined run's stage threads (nullptr: every stage runs on the reading thread, one after the other).
  std::unique_ptr<TPipeline> Pipeline;
  TStageTimes Times;
  std::FILE* VStatsFile = nullptr;
  TPacketPtr ReadPacket, WorkPacket, FilterPacket;  // the reading stage's
  TFramePtr DecodedFrame;
  std::vector<std::uint8_t> SubtitleBuffer;
  std::vector<std::uint8_t> SilenceBuffer;

  // InputSetup.cpp
  void OpenInput(const std::string& fileName);
  // OutputSetup.cpp
  int OpenOutput(const std::string& fileName, bool join);
  void NewStream(AVFormatContext* oc, AVMediaType kind);
  TOutputFileEntry* OutputEntryOf(const AVFormatContext* oc);
  // StreamMapping.cpp
  void PrepareRun();
  void BuildStreamTables();
  void MapStreams();
  void CopyStreamInfo(TOutputStream& ost, const TInputStream& ist);
  void SetUpStreamCopy(TOutputStream& ost, TInputStream& ist);
  // CodecSetup.cpp
  void SetUpEncoding(TOutputStream& ost, TInputStream& ist);
  void OpenPassLogs();
  void OpenEncoders();
  void OpenDecoders();
  void OpenDecoder(TInputStream& ist);
  void CopyMetadataMaps();
  void CopyChapters();
  void CreateBitstreamFilters();
  void WriteHeaders();
  void LogStreamMapping();
  // FilterGraph.cpp
  void BuildFilterGraph(TOutputStream& ost, int width, int height, int pixFmt, AVRational sampleAspect);
  void FilterVideoFrame(TOutputStream& ost, TInputStream& ist, AVFrame* frame, std::int64_t pts);
  void DrainFilterGraph(TOutputStream& ost, TInputStream& ist);
  // TranscodeLoop.cpp: the reading stage
  void Run();
  void StartPipeline();
  bool ChoiceNeedsStages() const;
  int ChooseInputFile(int joinFile, bool stagesCaughtUp);
  bool ProcessPacket(TInputStream& ist, const AVPacket* pkt);
  bool DecodePacket(TInputStream& ist, const AVPacket* pkt, int& frames);
  bool DecodeSubtitle(TInputStream& ist, const AVPacket* pkt);
  void ServeDecodedFrame(TInputStream& ist, AVFrame* frame);
  void HandPicture(TInputStream& ist, AVFrame* frame, bool reachesStart);
  void HandSound(TInputStream& ist, AVFrame* frame);
  void HandSoundWork(TSoundWork::TKind kind, TOutputStream& ost);
  void FlushInputStream(TInputStream& ist);
  void FlushEncoders();
  void WriteTrailers();
  void RateEmulate(const TInputStream& ist);
  bool StartTimeReached(const TInputStream& ist) const;
  std::int64_t StartPoint(const TInputStream& ist) const;
  bool CutAudioToStart(TInputStream& ist, AVFrame* frame) const;
  bool PictureReachesStart(const TInputStream& ist) const;
  int InputStreamNumber(const TInputStream& ist) const;
  int OutputStreamNumber(const TOutputStream& ost) const;
  // Runs a call of the task's events on the reading thread (Pipeline.h); false when the run was stopped first.
  bool RunOnReader(const std::function<void()>& call);
  // VideoOutput.cpp: the picture stage
  bool PictureWork(TStageWork& work);  // true: the work goes on to the encoding stage
  void ProcessPicture(int stream, AVFrame* frame, std::int64_t pts, bool reachesStart);
  void FlushFilterGraphs(int stream);
  void MakeOutputPicture(TOutputStream& ost, const char* failure);
  bool RenewOutputPicture(TOutputStream& ost);
  bool TurnUpright(TInputStream& ist, AVFrame* frame);
  void VideoOutput(TOutputStream& ost, TInputStream& ist, AVFrame* picture, std::int64_t pts);
  void SendPicture(TOutputStream& ost, AVFrame* picture);
  // AudioOutput.cpp: the sound stage
  void SoundWork(TSoundWork& work);
  void ProcessSound(int stream, AVFrame* frame, std::int64_t pts);
  AVFrame* ApplyVolume(TInputStream& ist, AVFrame* frame);
  void AudioOutput(TOutputStream& ost, TInputStream& ist, const AVFrame* samples, std::int64_t pts);
  void EncodeAudioFromFifo(TOutputStream& ost, int samples);
  void FlushAudio(TOutputStream& ost);
  void DrainResampler(TOutputStream& ost);
  void WriteSilence(TOutputStreamSetup& setup, std::int64_t samples);
  // Subtitles.cpp
  void SubtitleOutput(TOutputStream& ost, TInputStream& ist, const AVSubtitle& subtitle);
  // PacketWriter.cpp: the encoding stage
  void EncoderWork(TStageWork& work);
  void CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket* pkt, std::int64_t packetPts);
  void EncodeFrame(TOutputStream& ost, const AVFrame* frame);
  void HandOn(TOutputStream& ost, AVPacket* pkt, AVRational timeBase, AVMediaType countAs);
  void WriteReady(std::vector<TReadyPacket>& packets);
  void CountBytes(AVMediaType countAs, int size);
  void WritePacket(TOutputStream& ost, AVPacket* pkt, AVRational timeBase);
  void FilterPacketFrom(TOutputStream& ost, AVPacket* pkt, std::size_t filter);
  void MuxPacket(TOutputStream& ost, AVPacket* pkt, AVRational timeBase);
  void FlushBitstreamFilters(TOutputStream& ost);
  void WriteVideoStats(TOutputStream& ost, int frameSize);
  // Progress.cpp
  void Report(bool last, int fileIndex);
  TStageId Producer(const TOutputStream& ost) const;
  void TakeReportPart(TReportNumbers& numbers, TStageId stage) const;
  void FinishReport(const TReportNumbers& numbers, bool last);
  double StreamEndTime(const TOutputStreamSetup& setup) const;
  // Join.cpp
  bool NextJoinedInput(int& k);
  // RunCleanup.cpp
  void FinishRun();
  void CloseCodecs();
  void ReleaseFiles();

  // helpers
  void Log(TLogLevel level, const std::string& message) const;
  AVFormatContext* OutputContext(int slot) const { return Outputs[Slots[slot]].Context.get(); }
  bool IsFirstSlotStream(const TOutputStream& ost) const { return !Join || ost.FileIndex == 0; }
  // A failure that ends the run with "stop on error", else is logged and the run goes on.
  void FailOrLog(const std::string& message) const;
};

[[noreturn]] void Raise(const std::string& message);
