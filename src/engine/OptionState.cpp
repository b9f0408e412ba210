#include "engine/OptionState.h"

#include "engine/FFmpegOptions.h"
#include "ffbind/FFmpegException.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {
// A codec parameter set with the defaults of one media kind: the options of that kind get their kind's
// defaults (the audio set's "b" is the audio bit rate), the others keep the general ones.
TCodecContextPtr MakeCodecSet(int kind) {
  TCodecContextPtr set(avcodec_alloc_context3(nullptr));
  if (!set) throw FFmpegException("avcodec_alloc_context failed");
  set->codec_type = static_cast<AVMediaType>(kind);
  const int flag = CodecKindOptionFlags[kind];
  if (flag) av_opt_set_defaults2(set.get(), flag, flag);
  return set;
}
}  // namespace

TOptionState::TOptionState() { Reset(); }
TOptionState::~TOptionState() = default;
TOptionState::TOptionState(TOptionState&&) noexcept = default;
TOptionState& TOptionState::operator=(TOptionState&&) noexcept = default;

void TOptionState::Reset() {
  // Everything back to the defaults of the declarations, then fresh holders.
  TOptionState* self = this;
  {
    TOptionState fresh(0);
    *self = std::move(fresh);
  }
  for (int kind = 0; kind < CodecKindCount; ++kind) CodecSets[kind] = MakeCodecSet(kind);
  FormatSet.reset(avformat_alloc_context());
  if (!FormatSet) throw FFmpegException("avformat_alloc_context failed");
  ScalerSet.reset(sws_getContext(16, 16, static_cast<AVPixelFormat>(0), 16, 16, static_cast<AVPixelFormat>(0),
                                 SwsFlags, nullptr, nullptr, nullptr));
  if (!ScalerSet) throw FFmpegException("sws_getContext failed");
}

// ---- the option holder of a transcoder ------------------------------------------------------------------

TFFmpegOptions::TFFmpegOptions() = default;
TFFmpegOptions::~TFFmpegOptions() = default;

void TFFmpegOptions::ResetOptions() { Options.Reset(); }

void TFFmpegOptions::NewOutputStream(AVMediaType) {
  throw FFmpegException("At least one output file must be specified");
}

int TFFmpegOptions::AddFrameHookModule(const std::vector<std::string>& words) {
  return words.empty() ? -2 : 0;  // no module file: the engine's own check gives the same answer
}

void TFFmpegOptions::ResetAfterStreamCreated(AVMediaType kind) {
  switch (kind) {
    case AVMEDIA_TYPE_VIDEO:
      Options.VideoDisable = false;
      Options.VideoCodecName.clear();
      Options.VideoStreamCopy = false;
      Options.VideoLanguage.clear();
      Options.FramePixFmt = AV_PIX_FMT_NONE;
      break;
    case AVMEDIA_TYPE_AUDIO:
      Options.AudioDisable = false;
      Options.AudioCodecName.clear();
      Options.AudioStreamCopy = false;
      Options.AudioLanguage.clear();
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      Options.SubtitleDisable = false;
      Options.SubtitleCodecName.clear();
      Options.SubtitleStreamCopy = false;
      Options.SubtitleLanguage.clear();
      break;
    default:
      break;
  }
}

void TFFmpegOptions::ResetAfterInputOpened() {
  Options.VideoCodecName.clear();
  Options.AudioCodecName.clear();
  Options.SubtitleCodecName.clear();
  Options.VideoChannel = 0;
  Options.AutoRotate = true;
  // What was given before an input belonged to that input; the outputs take what the input has.
  Options.AudioSampleRateGiven = Options.AudioChannelsGiven = false;
}
