// Bitmap subtitles (DVD, DVB, PGS ...): decoded on their own thread into a queue of four, their palettes turned
// into YUV with alpha, and blended into the picture whose time falls into their display time. Text subtitles are
// decoded and dropped: they are not shown.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "player/PlaySession.h"

std::uint32_t SubtitleColourToYuva(std::uint32_t argb) {
  const int a = static_cast<int>(argb >> 24), r = static_cast<int>((argb >> 16) & 255),
            g = static_cast<int>((argb >> 8) & 255), b = static_cast<int>(argb & 255);
  // ITU-R BT.601 into studio range, the coefficients scaled by 1,024 (the rounding of the classic macros:
  // 512 for luma, 511 for the colour differences, then an arithmetic shift).
  const int y = ((263 * r + 516 * g + 100 * b + 512) >> 10) + 16;
  const int u = ((-152 * r - 298 * g + 450 * b + 511) >> 10) + 128;
  const int v = ((450 * r - 377 * g - 73 * b + 511) >> 10) + 128;
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(y) << 16 |
         static_cast<std::uint32_t>(u) << 8 | static_cast<std::uint32_t>(v);
}

void TPlaySession::SubtitleThreadMain() {
  TCustomPlayer::MarkPipelineThread();
  TPacketPtr packet = MakePacket();
  for (;;) {
    while (Paused && !AbortRequest && !FSubtitleQueue.Aborted() && !PausedAtSeek)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool isFlush = false;
    if (FSubtitleQueue.Get(packet.get(), isFlush, true) < 0) break;
    if (isFlush) {
      avcodec_flush_buffers(FSubtitleDecoder.get());
      continue;
    }
    {
      std::unique_lock<std::mutex> lock(FSubLock);
      FSubChanged.wait(lock, [this] { return FSubSize < SubPictureQueueSize || FSubtitleQueue.Aborted(); });
    }
    if (FSubtitleQueue.Aborted()) break;
    TSubPicture& entry = FSubPictures[FSubWrite];
    const double pts = packet->pts != AV_NOPTS_VALUE ? av_q2d(FSubtitleStream->time_base) * packet->pts : 0;
    AVSubtitle sub{};
    int got = 0;
    if (avcodec_decode_subtitle2(FSubtitleDecoder.get(), &sub, &got, packet.get()) >= 0 && got) {
      if (sub.format == 0) {
        for (unsigned r = 0; r < sub.num_rects; ++r) {
          AVSubtitleRect* rect = sub.rects[r];
          auto* palette = reinterpret_cast<std::uint32_t*>(rect->data[1]);
          for (int i = 0; palette && i < rect->nb_colors; ++i) palette[i] = SubtitleColourToYuva(palette[i]);
        }
        entry.Pts = pts;
        entry.Sub = sub;
        FSubWrite = (FSubWrite + 1) % SubPictureQueueSize;
        std::lock_guard<std::mutex> lock(FSubLock);
        ++FSubSize;
      } else {
        avsubtitle_free(&sub);
      }
    }
    av_packet_unref(packet.get());
  }
}

void TPlaySession::FreeSubPictures() {
  std::lock_guard<std::mutex> lock(FSubLock);
  while (FSubSize > 0) {
    avsubtitle_free(&FSubPictures[FSubRead].Sub);
    FSubRead = (FSubRead + 1) % SubPictureQueueSize;
    --FSubSize;
  }
  FSubChanged.notify_all();
}

