// TCustomAVProbe: opening a file and answering what is in it.
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "ffbind/DisplayRotation.h"
#include "ffbind/FFLoader.h"
#include "ffbind/FFUtils.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/Handles.h"
#include "ffbind/MyUtils.h"
#include "ffbind/UnicodeProtocol.h"
#include "probe/AVProbe.h"
#include "probe/FormatInfoText.h"

extern "C" {
#include <libavutil/mathematics.h>
}

// Set only by Open, which creates its own context; after AttachContext it stays empty. FContext is
// the pointer the queries use in both cases, so releasing FOwned frees a context that was opened
// here and never one that was lent.
struct TCustomAVProbe::TOwnedContext {
  TInputContextPtr Context;
};

// Every context made by Open keeps a raw pointer to this object as the argument of its interrupt
// callback. It therefore has to stay at one address for as long as such a context exists, which
// the heap allocation in the constructor provides.
struct TCustomAVProbe::TDeadline {
  bool Armed = false;
  std::chrono::steady_clock::time_point At;
};

namespace {
// Saturates instead of wrapping: a bit rate of 3000000000 becomes 2147483647, where a plain cast
// would give a negative number.
std::int32_t ClampToInt32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// The number a tag such as "2009-03-07" or "7/12" begins with; 0 when it does not begin with one.
std::int32_t LeadingNumber(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  // Text that starts with a sign or a letter counts as having no number, so "-5" gives 0.
  // Otherwise strtoll stops at the first non-digit: "2009-03-07" gives 2009 and "7/12" gives 7.
  // Digits too long for 64 bits saturate there and are then clamped to 32 bits.
  if (*p < '0' || *p > '9') return 0;
  return ClampToInt32(std::strtoll(p, nullptr, 10));
}

// True when the libraries could identify at least one stream. A file whose every stream is of an unknown
// codec is what a misdetected non-media file looks like (random bytes taken for some container).
bool HasKnownStream(const AVFormatContext* ic) {
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    if (ic->streams[i]->codecpar->codec_id != AV_CODEC_ID_NONE) return true;
  // A context with no streams at all ends here too, so Open rejects it in the same way.
  return false;
}

// Converts a time in stream units to microseconds, with -1 for unknown. For example, 126000 in a
// time base of 1/90000 gives 1400000. The unknown marker has to be tested first, because rescaling
// it would produce a meaningless time.
std::int64_t MicrosecondsOf(std::int64_t raw, AVRational timeBase) {
  return raw == AV_NOPTS_VALUE ? -1 : av_rescale_q(raw, timeBase, AV_TIME_BASE_Q);
}
}  // namespace

TCustomAVProbe::TCustomAVProbe() : FDeadline(std::make_unique<TDeadline>()) {}

TCustomAVProbe::~TCustomAVProbe() {
  // Not the virtual CloseFile: a derived probe has released its own state in its destructor already.
  FContext = nullptr;
  // Closing happens in the destructor body, while FDeadline still exists. The context's interrupt
  // callback points at that deadline and may be called while the context is being closed.
  FOwned.reset();
}

bool TCustomAVProbe::LibrariesLoaded() const { return LibrariesLoadedFor(ProbeLibraries); }

bool TCustomAVProbe::LoadLibraries(const std::string& folder) {
  return LoadLibrariesFor(ProbeLibraries, folder, FLastError);
}

// Throws for the first missing library in table order. Open and AttachContext call it before
// CloseFile, so when it throws, the file that was open before stays open.
void TCustomAVProbe::CheckLibraries() const {
  static const struct {
    TLibraryKind kind;
    const char* text;
  } checks[] = {{lkAVCodec, "LibAVCodec not loaded."},
                {lkAVFormat, "LibAVFormat not loaded."},
                {lkAVUtil, "LibAVUtil not loaded."},
                {lkSwScale, "LibSwScale not loaded."}};
  for (const auto& c : checks)
    if (!FFLoader().LibLoaded(c.kind)) throw FFmpegException(c.text);
}

// The text is stored before it is logged, so FLastError already holds it when the logger runs.
void TCustomAVProbe::Report(TLogLevel level, const std::string& message) {
  FLastError = message;
  Logger().Log(this, level, message);
}

