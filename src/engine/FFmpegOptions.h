#pragma once
// The option side of a task's transcoder: the option state (OptionState.h) and the operations that change it.
// The transcoder (TCustomFFmpeg) derives from this class and supplies what the options need to know about its
// files through the protected hooks; the engine component applies a task's option records with
// ApplyInputOptions / ApplyOutputOptions / ApplyOutputStreamOptions.
//
// Stages, one file each:
//   OptionState.cpp   defaults and the generic option holders
//   ApplyOption.cpp   the vocabulary (ApplyOption, ApplyOptionText, ParseTime)
//   GenericOptions.cpp SetGenericOption, CopyGenericOptions
//   LegacyOptions.cpp option names of the older library generation and their current equivalents
//   X264Options.cpp   the H.264 encoder's settings as the older generation passed them
//   Presets.cpp       ApplyPreset and the built-in presets
//   Targets.cpp       ApplyTarget
//   ApplyRecords.cpp  the order in which TInputOptions / TOutputOptions are applied
//   BitstreamFilters.cpp, CodecNames.cpp
//
// Every error is raised as FFmpegException with the user-facing text. Numbers are read with "." as the
// decimal separator whatever the user's locale.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/OptionState.h"
#include "ffbind/Handles.h"

class TFFmpegOptions {
public:
  TFFmpegOptions();
  virtual ~TFFmpegOptions();
  TFFmpegOptions(const TFFmpegOptions&) = delete;
  TFFmpegOptions& operator=(const TFFmpegOptions&) = delete;

  TOptionState Options;

  // Restores the defaults of a fresh task and creates the generic option holders.
  void ResetOptions();

  // One option by its exact, case-sensitive name. Names outside the vocabulary go to SetGenericOption;
  // when that fails they are silently dropped.
  void ApplyOption(const std::string& name, const std::string& value);
  // Option text: "name=value" lines (CR LF, LF, CR or the seven characters "<CRLF>" break lines). Only the
  // lines whose lower-cased name belongs to the group are applied:
  //   0 "newvideo" "newaudio" "newsubtitle"   1 "apre" "vpre" "spre"   2 "acodec" "vcodec" "scodec"
  //   3 "s"   4 "vfilters"   5 every other name
  void ApplyOptionText(const std::string& text, int group);
  // A library option by name (codec sets, then the format set, then the scaler set, then without a leading
  // "a"/"v"/"s" on that kind's set). False when no set knows the name or the value is refused.
  bool SetGenericOption(const std::string& name, const std::string& value);
  // Moves the generically set options onto a real context (AVCodecContext, AVFormatContext, SwsContext):
  // for each name in Options.GenericNames, in order, the source's value is set on the target when the option
  // carries all of the given flags. The engine's uses:
  //   2 input formats, 18 video decoders, 10 audio decoders,
  //   1 output formats, 17 video encoders, 9 audio encoders, 33 subtitle encoders.
  void CopyGenericOptions(void* target, const void* source, int flags) const;
  // "apre", "vpre", "spre" or "fpre" with a built-in preset name or a preset file.
  void ApplyPreset(const std::string& kind, const std::string& name);
  // "vcd", "svcd", "dvd", "dv", "dv50"; norm "pal", "ntsc", "film" or anything else for automatic.
  void ApplyTarget(const std::string& target, const std::string& norm, const std::string& defaultNorm);
  // A duration or a date in microseconds; text the date parser cannot read raises an FFmpegException naming
  // the option and the text.
  std::int64_t ParseTime(const std::string& optionName, const std::string& text, bool isDuration) const;

  // The option records, in the engine's order (later fields override earlier option text).
  // Input: option text (groups 5, then 2), then FileFormat, StartTime, ProgramId. The engine opens the input
  // afterwards.
  void ApplyInputOptions(const TInputOptions& options);
  // Output, everything before the output is created: target, codecs, presets, option text, the remaining
  // fields, the frame size and the filter text. The engine then attaches the custom hook (CustomHook) and
  // creates the output with Join.
  void ApplyOutputOptions(const TOutputOptions& options);
  // Output, after it was created: the "newvideo" / "newaudio" / "newsubtitle" lines of its option text.
  void ApplyOutputStreamOptions(const TOutputOptions& options);

  // ---- for the transcoder ------------------------------------------------------------------------------
  // The generic parameter set of a media kind (AVMEDIA_TYPE_VIDEO ...), the format set and the scaler set.
  AVCodecContext* CodecSet(AVMediaType kind) const;
  AVFormatContext* FormatSet() const { return Options.FormatSet.get(); }
  SwsContext* ScalerSet() const { return Options.ScalerSet.get(); }
  // The current scaler flags ("sws_flags" of the scaler set).
  int ScalerFlags() const;
  // Options for avcodec_open2 of a new encoder, after CopyGenericOptions onto it: the current equivalents
  // of option names of the older generation (private options of the encoder actually used). For the H.264
  // encoder this also gives it the settings the older generation passed (X264Options.cpp) and may set fields
  // of the context itself. Keys the encoder does not know stay unused. Open the encoder while a
  // TCNumericLocale (OptionValues.h) is alive: encoders read decimal values with the C library.
  TDictionaryPtr EncoderOptions(AVCodecContext* encoder);
  // Options for avformat_write_header (the muxer's private options that older names reach, e.g. "muxrate");
  // the caller adds its own ("preload" from Options.MuxPreload).
  TDictionaryPtr MuxerOptions() const;
  // Resets after an output stream of that kind was created: codec name, language, disabled and stream-copy
  // switch (video also the pixel format).
  void ResetAfterStreamCreated(AVMediaType kind);
  // Resets after an input was opened: the three codec names and the video channel.
  void ResetAfterInputOpened();

  // Codec name setters shared by the options, presets and targets ("copy" switches to stream copy).
  void SetCodecName(AVMediaType kind, const std::string& name);

protected:
  // ---- what the options need from the transcoder -------------------------------------------------------
  // Number of input files opened so far ("itsscale" belongs to the next one).
  virtual int InputFileCount() const { return 0; }
  // Time bases of the video streams of the opened inputs, in file and stream order, whose inverse is the
  // stream's frame rate (targets detect the TV norm from them).
  virtual std::vector<AVRational> InputVideoTimeBases() const { return {}; }
  // "newvideo", "newaudio", "newsubtitle": adds a stream of that kind to the most recently created output.
  // Without an output: "At least one output file must be specified".
  virtual void NewOutputStream(AVMediaType kind);
  // "vhook": adds a frame-hook module (words: module file, then its arguments). 0 on success; any other
  // value fails the option. The default only records the request (Options.FrameHookModules) for the engine.
  virtual int AddFrameHookModule(const std::vector<std::string>& words);

private:
  void ApplyBitrate(const std::string& name, const std::string& value);
  void ApplyCrop(const std::string& name, const std::string& value);
  void ApplyTag(AVMediaType kind, const std::string& value);
  void ApplyMatrix(const std::string& name, const std::string& value);
  void ApplyBitstreamFilter(const std::string& name, const std::string& value);
  void ApplyFrameHook(const std::string& value);
  void ApplyMetadataTimestamp(double timestamp);
  bool ApplyVideoOption(const std::string& name, const std::string& value);
  bool ApplyAudioSubtitleOption(const std::string& name, const std::string& value);
  bool ApplyGeneralOption(const std::string& name, const std::string& value);
  bool SetLegacyOption(const std::string& name, const std::string& value, int kind, bool& found);
  void AfterGenericSet(const std::string& optionName);
};

// The pad colour (0x00BBGGRR) as Y, U, V.
void ColorToYUV(std::uint32_t color, int yuv[3]);
