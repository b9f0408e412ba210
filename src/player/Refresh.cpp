// Showing pictures: the clocks, the time each picture is due, the refresh that shows a due picture or throws a late
// one away, the display rectangle, and the waveform of a file without pictures.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

#include "ffbind/FFLogger.h"
#include "ffbind/MyUtils.h"
#include "player/PlaySession.h"

extern "C" {
#include <libavutil/time.h>
}

namespace {
// DrawWaveform clears the luma plane to Black and draws in White. Both chroma planes stay at
// NeutralChroma, so the waveform has no colour.
constexpr std::uint8_t Black = 16, White = 235, NeutralChroma = 128;  // studio-range 4:2:0 values
}  // namespace

// A positive aspectRatio is used as it is, a negative one fills the display, and zero takes the
// shape from the picture and its sample aspect ratio. A 1920x1080 picture on a 640x480 display
// first gets width 852, which is too wide, so it becomes 640x360 at Left 0, Top 60.
TDisplayRect PictureRect(int displayWidth, int displayHeight, int pictureWidth, int pictureHeight,
                         AVRational sampleAspectRatio, float aspectRatio) {
  double aspect;
  if (aspectRatio > 0) {
    aspect = aspectRatio;
  } else if (aspectRatio < 0 && displayWidth > 0 && displayHeight > 0) {
    aspect = static_cast<double>(displayWidth) / displayHeight;
  } else {
    double sar = sampleAspectRatio.num > 0 && sampleAspectRatio.den > 0 ? av_q2d(sampleAspectRatio) : 0.0;
    if (sar <= 0) sar = 1.0;
    aspect = pictureHeight > 0 ? pictureWidth * sar / pictureHeight : 1.0;
  }
  if (aspect <= 0) aspect = 1.0;
  int height = displayHeight;
  int width = static_cast<int>(RoundHalfEven(height * aspect)) & ~1;
  if (width > displayWidth) {
    width = displayWidth;
    height = static_cast<int>(RoundHalfEven(width / aspect)) & ~1;
  }
  TDisplayRect rect;
  rect.Left = (displayWidth - width) / 2;
  rect.Top = (displayHeight - height) / 2;
  rect.Width = width;
  rect.Height = height;
  return rect;
}

// ---- clocks -------------------------------------------------------------------------------------------------

double TPlaySession::VideoClock() {
  std::lock_guard<std::mutex> lock(FPictLock);
  if (Paused) return FCurrentPts;
  // The drift is the picture's pts less the time it came due, so adding the present time gives a
  // clock that runs on between pictures. Zero means that no picture has set it yet.
  if (FCurrentPtsDrift != 0) return FCurrentPtsDrift + NowSeconds();
  return StartTime / 1000000.0;
}

double TPlaySession::MasterClock() { return AudioIndex >= 0 ? AudioClock() : VideoClock(); }

double TPlaySession::TargetTime(double pts) {
  // Called with FPictLock held.
  double delay = FLastFrameDelay;
  if (FLastFramePtsKnown) {
    const double step = pts - FLastFramePts;
    // A repeated or backward pts, or a jump of 10 seconds or more, says nothing about the picture
    // rate, so the last good delay is used again.
    if (step > 0 && step < 10.0) delay = FLastFrameDelay = step;
  }
  FLastFramePts = pts;
  FLastFramePtsKnown = true;
  if (AudioIndex >= 0) {
    // The sound leads: a picture behind it is shown at once, one ahead of it waits twice as long.
    double videoClock;
    if (Paused)
      videoClock = FCurrentPts;
    else if (FCurrentPtsDrift != 0)
      videoClock = FCurrentPtsDrift + NowSeconds();
    else
      videoClock = StartTime / 1000000.0;
    const double diff = videoClock - AudioClock();
    // Clocks 10 seconds or more apart are not pulled together; the picture keeps its plain delay.
    // Below that, with a delay of 0.04, a video clock 0.05 behind the sound gives 0 and one 0.05
    // ahead gives 0.08.
    if (std::fabs(diff) < 10.0) {
      const double threshold = std::max(0.01, delay);
      if (diff <= -threshold)
        delay = 0;
      else if (diff >= threshold)
        delay = 2 * delay;
    }
  }
  // A decoder slower than the pictures' rate would leave every picture late and thrown away, and nothing would be
  // shown at all: the timing starts again from now once it lags by more than a tenth of a second.
  const double now = NowSeconds();
  if (FFrameTimer < now - 0.1) FFrameTimer = now;
  // The delay is added to the previous target and not to the present time, so small lags in
  // calling do not add up.
  FFrameTimer += delay;
  return FFrameTimer;
}

