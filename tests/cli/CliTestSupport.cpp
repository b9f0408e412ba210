/*
 * Runs the command-line converter through the shell and turns what it leaves behind into values
 * that tests can compare. A run yields its exit status, output lines and error text; output files
 * are then checked by their stream facts or by the averaged colours of their first decoded
 * picture. Both picture functions share one decoding step and one averaging loop, and report
 * failure through the default values of the result instead of failing the test themselves.
 */
#include "CliTestSupport.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/TestSupport.h"
#include "engine/TranscodeTestSupport.h"
#include "ffbind/Bitmap24.h"
#include "model/ProfileCatalogue.h"
#include "probe/AVProbe.h"

// args goes into the shell command unquoted so that it can hold several arguments; callers must
// quote file names and values with spaces themselves.
TCliResult RunConvert(const std::string& args, const std::string& dir, const std::string& settingsDir,
                      const std::string& program) {
  const std::string settings = settingsDir.empty() ? TempDir("settings") : settingsDir;
  const std::string errFile = TempDir("stderr") + "/err.txt";
  TCliResult result;
  // Standard error goes to a file of its own, so progress and messages never mix with the output
  // paths. A failing cd skips the program and shows up in Status.
  const std::string out = RunCommand(
      "cd " + ShellQuote(dir) + " && BRENLOW_SETTINGS_DIR=" + ShellQuote(settings) + " " +
          ShellQuote(program.empty() ? BinDir() + "/brenlow-cli" : program) + " convert " + args + " 2>" +
          ShellQuote(errFile),
      &result.Status);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) result.Lines.push_back(line);
  std::ifstream err(errFile);
  result.Err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  return result;
}

const TProfileCatalogue& ShippedCatalogue() {
  // Loaded on the first call and kept until the process ends, so references into it stay valid.
  static const TProfileCatalogue catalogue = [] {
    TProfileCatalogue c;
    c.LoadBuiltIn(BinDir() + "/data/format.dat");
    return c;
  }();
  return catalogue;
}

int ShippedProfileIndex(const std::string& name) {
  const TProfileCatalogue& catalogue = ShippedCatalogue();
  for (int i = 0; i < catalogue.Count(); ++i)
    if (catalogue.Profiles[static_cast<std::size_t>(i)].Name == name) return i;
  return -1;
}

void ExpectStreams(const TMediaFacts& facts, const TExpectedStreams& e) {
  const TStreamFacts* video = facts.First("video");
  if (e.Video.empty()) {
    EXPECT_EQ(video, nullptr);
  } else {
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Codec, e.Video);
    if (!e.Tag.empty()) {
      EXPECT_EQ(video->Tag, e.Tag);
    }
    EXPECT_EQ(video->Width, e.Width);
    EXPECT_EQ(video->Height, e.Height);
    EXPECT_NEAR(video->FrameRate, e.Fps, 0.01);
  }
  const TStreamFacts* audio = facts.First("audio");
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->Codec, e.Audio);
  EXPECT_EQ(audio->SampleRate, e.SampleRate);
  EXPECT_EQ(audio->Channels, e.Channels);
}

namespace {
bool ReadFirstPicture(const std::string& file, TBitmap24& bitmap) {
  TAVProbe probe;
  return probe.OpenFile(file) && probe.DecodeNextFrame(-1) && probe.GetBitmap(bitmap) && bitmap.Width() > 0;
}

TPictureMean MeanOf(const TBitmap24& bitmap, int left, int top, int right, int bottom) {
  TPictureMean mean;
  double sum[3] = {}, spread = 0;
  long count = 0;
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = left; x < right; ++x, ++count) {
      const std::uint8_t* pixel = row + x * 3;
      for (int c = 0; c < 3; ++c) sum[c] += pixel[c];
      // A pixel of 10, 200, 60 adds 190; a pure grey one adds 0.
      spread += std::max({pixel[0], pixel[1], pixel[2]}) - std::min({pixel[0], pixel[1], pixel[2]});
    }
  }
  // An empty rectangle keeps the -1 defaults and avoids dividing by zero.
  if (count == 0) return mean;
  mean.Blue = sum[0] / count;
  mean.Green = sum[1] / count;
  mean.Red = sum[2] / count;
  mean.Spread = spread / count;
  return mean;
}
}  // namespace

TPictureMean FirstPictureMean(const std::string& file, int left, int top, int right, int bottom) {
  TBitmap24 bitmap;
  if (!ReadFirstPicture(file, bitmap) || right > bitmap.Width() || bottom > bitmap.Height()) return {};
  return MeanOf(bitmap, left, top, right, bottom);
}

TPictureMean FirstPictureMean(const std::string& file, int* width, int* height) {
  TBitmap24 bitmap;
  // On failure width and height keep the caller's old values.
  if (!ReadFirstPicture(file, bitmap)) return {};
  if (width) *width = bitmap.Width();
  if (height) *height = bitmap.Height();
  return MeanOf(bitmap, 0, 0, bitmap.Width(), bitmap.Height());
}
