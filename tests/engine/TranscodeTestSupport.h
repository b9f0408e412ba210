#pragma once
// Running the transcoder the way the engine component does (records applied, inputs opened, output created,
// run), a transcoder that records what it reports, and two independent readers of what it wrote: ffprobe and
// GStreamer's gst-discoverer.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/CustomFFmpeg.h"
#include "engine/EngineTypes.h"

struct TProgressRecord {
  int FileIndex;
  std::int64_t TotalDuration, CurrentTime, TotalSize;
  float BitRate, Quality;
  int Fps, FrameNumber;
};

// A transcoder whose component call sites are observable and steerable from a test.
class TTestTranscoder : public TCustomFFmpeg {
public:
  std::vector<TProgressRecord> Reports;
  bool Connected = true;
  bool HookAttached = false, ModulesInUse = false, PreviewOn = false;
  int PauseGateCalls = 0;
  int PreprocessedFrames = 0;
  std::vector<std::int64_t> PreviewPts;  // pts of every picture handed to an encoder while PreviewOn
  std::function<void(TTestTranscoder&)> OnPauseGate;
  std::function<void(TTestTranscoder&, const TProgressRecord&)> OnReport;
  std::function<void(TTestTranscoder&, int inputStream, AVFrame* frame)> OnFrame;
  std::function<void(TTestTranscoder&, const AVFrame* picture, const AVCodecContext* encoder)> OnPreview;

protected:
  void WaitWhilePaused() override;
  bool ProgressConnected() const override { return Connected; }
  void ProgressReport(int fileIndex, std::int64_t totalDuration, std::int64_t currentTime, std::int64_t totalSize,
                      float bitRate, float quality, int fps, int frameNumber) override;
  void PreprocessVideoFrame(int inputStream, AVFrame* frame, std::int64_t pts) override;
  bool PreviewFlagsSet() const override { return PreviewOn; }
  void PreviewFrame(const AVFrame* picture, const AVCodecContext* encoder) override;
  bool CustomHookAttached() const override { return HookAttached; }
  bool FrameHookModulesInUse() const override { return ModulesInUse; }
};

// An output record with the settings a profile would give: format, codecs, size, rates.
struct TProfile {
  std::string Name;        // for messages
  std::string Extension;   // of the output file
  std::string Format;      // FileFormat
  std::string VideoCodec, AudioCodec;
  std::string FrameSize;   // "WxH"
  std::string FrameRate;   // "25"
  int VideoBitrate = 400000;
  int AudioBitrate = 96000;
  int SampleRate = 44100;
  int Channels = 2;
  std::string VideoTag;
  std::string ProbeVideo, ProbeAudio;       // ffprobe codec names expected
  std::string DiscoverVideo, DiscoverAudio; // parts of the GStreamer caps expected
  // Encoder delay of the audio codec that the container cannot record: the audio then starts that much
  // before the pictures in the timestamps, as the decoder gives out the delay first.
  double AudioPriming = 0;
};
TOutputOptions OutputFor(const TProfile& profile, const std::string& fileName);

// Applies the input records and opens the inputs, then the output record and the output, as the engine
// component does. Returns "" or the error text.
std::string SetUpTask(TCustomFFmpeg& task, const std::vector<std::string>& inputs, const TOutputOptions& output,
                      const std::string& inputOptions = "");
// RunTask; "" or the message of what it raised.
std::string RunTask(TCustomFFmpeg& task);

struct TStreamFacts {
  std::string Kind, Codec, Tag;
  int Width = 0, Height = 0, Channels = 0, SampleRate = 0;
  double FrameRate = NAN;  // the stream's base rate (video)
  double Start = NAN, Duration = NAN;
  int Frames = 0;  // counted packets (only when asked for)
};
struct TMediaFacts {
  bool Ok = false;
  std::string Error;
  std::string Format;
  double Duration = NAN;
  std::vector<TStreamFacts> Streams;
  const TStreamFacts* First(const std::string& kind) const;
  int Count(const std::string& kind) const;
};
// ffprobe's view of a file; countFrames also counts the packets of each stream.
TMediaFacts ProbeMedia(const std::string& fileName, bool countFrames = false);

struct TDiscovered {
  bool Ok = false;
  std::string Output;
  double Duration = NAN;
  std::vector<std::string> Video, Audio;  // caps of the streams
  int Width = 0, Height = 0;
};
TDiscovered Discover(const std::string& fileName);

// The checks every converted file must pass: both readers read it, codecs and picture size as expected,
// duration within 0.1 s, audio and video starting within one frame of each other (or, where the source's
// audio starts later or earlier than its pictures, keeping that offset within one frame).
void ExpectConverted(const std::string& fileName, const TProfile& profile, double duration, bool hasVideo,
                     bool hasAudio, double audioOffset = 0);