// ---- the refresh (play thread) ------------------------------------------------------------------------------

void TPlaySession::RefreshThreadMain() {
  TCustomPlayer::MarkPipelineThread();
  while (!AbortRequest) {
    // The exchange lets only one refresh event be pushed until RefreshPending is cleared again, so
    // a slow play thread does not find a pile of them.
    if (!RefreshPending.exchange(true)) PlayQueue->Push({peRefresh});
    std::this_thread::sleep_for(std::chrono::milliseconds(WaveformMode ? 20 : 5));
  }
}

// With keep set, the picture shown stays at the head of the queue, and an empty queue draws the
// last shown picture again. Late pictures are thrown away in either case.
void TPlaySession::Refresh(bool keep) {
  bool report = true;
  if (VideoIndex >= 0) {
    for (;;) {
      std::unique_lock<std::mutex> lock(FPictLock);
      if (FPictSize == 0) {
        // Show takes FPictLock itself, and a std::mutex must not be locked twice by one thread.
        lock.unlock();
        if (keep) Show();
        break;
      }
      TPictureSlot& slot = FPictures[FPictRead];
      const double now = NowSeconds();
      if (now < slot.TargetTime) return;
      // The clock is set before the lateness test, so it moves on even when this picture is then
      // thrown away.
      FCurrentPts = slot.Pts;
      FCurrentPtsDrift = slot.Pts - now;
      FCurrentPos = slot.Pos;
      // The next picture's own target ends this one's time. With nothing queued behind it, the end
      // is estimated from the distance between its pts and FVideoClock.
      const double nextTarget = FPictSize > 1 ? FPictures[(FPictRead + 1) % PictureQueueSize].TargetTime
                                              : slot.TargetTime + FVideoClock - slot.Pts;
      if ((now > nextTarget && !IsCaptureDevice) || AfterSeek) {
        FSkipFactor *= 1.05f;
        // A lone late picture is still shown unless it is over half a second past its end. With an
        // end at 10.04 and now at 10.10 it is dropped if another is queued and shown if not. After
        // a seek it is dropped regardless.
        if (FPictSize > 1 || now > nextTarget + 0.5 || AfterSeek) {
          FPictRead = (FPictRead + 1) % PictureQueueSize;
          --FPictSize;
          FPictChanged.notify_all();
          ++Dropped;
          report = false;
          continue;
        }
      }
      // ShowPicture locks FPictLock again. The slot still counts in FPictSize while it is drawn,
      // and its place is given up only afterwards.
      lock.unlock();
      // This must come before ShowPicture, which blends whatever subtitle is then at the head of
      // the queue.
      ExpireSubtitles(slot.Pts);
      ShowPicture(slot);
      if (!keep) {
        lock.lock();
        FPictRead = (FPictRead + 1) % PictureQueueSize;
        --FPictSize;
        FPictChanged.notify_all();
      }
      break;
    }
  } else if (AudioIndex >= 0) {
    Show();
  }
  if (report) Player.ReportPosition(*this);
}

