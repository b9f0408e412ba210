// Targets: the settings of a disc or camcorder format (VCD, SVCD, DVD, DV) in one option, for the TV norm
// given or detected from the inputs.
#include "engine/FFmpegOptions.h"
#include "engine/OptionValues.h"
#include "ffbind/FFLogger.h"
#include "ffbind/FFmpegException.h"

namespace {
enum TNorm { nmPAL, nmNTSC, nmFilm, nmUnknown };

const char* const TargetFrameRates[] = {"25", "30000/1001", "24000/1001"};

// The MPEG disc formats.
struct TDiscTarget {
  const char* Name;
  const char* VideoCodec;
  const char* AudioCodec;
  const char* Format;
  const char* PalSize;
  const char* NtscSize;
  const char* Bitrate;
  const char* MaxRate;
  const char* MinRate;
  const char* BufferSize;
  const char* Flags;  // or nullptr
  const char* AudioBitrate;
  int SampleRate;
  const char* PacketSize;
  const char* MuxRate;  // or nullptr
  const char* Aspect;   // assumed when none is set
};

const TDiscTarget DiscTargets[] = {
    // VCD: constant 1150 kb/s with a 40 KiB buffer; 2352-byte sectors at 75 a second.
    {"vcd", "mpeg1video", "mp2", "vcd", "352x288", "352x240", "1150000", "1150000", "1150000", "327680", nullptr,
     "224000", 44100, "2324", "1411200", "4:3"},
    // SVCD: a 224 KiB buffer and room for the scan offsets of the players.
    {"svcd", "mpeg2video", "mp2", "svcd", "480x576", "480x480", "2040000", "2516000", "0", "1835008",
     "+scan_offset", "224000", 44100, "2324", nullptr, "4:3"},
    // DVD: a pack is one 2048-byte sector's data; 1260000 bytes a second.
    {"dvd", "mpeg2video", "ac3", "dvd", "720x576", "720x480", "6000000", "9000000", "0", "1835008", nullptr,
     "448000", 48000, "2048", "10080000", "16:9"},
};

const TDiscTarget* FindDiscTarget(const std::string& name) {
  for (const TDiscTarget& t : DiscTargets)
    if (name == t.Name) return &t;
  return nullptr;
}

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

  if (const TDiscTarget* disc = FindDiscTarget(target)) {
    SetCodecName(AVMEDIA_TYPE_VIDEO, disc->VideoCodec);
    SetCodecName(AVMEDIA_TYPE_AUDIO, disc->AudioCodec);
    ApplyOption("f", disc->Format);
    ApplyOption("s", pal ? disc->PalSize : disc->NtscSize);
    ApplyOption("r", TargetFrameRates[norm]);
    SetGenericOption("g", pal ? "15" : "18");
    SetGenericOption("b", disc->Bitrate);
    SetGenericOption("maxrate", disc->MaxRate);
    SetGenericOption("minrate", disc->MinRate);
    SetGenericOption("bufsize", disc->BufferSize);
    if (disc->Flags) SetGenericOption("flags", disc->Flags);
    SetGenericOption("ab", disc->AudioBitrate);
    Options.AudioSampleRate = disc->SampleRate;
    Options.AudioSampleRateGiven = true;
    SetGenericOption("packetsize", disc->PacketSize);
    if (disc->MuxRate) SetGenericOption("muxrate", disc->MuxRate);
    if (target == "vcd") {
      Options.AudioChannels = 2;
      Options.AudioChannelsGiven = true;
      // The first two packs carry only padding and the other stream's first pack: the data starts at SCR
      // 36000 + 3 x 1200, so timestamps are offset to match.
      Options.MuxPreload = (36000 + 3 * 1200) / 90000.0f;
    } else if (Options.AudioChannels == 1) {
      Options.AudioChannels = 2;
    }
    if (Options.FrameAspectRatio == 0) {
      Logger().Log(this, llInfo, std::string("Assuming ") + disc->Aspect + " for aspect ratio");
      ApplyOption("aspect", disc->Aspect);
    }
  } else if (target == "dv" || target == "dv50") {
    ApplyOption("f", "dv");
    ApplyOption("s", pal ? "720x576" : "720x480");
    ApplyOption("pix_fmt", target == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
    ApplyOption("r", TargetFrameRates[norm]);
    Options.AudioSampleRate = 48000;
    Options.AudioChannels = 2;
    Options.AudioSampleRateGiven = Options.AudioChannelsGiven = true;
  } else {
    throw FFmpegException("Unknown target type");
  }
}
