#pragma once
// The filters of the effects pipeline that work on whole pixels or on neighbourhoods: saturation, mosaic, blur, the
// five-point kernels (sharpen, emboss) and noise. All work in place on the effect image in memory order (see
// EffectImage.h) with integer arithmetic only.
#include "ffbind/Bitmap24.h"

class TEffectRandom;

// Factor 0..511: 256 keeps the colours (up to +1), less fades them towards grey, more strengthens them.
void ApplySaturation(TBitmap24& image, int factor);
// Blocks of size x size pixels, each filled with the colour of one pixel near its middle (size >= 1).
void ApplyMosaic(TBitmap24& image, int size);
// One pass per level with the distances 1, 2, ..., passes: the mean of the four diagonal neighbours.
void ApplyBlur(TBitmap24& image, int passes);
// One pass of the five-point kernels at the given distance.
void ApplySharpen(TBitmap24& image, int distance);
void ApplyEmboss(TBitmap24& image, int distance);
// Adds Random(amount) - amount / 2 to every channel (amount 1..255; 1 changes nothing).
void ApplyNoise(TBitmap24& image, int amount, TEffectRandom& random);