bool TPlaySession::OpenDisplay(bool force) {
  int width, height;
  if (Player.ScreenWidth() > 0) {
    width = Player.ScreenWidth();
    height = std::max(Player.ScreenHeight(), 1);
  } else if (VideoIndex >= 0 && FrameWidth > 0) {
    width = FrameWidth & ~1;
    height = FrameHeight & ~1;
  } else {
    width = 640;
    height = 480;
  }
  // An unchanged size does not set the mode again unless force is given.
  if (!force && FDisplayOpen && width == FDisplayWidth && height == FDisplayHeight) return true;
  // Without a Display the size is still recorded and counts as open. If SetMode fails, the
  // previous size and open state stay.
  if (Display && !Display->SetMode(width, height)) {
    Logger().Log(&Player, llError, "SDL: could not set video mode.");
    return false;
  }
  FDisplayWidth = width;
  FDisplayHeight = height;
  FDisplayOpen = true;
  return true;
}

void TPlaySession::SetDisplaySize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (Display && !Display->SetMode(width, height)) {
    Logger().Log(&Player, llError, "SDL: could not set video mode.");
    return;
  }
  FDisplayWidth = width;
  FDisplayHeight = height;
  FDisplayOpen = true;
}

void TPlaySession::AllocPicture() {
  if (!FDisplayOpen) OpenDisplay(false);
  std::lock_guard<std::mutex> lock(FPictLock);
  TPictureSlot& slot = FPictures[FPictWrite];
  slot.Width = FWantedWidth;
  slot.Height = FWantedHeight;
  // The slot is marked and the waiters are woken even if the display could not be opened.
  slot.Allocated = true;
  FPictChanged.notify_all();
}

void TPlaySession::Show() {
  if (!FDisplayOpen && !OpenDisplay(false)) return;
  if (AudioIndex >= 0 && WaveformMode) {
    DrawWaveform();
    return;
  }
  if (VideoIndex < 0) return;
  // The picture on the display once more (an uncovered or resized area, another aspect ratio).
  TPictureSlot shown;
  {
    std::lock_guard<std::mutex> lock(FPictLock);
    if (!FShownPicture->data[0]) return;
    // The new reference keeps the pixels alive after the lock is released, even if FShownPicture
    // is replaced meanwhile.
    av_frame_ref(shown.Picture.get(), FShownPicture.get());
    shown.Pts = FShownPts;
  }
  shown.Width = shown.Picture->width & ~1;
  shown.Height = shown.Picture->height & ~1;
  // Any subtitle is already in these pixels; blending it again would make it more opaque.
  shown.SubtitlesBlended = true;
  ShowPicture(shown);
}

void TPlaySession::ShowPicture(TPictureSlot& slot) {
  if (!FDisplayOpen && !OpenDisplay(false)) return;
  // Blending may give the frame new buffers, so the plane pointers are read only after it.
  BlendSubtitles(slot);
  AVFrame* picture = slot.Picture.get();
  if (!picture->data[0]) return;
  if (Display) {
    TDisplayPicture shown;
    for (int i = 0; i < 3; ++i) {
      shown.Planes[i] = picture->data[i];
      shown.Pitches[i] = picture->linesize[i];
    }
    shown.Width = slot.Width;
    shown.Height = slot.Height;
    // Microseconds from the start of the file: a pts of 12.5 with StartTime 500,000 gives
    // 12,000,000.
    shown.Time = RoundHalfEven(slot.Pts * 1000000.0) - StartTime;
    Display->ShowPicture(shown, PictureRect(FDisplayWidth, FDisplayHeight, slot.Width, slot.Height,
                                            picture->sample_aspect_ratio, Player.AspectRatio()));
  }
  ++Shown;
  std::lock_guard<std::mutex> lock(FPictLock);
  if (FShownPicture.get() != picture) {
    // av_frame_ref expects an empty target; without the unref the old buffers would leak.
    av_frame_unref(FShownPicture.get());
    av_frame_ref(FShownPicture.get(), picture);
    FShownPts = slot.Pts;
  }
}

