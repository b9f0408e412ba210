#include "dialogs/PreviewFrames.h"

#include <algorithm>
#include <utility>

#include "ffbind/FFmpegException.h"
#include "ffbind/FFLogger.h"
#include "ffbind/MainThread.h"
#include "ffbind/MyUtils.h"

namespace {
int Round(double v) { return static_cast<int>(RoundHalfEven(v)); }
}  // namespace

// ---- TDisplayGeometry ---------------------------------------------------------------------------------------

TDisplayGeometry TDisplayGeometry::Of(const QRect& pictureRect, int frameWidth, int frameHeight) {
  TDisplayGeometry g;
  g.FrameWidth = frameWidth;
  g.FrameHeight = frameHeight;
  if (pictureRect.isEmpty() || frameWidth <= 0 || frameHeight <= 0) return g;
  g.iL = pictureRect.left();
  g.iT = pictureRect.top();
  g.iR = pictureRect.left() + pictureRect.width();
  g.iB = pictureRect.top() + pictureRect.height();
  g.sx = static_cast<double>(frameWidth) / (g.iR - g.iL);
  g.sy = static_cast<double>(frameHeight) / (g.iB - g.iT);
  return g;
}

QRectF TDisplayGeometry::LimitToPicture(const QRectF& band) const {
  const double left = std::max<double>(Round(band.left()), iL);
  const double top = std::max<double>(Round(band.top()), iT);
  const double right = std::min<double>(Round(band.right()), iR);
  const double bottom = std::min<double>(Round(band.bottom()), iB);
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

TIntRect TDisplayGeometry::CropEdges(const QRectF& band) const {
  TIntRect r;
  r.Left = std::max(0, Round(band.left()) - iL);
  r.Top = std::max(0, Round(band.top()) - iT);
  r.Right = std::min(iR, Round(band.right())) - iL;
  r.Bottom = std::min(iB, Round(band.bottom())) - iT;
  r.Left = Round(r.Left * sx);
  r.Right = Round(r.Right * sx);
  r.Top = Round(r.Top * sy);
  r.Bottom = Round(r.Bottom * sy);
  // A band that lies in the black beside the picture keeps nothing rather than edges outside the frame.
  r.Left = std::clamp(r.Left, 0, FrameWidth);
  r.Right = std::clamp(r.Right, 0, FrameWidth);
  r.Top = std::clamp(r.Top, 0, FrameHeight);
  r.Bottom = std::clamp(r.Bottom, 0, FrameHeight);
  return r;
}

TIntRect TDisplayGeometry::EffectRect(const QRectF& band) const {
  const double right = std::min<double>(iR, band.right()) - iL;
  const double bottom = std::min<double>(iB, band.bottom()) - iT;
  const double left = std::max(0.0, band.left() - iL);
  const double top = std::max(0.0, band.top() - iT);
  TIntRect r;
  r.Left = std::clamp(Round(left * sx), 0, FrameWidth);
  r.Top = std::clamp(Round(top * sy), 0, FrameHeight);
  r.Right = std::clamp(Round(right * sx), 0, FrameWidth);
  r.Bottom = std::clamp(Round(bottom * sy), 0, FrameHeight);
  return r;
}

QRectF TDisplayGeometry::BandOver(const TIntRect& s) const {
  return QRectF(QPointF(s.Left / sx + iL, s.Top / sy + iT), QPointF(s.Right / sx + iL, s.Bottom / sy + iT));
}

TIntRect RoundedBand(const QRectF& band) {
  return TIntRect{Round(band.left()), Round(band.top()), Round(band.right()), Round(band.bottom())};
}

QRectF BandOf(const TIntRect& r) { return QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)); }

// ---- TPreviewFrames ----------------------------------------------------------------------------------------

bool TPreviewFrames::LoadLibraries(const std::string& folder) {
  return FProbe.LibrariesLoaded() || FProbe.LoadLibraries(folder);
}

bool TPreviewFrames::Open(const std::string& fileName, TBitmap24& frame) {
  bool ok = false;
  try {
    ok = FProbe.OpenFile(fileName) && FProbe.VideoStreamCount() > 0 && FProbe.DecodeNextFrame(-1) &&
         FProbe.GetBitmap(frame) && FProbe.DecodeNextFrame(-1);
  } catch (const FFmpegException& e) {
    Logger().LogFormat(this, llError, "%s", e.what());
  }
  if (!ok) {
    Logger().LogFormat(this, llInfo, "no preview of %s: %s", fileName.c_str(), FProbe.LastError().c_str());
    FProbe.CloseFile();
  }
  return ok;
}

void TPreviewFrames::Close() { FProbe.CloseFile(); }

TPreviewFrames::TAdvance TPreviewFrames::Advance(TBitmap24& frame) {
  if (!FProbe.IsOpen()) return faExhausted;
  // The frame is handed out only when the one after it decodes too, so that what the views show stays one frame.
  if (FProbe.DecodeNextFrame(-1) && FProbe.GetBitmap(FNext) && FProbe.DecodeNextFrame(-1)) {
    std::swap(frame, FNext);
    return faNewFrame;
  }
  // The end of the source (or a failure): back to the start, and read until a frame comes. A source that gives
  // nothing even from its start (it has gone, or stopped decoding) is given up after that one rewind; a failure
  // that is not the end gets one more try before the rewind.
  bool rewound = false;
  for (int tries = 0; tries < 3; ++tries) {
    ProcessPendingMessages();
    if (FProbe.EndOfStream() || tries == 1) {
      if (rewound) break;
      FProbe.Seek(0, 0);
      rewound = true;
    }
    if (FProbe.DecodeNextFrame(-1)) return faNoNewFrame;
  }
  return faExhausted;
}
