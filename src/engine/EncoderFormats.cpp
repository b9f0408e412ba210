/*
 * Matches stream settings to what an encoder accepts. The Choose and Nearest functions read the
 * lists an encoder publishes and fall back to the wanted value when there is none.
 * FitUnlistedAudioLimits covers audio encoders without such lists: it finds their limits by
 * opening trial contexts and changes the real context only after a trial has succeeded.
 */
#include "engine/EncoderFormats.h"

#include <cstdlib>
#include <mutex>

#include "engine/OptionValues.h"
#include "ffbind/FFLoader.h"
#include "ffbind/FFUtils.h"
#include "ffbind/Handles.h"

extern "C" {
#include <libavutil/opt.h>
}

AVPixelFormat ChoosePixelFormat(const AVCodec* codec, const AVCodecContext* enc, AVPixelFormat wanted) {
  if (!codec || !codec->pix_fmts) return wanted;
  // Lower values of strict_std_compliance are more permissive, so the limited-range formats are
  // skipped only above the unofficial level.
  const bool fullRangeOnly = codec->id == AV_CODEC_ID_MJPEG && enc->strict_std_compliance > FF_COMPLIANCE_UNOFFICIAL;
  const AVPixelFormat* first = nullptr;
  for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
    if (fullRangeOnly && (*p == AV_PIX_FMT_YUV420P || *p == AV_PIX_FMT_YUV422P || *p == AV_PIX_FMT_YUV444P))
      continue;
    if (!first) first = p;
    if (*p == wanted) return wanted;
  }
  // When every listed format was skipped, first is still null and the wanted format goes back
  // unchanged.
  return first ? *first : wanted;
}

AVSampleFormat ChooseSampleFormat(const AVCodec* codec, AVSampleFormat wanted) {
  if (!codec || !codec->sample_fmts) return wanted;
  for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
    if (*p == wanted) return wanted;
  return codec->sample_fmts[0];
}

void NearestChannelLayout(const AVCodec* codec, const AVChannelLayout& wanted, AVChannelLayout& chosen) {
  const AVChannelLayout* best = &wanted;
  if (codec && codec->ch_layouts && codec->ch_layouts[0].nb_channels) {
    const int channels = wanted.nb_channels;
    const AVChannelLayout* exact = nullptr;
    const AVChannelLayout* same = nullptr;
    const AVChannelLayout* fewer = nullptr;
    const AVChannelLayout* more = nullptr;
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels && !exact; ++l) {
      if (av_channel_layout_compare(l, &wanted) == 0) exact = l;
      if (l->nb_channels == channels && !same) same = l;
      if (l->nb_channels < channels && (!fewer || l->nb_channels > fewer->nb_channels)) fewer = l;
      if (l->nb_channels > channels && (!more || l->nb_channels < more->nb_channels)) more = l;
    }
    // With 5.1 wanted (6 channels), a list of mono and stereo gives stereo, the largest below 6; a
    // list holding only 7.1 gives 7.1.
    best = exact ? exact : same ? same : fewer ? fewer : more;
  }
  // Copying onto itself would free the layout first.
  if (best == &chosen) return;
  AVChannelLayout copy{};
  if (av_channel_layout_copy(&copy, best) < 0) av_channel_layout_default(&copy, wanted.nb_channels);
  av_channel_layout_uninit(&chosen);
  chosen = copy;
}

int NearestSampleRate(const AVCodec* codec, int wanted) {
  if (!codec || !codec->supported_samplerates || !codec->supported_samplerates[0]) return wanted;
  int best = codec->supported_samplerates[0];
  for (const int* r = codec->supported_samplerates; *r; ++r) {
    const long distance = std::labs(static_cast<long>(*r) - wanted);
    const long bestDistance = std::labs(static_cast<long>(best) - wanted);
    // The second condition settles ties upwards: for 40000 wanted from 32000 and 48000, both are
    // 8000 away and 48000 is chosen, whatever their order in the list.
    if (distance < bestDistance || (distance == bestDistance && *r > best)) best = *r;
  }
  return best;
}

namespace {
// Whether the encoder opens with the context's settings and these channels and rate: a trial on a copy, so
// the configured context stays unopened. Its complaints go to the debug level of the log.
bool EncoderOpens(const AVCodecContext* enc, const AVCodec* codec, const AVDictionary* options,
                  const AVChannelLayout& layout, int rate) {
  TCodecContextPtr trial(avcodec_alloc_context3(codec));
  if (!trial || av_opt_copy(trial.get(), enc) < 0) return false;
  AVCodecContext* t = trial.get();
  t->sample_fmt = enc->sample_fmt;
  t->sample_rate = rate;
  t->time_base = AVRational{1, rate};
  t->flags = enc->flags;
  if (av_channel_layout_copy(&t->ch_layout, &layout) < 0) return false;
  t->log_level_offset = AV_LOG_DEBUG - AV_LOG_ERROR;
  AVDictionary* copy = nullptr;
  // avcodec_open2 takes the options it recognises out of the dictionary, so the trial gets a copy
  // and the caller's stays complete for the real opening.
  av_dict_copy(&copy, options, 0);
  int result;
  {
    std::lock_guard<std::mutex> lock(CodecLock());
    TCNumericLocale numbers;
    result = avcodec_open2(t, codec, &copy);
  }
  av_dict_free(&copy);
  return result >= 0;
}
}  // namespace

bool FitUnlistedAudioLimits(AVCodecContext* enc, const AVCodec* codec, const AVDictionary* options, bool channelsFree,
                            bool rateFree) {
  if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) return false;
  const bool fewerChannels = channelsFree && !codec->ch_layouts && enc->ch_layout.nb_channels > 2;
  const bool lowerRate = rateFree && !codec->supported_samplerates && enc->sample_rate > 48000;
  if (!fewerChannels && !lowerRate) return false;
  // Settings that already open need no fitting, and false tells the caller that nothing was
  // changed.
  if (EncoderOpens(enc, codec, options, enc->ch_layout, enc->sample_rate)) return false;

  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  // Single changes come before the double one, so no more is given up than needed. For 6 channels
  // at 96000 Hz the order is stereo at 96000, 6 channels at 48000, then stereo at 48000.
  const struct {
    bool Use;
    const AVChannelLayout* Layout;
    int Rate;
  } tries[] = {{fewerChannels, &stereo, enc->sample_rate},
               {lowerRate, &enc->ch_layout, 48000},
               {fewerChannels && lowerRate, &stereo, 48000}};
  for (const auto& attempt : tries) {
    if (!attempt.Use || !EncoderOpens(enc, codec, options, *attempt.Layout, attempt.Rate)) continue;
    // The second try points at the context's own layout, which must not be released and then
    // copied from itself.
    if (attempt.Layout != &enc->ch_layout) {
      av_channel_layout_uninit(&enc->ch_layout);
      av_channel_layout_copy(&enc->ch_layout, attempt.Layout);
    }
    enc->sample_rate = attempt.Rate;
    enc->time_base = AVRational{1, attempt.Rate};
    return true;
  }
  return false;
}
