#pragma once
// The media probe: opens a media file (or describes one someone else opened) and tells what is in it: stream
// counts, duration, start time, bit rate, size, tags, per-stream facts and a multi-line text description.
// TAVProbe can also seek and decode the pictures of a video stream one by one into 24-bit bitmaps.
//
// A probe is used by one thread at a time. Every operation answers true/false and leaves the reason of the
// last failure (or the last message) in LastError(); misuse that is a programming error (libraries not
// loaded, seeking or decoding a context attached read-only) raises FFmpegException.
#include <cstdint>
#include <memory>
#include <string>

#include "ffbind/Bitmap24.h"
#include "ffbind/FFLogger.h"

struct AVFormatContext;
struct AVIOContext;
struct AVStream;

// Facts of the whole file. Numbers are -1 (strings empty) when no file is open.
struct TFileStreamInfo {
  std::int64_t StartTime = -1;  // microseconds; -1 when unknown
  std::int64_t Duration = -1;   // microseconds; -1 when unknown
  std::int32_t BitRate = -1;    // bit/s, 0 when unknown
  std::int64_t TimeStamp = -1;  // creation time, seconds since 1970-01-01 UTC; 0 when none
  std::int32_t Year = -1;       // 0 when none
  std::int32_t Track = -1;      // 0 when none
  std::string Title, Author, Copyright, Comment, Album, Genre;
};

// What audio and video streams have in common. Times in microseconds are -1 when unknown; the raw values are
// in the stream's time base, copied unchanged (the libraries' no-value marker included).
struct TMediaStreamInfo {
  std::string Language;   // the "language" tag
  std::string CodecName;  // "name(long name)" of the decoder, or a fallback from the codec id or tag
  std::int64_t StartTimeRaw = -1;
  std::int64_t StartTime = -1;
  std::int64_t DurationRaw = -1;
  std::int64_t Duration = -1;
  std::int32_t BitRate = -1;  // bit/s
};

struct TAudioStreamInfo : TMediaStreamInfo {
  std::int32_t Channels = -1;
  std::int32_t SampleRate = -1;
  std::int32_t SampleFormat = -1;  // the libraries' sample-format number
};

struct TVideoStreamInfo : TMediaStreamInfo {
  std::int32_t Height = -1;
  std::int32_t Width = -1;
  float DisplayAspectRatio = -1.0f;  // 0 when the sample aspect ratio is unknown
  std::int32_t PixelFormat = -1;     // the libraries' pixel-format number
  std::int32_t FrameRateNum = -1;    // the stream's real base frame rate
  std::int32_t FrameRateDen = -1;
  // Clockwise turn (0, 90, 180, 270) that shows the stored pictures upright; Width and Height above are the
  // turned picture's, and so are the pictures DecodeNextFrame gives.
  std::int32_t Rotation = -1;
  // The stream only carries a cover picture (album art of a music file), not a moving picture.
  bool AttachedPicture = false;
};

class TCustomAVProbe {
public:
  TCustomAVProbe();
  virtual ~TCustomAVProbe();
  TCustomAVProbe(const TCustomAVProbe&) = delete;
  TCustomAVProbe& operator=(const TCustomAVProbe&) = delete;

  // The probe's library set (avcodec, avformat, avutil, swscale); on failure LastError has the loader's text.
  bool LibrariesLoaded() const;
  bool LoadLibraries(const std::string& folder = "");

  // Opens a file (UTF-8 name); formatName forces an input format ("" = detect). False with LastError set when
  // the file cannot be opened or holds nothing the libraries can identify. OpenFile and AttachContext raise
  // FFmpegException ("LibAVCodec not loaded." ...) when the probe's libraries are not loaded.
  bool OpenFile(const std::string& fileName, const std::string& formatName = "");
  // The same for bytes that the caller's reader delivers (read and seek callbacks of an AVIOContext, which
  // stays the caller's and must outlive the open file); name stands for the file in texts and messages.
  bool OpenReader(AVIOContext* reader, const std::string& name, const std::string& formatName = "");
  // Describes a file someone else opened and keeps open (read-only: no seeking or decoding). nullptr closes.
  virtual void AttachContext(AVFormatContext* context);
  // Closes an owned file, forgets an attached one; every property returns to -1.
  virtual void CloseFile();
  bool IsOpen() const { return FContext != nullptr; }

  bool GetFileStreamInfo(TFileStreamInfo& info);
  bool GetAudioStreamInfo(TAudioStreamInfo& info) { return GetAudioStreamInfoByIndex(-1, info); }
  // index -1: the first audio (video) stream.
  bool GetAudioStreamInfoByIndex(int index, TAudioStreamInfo& info);
  bool GetVideoStreamInfo(TVideoStreamInfo& info) { return GetVideoStreamInfoByIndex(-1, info); }
  bool GetVideoStreamInfoByIndex(int index, TVideoStreamInfo& info);
  // The description: lines joined with "\r\n" ("File Name: ", "File Size: ", "Duration: hh:mm:ss.mmm", stream
  // lines "Stream #n, tb: Video: ..."). Other parts of the program cut values out of it, so its shape is fixed.
  std::string GetFormatInfoText();

