/*
 * Sets up a libswscale context with slice threads and runs it on areas inside two frames, falling
 * back to the plane-pointer call where the frame call cannot be used.
 */
#include "engine/ThreadedScaler.h"

extern "C" {
#include <libavutil/opt.h>
}

SwsContext* MakeThreadedScaler(int srcWidth, int srcHeight, AVPixelFormat srcFormat, int dstWidth, int dstHeight,
                               AVPixelFormat dstFormat, int flags) {
  TSwsContextPtr scaler(sws_alloc_context());
  if (!scaler) return nullptr;
  SwsContext* s = scaler.get();
  // The options must all be set before sws_init_context, which builds the scaler from them; the
  // first failure ends the chain.
  if (av_opt_set_int(s, "srcw", srcWidth, 0) < 0 || av_opt_set_int(s, "srch", srcHeight, 0) < 0 ||
      av_opt_set_int(s, "src_format", srcFormat, 0) < 0 || av_opt_set_int(s, "dstw", dstWidth, 0) < 0 ||
      av_opt_set_int(s, "dsth", dstHeight, 0) < 0 || av_opt_set_int(s, "dst_format", dstFormat, 0) < 0 ||
      av_opt_set_int(s, "sws_flags", flags, 0) < 0 || av_opt_set_int(s, "threads", 0, 0) < 0 ||  // 0: one per processor
      sws_init_context(s, nullptr, nullptr) < 0)
    return nullptr;
  // Ownership passes to the caller, who must free the context.
  return scaler.release();
}

bool ScalePicture(SwsContext* scaler, const AVFrame* sourceFrame, const std::uint8_t* const source[4], int srcWidth,
                  int srcHeight, AVFrame* targetFrame, std::uint8_t* const target[4], int dstWidth, int dstHeight) {
  // Views: references to the two pictures whose planes start at the areas and whose sizes are the areas'.
  TFramePtr from = MakeFrame();
  TFramePtr into = MakeFrame();
  if (from && into && sourceFrame->buf[0] && targetFrame->buf[0] && av_frame_ref(from.get(), sourceFrame) >= 0 &&
      av_frame_ref(into.get(), targetFrame) >= 0) {
    // Only plane pointers and sizes change; the line sizes stay those of the full frames, so each
    // step down a cropped area still lands on its next row.
    for (int p = 0; p < 4; ++p) {
      from->data[p] = const_cast<std::uint8_t*>(source[p]);
      into->data[p] = target[p];
    }
    from->width = srcWidth;
    from->height = srcHeight;
    into->width = dstWidth;
    into->height = dstHeight;
    if (sws_scale_frame(scaler, into.get(), from.get()) >= 0) return true;
  }
  // Also reached when the frame call fails. The result is the number of rows written, so 0 counts
  // as failure.
  return sws_scale(scaler, source, sourceFrame->linesize, 0, srcHeight, target, targetFrame->linesize) > 0;
}
