#include "effects/FrameEffects.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "effects/ChannelTables.h"
#include "effects/PixelFilters.h"
#include "ffbind/MainThread.h"

namespace {
std::uint64_t StartSeed() {
  std::random_device device;
  const std::uint64_t high = device();
  return (high << 32) ^ device() ^
         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

TEffectRect LimitToFrame(const TEffectRect& r, const TBitmap24& frame) {
  TEffectRect out;
  out.Left = std::max(r.Left, 0);
  out.Top = std::max(r.Top, 0);
  out.Right = std::min(r.Right, frame.Width());
  out.Bottom = std::min(r.Bottom, frame.Height());
  return out.Empty() ? TEffectRect{} : out;
}

// The frame and the effect image share the row layout, so the rectangle moves row by row.
void CopyOut(const TBitmap24& frame, const TEffectRect& r, TBitmap24& image) {
  const std::size_t bytes = static_cast<std::size_t>(3) * r.Width();
  for (int y = 0; y < r.Height(); ++y)
    std::memcpy(image.ScanLine(y), frame.ScanLine(r.Top + y) + 3 * r.Left, bytes);
}

void CopyBack(const TBitmap24& image, const TEffectRect& r, TBitmap24& frame) {
  const std::size_t bytes = static_cast<std::size_t>(3) * r.Width();
  for (int y = 0; y < r.Height(); ++y)
    std::memcpy(frame.ScanLine(r.Top + y) + 3 * r.Left, image.ScanLine(y), bytes);
}
}  // namespace

TFrameEffects::TFrameEffects() : FRandom(StartSeed()) {}

TEffectRect TFrameEffects::Apply(TBitmap24& frame, TEffectSettings& settings) {
  std::lock_guard lock(FLock);
  if (settings.EffectWholeFrame) settings.EffectArea = {0, 0, frame.Width(), frame.Height()};
  // A rectangle reaching over the frame (a preview of another size, rounding in the dialog) is cut to the frame.
  const TEffectRect r = LimitToFrame(settings.EffectArea, frame);
  if (r.Empty()) return {};
  TEffectSettings v = settings;
  LimitEffectLevels(v);
  if (!v.AnyLevel()) return r;

  // A rectangle over the whole frame needs no copy: the frame has the effect image's layout row for row and byte
  // for byte, so the effects work on it directly.
  const bool whole = r.Width() == frame.Width() && r.Height() == frame.Height();
  TBitmap24& image = whole ? frame : FImage;
  if (!whole) {
    image.SetSize(r.Width(), r.Height());
    CopyOut(frame, r, image);
  }

  if (v.OldFilm != 0) {
    // In the dialog's preview the window keeps painting while the clip is rewound. Only handed-over calls run
    // there, never the dialog's own timer or input, so nothing comes back into the pipeline meanwhile.
    ApplyOldFilmOverlay(image, FLines, FRandom, FSource, [] {
      if (IsMainThread()) ProcessPendingMessages();
    }, FOldFilmWork);
  }
  if (v.Brightness != 0) ApplyBrightness(image, v.Brightness, v.Brightness, v.Brightness);
  if (v.Mosaic != 0) ApplyMosaic(image, v.Mosaic);
  if (v.Contrast != 0) ApplyContrast(image, v.Contrast);
  if (v.Saturation != 0 && v.OldFilm == 0) ApplySaturation(image, v.Saturation + 256);
  if (v.Blur != 0) ApplyBlur(image, v.Blur);
  if (v.Sharpen != 0) ApplySharpen(image, v.Sharpen);
  if (v.Emboss != 0) ApplyEmboss(image, v.Emboss);
  if (v.Noise != 0) ApplyNoise(image, v.Noise % 256, FRandom);
  if (v.OldFilm != 0) ApplySaturation(image, std::max(0, 128 - 4 * v.OldFilm));
  // Red, green and blue each change only their own channel, so the three run as one pass of three tables.
  if (v.Red != 0 || v.Green != 0 || v.Blue != 0) ApplyBrightness(image, v.Red, v.Green, v.Blue);

  if (!whole) CopyBack(image, r, frame);
  return r;
}

void TFrameEffects::RebuildScratchLines(int oldFilm, int width) {
  std::lock_guard lock(FLock);
  ::RebuildScratchLines(FLines, oldFilm, width, FRandom);
}

int TFrameEffects::ScratchLineCount() {
  std::lock_guard lock(FLock);
  return static_cast<int>(FLines.size());
}

void TFrameEffects::SetOldFilmSource(TOldFilmFrameSource* source) {
  std::lock_guard lock(FLock);
  FSource = source;
}

TOldFilmFrameSource* TFrameEffects::OldFilmSource() {
  std::lock_guard lock(FLock);
  return FSource;
}

void TFrameEffects::SeedRandom(std::uint64_t seed) {
  std::lock_guard lock(FLock);
  FRandom.Seed(seed);
}

TFrameEffects& FrameEffects() {
  static TFrameEffects effects;
  return effects;
}
