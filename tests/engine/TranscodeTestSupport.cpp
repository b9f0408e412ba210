/*
 * Helps tests run a transcoding task and judge the file it wrote. A profile becomes output
 * options, SetUpTask opens the inputs and the output with them, and RunTask does the conversion;
 * both turn failures into text, with an empty string for success. During the run the test
 * transcoder records its callbacks and passes them on to optional hooks. ExpectConverted then
 * reads the file with two separate tools, ffprobe and gst-discoverer-1.0, and compares both
 * results with the profile.
 */
#include "TranscodeTestSupport.h"

#include <cstdlib>
#include <sstream>

#include "common/TestSupport.h"
#include "ffbind/FFmpegException.h"

// Does not wait itself: it counts the call and returns at once unless the hook blocks. The count
// is raised first, so the hook sees 1 on the first call.
void TTestTranscoder::WaitWhilePaused() {
  ++PauseGateCalls;
  if (OnPauseGate) OnPauseGate(*this);
}

void TTestTranscoder::ProgressReport(int fileIndex, std::int64_t totalDuration, std::int64_t currentTime,
                                     std::int64_t totalSize, float bitRate, float quality, int fps, int frameNumber) {
  // The values are matched to the fields by position, so their order must follow the report type;
  // swapped times or sizes would still compile. Storing comes before the hook, which therefore
  // finds the current report already in Reports.
  Reports.push_back({fileIndex, totalDuration, currentTime, totalSize, bitRate, quality, fps, frameNumber});
  if (OnReport) OnReport(*this, Reports.back());
}

// The hook gets a writable frame, so a test can change the picture here; PreviewFrame hands out a
// const one.
void TTestTranscoder::PreprocessVideoFrame(int inputStream, AVFrame* frame, std::int64_t) {
  ++PreprocessedFrames;
  if (OnFrame) OnFrame(*this, inputStream, frame);
}

void TTestTranscoder::PreviewFrame(const AVFrame* picture, const AVCodecContext* encoder) {
  PreviewPts.push_back(picture->pts);
  if (OnPreview) OnPreview(*this, picture, encoder);
}

TOutputOptions OutputFor(const TProfile& profile, const std::string& fileName) {
  TOutputOptions out;
  // Must come before the assignments, which would otherwise be overwritten; it also fills the
  // fields a profile does not cover.
  InitOutputOptions(out);
  out.FileName = fileName;
  out.FileFormat = profile.Format;
  out.VideoCodec = profile.VideoCodec;
  out.AudioCodec = profile.AudioCodec;
  out.FrameSize = profile.FrameSize;
  out.FrameRate = profile.FrameRate;
  out.VideoBitrate = profile.VideoBitrate;
  out.AudioBitrate = profile.AudioBitrate;
  out.AudioSampleRate = profile.SampleRate;
  out.AudioChannels = profile.Channels;
  out.VideoTag = profile.VideoTag;
  return out;
}

