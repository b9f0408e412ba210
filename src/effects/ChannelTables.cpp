/*
 * Turns brightness and contrast levels into 256-entry lookup tables and runs the picture's bytes
 * through them. Each table starts as the identity, then Ramp writes a straight line over part or
 * all of it. The level arithmetic is thus done per table entry, not per pixel.
 */
#include "effects/ChannelTables.h"

#include <algorithm>
#include <cstdint>

#include "effects/EffectImage.h"

namespace {
// The level as the byte the table arithmetic works with: -1 becomes 255, -256 becomes 0.
int LowByte(int value) { return value & 0xff; }
}  // namespace

void Ramp(TChannelTable& table, int i0, int a0, int a1, int i1) {
  // Besides keeping the division below from a zero n, this lets ContrastTable pass c > 255 - c
  // from level 128 on and get no line.
  if (i1 <= i0) return;
  const std::int64_t n = i1 - i0;
  // Truncated toward zero, also for a falling line.
  const std::int64_t step = ((static_cast<std::int64_t>(a1) - a0 + 1) * 65536) / n;
  for (std::int64_t k = 0; k <= n; ++k) {
    const std::int64_t value = (static_cast<std::int64_t>(a0) * 65536 + k * step) >> 16;
    // At contrast 127 the line covers entries 127 and 128 with a step of 256 * 65536; the second
    // value is 256, which the cast alone would wrap to 0.
    table[i0 + k] = static_cast<std::uint8_t>(std::min<std::int64_t>(value, 255));
  }
}

TChannelTable IdentityTable() {
  TChannelTable t;
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i);
  return t;
}

TChannelTable BrightnessTable(int level) {
  TChannelTable t = IdentityTable();
  if (level < 0)
    Ramp(t, 0, 0, LowByte(level - 1), 255);
  else if (level > 0)
    Ramp(t, 0, std::min(level, 255), 255, 255);
  return t;
}

TChannelTable ContrastTable(int level) {
  TChannelTable t = IdentityTable();
  if (level < 0) {
    // Level -100 runs from 100 up to LowByte(-101) = 155; level -200 runs from 200 down to 55,
    // hence the inversion.
    Ramp(t, 0, LowByte(-level), LowByte(level - 1), 255);
  } else if (level > 0) {
    const int c = std::min(level, 255);
    std::fill(t.begin(), t.begin() + c, 0);
    Ramp(t, c, 0, 255, 255 - c);
    // Written last: from 128 on this overwrites the low part and leaves a threshold at 256 - c.
    std::fill(t.begin() + (256 - c), t.end(), 255);
  }
  return t;
}

void ApplyChannelTables(TBitmap24& image, const TChannelTable& red, const TChannelTable& green,
                        const TChannelTable& blue) {
  const int w = image.Width();
  const int h = image.Height();
  // With equal tables the channel order stops mattering, so one flat loop over 3 * w bytes is
  // enough.
  const bool same = red == green && green == blue;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = MemoryRow(image, y);
    if (same) {
      const std::uint8_t* t = red.data();
      for (int i = 0, n = 3 * w; i < n; ++i) p[i] = t[p[i]];
    } else {
      for (int x = 0; x < w; ++x, p += 3) {
        p[0] = blue[p[0]];
        p[1] = green[p[1]];
        p[2] = red[p[2]];
      }
    }
  }
}

void ApplyBrightness(TBitmap24& image, int red, int green, int blue) {
  ApplyChannelTables(image, BrightnessTable(red), BrightnessTable(green), BrightnessTable(blue));
}

void ApplyContrast(TBitmap24& image, int level) {
  const TChannelTable t = ContrastTable(level);
  ApplyChannelTables(image, t, t, t);
}