void TCustomAVProbe::ReportAndThrow(TLogLevel level, const std::string& message) {
  Report(level, message);
  throw FFmpegException(message);
}

// Guard at the start of the queries. On a closed probe it replaces FLastError and logs a warning,
// and the caller then returns its own failure value.
bool TCustomAVProbe::CheckOpen() {
  if (FContext) return true;
  Report(llWarning, "file not loaded.");
  return false;
}

// ---- time limit --------------------------------------------------------------------------------------------

int TCustomAVProbe::InterruptCallback(void* opaque) {
  const auto* deadline = static_cast<const TDeadline*>(opaque);
  // A non-zero result makes the library give up a blocking read. Armed is tested first because At
  // has no meaning until a TReadDeadline has set it.
  return deadline->Armed && std::chrono::steady_clock::now() >= deadline->At ? 1 : 0;
}

// Starts the clock for the lifetime of this object. FTimeLimit is in milliseconds; zero or less
// leaves the deadline unarmed, so reading may take as long as it needs.
TCustomAVProbe::TReadDeadline::TReadDeadline(TCustomAVProbe& probe) : FProbe(probe) {
  TDeadline& d = *FProbe.FDeadline;
  d.Armed = FProbe.FTimeLimit > 0;
  d.At = std::chrono::steady_clock::now() + std::chrono::milliseconds(FProbe.FTimeLimit);
}

// The callback stays installed in the open context after Open returns. Without disarming, later
// reads through that context would be aborted as soon as the old deadline had passed.
TCustomAVProbe::TReadDeadline::~TReadDeadline() { FProbe.FDeadline->Armed = false; }

// Applies the same test as the callback, so it tells whether the limit has passed by now. It has
// to be asked while this object lives, since the destructor disarms the deadline.
bool TCustomAVProbe::TReadDeadline::Expired() const { return InterruptCallback(FProbe.FDeadline.get()) != 0; }

std::string TCustomAVProbe::TimeLimitText(const std::string& fileName) const {
  // Milliseconds are shown as seconds, so a limit of 2500 prints as "2.5 s".
  return FormatText("%s: the file gave no usable answer within the time limit (%g s); it is probably damaged or "
                    "not a media file",
                    fileName.c_str(), FTimeLimit / 1000.0);
}

// ---- open and close ----------------------------------------------------------------------------------------

bool TCustomAVProbe::OpenFile(const std::string& fileName, const std::string& formatName) {
  return Open(fileName, nullptr, formatName);
}

// The name serves for messages and is handed to the library unchanged. A null reader makes Open
// treat the name as a file to open.
bool TCustomAVProbe::OpenReader(AVIOContext* reader, const std::string& name, const std::string& formatName) {
  return Open(name, reader, formatName);
}