// Each input gets its options immediately before it is opened, all with the same inputOptions; the
// output follows once every input is open. The first failure ends the setup, whether it is
// reported by a return value, with the text from LastError, or by an exception.
std::string SetUpTask(TCustomFFmpeg& task, const std::vector<std::string>& inputs, const TOutputOptions& output,
                      const std::string& inputOptions) {
  try {
    for (const std::string& input : inputs) {
      TInputOptions in;
      InitInputOptions(in);
      in.FileName = input;
      in.ExtOptions = inputOptions;
      task.ApplyInputOptions(in);
      if (!task.OpenInput(input)) return task.LastError();
    }
    task.ApplyOutputOptions(output);
    // Only a negative result is a failure; 0 is accepted.
    if (task.OpenOutput(output.FileName, output.Join) < 0) return task.LastError();
    task.ApplyOutputStreamOptions(output);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

std::string RunTask(TCustomFFmpeg& task) {
  try {
    task.RunTask();
  } catch (const FFmpegException& e) {
    return e.what();
  } catch (const std::exception& e) {
    // The prefix makes a test that compares the message fail when an exception of another type
    // gets out, even if its text is right.
    return std::string("not an FFmpegException: ") + e.what();
  }
  return {};
}

// Returns a pointer into Streams, or null when no stream is of that kind. It is valid only as long
// as these facts live and Streams is unchanged.
const TStreamFacts* TMediaFacts::First(const std::string& kind) const {
  for (const TStreamFacts& s : Streams)
    if (s.Kind == kind) return &s;
  return nullptr;
}

int TMediaFacts::Count(const std::string& kind) const {
  int n = 0;
  for (const TStreamFacts& s : Streams) n += s.Kind == kind;
  return n;
}

namespace {
double Number(const std::string& text) {
  // A missing time becomes NAN, not 0, so callers can tell it from a stream that starts at 0.
  if (text.empty() || text == "N/A") return NAN;
  return std::strtod(text.c_str(), nullptr);
}
}  // namespace

// Reads ffprobe's sections of key=value lines, remembering which section it is in because
// "duration" occurs in both streams and format. Error output is merged in, so a message without
// "=" ends up in Error and the result is not Ok, even if ffprobe exits with 0.
TMediaFacts ProbeMedia(const std::string& fileName, bool countFrames) {
  TMediaFacts facts;
  int status = 0;
  const std::string output = RunCommand(
      "ffprobe -v error " + std::string(countFrames ? "-count_packets " : "") +
          "-show_entries format=format_name,duration:stream=codec_type,codec_name,codec_tag_string,width,height,"
          "channels,sample_rate,r_frame_rate,start_time,duration,nb_read_packets -of default=nw=0 " +
          ShellQuote(fileName) + " 2>&1",
      &status);
  if (status != 0) {
    facts.Error = output;
    return facts;
  }
  std::istringstream lines(output);
  std::string line;
  TStreamFacts* stream = nullptr;
  bool inFormat = false;
  while (std::getline(lines, line)) {
    if (line == "[STREAM]") {
      facts.Streams.emplace_back();
      // Adding a stream may move the earlier ones in memory, so the pointer is taken anew after
      // each addition.
      stream = &facts.Streams.back();
      continue;
    }
    if (line == "[FORMAT]") {
      // This stays set to the end, so the parsing relies on the format section coming after the
      // streams.
      inFormat = true;
      stream = nullptr;
      continue;
    }
    if (line.empty() || line[0] == '[') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      facts.Error += line + "\n";
      continue;
    }
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (inFormat) {
      if (key == "format_name") facts.Format = value;
      if (key == "duration") facts.Duration = Number(value);
    } else if (stream) {
      if (key == "codec_type") stream->Kind = value;
      if (key == "codec_name") stream->Codec = value;
      if (key == "codec_tag_string") stream->Tag = value;
      if (key == "width") stream->Width = std::atoi(value.c_str());
      if (key == "height") stream->Height = std::atoi(value.c_str());
      if (key == "channels") stream->Channels = std::atoi(value.c_str());
      if (key == "sample_rate") stream->SampleRate = std::atoi(value.c_str());
      if (key == "r_frame_rate") {
        const std::size_t slash = value.find('/');
        const double den = slash == std::string::npos ? 1 : Number(value.substr(slash + 1));
        // "30000/1001" gives about 29.97, and a value without a slash is divided by 1. "0/0" is
        // skipped, which avoids a division by zero.
        if (den > 0) stream->FrameRate = Number(value.substr(0, slash)) / den;
      }
      if (key == "start_time") stream->Start = Number(value);
      if (key == "duration") stream->Duration = Number(value);
      if (key == "nb_read_packets") stream->Frames = std::atoi(value.c_str());
    }
  }
  facts.Ok = facts.Error.empty() && !facts.Streams.empty();
  return facts;
}

TDiscovered Discover(const std::string& fileName) {
  TDiscovered found;
  int status = 0;
  found.Output = RunCommand("gst-discoverer-1.0 -v " + ShellQuote(fileName) + " 2>&1", &status);
  std::istringstream lines(found.Output);
  std::string line;
  bool error = status != 0;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    const std::string text = line.substr(start);
    // These messages count as errors whatever the exit status was.
    if (text.rfind("An error was encountered", 0) == 0 || text.rfind("Missing plugins", 0) == 0) error = true;
    if (text.rfind("Duration: ", 0) == 0) {
      int h = 0, m = 0;
      double s = 0;
      // The 10 skips "Duration: "; "0:01:02.5" becomes 62.5 seconds. A partly readable time is not
      // stored.
      if (std::sscanf(text.c_str() + 10, "%d:%d:%lf", &h, &m, &s) == 3) found.Duration = h * 3600 + m * 60 + s;
    }
    // The streams' caps: "video #1: video/x-h264, stream-format=(string)avc, ..."
    int number = 0, consumed = 0;
    // %n is not counted in sscanf's result, so consumed shows whether the text up to the colon
    // matched. For "video #1: video/x-h264" it is 10, and the caps start there.
    if (std::sscanf(text.c_str(), "video #%d: %n", &number, &consumed) >= 1 && consumed > 0)
      found.Video.push_back(text.substr(consumed));
    if (std::sscanf(text.c_str(), "audio #%d: %n", &number, &consumed) >= 1 && consumed > 0)
      found.Audio.push_back(text.substr(consumed));
    // The first size other than 0 is kept, so later streams do not replace it.
    if (text.rfind("Width: ", 0) == 0 && !found.Width) found.Width = std::atoi(text.c_str() + 7);
    if (text.rfind("Height: ", 0) == 0 && !found.Height) found.Height = std::atoi(text.c_str() + 8);
  }
  found.Ok = !error && !std::isnan(found.Duration);
  return found;
}

