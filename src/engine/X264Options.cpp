/*
 * Carries a task's video settings over to x264, from the names and numbers of an older library
 * generation to the present ones. AddX264Options reads the generic fields from the video parameter
 * set and the older names from the legacy table. It writes to the encoder context and the
 * dictionary, where TX264Params gathers most settings into one "x264-params" string. OlderDefaults
 * decides early whether everything is handed over or only what was given, and most later lines
 * depend on that answer.
 */
#include "engine/X264Options.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/LegacyOptions.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {
// Bits of the older "flags" and "flags2" that x264 read.
constexpr std::int64_t LoopFilter = 0x800, ClosedGop = 0x80000000LL;
constexpr std::int64_t BPyramid = 0x10, WeightedB = 0x20, MixedRefs = 0x40, Dct8x8 = 0x80, FastPSkip = 0x100,
                       Aud = 0x200, MbTree = 0x40000, Psy = 0x80000, Ssim = 0x100000;

// The generic fields that the older encoder passed to x264 whether they were set or not.
const char* const HandedOverFields[] = {"g",     "b",    "bufsize", "maxrate",  "bf",   "keyint_min", "qmin",
                                        "qmax",  "qdiff", "qcomp",  "qblur",    "refs", "me_range",   "subq",
                                        "trellis", "nr", "level",   "bt",       "i_qfactor", "b_qfactor", "cmp"};

// x264's name for an older motion estimation method (anything unknown was hexagonal search).
const char* MotionEstimation(int olderMethod) {
  switch (olderMethod) {
    case 5: return "dia";   // epzs
    case 7: return "hex";
    case 8: return "umh";
    case 2: return "esa";   // full
    case 10: return "tesa";
    default: return "hex";
  }
}

// Builds the comma-separated list in table order: 0x013 gives "i4x4,i8x8,p8x8". Zero, or bits
// outside the table, give "none", so x264 gets an explicit answer instead of its own default.
std::string PartitionList(std::int64_t bits) {
  static const struct {
    std::int64_t Bit;
    const char* Name;
  } names[] = {{0x001, "i4x4"}, {0x002, "i8x8"}, {0x010, "p8x8"}, {0x020, "p4x4"}, {0x100, "b8x8"}};
  std::string list;
  for (const auto& n : names)
    if (bits & n.Bit) {
      if (!list.empty()) list += ',';
      list += n.Name;
    }
  return list.empty() ? "none" : list;
}

// Joins key=value pairs with colons, the form in which "x264-params" is parsed. Nothing is
// escaped, so a key or value must not contain a colon itself.
class TX264Params {
public:
  void Add(const std::string& key, const std::string& value) {
    if (!FText.empty()) FText += ':';
    FText += key;
    FText += '=';
    FText += value;
  }
  void Add(const std::string& key, double value) { Add(key, NumberText(value)); }
  // Callers pass a masked flag word directly. The conversion to bool turns a bit such as 0x80000
  // into "1" rather than its number.
  void Switch(const std::string& key, bool on) { Add(key, on ? "1" : "0"); }
  const std::string& Text() const { return FText; }

private:
  std::string FText;
};

bool GenericGiven(const TOptionState& options, const char* name) {
  return std::find(options.GenericNames.begin(), options.GenericNames.end(), name) != options.GenericNames.end();
}

// The older generation's test for "nobody configured this encoder".
bool OlderDefaults(const AVCodecContext* set, std::int64_t partitions) {
  // i_quant_factor is the reciprocal of x264's I/P ratio, with a sign that is dropped here: -0.8
  // gives 1.25, the value tested below. Zero stays 0 and scores nothing.
  const double ip = set->i_quant_factor != 0 ? 1 / std::fabs(set->i_quant_factor) : 0;
  int score = 0;
  score += set->me_range == 0;
  score += set->max_qdiff == 3;
  score += set->gop_size == 12;
  score += set->qmin == 2;
  score += set->qmax == 31;
  score += set->qcompress == 0.5f;
  score += std::fabs(ip - 1.25) < 0.01;
  score += std::fabs(set->b_quant_factor - 1.25) < 0.01;
  // Two conditions share one point here, so the highest score is nine.
  score += partitions == 0 && set->me_subpel_quality == 8;
  // Changing up to four of the nine signs still counts as unconfigured (9 - 4 = 5); a fifth change
  // brings the score to 4 and switches to the full hand-over.
  return score >= 5;
}
}  // namespace

bool IsX264Encoder(const AVCodec* codec) {
  return codec && (std::strcmp(codec->name, "libx264") == 0 || std::strcmp(codec->name, "libx264rgb") == 0);
}

