#pragma once
// The option state of one conversion task: every setting that the option vocabulary, the option texts, the
// presets and the targets can change, with its default. Settings take effect on the input or output file that
// the task opens next, on the next stream of a kind that is created for an output, or on the task as a whole,
// in the order in which they were given, as on the command line of the converter tool this vocabulary comes
// from. Nothing is shared between tasks.
//
// Who reads what (the stages of the engine):
//   OpenInput        ForcedFormat, PgmYuvMode, AudioSampleRate, AudioChannels, FrameRate, FrameWidth/Height +
//                    pads, FramePixFmt, VideoChannel, VideoStandard, AutoRotate, the codec names (forced decoders),
//                    ProgramId, LoopInput, StartTime, InputTsOffset, InputTsScale[input], CopyTs, Verbose,
//                    ThreadCount, VideoDisable/AudioDisable/SubtitleDisable, VideoDiscard, MeThreshold, and the
//                    generic sets (flags 2 on the format context, 18/10 on video/audio decoders). It writes back
//                    FrameWidth/Height, FrameAspectRatio, FramePixFmt, FrameRate, AudioChannels,
//                    AudioChannelLayout, AudioSampleRate, AudioSampleFmt and ProgressTotal (the picture's
//                    facts as it is shown: a stream stored sideways gives the turned size), clears ForcedFormat
//                    and, after the file is open, calls ResetAfterInputOpened().
//   OpenOutput       ForcedFormat, the disabled switches, codec names and stream-copy switches (stream kinds),
//                    RecordingTimestamp, Metadata, MuxPreload, MuxMaxDelay, LoopOutput, the format set (flags 1)
//                    and MuxerOptions(), VideoFilters (filters in use).
//   New*Stream       BitstreamFilters[kind] (taken over: the list is emptied), ThreadCount, the codec tags,
//                    VideoGlobalHeader, the stream-copy switches, FrameAspectRatio, FrameWidth/Height, pads,
//                    FrameRate, ForceFps, FramePixFmt, IntraOnly, VideoQScale, SameQuality, IntraMatrix,
//                    InterMatrix, VideoRcOverride, MeThreshold, IntraDcPrecision, DoPsnr, DoPass,
//                    AudioQScale, AudioChannels, AudioSampleFmt, AudioChannelLayout, AudioSampleRate, whether
//                    channels and rate were given, the languages; the generic sets (flags 17/9/33) and
//                    EncoderOptions() for avcodec_open2. After a stream it calls ResetAfterStreamCreated(kind).
//   PrepareRun       StreamMaps, MetadataMaps, RateEmu, the crops (Frame*Band), the pads (FramePad*),
//                    PadColor, the scaler flags (ScalerFlags()), PassLogFileName, DoPass, VStatsFileName,
//                    UsingFrameHooks, FrameHookModules, DoDeinterlace.
//   Transcoding loop InputSync, OptShortest, LimitFileSize, RecordingTime, StartTime, DtsDeltaThreshold,
//                    InputTsScale, CopyTs, CopyInitialNonKeyframes, MaxFrames, VideoSyncMethod,
//                    AudioSyncMethod, AudioDriftThreshold, AudioVolume, TopFieldFirst, ExitOnError, QpHist,
//                    DoPsnr, DoPktDump, DoHexDump, Verbose, ProgressTotal.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ffbind/Handles.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

// Limits of the task's tables.
inline constexpr int MaxFiles = 20;         // input files, output files, metadata maps
inline constexpr int MaxStreams = 20;       // streams per file with a timestamp scale
inline constexpr int MaxStreamMaps = 400;   // 20 outputs x 20 streams
inline constexpr int CodecKindCount = 5;    // video, audio, data, subtitle, attachment (AVMEDIA_TYPE_* order)

// "map": output stream <- input stream, synchronised to a (possibly different) input stream.
struct TStreamMap {
  int FileIndex = 0;
  int StreamIndex = 0;
  int SyncFileIndex = 0;
  int SyncStreamIndex = 0;
};

// "map_meta_data": the metadata of an input file goes to an output file.
struct TMetadataMap {
  int OutFile = 0;
  int InFile = 0;
};

// One requested bitstream filter. The context is made when the stream it belongs to exists, because a
// filter can only be initialised with the stream's codec parameters (CreateBitstreamFilter).
struct TBitstreamFilterSpec {
  std::string Name;  // the filter's name as found in this build
  std::string Args;  // what followed "name=", applied as the filter's options
  const AVBitStreamFilter* Filter = nullptr;
};
using TBitstreamFilterChain = std::vector<TBitstreamFilterSpec>;