namespace {
bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}
}  // namespace

// The ASSERT lines end only this function; the calling test goes on. A stream that should be
// absent is checked as strictly as one that should be there.
void ExpectConverted(const std::string& fileName, const TProfile& profile, double duration, bool hasVideo,
                     bool hasAudio, double audioOffset) {
  SCOPED_TRACE(profile.Name + ": " + fileName);
  const TMediaFacts facts = ProbeMedia(fileName);
  ASSERT_TRUE(facts.Ok) << facts.Error;
  // A container that cannot record the audio encoder's delay moves everything later by it.
  EXPECT_NEAR(facts.Duration, duration, 0.1 + profile.AudioPriming);
  const TStreamFacts* video = facts.First("video");
  const TStreamFacts* audio = facts.First("audio");
  ASSERT_EQ(video != nullptr, hasVideo);
  ASSERT_EQ(audio != nullptr, hasAudio);
  int width = 0, height = 0;
  // An empty frame size leaves both at 0, which switches off the size checks below.
  std::sscanf(profile.FrameSize.c_str(), "%dx%d", &width, &height);
  if (video) {
    EXPECT_EQ(video->Codec, profile.ProbeVideo);
    if (width) {
      EXPECT_EQ(video->Width, width);
      EXPECT_EQ(video->Height, height);
    }
    if (!profile.VideoTag.empty()) {
      EXPECT_EQ(video->Tag, profile.VideoTag);
    }
  }
  if (audio) {
    EXPECT_EQ(audio->Codec, profile.ProbeAudio);
  }
  if (video && audio && !std::isnan(video->Start) && !std::isnan(audio->Start)) {
    const double rate = profile.FrameRate.empty() ? 25 : std::strtod(profile.FrameRate.c_str(), nullptr);
    // The streams may be apart by one picture plus the encoder delay and a millisecond. At 25 a
    // second without delay that is 0.041: with an expected offset of 0.5, audio at 0.52 against
    // video at 0 is off by 0.02 and passes.
    EXPECT_LE(std::fabs(audio->Start - video->Start - audioOffset), 1.0 / rate + profile.AudioPriming + 1e-3);
  }

  const TDiscovered found = Discover(fileName);
  ASSERT_TRUE(found.Ok) << found.Output;
  EXPECT_NEAR(found.Duration, duration, 0.1 + profile.AudioPriming) << found.Output;
  if (hasVideo) {
    // An empty list contains nothing, so a video stream the discoverer did not find fails here
    // too.
    EXPECT_TRUE(AnyContains(found.Video, profile.DiscoverVideo)) << found.Output;
    if (width) {
      EXPECT_EQ(found.Width, width);
      EXPECT_EQ(found.Height, height);
    }
  } else {
    EXPECT_TRUE(found.Video.empty()) << found.Output;
  }
  if (hasAudio) {
    EXPECT_TRUE(AnyContains(found.Audio, profile.DiscoverAudio)) << found.Output;
  } else {
    EXPECT_TRUE(found.Audio.empty()) << found.Output;
  }
}
