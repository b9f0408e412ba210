// The task's transcoder as callers see it: every operation hands over to the inside (Transcoder.h) and turns
// setup failures into a false / -1 answer with the reason kept as the task's error text.
#include "engine/CustomFFmpeg.h"

#include <cstdlib>

#include "engine/Transcoder.h"
#include "ffbind/FFUtils.h"

// Keeps references only, so the transcoder reads the task's live options and must not outlive the
// task.
TTranscoder::TTranscoder(TCustomFFmpeg& task) : Task(task), Options(task.Options) {}

TTranscoder::~TTranscoder() {
  try {
    FinishRun();
    ReleaseFiles();
  } catch (...) {
    // destruction goes on whatever the libraries answer
  }
}

void TTranscoder::Log(TLogLevel level, const std::string& message) const { Logger().Log(&Task, level, message); }

// Returns normally when ExitOnError is off, so callers must be able to carry on after the call.
void TTranscoder::FailOrLog(const std::string& message) const {
  if (Options.ExitOnError) Raise(message);
  Log(llError, message);
}

void Raise(const std::string& message) { throw FFmpegException(message); }

// ---- TCustomFFmpeg --------------------------------------------------------------------------------------------

namespace {
// Unset, empty and exactly "0" mean no; any other text, even "00", means yes.
bool SequentialByDefault() {
  const char* value = std::getenv("BRENLOW_SEQUENTIAL");
  return value && *value && std::string(value) != "0";
}
}  // namespace

// A capacity of zero or less becomes MaxFiles. FCore is built before the stop flag and the other
// members declared after it, so the transcoder's constructor must not read them through the task.
TCustomFFmpeg::TCustomFFmpeg(int capacity)
    : FCapacity(capacity > 0 ? capacity : MaxFiles), FCore(std::make_unique<TTranscoder>(*this)),
      FPipelined(!SequentialByDefault()) {}

// The derived part is already gone at this point, so virtual calls made while the files close
// reach this class's versions, not the component's overrides.
TCustomFFmpeg::~TCustomFFmpeg() {
  // The inside closes the files while this object is still whole (its callbacks may be asked for).
  FCore.reset();
}

// Files go first, while the options they were opened with are still in place. ReleaseFiles is
// virtual here, so a derived class releases its own things as well.
void TCustomFFmpeg::Reset() {
  ReleaseFiles();
  ResetOptions();
  FStopRequested.store(false);
  FFinished = false;
  FLastError.clear();
}

// The old error text is cleared first, so LastError() is empty after a success.
bool TCustomFFmpeg::OpenInput(const std::string& fileName) {
  FLastError.clear();
  try {
    FCore->OpenInput(fileName);
    return true;
  } catch (const std::exception& e) {
    FLastError = e.what();
    return false;
  }
}

// A successful call returns a slot count, which cannot be negative, so -1 is unambiguous.
int TCustomFFmpeg::OpenOutput(const std::string& fileName, bool join) {
  FLastError.clear();
  try {
    return FCore->OpenOutput(fileName, join);
  } catch (const std::exception& e) {
    FLastError = e.what();
    return -1;
  }
}

void TCustomFFmpeg::NewVideoStream(AVFormatContext* oc) { FCore->NewStream(oc, AVMEDIA_TYPE_VIDEO); }
void TCustomFFmpeg::NewAudioStream(AVFormatContext* oc) { FCore->NewStream(oc, AVMEDIA_TYPE_AUDIO); }
void TCustomFFmpeg::NewSubtitleStream(AVFormatContext* oc) { FCore->NewStream(oc, AVMEDIA_TYPE_SUBTITLE); }

void TCustomFFmpeg::NewOutputStream(AVMediaType kind) {
  if (FCore->Outputs.empty()) {
    TFFmpegOptions::NewOutputStream(kind);  // "At least one output file must be specified"
    return;
  }
  // The stream goes to the output opened last.
  FCore->NewStream(FCore->Outputs.back().Context.get(), kind);
}

int TCustomFFmpeg::InputFileCount() const { return static_cast<int>(FCore->Inputs.size()); }
// Counts slots, not files: three inputs joined into one file give 3 here, while Outputs holds one
// entry.
int TCustomFFmpeg::OutputFileCount() const { return static_cast<int>(FCore->Slots.size()); }