// Common path of OpenFile and OpenReader. It closes the previous file, opens the new one, analyses
// its streams and then fills the cached counts. Failures to open or to recognise the content
// return false with the reason in FLastError, while a missing library throws.
bool TCustomAVProbe::Open(const std::string& fileName, AVIOContext* reader, const std::string& formatName) {
  CheckLibraries();
  // Comes before anything that can fail by returning false, so after such a failure the probe is
  // empty and does not still show the previous file.
  CloseFile();

  // Left null, this makes the library detect the format from the content and the name.
  const AVInputFormat* format = nullptr;
  if (!formatName.empty()) {
    format = av_find_input_format(formatName.c_str());
    if (!format) {
      FLastError = FormatText("Unknown input format: %s", formatName.c_str());
      return false;
    }
  }

  std::string libraryName = fileName;
  if (!reader) {
    try {
      // Only real file names are translated into the form the library opens. If that throws, the
      // exception is turned into an ordinary failure here.
      libraryName = LibraryNameOf(fileName);
    } catch (const FFmpegException& e) {
      Report(llError, e.what());
      return false;
    }
  }

  AVFormatContext* ic = avformat_alloc_context();
  if (!ic) {
    Report(llError, OpenErrorText(fileName, AVERROR(ENOMEM)));
    return false;
  }
  ic->flags |= AVFMT_FLAG_NONBLOCK;
  // The callback has to be in place before opening, because opening already reads from the input.
  // This is why the context is allocated here and not left to avformat_open_input.
  ic->interrupt_callback.callback = InterruptCallback;
  ic->interrupt_callback.opaque = FDeadline.get();

  // One limit covers both opening and stream analysis: if opening takes 3 of 5 seconds, 2 remain
  // for the analysis. The object lives until Open returns, so the failure branches below can still
  // ask whether the time ran out.
  TReadDeadline deadline(*this);
  // Programs of a transport stream may be announced late; look at every program table, as ffprobe does, so
  // both tools see the same streams.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "scan_all_pmts", "1", 0);
  int openResult;
  if (reader) {
    // The caller's reader stays the caller's: a context with custom I/O never closes it.
    ic->pb = reader;
    ic->flags |= AVFMT_FLAG_CUSTOM_IO;
    openResult = avformat_open_input(&ic, libraryName.c_str(), format, &options);
  } else {
    openResult = OpenInputFile(&ic, libraryName, format, &options);
  }
  // Opening leaves the options nobody used in the dictionary; the handle frees them on each way
  // out.
  const TDictionaryPtr unusedOptions(options);
  // When avformat_open_input fails, it has already freed the context, so nothing is released here
  // and ownership is taken only after success. An expired deadline is reported in place of the
  // library's error code, which would only say that reading was interrupted.
  if (openResult < 0) {
    Report(llError, deadline.Expired() ? TimeLimitText(fileName) : OpenErrorText(fileName, openResult));
    return false;
  }
  FOwned = std::make_unique<TOwnedContext>();
  FOwned->Context.reset(ic);
  // From here on CloseFile can release the context, and the later failure branch relies on that.
  FContext = ic;

  int infoResult;
  {
    // Stream analysis may open decoders, so it runs under the lock shared by code that opens
    // codecs. The inner block releases the lock before the result is examined.
    std::lock_guard<std::mutex> lock(CodecLock());
    infoResult = avformat_find_stream_info(ic, nullptr);
  }
  // A successful return is not enough: the analysis can succeed on a file in which no codec was
  // identified, and such a file is refused as well.
  if (infoResult < 0 || !HasKnownStream(ic)) {
    FLastError = deadline.Expired() ? TimeLimitText(fileName)
                                    : FormatText("%s: could not find codec parameters", fileName.c_str());
    // CloseFile leaves FLastError alone, so the reason stored just before survives it.
    CloseFile();
    return false;
  }
  RefreshInfo();
  // Set last because CloseFile clears it. It holds the format the caller asked for, not the one
  // the library detected.
  FFormatName = formatName;
  return true;
}

// Borrows a context that someone else opened. FOwned stays empty, so closing the probe only
// forgets the pointer, and the owner must keep the context alive until then. A null context leaves
// the probe closed.
void TCustomAVProbe::AttachContext(AVFormatContext* context) {
  CheckLibraries();
  CloseFile();
  FContext = context;
  RefreshInfo();
}

// The pointer is cleared before the context is freed, so FContext never refers to freed memory.
// RefreshInfo then finds no context and sets the cached numbers back to -1. Calling this on a
// closed probe is harmless.
void TCustomAVProbe::CloseFile() {
  FContext = nullptr;
  FOwned.reset();
  FFormatName.clear();
  RefreshInfo();
}

