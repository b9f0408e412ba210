// Targets: the settings of a disc or camcorder format (VCD, SVCD, DVD, DV) in one option, for the TV norm
// given or detected from the inputs.
#include "engine/FFmpegOptions.h"
#include "engine/OptionValues.h"
#include "ffbind/FFLogger.h"
#include "ffbind/FFmpegException.h"

namespace {
enum TNorm { nmPAL, nmNTSC, nmFilm, nmUnknown };

const char* const TargetFrameRates[] = {"25", "30000/1001", "24000/1001"};

// A frame rate x 1000 that names a norm.
TNorm NormOfRate(std::int64_t rate) {
  if (rate == 25000) return nmPAL;
  if (rate == 23976 || rate == 29970) return nmNTSC;
  return nmUnknown;
}
}  // namespace

void TFFmpegOptions::ApplyTarget(const std::string& target, const std::string& normText, const std::string& defaultNorm) {
  TCNumericLocale numbers;
  TNorm norm = normText == "pal" ? nmPAL : normText == "ntsc" ? nmNTSC : normText == "film" ? nmFilm : nmUnknown;
  if (norm == nmUnknown) {
    const AVRational rate = Options.FrameRate;
    if (rate.den == 0) throw FFmpegException("frame_rate is invalid.");
    norm = NormOfRate(RoundHalfEven(rate.num * 1000.0 / rate.den));
    if (norm == nmUnknown)
      for (const AVRational& timeBase : InputVideoTimeBases()) {
        if (timeBase.num == 0) continue;
        norm = NormOfRate(RoundHalfEven(timeBase.den * 1000.0 / timeBase.num));
        if (norm != nmUnknown) break;
      }
    if (norm == nmUnknown) norm = defaultNorm == "film" ? nmFilm : defaultNorm == "ntsc" ? nmNTSC : nmPAL;
    if (Options.Verbose > 0)
      Logger().LogFormat(this, llVerbose, "Assuming %s for target.", norm == nmPAL ? "PAL" : "NTSC");
  }
  const bool pal = norm == nmPAL;
  const auto assumeAspect = [this](const char* aspect) {
    if (Options.FrameAspectRatio != 0) return;
    Logger().Log(this, llInfo, std::string("Assuming ") + aspect + " for aspect ratio");
    ApplyOption("aspect", aspect);
  };

  if (target == "vcd") {
    SetCodecName(AVMEDIA_TYPE_VIDEO, "mpeg1video");
    SetCodecName(AVMEDIA_TYPE_AUDIO, "mp2");
    ApplyOption("f", "vcd");
    ApplyOption("s", pal ? "352x288" : "352x240");
    ApplyOption("r", TargetFrameRates[norm]);
    SetGenericOption("g", pal ? "15" : "18");
    SetGenericOption("b", "1150000");
    SetGenericOption("maxrate", "1150000");
    SetGenericOption("minrate", "1150000");
    SetGenericOption("bufsize", "327680");  // 40 KiB in bits
    SetGenericOption("ab", "224000");
    Options.AudioSampleRate = 44100;
    Options.AudioChannels = 2;
    SetGenericOption("packetsize", "2324");
    SetGenericOption("muxrate", "1411200");  // 2352 bytes x 75 sectors/s x 8
    // The first two packs carry only padding and the other stream's first pack: the data starts at SCR
    // 36000 + 3 x 1200, so timestamps are offset to match.
    Options.MuxPreload = (36000 + 3 * 1200) / 90000.0f;
    assumeAspect("4:3");
  } else if (target == "svcd") {
    SetCodecName(AVMEDIA_TYPE_VIDEO, "mpeg2video");
    SetCodecName(AVMEDIA_TYPE_AUDIO, "mp2");
    ApplyOption("f", "svcd");
    ApplyOption("s", pal ? "480x576" : "480x480");
    ApplyOption("r", TargetFrameRates[norm]);
    SetGenericOption("g", pal ? "15" : "18");
    SetGenericOption("b", "2040000");
    SetGenericOption("maxrate", "2516000");
    SetGenericOption("minrate", "0");
    SetGenericOption("bufsize", "1835008");  // 224 KiB in bits
    SetGenericOption("flags", "+scan_offset");
    SetGenericOption("ab", "224000");
    Options.AudioSampleRate = 44100;
    SetGenericOption("packetsize", "2324");
    if (Options.AudioChannels == 1) Options.AudioChannels = 2;
    assumeAspect("4:3");
  } else if (target == "dvd") {
    SetCodecName(AVMEDIA_TYPE_VIDEO, "mpeg2video");
    SetCodecName(AVMEDIA_TYPE_AUDIO, "ac3");
    ApplyOption("f", "dvd");
    ApplyOption("s", pal ? "720x576" : "720x480");
    ApplyOption("r", TargetFrameRates[norm]);
    SetGenericOption("g", pal ? "15" : "18");
    SetGenericOption("b", "6000000");
    SetGenericOption("maxrate", "9000000");
    SetGenericOption("minrate", "0");
    SetGenericOption("bufsize", "1835008");
    SetGenericOption("packetsize", "2048");     // one DVD sector's data, the size of one pack
    SetGenericOption("muxrate", "10080000");    // 1260000 bytes/s x 8
    SetGenericOption("ab", "448000");
    Options.AudioSampleRate = 48000;
    if (Options.AudioChannels == 1) Options.AudioChannels = 2;
    assumeAspect("16:9");
  } else if (target == "dv" || target == "dv50") {
    ApplyOption("f", "dv");
    ApplyOption("s", pal ? "720x576" : "720x480");
    ApplyOption("pix_fmt", target == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
    ApplyOption("r", TargetFrameRates[norm]);
    Options.AudioSampleRate = 48000;
    Options.AudioChannels = 2;
  } else {
    throw FFmpegException("Unknown target type");
  }
}