void AddX264Options(const TOptionState& options, AVCodecContext* encoder, AVDictionary** dictionary) {
  // The video parameter set must exist, since OlderDefaults reads through this pointer without a
  // test.
  AVCodecContext* set = options.CodecSets[AVMEDIA_TYPE_VIDEO].get();
  const TLegacySettings& legacy = options.LegacyCodec[AVMEDIA_TYPE_VIDEO];
  const auto number = [&](const char* name) { return LegacyNumber(legacy, name); };
  const auto given = [&](const char* name) { return LegacyGiven(legacy, name); };
  // Looks at whether a bit was touched, not at its value, so that switching a bit off explicitly
  // is passed on as well.
  const auto touched = [&](const char* name, std::int64_t bit) {
    const auto it = legacy.find(name);
    return it != legacy.end() && (it->second.TouchedBits & static_cast<std::uint64_t>(bit));
  };
  const auto flags = static_cast<std::int64_t>(number("flags"));
  const auto flags2 = static_cast<std::int64_t>(number("flags2"));
  const auto partitions = static_cast<std::int64_t>(number("partitions"));
  // Everything as the older encoder saw it, or only what was given.
  const bool all = !OlderDefaults(set, partitions);
  // Decides only whether a setting goes out. The value comes from number(), which in a full
  // hand-over is also asked for names nobody gave.
  const auto pass = [&](const char* name) { return all || given(name); };
  const auto pass2 = [&](std::int64_t bit) { return all || touched("flags2", bit); };

  // x264 always closed its GOPs unless told otherwise; a copied "flags" value must not open them.
  if (!touched("flags", ClosedGop)) encoder->flags |= AV_CODEC_FLAG_CLOSED_GOP;

  if (all) {
    for (const char* field : HandedOverFields) {
      if (GenericGiven(options, field)) continue;  // already copied, possibly changed since by the engine
      std::uint8_t* text = nullptr;
      // Going through text avoids a case for each field type. av_opt_get allocates the string,
      // hence the av_free in each round; a field that cannot be read is skipped.
      if (av_opt_get(set, field, 0, &text) >= 0 && text) av_opt_set(encoder, field, reinterpret_cast<char*>(text), 0);
      av_free(text);
    }
    // The older encoder had no reduced first pass; the preset decided.
    av_dict_set(dictionary, "fastfirstpass", "0", 0);
  }

  TX264Params x264;
  if (pass("coder")) x264.Switch("cabac", number("coder") == 1);
  if (pass("b_strategy")) x264.Add("b-adapt", number("b_strategy"));
  if (pass("bframebias")) x264.Add("b-bias", number("bframebias"));
  if (pass2(BPyramid)) x264.Add("b-pyramid", (flags2 & BPyramid) ? "normal" : "none");
  if (pass("sc_threshold")) x264.Add("scenecut", number("sc_threshold"));
  // Both offsets travel in one value, so giving either one sends the pair. They are joined by a
  // comma because a colon would end the entry.
  if (all || given("deblockalpha") || given("deblockbeta") || touched("flags", LoopFilter)) {
    x264.Add("deblock", NumberText(number("deblockalpha")) + "," + NumberText(number("deblockbeta")));
    // Must come after "deblock", because x264 switches the filter on when it parses that key. If
    // only an offset was given, the untouched loop filter bit does not switch the filter off.
    if (!(flags & LoopFilter) && (all || touched("flags", LoopFilter))) x264.Add("no-deblock", "1");
  }
  if (pass("complexityblur")) x264.Add("cplxblur", number("complexityblur"));
  if (pass("partitions")) x264.Add("partitions", PartitionList(partitions));
  if (pass("directpred")) {
    static const char* const modes[] = {"none", "spatial", "temporal", "auto"};
    // Clamping keeps the index inside the table: 7 becomes "auto" and -1 becomes "none".
    x264.Add("direct", modes[std::clamp(static_cast<int>(number("directpred")), 0, 3)]);
  }
  if (pass2(WeightedB)) x264.Switch("weightb", flags2 & WeightedB);
  if (pass("wpredp")) x264.Add("weightp", number("wpredp"));
  if (pass("me_method")) x264.Add("me", MotionEstimation(static_cast<int>(number("me_method"))));
  if (pass2(MixedRefs)) x264.Switch("mixed-refs", flags2 & MixedRefs);
  if (pass2(Dct8x8)) x264.Switch("8x8dct", flags2 & Dct8x8);
  if (pass2(FastPSkip)) x264.Switch("fast-pskip", flags2 & FastPSkip);
  if (pass2(MbTree)) x264.Switch("mbtree", flags2 & MbTree);
  if (pass2(Aud)) x264.Switch("aud", flags2 & Aud);
  // Unlike the bits above, psy and ssim are sent only when touched, even in a full hand-over.
  if (touched("flags2", Psy)) x264.Switch("psy", flags2 & Psy);
  if (touched("flags2", Ssim)) x264.Switch("ssim", flags2 & Ssim);
  if (pass("chromaoffset")) x264.Add("chroma-qp-offset", number("chromaoffset"));
  // x264 wants the reciprocal: 0.71 gives about 1.41. Zero cannot be inverted and is left out.
  if ((all || GenericGiven(options, "i_qfactor")) && set->i_quant_factor != 0)
    x264.Add("ipratio", 1 / std::fabs(set->i_quant_factor));
  if (all || GenericGiven(options, "b_qfactor")) x264.Add("pbratio", set->b_quant_factor);
  // The tolerance becomes a fraction of the bit rate: 4000000 at 1000000 bits gives 4. Without a
  // bit rate there is nothing to divide by.
  if ((all || GenericGiven(options, "bt")) && set->bit_rate > 0)
    x264.Add("ratetol", static_cast<double>(static_cast<float>(set->bit_rate_tolerance) / set->bit_rate));
  if (given("aq_mode")) x264.Add("aq-mode", number("aq_mode"));
  if (given("aq_strength")) x264.Add("aq-strength", number("aq_strength"));
  if (given("psy_rd") || given("psy_trellis"))
    x264.Add("psy-rd", NumberText(number("psy_rd")) + "," + NumberText(number("psy_trellis")));
  if (given("rc_lookahead")) x264.Add("rc-lookahead", number("rc_lookahead"));
  // Constant quality or constant quantiser, unless the second pass reads its statistics.
  if (options.DoPass != 2) {
    // A nonzero crf wins over cqp. A crf of 0 falls through to cqp, where 0 is a valid quantiser
    // and -1 means none.
    if (pass("crf") && number("crf") != 0)
      x264.Add("crf", number("crf"));
    else if (pass("cqp") && number("cqp") > -1)
      x264.Add("qp", number("cqp"));
  }
  if (!x264.Text().empty()) av_dict_set(dictionary, "x264-params", x264.Text().c_str(), 0);
}