AVFormatContext* TCustomFFmpeg::InputFile(int index) const {
  return index >= 0 && index < InputFileCount() ? FCore->Inputs[index].Context.get() : nullptr;
}

AVFormatContext* TCustomFFmpeg::OutputFile(int slot) const {
  return slot >= 0 && slot < OutputFileCount() ? FCore->OutputContext(slot) : nullptr;
}

const std::string& TCustomFFmpeg::InputFileName(int index) const {
  // A static empty string, because the method returns a reference that must stay valid for a bad
  // index too.
  static const std::string none;
  return index >= 0 && index < InputFileCount() ? FCore->Inputs[index].FileName : none;
}

const std::string& TCustomFFmpeg::OutputFileName(int slot) const {
  static const std::string none;
  return slot >= 0 && slot < OutputFileCount() ? FCore->Outputs[FCore->Slots[slot]].FileName : none;
}

bool TCustomFFmpeg::Joining() const { return FCore->Join; }

std::vector<AVRational> TCustomFFmpeg::InputVideoTimeBases() const {
  std::vector<AVRational> bases;
  for (const TInputFileEntry& input : FCore->Inputs)
    for (unsigned i = 0; i < input.Context->nb_streams; ++i) {
      const AVStream* st = input.Context->streams[i];
      if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      // Prefers r_frame_rate and falls back to the average rate. The rate is then inverted:
      // 30000/1001 frames per second gives the time base 1001/30000. Streams with no usable rate
      // are left out, so positions in the result do not match stream numbers.
      AVRational rate = st->r_frame_rate.num > 0 ? st->r_frame_rate : st->avg_frame_rate;
      if (rate.num > 0 && rate.den > 0) bases.push_back(AVRational{rate.den, rate.num});
    }
  return bases;
}

void TCustomFFmpeg::RunTask() {
  FFinished = false;
  try {
    FCore->Run();
  } catch (...) {
    try {
      FCore->FinishRun();
    } catch (...) {
      // the first error is the one the caller hears of
    }
    // Rethrows the error of Run: the inner handler has ended, so that one is current again.
    throw;
  }
  // Reached only when Run did not raise; after a failure FFinished keeps the false set at the top.
  FFinished = !StopRequested();
}

void TCustomFFmpeg::PrepareRun() { FCore->PrepareRun(); }
void TCustomFFmpeg::FinishRun() { FCore->FinishRun(); }
void TCustomFFmpeg::CloseCodecs() { FCore->CloseCodecs(); }
void TCustomFFmpeg::ReleaseFiles() {
  // The run ends before the files close, because its codecs and tables refer to streams of those
  // files.
  FCore->FinishRun();
  FCore->ReleaseFiles();
}

int TCustomFFmpeg::InputStreamCount() const { return static_cast<int>(FCore->Ist.size()); }

const AVCodecContext* TCustomFFmpeg::InputStreamDecoder(int inputStream) const {
  if (inputStream < 0 || inputStream >= InputStreamCount()) return nullptr;
  const TInputStream& ist = FCore->Ist[inputStream];
  // A stream that is only copied gives nullptr, just like a bad index.
  return ist.DecodingNeeded ? ist.Decoder : nullptr;
}

bool TCustomFFmpeg::RunOnTaskThread(const std::function<void()>& call) { return FCore->RunOnReader(call); }

int TCustomFFmpeg::OutputStreamCount() const { return static_cast<int>(FCore->Ost.size()); }

bool TCustomFFmpeg::OutputStreamIsCopy(int outputStream) const {
  // False also stands for a bad index, so it does not prove that the stream is encoded.
  if (outputStream < 0 || outputStream >= OutputStreamCount()) return false;
  return FCore->Ost[outputStream].Setup->StreamCopy;
}

AVMediaType TCustomFFmpeg::OutputStreamKind(int outputStream) const {
  if (outputStream < 0 || outputStream >= OutputStreamCount()) return AVMEDIA_TYPE_UNKNOWN;
  return FCore->Ost[outputStream].Setup->Kind;
}
