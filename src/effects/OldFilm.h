#pragma once
// The old-film effect: black scratch lines that wander across the picture and live for a few seconds, dust that
// breaks them into specks, and a short clip of grainy, flickering film multiplied into the picture.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ffbind/Bitmap24.h"

class TEffectRandom;

struct TLineColor {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
};

// One vertical scratch line. The lines outlive single frames and tasks: each frame moves every line on by its speed
// and takes one from its life.
class TOLDLine {
public:
  // A new black line at a random column of a picture of the given width, with a random speed and life.
  TOLDLine(TEffectRandom& random, int width);
  virtual ~TOLDLine() = default;

  // Draws a one pixel wide line down the whole picture at column Round(X) (nothing when that column is outside),
  // then moves on by Speed and loses one frame of life.
  virtual void Draw(TBitmap24& image);

  bool Dead = false;
  std::int32_t Life = 0;   // frames left: 10..99 at the start
  double X = 0;            // current column
  double Speed = 0;        // columns a frame: -1.0, -0.8, ..., 0.8
  TLineColor Color;        // black
  std::int32_t Thickness = 1;  // 1..3; kept with the line, the drawing is always one pixel wide
};

using TScratchLines = std::vector<std::unique_ptr<TOLDLine>>;

// How many scratch lines an Old Film level asks for: (level div 5) + 1.
int ScratchLineCountFor(int oldFilm);
// Empties the list and makes the lines for a new Old Film level, spread over a picture of the given width.
void RebuildScratchLines(TScratchLines& lines, int oldFilm, int width, TEffectRandom& random);
// Every line that is in the list when the call starts draws itself once; a line whose life has run out is freed
// and a new one appended in its stead. The line that moves up into a freed place is not drawn this time.
void DrawScratchLines(TScratchLines& lines, TBitmap24& image, TEffectRandom& random);

// Where the old-film pictures come from: a video read frame by frame that can be rewound to its start.
class TOldFilmFrameSource {
public:
  virtual ~TOldFilmFrameSource() = default;
  // Decodes the next picture; false at the end of the clip or when it cannot be read.
  virtual bool DecodeNextFrame() = 0;
  // The last DecodeNextFrame failed because the clip has ended.
  virtual bool EndOfStream() const = 0;
  // Back to the first picture.
  virtual bool Rewind() = 0;
  // The picture of the last successful DecodeNextFrame as a 24-bit bitmap (resized by the call).
  virtual bool GetBitmap(TBitmap24& bitmap) = 0;
};

// Takes the next old-film picture: one picture is skipped and the following one taken, so the clip runs at twice
// the speed of the frames it is laid on. At the end the clip is rewound and read again; betweenTries (if set) runs
// before each new try. False when the clip gives no picture, even after rewinding.
bool ReadOldFilmFrame(TOldFilmFrameSource& source, TBitmap24& picture, const std::function<void()>& betweenTries);

// W x H times a random byte position k in 0..3WH-1 of the image's memory (from the start of memory row 0, row
// padding included) takes back the byte of the original at k. This breaks the scratch lines into specks.
void ScatterDust(TBitmap24& image, const TBitmap24& original, TEffectRandom& random);
// Bilinear resize in 16.16 fixed point into target, whose size gives the size wanted.
void ResizeBilinear(const TBitmap24& source, TBitmap24& target);
// Every byte e of the image becomes (e x f) >> 8 with f the byte at the same place in factors (same size).
void MultiplyImage(TBitmap24& image, const TBitmap24& factors);

// Work pictures of the overlay, kept by the caller from frame to frame so that a run does not allocate (and
// fault in) three frames' worth of memory for every frame.
struct TOldFilmWork {
  TBitmap24 Original;  // the image before the lines, then the clip picture
  TBitmap24 Film;      // the clip picture at the image's size
};

// The overlay on the effect image: scratch lines, dust, and (when source gives a picture) the clip picture
// resized to the image and multiplied in. source may be null: then the clip part is left out.
void ApplyOldFilmOverlay(TBitmap24& image, TScratchLines& lines, TEffectRandom& random, TOldFilmFrameSource* source,
                         const std::function<void()>& betweenTries, TOldFilmWork& work);
