#pragma once
// The records that cross the engine's interface. Plain values, copied per call. File names are UTF-8; the
// other texts are option values in the engine's vocabulary.
#include <cstdint>
#include <string>

class TBitmap24;

inline constexpr std::int64_t NoTimeValue = INT64_MIN;  // 0x8000000000000000: "not set"

struct TInputOptions {
  std::string FileName;
  std::string FileFormat;
  std::int64_t StartTime = NoTimeValue;  // microseconds
  int ProgramId = -1;
  std::string ExtOptions;
  int Reserved1 = 0;
  int Reserved2 = 0;
};

struct TStreamInfo {
  double Timestamp = -1.0;  // date-time (days since 1899-12-30, fraction = time of day); -1 = none
  int Year = -1;
  int Track = -1;
  std::string Title;
  std::string Author;
  std::string Copyright;
  std::string Comment;
  std::string Album;
  std::string Genre;
};

struct TOutputOptions {
  std::string FileName;
  std::string FileExt;  // not read by the engine
  std::string FileFormat;
  int PacketSize = -1;
  int MuxRate = -1;
  float MuxDelay = -1.0f;    // seconds
  float MuxPreload = -1.0f;  // seconds
  std::string AudioCodec;
  std::string AudioPreset;
  bool DisableAudio = false;
  int AudioVolume = -1;
  int AudioChannels = -1;
  int AudioSampleRate = -1;
  int AudioBitrate = -1;
  int AudioBitrateTolerance = -1;
  std::string AudioLanguage;
  int AudioSync = 0;
  std::string AudioTag;
  std::string VideoCodec;
  std::string VideoPreset;
  bool DisableVideo = false;
  std::string FrameRate;
  std::string FrameSize;
  std::string FrameAspect;
  int CropTop = -1, CropBottom = -1, CropLeft = -1, CropRight = -1;
  int PadTop = -1, PadBottom = -1, PadLeft = -1, PadRight = -1;
  std::uint32_t PadColor = 0;  // colour value 0x00BBGGRR
  int GopSize = -1;
  int VideoBitrate = -1;
  int VideoMaxRate = -1;
  int VideoMinRate = -1;
  int VideoBitrateTolerance = -1;
  int VideoBufferSize = -1;
  int VideoSync = -1;
  std::string VideoTag;
  std::string VideoFilters;
  std::string VideoLanguage;
  std::string SubtitleCodec;
  std::string SubtitlePreset;
  bool DisableSubtitle = false;
  std::string SubtitleLanguage;
  bool InputSync = false;
  bool CopyTimestamps = false;
  std::int64_t StartTime = NoTimeValue;      // microseconds
  std::int64_t RecordingTime = NoTimeValue;  // microseconds
  TStreamInfo Metadata;
  int Target = 0;
  int TVNorm = 0;
  int DefaultNorm = 1;
  bool CustomHook = false;
  bool Join = false;
  std::string ExtOptions;
  int UserTag = 0;  // not read by the engine
  int Reserved = 0;
};

struct TTerminateInfo {
  int TaskIndex = -1;  // -1: all tasks of the run have ended
  bool Finished = false;
  bool Exception = false;
  std::string ExceptionMsg;
};

struct TProgressInfo {
  int TaskIndex = 0;
  int FileIndex = 0;  // -1 in the final report
  int FrameNumber = 0;
  int FPS = 0;
  float Quality = 0;
  float BitRate = 0;  // kbit/s
  std::int64_t TotalSize = 0;
  std::int64_t CurrentTime = 0;     // microseconds
  std::int64_t TotalDuration = -1;  // microseconds, -1 unknown
};
using PProgressInfo = TProgressInfo*;

struct TPreviewInfo {
  int TaskIndex = 0;
  TBitmap24* Bitmap = nullptr;  // owned by the engine, valid during the call
  int FrameNumber = 0;
  std::int64_t PTS = 0;
};

struct THookInfo {
  int TaskIndex = 0;
  TBitmap24* Bitmap = nullptr;
  int FrameNumber = 0;
  std::int64_t PTS = 0;
  bool Update = false;
  bool StopHook = false;
};
using PHookInfo = THookInfo*;

// Fresh records with every default.
void InitInputOptions(TInputOptions& options);
void InitOutputOptions(TOutputOptions& options);
