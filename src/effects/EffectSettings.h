#pragma once
// The effect data of one task: which rectangle of the picture the effects change and how strongly. A plain value
// that the task list, the effects dialog and the command line fill and the frame-effects pipeline reads.
#include <array>
#include <cstdint>

// A rectangle in frame pixels: left and top inclusive, right and bottom exclusive, counted from the top-left.
struct TEffectRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  std::int32_t Width() const { return Right - Left; }
  std::int32_t Height() const { return Bottom - Top; }
  // Nothing inside (also when right or bottom lie before left or top).
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const TEffectRect&) const = default;
};

struct TEffectSettings {
  bool EffectOn = false;
  // The effects cover the whole frame whatever its size; EffectArea is then replaced by the frame's size.
  bool EffectWholeFrame = false;
  TEffectRect EffectArea;

  // The twelve levels; 0 switches an effect off. Ranges: see EffectLevels().
  std::int32_t Brightness = 0;
  std::int32_t Mosaic = 0;
  std::int32_t Contrast = 0;
  std::int32_t Saturation = 0;
  std::int32_t Blur = 0;
  std::int32_t Sharpen = 0;
  std::int32_t Emboss = 0;
  std::int32_t Noise = 0;
  std::int32_t OldFilm = 0;
  std::int32_t Red = 0;
  std::int32_t Green = 0;
  std::int32_t Blue = 0;

  // True when at least one level is not 0.
  bool AnyLevel() const;
  bool operator==(const TEffectSettings&) const = default;
};

// One of the twelve levels: its key on the command line, its caption in the effects dialog and the task list,
// the range the dialog offers, and where it lives in TEffectSettings.
struct TEffectLevelInfo {
  const char* Key;      // "brightness", "oldfilm", ...
  const char* Caption;  // "Brightness", "Old Film", ...
  std::int32_t Minimum;
  std::int32_t Maximum;
  std::int32_t TEffectSettings::*Level;
};

// The twelve levels in the order of the dialog's pages (which is also the order of the task list's lines).
const std::array<TEffectLevelInfo, 12>& EffectLevels();
// Limits every level to its range.
void LimitEffectLevels(TEffectSettings& settings);