void TPlaySession::ExpireSubtitles(double pictureTime) {
  std::lock_guard<std::mutex> lock(FSubLock);
  if (FSubStreamChanged) {
    while (FSubSize > 0) {
      avsubtitle_free(&FSubPictures[FSubRead].Sub);
      FSubRead = (FSubRead + 1) % SubPictureQueueSize;
      --FSubSize;
    }
    FSubStreamChanged = false;
    FSubChanged.notify_all();
    return;
  }
  if (FSubSize == 0) return;
  TSubPicture& first = FSubPictures[FSubRead];
  const TSubPicture* second = FSubSize > 1 ? &FSubPictures[(FSubRead + 1) % SubPictureQueueSize] : nullptr;
  if (pictureTime > first.Pts + first.Sub.end_display_time / 1000.0 ||
      (second && pictureTime > second->Pts + second->Sub.start_display_time / 1000.0)) {
    avsubtitle_free(&first.Sub);
    FSubRead = (FSubRead + 1) % SubPictureQueueSize;
    --FSubSize;
    FSubChanged.notify_all();
  }
}

namespace {
// Blends one rectangle of palette indices (palette in YUVA) into a planar 4:2:0 picture, clipped to it. Luma per
// pixel by the pixel's alpha; each chroma sample from the rectangle pixels of its 2x2 block, averaged.
void BlendRect(AVFrame* picture, int width, int height, const AVSubtitleRect& rect) {
  const auto* palette = reinterpret_cast<const std::uint32_t*>(rect.data[1]);
  if (!palette || !rect.data[0]) return;
  const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
  const int x1 = std::min(rect.x + rect.w, width), y1 = std::min(rect.y + rect.h, height);
  if (x0 >= x1 || y0 >= y1) return;
  auto colour = [&](int x, int y) {
    return palette[rect.data[0][static_cast<std::ptrdiff_t>(y - rect.y) * rect.linesize[0] + (x - rect.x)]];
  };
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* luma = picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t c = colour(x, y);
      const int a = static_cast<int>(c >> 24), value = static_cast<int>((c >> 16) & 255);
      luma[x] = static_cast<std::uint8_t>((luma[x] * (255 - a) + value * a) / 255);
    }
  }
  for (int cy = y0 / 2; cy <= (y1 - 1) / 2; ++cy) {
    std::uint8_t* cb = picture->data[1] + static_cast<std::ptrdiff_t>(cy) * picture->linesize[1];
    std::uint8_t* cr = picture->data[2] + static_cast<std::ptrdiff_t>(cy) * picture->linesize[2];
    for (int cx = x0 / 2; cx <= (x1 - 1) / 2; ++cx) {
      int count = 0, alpha = 0, u = 0, v = 0;
      for (int y = 2 * cy; y < 2 * cy + 2; ++y)
        for (int x = 2 * cx; x < 2 * cx + 2; ++x) {
          if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
          const std::uint32_t c = colour(x, y);
          ++count;
          alpha += static_cast<int>(c >> 24);
          u += static_cast<int>((c >> 8) & 255);
          v += static_cast<int>(c & 255);
        }
      if (count == 0) continue;
      alpha /= count;
      cb[cx] = static_cast<std::uint8_t>((cb[cx] * (255 - alpha) + u / count * alpha) / 255);
      cr[cx] = static_cast<std::uint8_t>((cr[cx] * (255 - alpha) + v / count * alpha) / 255);
    }
  }
}
}  // namespace

void TPlaySession::BlendSubtitles(TPictureSlot& slot) {
  if (SubtitleIndex < 0 || slot.SubtitlesBlended) return;
  std::lock_guard<std::mutex> lock(FSubLock);
  if (FSubSize == 0) return;
  const TSubPicture& sp = FSubPictures[FSubRead];
  if (slot.Pts < sp.Pts + sp.Sub.start_display_time / 1000.0) return;
  // The decoder may still hold this picture as a reference: blend into a copy of our own.
  if (av_frame_make_writable(slot.Picture.get()) < 0) return;
  for (unsigned r = 0; r < sp.Sub.num_rects; ++r)
    if (sp.Sub.rects[r]->type == SUBTITLE_BITMAP) BlendRect(slot.Picture.get(), slot.Width, slot.Height, *sp.Sub.rects[r]);
  slot.SubtitlesBlended = true;
}
