#pragma once
// What the crop and effects dialogs share: the frames of the task's source, read with a probe of the dialog's
// own, and the geometry that turns a band in the picture view into a rectangle of source pixels and back.
#include <string>

#include <QRect>
#include <QRectF>

#include "ffbind/Bitmap24.h"
#include "model/Task.h"
#include "probe/AVProbe.h"

// Where a frame lies in a picture view once fitted: the rectangle (iL, iT)-(iR, iB) in view pixels, and the
// source pixels per view pixel across (sx) and down (sy).
struct TDisplayGeometry {
  int iL = 0, iT = 0, iR = 0, iB = 0;
  double sx = 1, sy = 1;
  int FrameWidth = 0, FrameHeight = 0;

  // The geometry of a frame shown in pictureRect (see FitPicture).
  static TDisplayGeometry Of(const QRect& pictureRect, int frameWidth, int frameHeight);

  // The band's edges as whole view pixels, limited to the picture (left and top raised to iL and iT, right and
  // bottom lowered to iR and iB).
  QRectF LimitToPicture(const QRectF& band) const;
  // The crop dialog's edges of a band: the band's edges rounded to view pixels first, then scaled.
  TIntRect CropEdges(const QRectF& band) const;
  // The effects dialog's rectangle of a band: the band's edges scaled as they are, the results rounded.
  TIntRect EffectRect(const QRectF& band) const;
  // The band over a rectangle of source pixels (floating point; no rounding).
  QRectF BandOver(const TIntRect& source) const;
};

// The band in view pixels rounded, as the task keeps it.
TIntRect RoundedBand(const QRectF& band);
QRectF BandOf(const TIntRect& rounded);

// The frames of the task's source for a dialog's preview. The probe's file is open only while the dialog is.
class TPreviewFrames {
public:
  // Binds the probe's libraries (from folder when they are not loaded yet); false when they cannot be.
  bool LoadLibraries(const std::string& folder);

  // Opens the source and decodes its first two frames, the first into frame. False (the file closed) when it
  // cannot be opened, has no video, or gives fewer than two frames.
  bool Open(const std::string& fileName, TBitmap24& frame);
  void Close();

  enum TAdvance {
    faNewFrame,   // two frames decoded, the first in frame
    faNoNewFrame, // the source ran out and was rewound: nothing new this time
    faExhausted,  // not even a rewind gives a frame: the source stopped decoding
  };
  // One step of the preview, which shows every other frame: decodes the next frame into frame and drops the
  // following one (frame is left alone unless both decode). At the end of the source it rewinds (once) and
  // reads until a frame decodes; between tries the calls handed to the window thread run.
  TAdvance Advance(TBitmap24& frame);

  TAVProbe& Probe() { return FProbe; }

private:
  TAVProbe FProbe;
  TBitmap24 FNext;
};
