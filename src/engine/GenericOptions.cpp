// Library options set by name: the generic parameter sets of a task and how their values reach the real
// codec, format and scaler contexts.
#include <algorithm>

#include "engine/EncoderSpeed.h"
#include "engine/FFmpegOptions.h"
#include "engine/LegacyOptions.h"
#include "engine/OptionValues.h"
#include "engine/X264Options.h"
#include "ffbind/FFLogger.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {
// A legacy option applies to a codec set when the set's kind flag is among its flags (the data and attachment
// sets, with no kind flag, take every option).
bool AppliesToKind(const TLegacyOption& option, int kind) {
  const int flag = CodecKindOptionFlags[kind];
  return (option.Flags & flag) == flag;
}
}  // namespace

// Sets an option of the older generation on the codec set of one kind; "flags" and "flags2" also update
// today's generic option of the same name with the bits it still knows.
bool TFFmpegOptions::SetLegacyOption(const std::string& name, const std::string& value, int kind, bool& found) {
  const TLegacyOption* option = FindLegacyCodecOption(name);
  if (!option) return true;
  found = true;
  TLegacySettings& settings = Options.LegacyCodec[kind];
  if (!ApplyLegacyValue(*option, value, settings)) return false;
  if (option->Type == TLegacyType::Flags && option->Bits && av_opt_find(CodecSet(static_cast<AVMediaType>(kind)), name.c_str(), nullptr, 0, 0)) {
    const auto older = static_cast<std::int64_t>(LegacyNumber(settings, *option));
    av_opt_set_int(CodecSet(static_cast<AVMediaType>(kind)), name.c_str(), GenericFlagBits(*option, older), 0);
  }
  return true;
}

bool TFFmpegOptions::SetGenericOption(const std::string& rawName, const std::string& rawValue) {
  const std::string name = TrimText(rawName);
  const std::string value = TrimText(rawValue);
  if (name.empty() || value.empty()) return false;
  TCNumericLocale numbers;

  // "flags" and "flags2" exist today too, but with other constants: they are always read the older way.
  const TLegacyOption* legacy = FindLegacyCodecOption(name);
  const bool olderFlags = legacy && legacy->Type == TLegacyType::Flags && (name == "flags" || name == "flags2");

  bool found = false;
  bool ok = true;
  std::string optionName;  // the option's own name, for the list of generically set names
  for (int kind = 0; kind < CodecKindCount && ok; ++kind) {
    if (olderFlags) {
      if (!AppliesToKind(*legacy, kind)) continue;
      ok = SetLegacyOption(name, value, kind, found);
      optionName = name;
      continue;
    }
    AVCodecContext* set = Options.CodecSets[kind].get();
    if (const AVOption* o = av_opt_find(set, name.c_str(), nullptr, CodecKindOptionFlags[kind], 0)) {
      found = true;
      optionName = o->name;
      ok = av_opt_set(set, name.c_str(), value.c_str(), 0) >= 0;
    }
  }
  if (!found && legacy)
    for (int kind = 0; kind < CodecKindCount && ok; ++kind)
      if (AppliesToKind(*legacy, kind)) ok = SetLegacyOption(name, value, kind, found);
  if (!found) {
    if (const AVOption* o = av_opt_find(FormatSet(), name.c_str(), nullptr, 0, 0)) {
      found = true;
      optionName = o->name;
      ok = av_opt_set(FormatSet(), name.c_str(), value.c_str(), 0) >= 0;
    } else if (const TLegacyOption* format = FindLegacyFormatOption(name)) {
      found = true;
      ok = ApplyLegacyValue(*format, value, Options.LegacyFormat);
    }
  }
  if (!found) {
    if (const AVOption* o = av_opt_find(ScalerSet(), name.c_str(), nullptr, 0, 0)) {
      found = true;
      optionName = o->name;
      ok = av_opt_set(ScalerSet(), name.c_str(), value.c_str(), 0) >= 0;
    }
  }
  // "ab", "vb", "sfoo": the name without its kind letter, on that kind's set.
  if (!found && (name[0] == 'a' || name[0] == 'v' || name[0] == 's') && name.size() > 1) {
    const int kind = name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_SUBTITLE;
    const std::string rest = name.substr(1);
    AVCodecContext* set = Options.CodecSets[kind].get();
    if (const AVOption* o = av_opt_find(set, rest.c_str(), nullptr, 0, 0);
        o && !(FindLegacyCodecOption(rest) && (rest == "flags" || rest == "flags2"))) {
      found = true;
      optionName = o->name;
      ok = av_opt_set(set, rest.c_str(), value.c_str(), 0) >= 0;
    } else {
      ok = SetLegacyOption(rest, value, kind, found);
      if (found && (rest == "flags" || rest == "flags2")) optionName = rest;
    }
  }

  if (found && !ok) {
    av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(), name.c_str());
    return false;
  }
  if (!found) return false;
  AfterGenericSet(optionName);
  return true;
}

void TFFmpegOptions::AfterGenericSet(const std::string& optionName) {
  if (!optionName.empty()) Options.GenericNames.push_back(optionName);
  if (CodecSet(AVMEDIA_TYPE_VIDEO)->debug || FormatSet()->debug) Logger().SetLogLevel(llDebug);
}

void TFFmpegOptions::CopyGenericOptions(void* target, const void* source, int flags) const {
  if (!target || !source) return;
  TCNumericLocale numbers;
  void* from = const_cast<void*>(source);
  for (const std::string& name : Options.GenericNames) {
    const AVOption* o = av_opt_find(from, name.c_str(), nullptr, 0, 0);
    if (!o || (o->flags & flags) != flags) continue;
    std::uint8_t* text = nullptr;
    if (av_opt_get(from, name.c_str(), 0, &text) < 0 || !text) continue;
    av_opt_set(target, name.c_str(), reinterpret_cast<const char*>(text), 0);
    av_free(text);
  }
}

AVCodecContext* TFFmpegOptions::CodecSet(AVMediaType kind) const {
  const int index = kind >= 0 && kind < CodecKindCount ? kind : AVMEDIA_TYPE_DATA;
  return Options.CodecSets[index].get();
}

int TFFmpegOptions::ScalerFlags() const {
  std::int64_t flags = Options.SwsFlags;
  if (ScalerSet()) av_opt_get_int(ScalerSet(), "sws_flags", 0, &flags);
  return static_cast<int>(flags);
}

TDictionaryPtr TFFmpegOptions::EncoderOptions(AVCodecContext* encoder) {
  AVDictionary* options = nullptr;
  if (encoder && encoder->codec) {
    TCNumericLocale numbers;
    const int kind = encoder->codec_type >= 0 && encoder->codec_type < CodecKindCount ? encoder->codec_type
                                                                                      : AVMEDIA_TYPE_DATA;
    if (IsX264Encoder(encoder->codec))
      AddX264Options(Options, encoder, &options);
    else
      AddLegacyEncoderOptions(Options.LegacyCodec[kind], encoder->codec, &options);
    AddEncoderSpeedOptions(encoder, &options);
  }
  return TDictionaryPtr(options);
}

TDictionaryPtr TFFmpegOptions::MuxerOptions() const {
  AVDictionary* options = nullptr;
  AddLegacyMuxerOptions(Options.LegacyFormat, &options);
  return TDictionaryPtr(options);
}
