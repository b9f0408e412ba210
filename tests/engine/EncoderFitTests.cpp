// Sources whose sound or pictures an encoder cannot take as they are: what the outputs only inherit from the
// input becomes the nearest the encoder takes (stereo for 5.1, the closest rate, the first pixel format); what
// the options give explicitly is left for the encoder to refuse.
#include <gtest/gtest.h>

#include "TranscodeTestSupport.h"
#include "common/TestSupport.h"

namespace {
std::string Probe(const std::string& file, const std::string& stream, const std::string& entry) {
  std::string out = RunCommand("ffprobe -v error -select_streams " + stream + " -show_entries stream=" + entry +
                               " -of default=noprint_wrappers=1:nokey=1 " + ShellQuote(file));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Converts with the option lines of a command line ("acodec=mp2\nac=6"); "" or the error.
std::string Convert(const std::string& input, const std::string& options, const std::string& output,
                    const std::string& inputOptions = "") {
  TOutputOptions record;
  InitOutputOptions(record);
  record.FileName = output;
  record.ExtOptions = options;
  TTestTranscoder task;
  std::string error = SetUpTask(task, {FixturePath(input)}, record, inputOptions);
  if (error.empty()) error = RunTask(task);
  return error;
}
}  // namespace

TEST(EncoderFit, InheritedChannelsRatesAndPixelFormatsBecomeWhatTheEncoderTakes) {
  const struct {
    const char* Input;
    const char* Options;
    const char* Extension;
    const char* Stream;  // what ffprobe reads: "a:0" channels and rate, "v:0" pixel format
    const char* Expected;
  } cases[] = {
      {"audio51.wav", "acodec=libmp3lame", ".avi", "a:0", "48000 2"},
      {"audio51.wav", "acodec=mp2", ".avi", "a:0", "48000 2"},
      {"audio51.wav", "acodec=wmav2", ".wma", "a:0", "48000 2"},  // lists nothing, takes at most two channels
      {"surround51.mp4", "acodec=libmp3lame\nvcodec=flv", ".flv", "a:0", "48000 2"},
      {"audio51.wav", "acodec=ac3", ".ac3", "a:0", "48000 6"},  // 5.1 where the encoder takes it
      {"tone_96k.wav", "acodec=libmp3lame", ".mp3", "a:0", "48000 1"},
      {"tone_96k.wav", "acodec=wmav2", ".wma", "a:0", "48000 1"},  // lists no rates, takes at most 48 kHz
      {"audio51.wav", "acodec=libmp3lame\nac=1", ".mp3", "a:0", "48000 1"},  // a value given that fits
      {"yuv422p.mkv", "vcodec=mpeg4", ".avi", "v:0", "yuv420p"},
      {"yuv422p.mkv", "vcodec=ffv1", ".mkv", "v:0", "yuv422p"},  // kept where the encoder takes it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Input) + " " + c.Options);
    const std::string output = TempDir("fit") + "/out" + c.Extension;
    ASSERT_EQ(Convert(c.Input, c.Options, output), "");
    const std::string facts = c.Stream[0] == 'a'
                                  ? Probe(output, c.Stream, "sample_rate") + " " + Probe(output, c.Stream, "channels")
                                  : Probe(output, c.Stream, "pix_fmt");
    EXPECT_EQ(facts, c.Expected);
  }
  // A rate given before the input is the input's: the output only inherits it.
  const std::string output = TempDir("fit") + "/before.mp3";
  ASSERT_EQ(Convert("tone_96k.wav", "acodec=libmp3lame", output, "ar=96000"), "");
  EXPECT_EQ(Probe(output, "a:0", "sample_rate"), "48000");
}

TEST(EncoderFit, ExplicitValuesTheEncoderCannotTakeKeepTheError) {
  const struct {
    const char* Input;
    const char* Options;
    const char* Extension;
  } cases[] = {
      {"audio51.wav", "acodec=libmp3lame\nac=6", ".mp3"},
      {"audio51.wav", "acodec=wmav2\nac=6", ".wma"},
      {"tone_96k.wav", "acodec=libmp3lame\nar=96000", ".mp3"},
      {"tone_96k.wav", "acodec=wmav2\nar=96000", ".wma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    EXPECT_EQ(Convert(c.Input, c.Options, TempDir("fit-error") + "/out" + c.Extension),
              "Error while opening encoder for output stream #0.0 (Audio) - maybe incorrect parameters such as "
              "bit_rate, rate, width or height");
  }
}
