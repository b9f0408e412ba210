#include "CliTestSupport.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/TestSupport.h"
#include "ffbind/Bitmap24.h"
#include "model/ProfileCatalogue.h"
#include "probe/AVProbe.h"

TCliResult RunConvert(const std::string& args, const std::string& dir, const std::string& settingsDir,
                      const std::string& program) {
  const std::string settings = settingsDir.empty() ? TempDir("settings") : settingsDir;
  const std::string errFile = TempDir("stderr") + "/err.txt";
  TCliResult result;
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

int ShippedProfileIndex(const std::string& name) {
  static const TProfileCatalogue catalogue = [] {
    TProfileCatalogue c;
    c.LoadBuiltIn(BinDir() + "/data/format.dat");
    return c;
  }();
  for (int i = 0; i < catalogue.Count(); ++i)
    if (catalogue.Profiles[static_cast<std::size_t>(i)].Name == name) return i;
  return -1;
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
      spread += std::max({pixel[0], pixel[1], pixel[2]}) - std::min({pixel[0], pixel[1], pixel[2]});
    }
  }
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
  if (!ReadFirstPicture(file, bitmap)) return {};
  if (width) *width = bitmap.Width();
  if (height) *height = bitmap.Height();
  return MeanOf(bitmap, 0, 0, bitmap.Width(), bitmap.Height());
}
