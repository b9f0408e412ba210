/*
 * Keeps the option names of an older library generation working. Constant tables describe each
 * option; a text value is looked up there, evaluated token by token and stored by name in a
 * settings map together with the flag bits it touched. When an encoder or muxer is set up, the
 * stored settings are translated into dictionary entries under today's private option names, and
 * flag bits can also be turned into today's generic bits. Values have to be applied before that
 * translation, which reads the map and does not change it.
 */
#include "engine/LegacyOptions.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/OptionValues.h"

extern "C" {
#include <libavutil/eval.h>
#include <libavutil/opt.h>
}

namespace {
// The values equal libavutil's AV_OPT_FLAG_* bits for encoding, decoding, audio, video and
// subtitle, since callers compare the table's flags with masks of that kind.
constexpr int E = 1, D = 2, A = 8, V = 16, S = 32;

// A row holds the name, the older bit, today's generic bit or 0, the encoder's private option, and
// the name inside "mpv_flags". So "qpel" maps 0x10 to a generic bit, while "obmc" becomes a
// private option. A row with none of the three targets, such as "gmc", is still accepted and
// stored. The walks stop at the null name, so that row must stay last. "cgop" needs bit 31, hence
// the 64-bit constant.
const TLegacyFlag CodecFlags[] = {
    {"qscale", 0x2, AV_CODEC_FLAG_QSCALE, nullptr, nullptr},
    {"mv4", 0x4, AV_CODEC_FLAG_4MV, nullptr, nullptr},
    {"obmc", 0x1, 0, "obmc", nullptr},
    {"qpel", 0x10, AV_CODEC_FLAG_QPEL, nullptr, nullptr},
    {"loop", 0x800, AV_CODEC_FLAG_LOOP_FILTER, nullptr, nullptr},
    {"gmc", 0x20, 0, nullptr, nullptr},
    {"mv0", 0x40, 0, nullptr, "mv0"},
    {"part", 0x80, 0, "data_partitioning", nullptr},
    {"input_preserved", 0x100, 0, nullptr, nullptr},
    {"pass1", 0x200, AV_CODEC_FLAG_PASS1, nullptr, nullptr},
    {"pass2", 0x400, AV_CODEC_FLAG_PASS2, nullptr, nullptr},
    {"extern_huff", 0x1000, 0, nullptr, nullptr},
    {"gray", 0x2000, AV_CODEC_FLAG_GRAY, nullptr, nullptr},
    {"emu_edge", 0x4000, 0, nullptr, nullptr},
    {"psnr", 0x8000, AV_CODEC_FLAG_PSNR, nullptr, nullptr},
    {"truncated", 0x10000, AV_CODEC_FLAG_TRUNCATED, nullptr, nullptr},
    {"naq", 0x20000, 0, nullptr, "naq"},
    {"ildct", 0x40000, AV_CODEC_FLAG_INTERLACED_DCT, nullptr, nullptr},
    {"low_delay", 0x80000, AV_CODEC_FLAG_LOW_DELAY, nullptr, nullptr},
    {"alt", 0x100000, 0, "alternate_scan", nullptr},
    {"global_header", 0x400000, AV_CODEC_FLAG_GLOBAL_HEADER, nullptr, nullptr},
    {"bitexact", 0x800000, AV_CODEC_FLAG_BITEXACT, nullptr, nullptr},
    {"aic", 0x1000000, AV_CODEC_FLAG_AC_PRED, nullptr, nullptr},
    {"umv", 0x2000000, 0, "umv", nullptr},
    {"cbp", 0x4000000, 0, nullptr, "cbp_rd"},
    {"qprd", 0x8000000, 0, nullptr, "qp_rd"},
    {"aiv", 0x8, 0, "aiv", nullptr},
    {"slice", 0x10000000, 0, "structured_slices", nullptr},
    {"ilme", 0x20000000, AV_CODEC_FLAG_INTERLACED_ME, nullptr, nullptr},
    {"scan_offset", 0x40000000, 0, "scan_offset", nullptr},
    {"cgop", 0x80000000LL, AV_CODEC_FLAG_CLOSED_GOP, nullptr, nullptr},
    {nullptr, 0, 0, nullptr, nullptr}};

// The H.264 bits (bpyramid ... ssim) are read by X264Options.cpp.
const TLegacyFlag CodecFlags2[] = {
    {"fast", 0x1, AV_CODEC_FLAG2_FAST, nullptr, nullptr},
    {"sgop", 0x2, 0, nullptr, "strict_gop"},
    {"noout", 0x4, AV_CODEC_FLAG2_NO_OUTPUT, nullptr, nullptr},
    {"local_header", 0x8, AV_CODEC_FLAG2_LOCAL_HEADER, nullptr, nullptr},
    {"bpyramid", 0x10, 0, nullptr, nullptr},
    {"wpred", 0x20, 0, nullptr, nullptr},
    {"mixed_refs", 0x40, 0, nullptr, nullptr},
    {"dct8x8", 0x80, 0, nullptr, nullptr},
    {"fastpskip", 0x100, 0, nullptr, nullptr},
    {"aud", 0x200, 0, nullptr, nullptr},
    {"brdo", 0x400, 0, nullptr, nullptr},
    {"ivlc", 0x800, 0, "intra_vlc", nullptr},
    {"memc_only", 0x1000, 0, nullptr, nullptr},
    {"drop_frame_timecode", 0x2000, 0, "drop_frame_timecode", nullptr},
    {"skiprd", 0x4000, 0, nullptr, "skip_rd"},
    {"chunks", 0x8000, AV_CODEC_FLAG2_CHUNKS, nullptr, nullptr},
    {"non_linear_q", 0x10000, 0, "non_linear_quant", nullptr},
    {"reservoir", 0x20000, 0, "reservoir", nullptr},
    {"mbtree", 0x40000, 0, nullptr, nullptr},
    {"psy", 0x80000, 0, nullptr, nullptr},
    {"ssim", 0x100000, 0, nullptr, nullptr},
    {nullptr, 0, 0, nullptr, nullptr}};

// No row has a target, so the translation to encoder options below writes nothing for them. Names
// combine as bits: "parti4x4+partb8x8" gives 0x101.
const TLegacyFlag Partitions[] = {
    {"parti4x4", 0x001, 0, nullptr, nullptr}, {"parti8x8", 0x002, 0, nullptr, nullptr},
    {"partp8x8", 0x010, 0, nullptr, nullptr}, {"partp4x4", 0x020, 0, nullptr, nullptr},
    {"partb8x8", 0x100, 0, nullptr, nullptr}, {nullptr, 0, 0, nullptr, nullptr}};

// A named constant is stored as its number, so "ac" is passed on as "1".
const TLegacyConst Coders[] = {{"vlc", 0}, {"ac", 1}, {"raw", 2}, {"rle", 3}, {"deflate", 4}, {nullptr, 0}};
// "dia" and "esa" were the H.264 names of "epzs" and "full".
const TLegacyConst MeMethods[] = {{"zero", 1}, {"full", 2}, {"esa", 2},  {"log", 3},   {"phods", 4}, {"epzs", 5},
                                  {"dia", 5},  {"x1", 6},   {"hex", 7},  {"umh", 8},   {"iter", 9},  {"tesa", 10},
                                  {nullptr, 0}};

// Defaults of "flags2": fastpskip, reservoir, mbtree, psy.
constexpr double Flags2Default = 0x100 | 0x20000 | 0x40000 | 0x80000;

// A row holds the name, the flags for kind and direction, the type, the default, the named
// constants, the named bits and today's private option. The default answers for an option that was
// not given and for the word "default". A null private option keeps the value out of the encoder
// dictionary below. Some targets are renamed, for example "rc_qsquish" to "qsquish".
const TLegacyOption CodecOptions[] = {
    {"flags", V | A | S | E | D, TLegacyType::Flags, 0, nullptr, CodecFlags, nullptr},
    {"flags2", V | A | E | D, TLegacyType::Flags, Flags2Default, nullptr, CodecFlags2, nullptr},
    // the H.264 encoder's settings (X264Options.cpp)
    {"coder", V | E, TLegacyType::Int, 0, Coders, nullptr, "coder"},
    {"me_method", V | E, TLegacyType::Int, 5, MeMethods, nullptr, "motion_est"},
    {"sc_threshold", V | E, TLegacyType::Int, 0, nullptr, nullptr, "sc_threshold"},
    {"b_strategy", V | E, TLegacyType::Int, 0, nullptr, nullptr, "b_strategy"},
    {"bframebias", V | E, TLegacyType::Int, 0, nullptr, nullptr, nullptr},
    {"deblockalpha", V | E, TLegacyType::Int, 0, nullptr, nullptr, nullptr},
    {"deblockbeta", V | E, TLegacyType::Int, 0, nullptr, nullptr, nullptr},
    {"complexityblur", V | E, TLegacyType::Float, 20, nullptr, nullptr, nullptr},
    {"partitions", V | E, TLegacyType::Flags, 0, nullptr, Partitions, nullptr},
    {"directpred", V | E, TLegacyType::Int, 2, nullptr, nullptr, nullptr},
    {"wpredp", V | E, TLegacyType::Int, 0, nullptr, nullptr, nullptr},
    {"cqp", V | E, TLegacyType::Int, -1, nullptr, nullptr, nullptr},
    {"crf", V | E, TLegacyType::Float, 0, nullptr, nullptr, "crf"},
    {"chromaoffset", V | E, TLegacyType::Int, 0, nullptr, nullptr, nullptr},
    {"aq_mode", V | E, TLegacyType::Int, 1, nullptr, nullptr, nullptr},
    {"aq_strength", V | E, TLegacyType::Float, 1, nullptr, nullptr, nullptr},
    {"psy_rd", V | E, TLegacyType::Float, 1, nullptr, nullptr, nullptr},
    {"psy_trellis", V | E, TLegacyType::Float, 0, nullptr, nullptr, nullptr},
    {"rc_lookahead", V | E, TLegacyType::Int, 40, nullptr, nullptr, nullptr},
    // the MPEG-family encoders' rate control and decision settings
    {"lmin", V | E, TLegacyType::Int, 2 * 118, nullptr, nullptr, "lmin"},
    {"lmax", V | E, TLegacyType::Int, 31 * 118, nullptr, nullptr, "lmax"},
    {"mpeg_quant", V | E, TLegacyType::Int, 0, nullptr, nullptr, "mpeg_quant"},
    {"rc_init_cplx", V | E, TLegacyType::Float, 0, nullptr, nullptr, "rc_init_cplx"},
    {"rc_buf_aggressivity", V | E, TLegacyType::Float, 1, nullptr, nullptr, "rc_buf_aggressivity"},
    {"rc_qsquish", V | E, TLegacyType::Float, 0, nullptr, nullptr, "qsquish"},
    {"rc_qmod_amp", V | E, TLegacyType::Float, 0, nullptr, nullptr, "rc_qmod_amp"},
    {"rc_qmod_freq", V | E, TLegacyType::Int, 0, nullptr, nullptr, "rc_qmod_freq"},
    {"rc_eq", V | E, TLegacyType::Text, 0, nullptr, nullptr, "rc_eq"},
    {"border_mask", V | E, TLegacyType::Float, 0, nullptr, nullptr, "border_mask"},
    {"luma_elim_threshold", V | E, TLegacyType::Int, 0, nullptr, nullptr, "luma_elim_threshold"},
    {"chroma_elim_threshold", V | E, TLegacyType::Int, 0, nullptr, nullptr, "chroma_elim_threshold"},
    {"quantizer_noise_shaping", V | E, TLegacyType::Int, 0, nullptr, nullptr, "quantizer_noise_shaping"},
    {"skip_threshold", V | E, TLegacyType::Int, 0, nullptr, nullptr, "skip_threshold"},
    {"skip_factor", V | E, TLegacyType::Int, 0, nullptr, nullptr, "skip_factor"},
    {"skip_exp", V | E, TLegacyType::Int, 0, nullptr, nullptr, "skip_exp"},
    {"brd_scale", V | E, TLegacyType::Int, 0, nullptr, nullptr, "brd_scale"},
    {"mepc", V | E, TLegacyType::Int, 256, nullptr, nullptr, "mepc"},
    {"timecode_frame_start", V | E, TLegacyType::Int, -1, nullptr, nullptr, "timecode_frame_start"},
    // the FLAC encoder
    {"lpc_coeff_precision", A | E, TLegacyType::Int, 0, nullptr, nullptr, "lpc_coeff_precision"},
    {"prediction_order_method", A | E, TLegacyType::Int, -1, nullptr, nullptr, "prediction_order_method"},
    {"min_prediction_order", A | E, TLegacyType::Int, -1, nullptr, nullptr, "min_prediction_order"},
    {"max_prediction_order", A | E, TLegacyType::Int, -1, nullptr, nullptr, "max_prediction_order"},
    {"min_partition_order", A | E, TLegacyType::Int, -1, nullptr, nullptr, "min_partition_order"},
    {"max_partition_order", A | E, TLegacyType::Int, -1, nullptr, nullptr, "max_partition_order"},
};

// Kept apart from the codec table so that a lookup for one kind of context does not find an option
// of the other.
const TLegacyOption FormatOptions[] = {
    {"muxrate", E, TLegacyType::Int, 0, nullptr, nullptr, "muxrate"},
};

// The MPEG-family motion estimation kept only three of the older methods; the others fall back to the
// default one.
const char* MotionEstimationName(int olderMethod) {
  // The cases are the numbers from MeMethods: "x1" is stored as 6 and becomes "xone", while "umh"
  // is stored as 8 and becomes "epzs".
  switch (olderMethod) {
    case 1: return "zero";
    case 6: return "xone";
    default: return "epzs";
  }
}

// Asks the codec's option class without allocating a context: the address of the class pointer
// stands in for an object, which the fake-object flag permits. A null codec, class or name counts
// as "no such option".
bool HasPrivateOption(const AVCodec* codec, const char* name) {
  if (!codec || !codec->priv_class || !name) return false;
  const AVClass* cls = codec->priv_class;
  return av_opt_find(&cls, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

// Evaluates one token of a value: a named constant of the option, one of the keywords, or an expression.
bool EvaluateToken(const TLegacyOption& option, const std::string& token, double& result) {
  // The order decides when names clash: the option's own bits and constants win over the keywords,
  // and these win over the expression evaluator. Names must match exactly, including case.
  if (option.Bits)
    for (const TLegacyFlag* f = option.Bits; f->Name; ++f)
      if (token == f->Name) {
        result = static_cast<double>(f->Bit);
        return true;
      }
  if (option.Consts)
    for (const TLegacyConst* c = option.Consts; c->Name; ++c)
      if (token == c->Name) {
        result = static_cast<double>(c->Value);
        return true;
      }
  if (token == "default") {
    result = option.Default;
    return true;
  }
  if (token == "none") {
    result = 0;
    return true;
  }
  if (token == "all") {
    // For flags this is all 32 older bits, including bit 31 of "cgop". Written as a positive
    // double, it stays within the 64-bit range.
    result = option.Type == TLegacyType::Flags ? 4294967295.0 : -1;
    return true;
  }
  // Both arrays are matched by position, so a new constant needs an entry in each, with the null
  // name kept last. "3*QP2LAMBDA" evaluates to 354.
  static const char* const names[] = {"PI", "E", "QP2LAMBDA", nullptr};
  static const double values[] = {M_PI, M_E, 118};
  TCNumericLocale numbers;
  return av_expr_parse_and_eval(&result, token.c_str(), names, values, nullptr, nullptr, nullptr, nullptr,
                                nullptr, 0, nullptr) >= 0;
}

// The upper bound is exclusive because 2^63 is representable as a double but not as a 64-bit
// integer, and converting it would be undefined. NaN fails both comparisons and is refused too.
bool FitsInt64(double value) { return value >= -0x1p63 && value < 0x1p63; }

void SetNumber(AVDictionary** options, const char* key, double value) {
  av_dict_set(options, key, NumberText(value).c_str(), 0);
}
}  // namespace

// The result points into a constant table and stays valid for the whole run; null means the name
// is not an older codec option.
const TLegacyOption* FindLegacyCodecOption(std::string_view name) {
  for (const TLegacyOption& o : CodecOptions)
    if (name == o.Name) return &o;
  return nullptr;
}

const TLegacyOption* FindLegacyFormatOption(std::string_view name) {
  for (const TLegacyOption& o : FormatOptions)
    if (name == o.Name) return &o;
  return nullptr;
}

// Works on local copies and writes to the map at the end, so a value refused halfway, even after
// valid tokens, leaves the earlier setting in place. False means that a token could not be
// evaluated or a number is out of range.
bool ApplyLegacyValue(const TLegacyOption& option, const std::string& value, TLegacySettings& settings) {
  const auto existing = settings.find(option.Name);
  // Text is stored whole, since splitting at signs would cut up an equation such as the one for
  // "rc_eq".
  if (option.Type == TLegacyType::Text) {
    settings[option.Name].Text = value;
    return true;
  }
  // The older rule: the value is a chain of tokens, each optionally led by "+" or "-". For flags "+x" switches
  // bits on and "-x" off; a token without sign replaces the value. For numbers the signs add and subtract.
  double current = existing != settings.end() ? existing->second.Number : option.Default;
  // Bits touched by earlier calls stay marked, because the encoder translation has to pass on the
  // outcome of all calls together.
  std::uint64_t touched = existing != settings.end() ? existing->second.TouchedBits : 0;
  bool notFirst = false;
  // The exit is at the bottom, so even an empty value is evaluated once. Starting from 0,
  // "+mv4-qpel" runs twice: the value becomes 0x4 and stays 0x4, and the touched bits end as 0x14.
  for (std::size_t pos = 0;;) {
    char command = 0;
    if (pos < value.size() && (value[pos] == '+' || value[pos] == '-')) command = value[pos++];
    std::size_t end = pos;
    while (end < value.size() && value[end] != '+' && value[end] != '-') ++end;
    double d = 0;
    if (!EvaluateToken(option, value.substr(pos, end - pos), d)) return false;
    // Bits and whole numbers are 64-bit: a value past that is refused, not wrapped around.
    if (option.Type != TLegacyType::Float && !FitsInt64(d)) return false;
    // A token without a sign restarts the value in the middle of a chain too. For "flags2",
    // "default-mbtree" first gives 0xE0100 and then 0xA0100.
    if (option.Type == TLegacyType::Flags) {
      const auto bits = static_cast<std::int64_t>(d);
      const auto now = static_cast<std::int64_t>(current);
      if (command == '+')
        current = static_cast<double>(now | bits);
      else if (command == '-')
        current = static_cast<double>(now & ~bits);
      else
        current = static_cast<double>(bits);
      // A plain value also switches off bits that were on, and these count as touched. With 0x14
      // stored, "mv4" leaves 0x4 but marks 0x14, so the encoder is told about the bit that went
      // off.
      touched |= static_cast<std::uint64_t>(command ? bits : (bits | now));
    } else {
      // A leading sign works from zero, not from the stored value: "-5" gives -5 whatever was set
      // before. Later tokens build on the running result, so "10-3" gives 7.
      if (command == '+')
        current = (notFirst ? current : 0) + d;
      else if (command == '-')
        current = (notFirst ? current : 0) - d;
      else
        current = d;
    }
    if (end >= value.size()) break;
    // The next round starts on the sign itself, which it reads as its command.
    pos = end;
    notFirst = true;
  }
  // Rounding waits for the whole chain, so "1.5+1.5" gives 3 without rounding the parts. The range
  // is checked again because a sum can leave it although each token was inside.
  if (option.Type == TLegacyType::Int) {
    if (!FitsInt64(current)) return false;
    current = static_cast<double>(RoundHalfEven(current));
  }
  // From here on LegacyGiven reports the option as given, even if the value equals its default.
  TLegacySetting& setting = settings[option.Name];
  setting.Number = current;
  setting.TouchedBits = touched;
  return true;
}

double LegacyNumber(const TLegacySettings& settings, const TLegacyOption& option) {
  const auto it = settings.find(option.Name);
  return it == settings.end() ? option.Default : it->second.Number;
}

// An unknown name gives 0, which the caller cannot tell from a stored 0.
double LegacyNumber(const TLegacySettings& settings, std::string_view name) {
  const TLegacyOption* option = FindLegacyCodecOption(name);
  return option ? LegacyNumber(settings, *option) : 0;
}

// Separates a value that was set from a table default, which LegacyNumber does not show.
bool LegacyGiven(const TLegacySettings& settings, std::string_view name) {
  return settings.find(std::string(name)) != settings.end();
}

// Older bits without a generic counterpart are dropped: of 0x5 ("mv4" and "obmc") only
// AV_CODEC_FLAG_4MV remains.
std::int64_t GenericFlagBits(const TLegacyOption& option, std::int64_t olderValue) {
  std::int64_t bits = 0;
  if (option.Bits)
    for (const TLegacyFlag* f = option.Bits; f->Name; ++f)
      if ((olderValue & f->Bit) && f->GenericBit) bits |= f->GenericBit;
  return bits;
}

// Adds to the caller's dictionary, which the caller has to free. Options that this encoder does
// not have are skipped without an error, so the same settings can serve different encoders.
void AddLegacyEncoderOptions(const TLegacySettings& settings, const AVCodec* codec, AVDictionary** options) {
  if (!codec) return;
  // Gathered over all flag options and written once, because a second av_dict_set on the same key
  // would replace the first text.
  std::string mpvFlags;
  for (const auto& [name, setting] : settings) {
    const TLegacyOption* option = FindLegacyCodecOption(name);
    if (!option) continue;
    if (option->Type == TLegacyType::Flags && option->Bits) {
      // Only the bits that were named: the others keep today's defaults of the encoder.
      const auto value = static_cast<std::int64_t>(setting.Number);
      for (const TLegacyFlag* f = option->Bits; f->Name; ++f) {
        if (!(setting.TouchedBits & static_cast<std::uint64_t>(f->Bit))) continue;
        const bool on = (value & f->Bit) != 0;
        // A touched bit that is off is written as "0", which overrides an encoder default that is
        // on. One older bit may feed both this option and the list below.
        if (f->PrivateOption && HasPrivateOption(codec, f->PrivateOption))
          av_dict_set(options, f->PrivateOption, on ? "1" : "0", 0);
        // The signs change single flags relative to the encoder's defaults: "mv0" on and "naq" off
        // give "+mv0-naq".
        if (f->MpvFlag && HasPrivateOption(codec, "mpv_flags"))
          mpvFlags += std::string(on ? "+" : "-") + f->MpvFlag;
      }
      continue;
    }
    if (!option->PrivateOption || !HasPrivateOption(codec, option->PrivateOption)) continue;
    // The method goes by name because the older numbers are not those of today's option.
    if (std::strcmp(option->Name, "me_method") == 0)
      av_dict_set(options, option->PrivateOption, MotionEstimationName(static_cast<int>(setting.Number)), 0);
    else if (option->Type == TLegacyType::Text)
      av_dict_set(options, option->PrivateOption, setting.Text.c_str(), 0);
    else
      SetNumber(options, option->PrivateOption, setting.Number);
  }
  if (!mpvFlags.empty()) av_dict_set(options, "mpv_flags", mpvFlags.c_str(), 0);
}

// Unlike the encoder side, nothing here checks whether the muxer knows the option; the entry is
// written whenever the setting exists.
void AddLegacyMuxerOptions(const TLegacySettings& settings, AVDictionary** options) {
  for (const auto& [name, setting] : settings)
    if (const TLegacyOption* option = FindLegacyFormatOption(name); option && option->PrivateOption)
      SetNumber(options, option->PrivateOption, setting.Number);
}

std::string NumberText(double value) {
  // Whole numbers are written without fraction or exponent, so 354.0 becomes "354". The limit lies
  // just below 2^63, which keeps the conversion defined; larger values, infinities and NaN go to
  // to_chars.
  if (std::nearbyint(value) == value && std::fabs(value) < 9.2e18)
    return std::to_string(static_cast<long long>(value));
  char text[64];
  // to_chars gives the shortest text that reads back as the same double and uses a point in any
  // locale. It writes no terminator, so the length comes from the returned pointer.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}
