#pragma once
// The frame-effects pipeline: changes one rectangle of a frame according to a task's twelve effect levels. The
// conversion calls it for every frame of a task with effects (on the engine's worker thread, inside the frame hook),
// the effects dialog for its preview (on the window thread).
//
// The old-film effect keeps state across frames and tasks: the scratch lines go on moving where the last frame
// left them, and the clip goes on where it stopped. That state, and the random generator, belong to one
// TFrameEffects; the program uses the one that FrameEffects() returns.
#include <cstdint>
#include <mutex>

#include "effects/EffectRandom.h"
#include "effects/EffectSettings.h"
#include "effects/OldFilm.h"
#include "ffbind/Bitmap24.h"

class TFrameEffects {
public:
  TFrameEffects();

  // Runs the pipeline on frame (changed in place):
  //  1. with EffectWholeFrame the rectangle becomes the whole frame and is stored in settings.EffectArea;
  //  2. the rectangle, limited to the frame, is copied out into the effect image;
  //  3. with Old Film the old-film overlay is laid on it;
  //  4. the effects run in this order, each when its level is not 0: brightness, mosaic, contrast, saturation
  //     (not with Old Film), blur, sharpen, emboss, noise, the old-film fading, red, green, blue;
  //  5. the effect image is copied back.
  // Levels outside the ranges of EffectLevels() are limited to them. Returns the rectangle that was changed;
  // an empty one (and an unchanged frame) when the rectangle has no width or height or lies outside the frame.
  TEffectRect Apply(TBitmap24& frame, TEffectSettings& settings);

  // Replaces the scratch lines by the ones a new Old Film level asks for, spread over the given width (the
  // effects dialog calls this whenever its Old Film value changes).
  void RebuildScratchLines(int oldFilm, int width);
  int ScratchLineCount();

  // The clip of the old-film effect (not owned; null: the clip picture is left out). Whoever opens the clip
  // installs it here and removes it before closing it.
  void SetOldFilmSource(TOldFilmFrameSource* source);
  TOldFilmFrameSource* OldFilmSource();

  void SeedRandom(std::uint64_t seed);

private:
  // One pipeline call at a time: the conversion's worker and a dialog's preview on the window thread.
  std::mutex FLock;
  TScratchLines FLines;
  TEffectRandom FRandom;
  TOldFilmFrameSource* FSource = nullptr;
  // Work pictures reused from call to call (a run's frames all have one size).
  TBitmap24 FImage;
  TOldFilmWork FOldFilmWork;
};

// The program-wide pipeline state.
TFrameEffects& FrameEffects();

// The pipeline with the program-wide state.
inline TEffectRect ApplyFrameEffects(TBitmap24& frame, TEffectSettings& settings) {
  return FrameEffects().Apply(frame, settings);
}