// Rebuilds the cached numbers from FContext and has to run after each change of it. On a closed
// probe they are all -1. On an open one the counts start at 0, and a first index of -1 means there
// is no such stream.
void TCustomAVProbe::RefreshInfo() {
  FFileSize = -1;
  FStreamCount = FProgramCount = -1;
  FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = -1;
  FFirstAudioStreamIndex = FFirstVideoStreamIndex = FFirstSubtitleStreamIndex = -1;
  FAttachedPictureCount = FFirstRealVideoStreamIndex = -1;
  if (!FContext) return;

  const std::int64_t librarySize = FContext->pb ? avio_size(FContext->pb) : 0;
  if (librarySize > 0) {
    FFileSize = librarySize;
  } else {
    const std::string name = WideFileName(FContext->url ? FContext->url : "");
    // avio_size gives a negative error code when the size cannot be told, as with a pipe. The file
    // on disk is then asked by name, and if there is none the error code is turned into 0.
    FFileSize = FileExistsW(name) ? FileSizeOf(name) : std::max<std::int64_t>(librarySize, 0);
  }
  FStreamCount = static_cast<int>(FContext->nb_streams);
  FProgramCount = static_cast<int>(FContext->nb_programs);
  FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = 0;
  FAttachedPictureCount = 0;
  for (int i = 0; i < FStreamCount; ++i) {
    switch (FContext->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        ++FVideoStreamCount;
        if (FFirstVideoStreamIndex < 0) FFirstVideoStreamIndex = i;
        // Cover art is stored as a video stream. With a cover as stream 0 and a film as stream 1,
        // the first video index is 0, the first real video index is 1, and the picture count is 1.
        if (FContext->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
          ++FAttachedPictureCount;
        else if (FFirstRealVideoStreamIndex < 0)
          FFirstRealVideoStreamIndex = i;
        break;
      case AVMEDIA_TYPE_AUDIO:
        ++FAudioStreamCount;
        if (FFirstAudioStreamIndex < 0) FFirstAudioStreamIndex = i;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        ++FSubtitleStreamCount;
        if (FFirstSubtitleStreamIndex < 0) FFirstSubtitleStreamIndex = i;
        break;
      default:
        break;  // data and attachments count nowhere
    }
  }
}

// ---- information -------------------------------------------------------------------------------------------

bool TCustomAVProbe::GetFileStreamInfo(TFileStreamInfo& info) {
  // Cleared before the check, so a failed call leaves default values and not those of an earlier
  // file.
  info = TFileStreamInfo{};
  if (!CheckOpen()) return false;
  const AVFormatContext* ic = FContext;
  // Container times are already in microseconds, so they need no rescaling, unlike the stream
  // times in FillCommon.
  info.StartTime = ic->start_time == AV_NOPTS_VALUE ? -1 : ic->start_time;
  info.Duration = ic->duration == AV_NOPTS_VALUE ? -1 : ic->duration;
  info.BitRate = ClampToInt32(ic->bit_rate);
  info.TimeStamp = CreationTimeSeconds(ic->metadata);
  std::string year = MetadataText(ic->metadata, "date", "");
  // The "year" tag is consulted only when "date" is absent or does not begin with a number other
  // than 0.
  if (LeadingNumber(year) == 0) year = MetadataText(ic->metadata, "year", "");
  info.Year = LeadingNumber(year);
  info.Track = LeadingNumber(MetadataText(ic->metadata, "track", ""));
  info.Title = MetadataText(ic->metadata, "title", "");
  info.Author = MetadataText(ic->metadata, "author", "");
  info.Copyright = MetadataText(ic->metadata, "copyright", "");
  info.Comment = MetadataText(ic->metadata, "comment", "");
  info.Album = MetadataText(ic->metadata, "album", "");
  info.Genre = MetadataText(ic->metadata, "genre", "");
  return true;
}

namespace {
// The stream an audio or video query is about; reports why there is none. kind: AVMEDIA_TYPE_AUDIO/VIDEO.
struct TStreamChoice {
  AVStream* Stream = nullptr;
  std::string Error;
};

// A negative index asks for the first stream of the kind. Other indexes count across all streams,
// not within the kind: in a file with video as 0 and audio as 1, the audio stream is 1, and asking
// for audio at 0 gives an error.
TStreamChoice ChooseStream(AVFormatContext* ic, int index, int streamCount, int firstOfKind, AVMediaType kind) {
  const char* kindName = kind == AVMEDIA_TYPE_AUDIO ? "audio" : "video";
  TStreamChoice choice;
  if (index < 0) {
    if (firstOfKind < 0) {
      choice.Error = FormatText("no %s stream.", kindName);
      return choice;
    }
    index = firstOfKind;
  } else if (index >= streamCount) {
    choice.Error = FormatText("stream index #%d is invalid.", index);
    return choice;
  }
  if (ic->streams[index]->codecpar->codec_type != kind) {
    choice.Error = FormatText("stream #%d is not %s stream.", index, kindName);
    return choice;
  }
  choice.Stream = ic->streams[index];
  return choice;
}

void FillCommon(AVStream* st, TMediaStreamInfo& info) {
  info.Language = MetadataText(st->metadata, "language", "");
  info.CodecName = CodecText(st->codecpar, false);
  // The raw values stay in units of the stream's time base and keep the library's marker for
  // unknown, where StartTime and Duration use -1.
  info.StartTimeRaw = st->start_time;
  info.DurationRaw = st->duration;
  // A demuxer may leave a broken time base behind; repair it so that every later rescaling is defined.
  if (st->time_base.den == 0) st->time_base.den = st->time_base.num != 0 ? st->time_base.num : 1;
  info.StartTime = MicrosecondsOf(st->start_time, st->time_base);
  info.Duration = MicrosecondsOf(st->duration, st->time_base);
  info.BitRate = ClampToInt32(st->codecpar->bit_rate);
}
}  // namespace

// Shared start of the audio and video queries: picks the stream and fills the fields both kinds
// have. On failure the reason has been reported and info is untouched. The returned stream belongs
// to the context and is gone after CloseFile. For video, a negative index can pick a cover
// picture.
AVStream* TCustomAVProbe::ChooseStreamFor(int index, bool video, TMediaStreamInfo& info) {
  if (!CheckOpen()) return nullptr;
  const TStreamChoice choice = video
      ? ChooseStream(FContext, index, FStreamCount, FFirstVideoStreamIndex, AVMEDIA_TYPE_VIDEO)
      : ChooseStream(FContext, index, FStreamCount, FFirstAudioStreamIndex, AVMEDIA_TYPE_AUDIO);
  if (!choice.Stream) {
    Report(llError, choice.Error);
    return nullptr;
  }
  FillCommon(choice.Stream, info);
  return choice.Stream;
}

bool TCustomAVProbe::GetAudioStreamInfoByIndex(int index, TAudioStreamInfo& info) {
  info = TAudioStreamInfo{};
  const AVStream* st = ChooseStreamFor(index, false, info);
  if (!st) return false;
  const AVCodecParameters* par = st->codecpar;
  info.Channels = par->ch_layout.nb_channels;
  info.SampleRate = par->sample_rate;
  // The same library field holds a sample format for audio and a pixel format for video, so its
  // meaning depends on the stream kind checked before.
  info.SampleFormat = par->format;
  return true;
}

bool TCustomAVProbe::GetVideoStreamInfoByIndex(int index, TVideoStreamInfo& info) {
  info = TVideoStreamInfo{};
  const AVStream* st = ChooseStreamFor(index, true, info);
  if (!st) return false;
  const AVCodecParameters* par = st->codecpar;
  // The picture as it is meant to be seen: a phone's portrait video is stored sideways with a display matrix.
  info.Rotation = DisplayRotation(st);
  const TDisplayedSize shown = DisplayedSize(par->width, par->height, par->sample_aspect_ratio, info.Rotation);
  info.Height = shown.Height;
  info.Width = shown.Width;
  const AVRational sar = shown.SampleAspect;
  // The width-to-height ratio of the picture on screen. A shown size of 720x576 with samples of
  // 16:15 gives 1.333. An unknown sample shape or a height of 0 gives 0 instead of a division by
  // zero.
  info.DisplayAspectRatio = sar.num == 0 || sar.den == 0 || shown.Height == 0
                                ? 0.0f
                                : static_cast<float>(av_q2d(sar) * shown.Width / shown.Height);
  info.PixelFormat = par->format;
  // Kept as a fraction so that rates such as 30000/1001 stay exact.
  info.FrameRateNum = st->r_frame_rate.num;
  info.FrameRateDen = st->r_frame_rate.den;
  info.AttachedPicture = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
  return true;
}

std::string TCustomAVProbe::GetFormatInfoText() {
  if (!CheckOpen()) return "";
  return FormatInfoText(FContext, FFileSize);
}