  const std::string& LastError() const { return FLastError; }
  const std::string& FormatName() const { return FFormatName; }
  std::int64_t FileSize() const { return FFileSize; }
  int StreamCount() const { return FStreamCount; }
  int ProgramCount() const { return FProgramCount; }
  int AudioStreamCount() const { return FAudioStreamCount; }
  int VideoStreamCount() const { return FVideoStreamCount; }
  int SubtitleStreamCount() const { return FSubtitleStreamCount; }
  int FirstAudioStreamIndex() const { return FFirstAudioStreamIndex; }
  int FirstVideoStreamIndex() const { return FFirstVideoStreamIndex; }
  int FirstSubtitleStreamIndex() const { return FFirstSubtitleStreamIndex; }
  // Cover pictures count as video streams above. A music file with album art has no moving picture, so
  // whoever asks "is this a video?" looks at these: the video streams that are only a cover picture, and
  // the first video stream that is not one (-1 when there is none).
  int AttachedPictureCount() const { return FAttachedPictureCount; }
  int FirstRealVideoStreamIndex() const { return FFirstRealVideoStreamIndex; }

  // Longest time one open, seek or picture decode may spend reading before it gives up (milliseconds,
  // 0 = no limit). Damaged files and stalled sources then fail instead of freezing the caller.
  int TimeLimit() const { return FTimeLimit; }
  void SetTimeLimit(int milliseconds) { FTimeLimit = milliseconds; }

protected:
  // Recomputes the counts and indices from the context.
  virtual void RefreshInfo();
  // A message of the probe: goes to the log sink and becomes LastError.
  void Report(TLogLevel level, const std::string& message);
  [[noreturn]] void ReportAndThrow(TLogLevel level, const std::string& message);
  // The first check of every information call.
  bool CheckOpen();

  AVFormatContext* Context() const { return FContext; }
  bool OwnsContext() const { return FOwned != nullptr; }

  // Arms the time limit for one reading operation; the context's interrupt callback watches it.
  class TReadDeadline {
  public:
    explicit TReadDeadline(TCustomAVProbe& probe);
    ~TReadDeadline();
    TReadDeadline(const TReadDeadline&) = delete;
    TReadDeadline& operator=(const TReadDeadline&) = delete;
    bool Expired() const;

  private:
    TCustomAVProbe& FProbe;
  };
  std::string TimeLimitText(const std::string& fileName) const;

private:
  struct TOwnedContext;
  struct TDeadline;
  bool Open(const std::string& fileName, AVIOContext* reader, const std::string& formatName);
  static int InterruptCallback(void* opaque);
  void CheckLibraries() const;
  // The stream an audio or video query is about, with the common fields filled; nullptr (reported) when none.
  AVStream* ChooseStreamFor(int index, bool video, TMediaStreamInfo& info);

  AVFormatContext* FContext = nullptr;
  std::unique_ptr<TOwnedContext> FOwned;  // set when the probe opened the file itself
  std::unique_ptr<TDeadline> FDeadline;
  int FTimeLimit = 10000;
  std::string FLastError;
  std::string FFormatName;
  std::int64_t FFileSize = -1;
  int FStreamCount = -1;
  int FProgramCount = -1;
  int FAudioStreamCount = -1;
  int FVideoStreamCount = -1;
  int FSubtitleStreamCount = -1;
  int FFirstAudioStreamIndex = -1;
  int FFirstVideoStreamIndex = -1;
  int FFirstSubtitleStreamIndex = -1;
  int FAttachedPictureCount = -1;
  int FFirstRealVideoStreamIndex = -1;
};

// Seek flags (the libraries' values).
enum TSeekFlag : int { sfBackward = 1, sfByte = 2, sfAny = 4, sfFrame = 8 };

// The last picture DecodeNextFrame produced.
struct TPictureInfo {
  int PixelFormat = -1;
  int Width = 0;
  int Height = 0;
  bool KeyFrame = false;
  int PictureType = 0;               // 1 = I, 2 = P, 3 = B ... 7; 0 = unknown
  std::int64_t Time = INT64_MIN;     // microseconds from the stream start; INT64_MIN when unknown
  std::int64_t Position = -1;        // file byte position read before the picture's packets
  std::int64_t PreviousTime = INT64_MIN;
  std::int64_t PreviousPosition = -1;
};

class TAVProbe : public TCustomAVProbe {
public:
  TAVProbe();
  ~TAVProbe() override;

  // target: microseconds from the start of the file, or a byte position with sfByte. Seek(0, 0) rewinds.
  bool Seek(int flags, std::int64_t target);
  // Decodes the next picture of a video stream (-1: the stream being decoded, else the first video stream).
  // False at the end of the file (EndOfStream() then true) and on errors. A still image gives its one picture
  // for ever.
  bool DecodeNextFrame(int videoStreamIndex = -1);
  // The last decoded picture as a bitmap of its size; false (bitmap black) when it cannot be converted.
  bool GetBitmap(TBitmap24& bitmap);

  bool EndOfStream() const { return FEndOfStream; }
  bool PictureReady() const;
  const TPictureInfo& LastPicture() const { return FLastPicture; }
  int DecodeStreamIndex() const { return FDecodeStream; }

  void CloseFile() override;

protected:
  void RefreshInfo() override;

private:
  struct TDecoder;
  bool CheckSeekable();
  bool SelectVideoStream(int index);
  bool OpenDecoder();
  void CloseDecoder();
  bool StillImage() const;
  void ResetPicture();
  void StorePicture(std::int64_t position);

  int FSeekStream = -1;
  std::int64_t FSeekStartTime = 0;
  int FDecodeStream = -1;
  bool FEndOfStream = false;
  TPictureInfo FLastPicture;
  std::unique_ptr<TDecoder> FDecoder;
};
