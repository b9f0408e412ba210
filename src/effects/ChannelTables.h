#pragma once
// Brightness, contrast and the colour channels: each is a 256-entry table per channel that every byte of the
// picture is looked up in.
#include <array>
#include <cstdint>

#include "ffbind/Bitmap24.h"

using TChannelTable = std::array<std::uint8_t, 256>;

// Fills table[i0..i1] with a straight line from a0 to a1 in 16.16 fixed point (all arguments 0..255). The step is
// ((a1 - a0 + 1) * 65536) / (i1 - i0), so the line ends a little above a1 when it rises; entries are limited to
// 255. Nothing is written when i1 <= i0.
void Ramp(TChannelTable& table, int i0, int a0, int a1, int i1);

TChannelTable IdentityTable();
// Level -255..255; 0 gives the identity. Negative levels pull white down, positive ones lift black.
TChannelTable BrightnessTable(int level);
// Level -255..255. Negative levels squeeze the range towards the middle (-128: all 128) and beyond -128 turn it
// round (inverting); positive levels stretch it, from 128 on as a threshold at 256 - level.
TChannelTable ContrastTable(int level);

// Replaces every red byte x by red[x], every green byte by green[x] and every blue byte by blue[x].
void ApplyChannelTables(TBitmap24& image, const TChannelTable& red, const TChannelTable& green,
                        const TChannelTable& blue);
// The adjustment (r, g, b) with brightness tables: Brightness is (v, v, v), Red is (v, 0, 0), and so on.
void ApplyBrightness(TBitmap24& image, int red, int green, int blue);
void ApplyContrast(TBitmap24& image, int level);