void TPlaySession::DrawWaveform() {
  const int width = FDisplayWidth & ~1, height = FDisplayHeight & ~1;
  const int channels = FAudioChannels;
  if (width <= 0 || height <= 0 || channels <= 0) return;
  int start;
  {
    std::lock_guard<std::mutex> lock(FSampleLock);
    if (!Paused) {
      // Where the sound being heard now sits in the ring: what is still to be played, less what the device took
      // since its last call, plus the width of the display on either side.
      int unplayed;
      {
        std::lock_guard<std::mutex> clockLock(FAudioClockLock);
        unplayed = FAudioBufSize - FAudioBufIndex;
      }
      // Bytes become sample frames at two bytes per sample: 8,192 bytes of stereo are 2,048
      // frames.
      std::int64_t delay = unplayed / (2 * channels);
      delay -= (av_gettime_relative() - FAudioCallbackTime.load()) * FAudioRate / 1000000;
      delay += 2 * width;
      // At least one display width back, so that the frames drawn from start do not run past
      // FSampleRingIndex.
      if (delay < width) delay = width;
      // The remainder of a negative number is negative in C++, hence the added ring size and
      // second remainder.
      start = static_cast<int>(((FSampleRingIndex - delay * channels) % SampleRingSize + SampleRingSize) % SampleRingSize);
      // A steady picture: start where the wave crosses zero with the steepest slope nearby.
      int best = INT_MIN, chosen = start;
      // Steps back one whole frame at a time, so index stays on the first channel's samples.
      for (int i = 0; i < 1000; i += channels) {
        const int index = (SampleRingSize + start - i) % SampleRingSize;
        const int a = FSampleRing[index];
        const int b = FSampleRing[(index + 4 * channels) % SampleRingSize];
        const int c = FSampleRing[(index + 5 * channels) % SampleRingSize];
        const int d = FSampleRing[(index + 9 * channels) % SampleRingSize];
        // The sign bit of b ^ c is set when the two differ in sign. The largest a - d is the
        // steepest fall; with no crossing, start stays as it was.
        if (best < a - d && (b ^ c) < 0) {
          best = a - d;
          chosen = index;
        }
      }
      start = FLastWaveStart = chosen;
    } else {
      // While paused the last start is used again, so redrawing gives the same wave.
      start = FLastWaveStart;
    }
    const std::size_t lumaSize = static_cast<std::size_t>(width) * height;
    // Assign cuts the buffer to the luma size, so the resize fills all of the chroma part anew.
    FWaveform.assign(lumaSize, Black);
    FWaveform.resize(lumaSize + lumaSize / 2, NeutralChroma);
    std::uint8_t* luma = FWaveform.data();
    const int band = height / channels;
    // A full swing takes 45 per cent of the band to either side. For stereo at height 480, band is
    // 240 and half is 108, so a sample of -32768 reaches 108 rows below the centre.
    const int half = band * 9 / 20;
    for (int ch = 0; ch < channels; ++ch) {
      int index = (start + ch) % SampleRingSize;
      const int centre = ch * band + band / 2;
      for (int x = 0; x < width; ++x) {
        const int value = FSampleRing[index] * half / 32768;
        // Upward for positive samples, downward for negative ones.
        const int top = value > 0 ? centre - value : centre, bottom = value > 0 ? centre : centre - value;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) luma[static_cast<std::size_t>(y) * width + x] = White;
        index = (index + channels) % SampleRingSize;
      }
    }
    // White lines part the channels' bands; mono gets none.
    for (int ch = 1; ch < channels; ++ch) std::memset(luma + static_cast<std::size_t>(ch * band) * width, White, width);
  }
  if (Display) {
    TDisplayPicture shown;
    shown.Planes[0] = FWaveform.data();
    // The three planes lie back to back without padding, so each pitch equals its plane's width.
    shown.Planes[1] = FWaveform.data() + static_cast<std::size_t>(width) * height;
    shown.Planes[2] = shown.Planes[1] + static_cast<std::size_t>(width / 2) * (height / 2);
    shown.Pitches[0] = width;
    shown.Pitches[1] = shown.Pitches[2] = width / 2;
    shown.Width = width;
    shown.Height = height;
    TDisplayRect all;
    all.Width = FDisplayWidth;
    all.Height = FDisplayHeight;
    Display->ShowPicture(shown, all);
  }
  ++Shown;
}