// One "vhook" request: the module file and its arguments, as split from the option value.
struct TFrameHookSpec {
  std::string Value;               // the option value as given (for messages)
  std::vector<std::string> Words;  // module file, then its arguments (at most 64 words)
};

// A value given under a codec or format option name of the older library generation that the current
// libraries no longer have in their generic parameter sets (see LegacyOptions.h). Present = given.
struct TLegacySetting {
  double Number = 0;              // numeric value (flags as their old bit values)
  std::string Text;               // text value (string options)
  std::uint64_t TouchedBits = 0;  // flags: the bits some token named
};
using TLegacySettings = std::map<std::string, TLegacySetting>;

// The option state. Defaults are those of a fresh task; Reset() restores them and creates the option holders.
struct TOptionState {
  TOptionState();
  ~TOptionState();
  TOptionState(const TOptionState&) = delete;
  TOptionState& operator=(const TOptionState&) = delete;
  TOptionState(TOptionState&&) noexcept;
  TOptionState& operator=(TOptionState&&) noexcept;

  // Restores every default and creates fresh generic option holders.
  void Reset();

  // ---- the next file -------------------------------------------------------------------------------------
  std::string ForcedFormat;  // "f": format name for the next input or output; cleared when used
  bool PgmYuvMode = false;   // "f=pgmyuv": the next input is read as image2 with the PGM-YUV decoder

  // ---- picture -------------------------------------------------------------------------------------------
  int FrameWidth = 0, FrameHeight = 0;  // "s" (after crops); an opened video input sets its size
  double FrameAspectRatio = 0;          // "aspect"; 0 = none
  int FramePixFmt = AV_PIX_FMT_NONE;    // "pix_fmt"
  int FramePadTop = 0, FramePadBottom = 0, FramePadLeft = 0, FramePadRight = 0;
  int PadColor[3] = {16, 128, 128};     // Y, U, V
  int FrameTopBand = 0, FrameBottomBand = 0, FrameLeftBand = 0, FrameRightBand = 0;  // crops
  int MaxFrames[3] = {2147483647, 2147483647, 2147483647};  // video, audio, data ("vframes" ...)
  AVRational FrameRate{0, 0};           // "r"; an opened video input sets its rate
  float VideoQScale = 0;                // "qscale"; 0 = none
  std::optional<std::array<std::uint16_t, 64>> IntraMatrix, InterMatrix;
  std::string VideoRcOverride;          // "rc_override"; empty = none
  bool VideoDisable = false;            // "vn"
  int VideoDiscard = 0;                 // "vdt"
  std::string VideoCodecName;           // "vcodec" (not "copy")
  std::uint32_t VideoCodecTag = 0;      // "vtag", first character in the lowest byte
  std::string VideoLanguage;            // "vlang"
  bool SameQuality = false;             // "sameq"
  bool DoDeinterlace = false;           // "deinterlace"
  int TopFieldFirst = -1;               // "top"; -1 = from the input
  int MeThreshold = 0;                  // "me_threshold"
  int IntraDcPrecision = 8;             // "dc"
  bool LoopInput = false;               // "loop_input"
  int LoopOutput = -1;                  // "loop_output"; -1 = no looping
  bool QpHist = false;                  // "qphist"
  std::string VideoFilters;             // "vfilters"
  bool IntraOnly = false;               // "intra"
  bool ForceFps = false;                // "force_fps"
  int VideoChannel = 0;                 // "vc"
  std::string VideoStandard;            // "tvstd"
  bool AutoRotate = true;               // "autorotate" / "noautorotate": the next input's pictures are turned
                                        // upright as their display matrix says
  int VideoGlobalHeader = 0;            // "vglobal": 1 global, 2 local, 0 as the format wants

  // ---- audio and subtitles -------------------------------------------------------------------------------
  int AudioSampleRate = 44100;          // "ar"
  int AudioChannels = 2;                // "ac"
  // Whether "ar" / "ac" (or a record field, a target) gave the value for the outputs. A value taken from the
  // input is only a wish: an encoder that cannot take it gets the nearest one it can.
  bool AudioSampleRateGiven = false, AudioChannelsGiven = false;
  std::int64_t AudioChannelLayout = 0;  // taken from the last opened audio input; dropped when it disagrees
  int AudioSampleFmt = AV_SAMPLE_FMT_NONE;  // "sample_fmt"
  float AudioQScale = -99999;           // "aq"; -99999 = none
  bool AudioDisable = false;            // "an"
  std::string AudioCodecName;           // "acodec"
  std::uint32_t AudioCodecTag = 0;      // "atag"
  std::string AudioLanguage;            // "alang"
  int AudioVolume = 256;                // "vol"; 256 = unchanged
  bool SubtitleDisable = false;         // "sn"
  std::string SubtitleCodecName;        // "scodec"
  std::uint32_t SubtitleCodecTag = 0;   // "stag"
  std::string SubtitleLanguage;         // "slang"
  bool AudioStreamCopy = false, VideoStreamCopy = false, SubtitleStreamCopy = false;  // codec "copy"

