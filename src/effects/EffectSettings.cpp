/*
 * Keeps one table that ties each level's key, caption and range to its field through a member
 * pointer, so that testing and limiting the levels are loops over that table instead of code per
 * field.
 */
#include "effects/EffectSettings.h"

#include <algorithm>

const std::array<TEffectLevelInfo, 12>& EffectLevels() {
  static const std::array<TEffectLevelInfo, 12> levels{{
      {"brightness", "Brightness", -255, 255, &TEffectSettings::Brightness},
      {"contrast", "Contrast", -255, 255, &TEffectSettings::Contrast},
      {"saturation", "Saturation", -255, 255, &TEffectSettings::Saturation},
      {"mosaic", "Mosaic", 0, 30, &TEffectSettings::Mosaic},
      {"blur", "Blur", 0, 10, &TEffectSettings::Blur},
      {"sharpen", "Sharpen", 0, 10, &TEffectSettings::Sharpen},
      {"emboss", "Emboss", 0, 10, &TEffectSettings::Emboss},
      {"noise", "Noise", 0, 255, &TEffectSettings::Noise},
      {"oldfilm", "Old Film", 0, 30, &TEffectSettings::OldFilm},
      {"red", "Red", -255, 255, &TEffectSettings::Red},
      {"green", "Green", -255, 255, &TEffectSettings::Green},
      {"blue", "Blue", -255, 255, &TEffectSettings::Blue},
  }};
  return levels;
}

bool TEffectSettings::AnyLevel() const {
  for (const TEffectLevelInfo& info : EffectLevels())
    if (this->*info.Level != 0) return true;
  return false;
}

// Zero lies inside each range, so a level that is off stays off, but an out-of-range one can
// become 0, as Mosaic -3 does. TFrameEffects::Apply therefore limits first and asks AnyLevel
// afterwards.
void LimitEffectLevels(TEffectSettings& settings) {
  for (const TEffectLevelInfo& info : EffectLevels())
    settings.*info.Level = std::clamp(settings.*info.Level, info.Minimum, info.Maximum);
}