  // ---- muxing, timing, synchronisation -------------------------------------------------------------------
  float MuxPreload = 0.5f;              // "muxpreload", seconds
  float MuxMaxDelay = 0.7f;             // "muxdelay", seconds
  std::int64_t RecordingTime = INT64_MAX;  // "t", microseconds
  std::int64_t StartTime = 0;           // "ss", microseconds
  std::int64_t InputTsOffset = 0;       // "itsoffset" of the next input, microseconds
  std::int64_t RecordingTimestamp = 0;  // "timestamp", seconds since 1970
  std::vector<std::pair<std::string, std::string>> Metadata;  // "metadata" pairs for the next output
  int VideoSyncMethod = -1;             // "vsync"
  int AudioSyncMethod = 0;              // "async"
  float AudioDriftThreshold = 0.1f;     // "adrift_threshold", seconds
  float DtsDeltaThreshold = 10;         // "dts_delta_threshold", seconds
  bool CopyTs = false;                  // "copyts"
  bool OptShortest = false;             // "shortest"
  bool InputSync = false;               // "isync"
  bool RateEmu = false;                 // "re"
  int ProgramId = 0;                    // "programid" of the next input; 0 = none
  int CopyInitialNonKeyframes = 0;      // "copyinkf"
  std::int64_t LimitFileSize = 0;       // "fs", bytes; 0 = none
  double InputTsScale[MaxFiles][MaxStreams] = {};  // "itsscale" per input file and stream; 0 = unset

  // ---- diagnostics, passes -------------------------------------------------------------------------------
  bool DoPktDump = false, DoHexDump = false, DoPsnr = false;  // "dump", "hex", "psnr"
  int DoPass = 0;                       // "pass": 1 or 2
  std::string PassLogFileName;          // "passlogfile": prefix of the pass log files
  std::string VStatsFileName;           // "vstats", "vstats_file"; empty = none
  bool ExitOnError = false;             // "xerror"
  int Verbose = 1;                      // "v"
  // Codec threads. Deliberately 0 (automatic): decoders and encoders use every core. The option "threads"
  // itself is refused, as it always was.
  int ThreadCount = 0;
  int SwsFlags = SWS_BICUBIC;           // initial flags of the scaler set; read the current ones with ScalerFlags()

  // ---- tables --------------------------------------------------------------------------------------------
  std::vector<TStreamMap> StreamMaps;      // at most MaxStreamMaps
  std::vector<TMetadataMap> MetadataMaps;  // at most MaxFiles
  TBitstreamFilterChain BitstreamFilters[3];  // video, audio, subtitle (taken over by the next stream)
  std::vector<TFrameHookSpec> FrameHookModules;  // "vhook" requests, in order
  bool UsingFrameHooks = false;                  // a module was added

  // ---- the task ------------------------------------------------------------------------------------------
  std::int64_t ProgressTotal = -1;      // microseconds; -1 = unknown ("t" sets it, inputs raise it)

  // ---- generic option holders ----------------------------------------------------------------------------
  // Library options set by name (SetGenericOption) live in these parameter sets until a real context is made;
  // CopyGenericOptions then moves the names in GenericNames onto it. One codec set per media kind in
  // AVMEDIA_TYPE_* order (video, audio, data, subtitle, attachment), one format set, one scaler set.
  TCodecContextPtr CodecSets[CodecKindCount];
  TOutputContextPtr FormatSet;
  TSwsContextPtr ScalerSet;
  std::vector<std::string> GenericNames;  // names set generically, in order (the options' own names)
  // Option names of the older library generation that have no generic equivalent any more; EncoderOptions()
  // and MuxerOptions() turn them into the private options of the encoder or muxer that is actually used.
  TLegacySettings LegacyCodec[CodecKindCount];
  TLegacySettings LegacyFormat;

private:
  explicit TOptionState(int) {}  // the declared defaults only, without holders (used by Reset)
};

// The option flag that selects the generic options of each codec set (video, audio, -, subtitle, -).
inline constexpr int CodecKindOptionFlags[CodecKindCount] = {16, 8, 0, 32, 0};
