// The H.264 presets encode as they did with the older libraries. A few frames are encoded with the engine's
// encoder setup, and the settings x264 writes into the stream are compared with the parameters the older
// encoder gave x264 for the preset: the preset's lines over that generation's defaults (CAVLC, no B-frames,
// keyint 12, no B-pyramid, temporal direct, no weighted P, bit rate 200 kb/s with tolerance 4000 kb/s ...).
#include <gtest/gtest.h>

#include <sstream>

#include "OptionTestSupport.h"
#include "engine/Presets.h"

namespace {
// Each "name=value" token must be in the settings text.
void ExpectSettings(const std::string& settings, const std::string& expected, const std::string& what) {
  std::istringstream tokens(expected);
  for (std::string token; tokens >> token;) {
    const std::string name = token.substr(0, token.find('='));
    EXPECT_EQ(name + "=" + X264Field(settings, name), token) << what << "\n  " << settings;
  }
}

TX264Encode Encode(const std::vector<std::string>& presets, const std::string& text = "") {
  TTestOptions t;
  t.ApplyOption("vcodec", "libx264");
  for (const std::string& preset : presets) t.ApplyOption("vpre", preset);
  t.ApplyOptionText(text, 5);
  return EncodeWithX264(t);
}

// What every full preset shares (lines common to them, and the older defaults behind them).
const std::string Common = "deblock=1:0:0 me_range=16 chroma_me=1 keyint=250 keyint_min=25 scenecut=40 ";
const std::string RateControl = "rc=abr mbtree=1 bitrate=200 ratetol=20.0 qcomp=0.60 qpmin=10 qpmax=51 qpstep=4 ip_ratio=1.41 ";
const std::string BFrames = "b_pyramid=0 b_bias=0 open_gop=0 ";
const std::string Lossless = "rc=cqp mbtree=0 qp=0 bframes=0 trellis=0 ";
}  // namespace

TEST(X264Presets, HighQualityPresetReachesX264) {
  const TX264Encode hq = Encode({"libx264-hq"});
  ASSERT_GE(hq.OpenResult, 0);
  ExpectSettings(hq.Settings, "subme=8 me=umh ref=4 trellis=1 cabac=1 bframes=3 b_adapt=2 direct=3", "hq");
}

TEST(X264Presets, EveryPresetSetsWhatItSetBefore) {
  struct TCase {
    std::vector<std::string> Presets;  // applied in order; the profile presets went on top of a speed preset
    std::string Expected;
    int Level;  // 0: not checked
  } cases[] = {
      {{"libx264-default"}, Common + RateControl + BFrames +
           "cabac=1 ref=3 analyse=0x3:0x113 me=hex subme=7 mixed_ref=1 trellis=1 8x8dct=1 fast_pskip=1 "
           "bframes=3 b_adapt=1 direct=1 weightb=1 weightp=2", 0},
      {{"libx264-fastfirstpass"}, Common + RateControl + BFrames +
           "cabac=1 ref=1 analyse=0x1:0 me=dia subme=2 mixed_ref=0 trellis=0 8x8dct=0 fast_pskip=1 "
           "bframes=3 b_adapt=1 direct=3 weightb=0 weightp=2", 0},
      {{"libx264-hq"}, Common + RateControl + BFrames +
           "cabac=1 ref=4 analyse=0x3:0x113 me=umh subme=8 mixed_ref=1 trellis=1 8x8dct=1 fast_pskip=1 "
           "bframes=3 b_adapt=2 direct=3 weightb=1 weightp=2", 0},
      {{"libx264-max"}, "deblock=1:0:0 chroma_me=1 keyint=250 keyint_min=25 scenecut=40 " + RateControl + BFrames +
           "cabac=1 ref=16 analyse=0x3:0x133 me=tesa subme=10 me_range=24 mixed_ref=1 trellis=2 8x8dct=1 "
           "fast_pskip=0 bframes=3 b_adapt=2 direct=3 weightb=1 weightp=2", 0},
      {{"libx264-normal"}, Common + RateControl + BFrames +
           "cabac=1 ref=2 analyse=0x3:0x113 me=hex subme=6 mixed_ref=0 trellis=0 8x8dct=1 fast_pskip=1 "
           "bframes=3 b_adapt=1 direct=3 weightb=1 weightp=2", 0},
      {{"libx264-slowfirstpass"}, Common + RateControl + BFrames +
           "cabac=1 ref=1 analyse=0x3:0x113 me=hex subme=6 mixed_ref=0 trellis=0 8x8dct=1 fast_pskip=1 "
           "bframes=3 b_adapt=2 direct=3 weightb=1 weightp=2", 0},
      // Lossless: constant quantiser 0; no "bf" or "refs" line means the older 0 B-frames and 1 reference.
      {{"libx264-lossless_fast"}, Common + Lossless +
           "cabac=0 ref=1 analyse=0x1:0x11 me=hex subme=3 mixed_ref=0 8x8dct=0 weightp=0", 0},
      {{"libx264-lossless_max"}, Common + Lossless +
           "cabac=1 ref=16 analyse=0x3:0x33 me=esa subme=8 mixed_ref=1 8x8dct=1 weightp=2", 0},
      {{"libx264-lossless_medium"}, Common + Lossless +
           "cabac=1 ref=1 analyse=0x1:0x31 me=hex subme=5 mixed_ref=0 8x8dct=0 weightp=2", 0},
      {{"libx264-lossless_slow"}, Common + Lossless +
           "cabac=1 ref=2 analyse=0x3:0x33 me=umh subme=6 mixed_ref=0 8x8dct=1 weightp=2", 0},
      {{"libx264-lossless_slower"}, Common + Lossless +
           "cabac=1 ref=4 analyse=0x3:0x33 me=umh subme=8 mixed_ref=1 8x8dct=1 weightp=2", 0},
      {{"libx264-lossless_ultrafast"}, Common + Lossless +
           "cabac=0 ref=1 analyse=0x1:0 me=dia subme=0 mixed_ref=0 8x8dct=0 weightp=0", 0},
      // Profile presets change a speed preset.
      {{"libx264-default", "libx264-baseline"}, Common + RateControl +
           "cabac=0 ref=3 analyse=0x1:0x111 me=hex subme=7 8x8dct=0 bframes=0 weightp=0 mbtree=1", 0},
      {{"libx264-default", "libx264-main"}, Common + RateControl + BFrames +
           "cabac=1 ref=3 analyse=0x1:0x111 8x8dct=0 bframes=3 weightb=1 weightp=2 mbtree=1", 0},
      {{"libx264-default", "libx264-ipod320"}, Common +
           "cabac=0 ref=3 analyse=0x1:0x111 8x8dct=0 bframes=0 weightp=0 vbv_maxrate=768 vbv_bufsize=3000", 13},
      {{"libx264-default", "libx264-ipod640"}, Common +
           "cabac=0 ref=1 analyse=0x1:0x111 8x8dct=0 bframes=0 weightp=0 vbv_maxrate=10000 vbv_bufsize=10000", 30},
  };
  for (const TCase& c : cases) {
    const std::string what = c.Presets.back();
    const TX264Encode encoded = Encode(c.Presets);
    ASSERT_GE(encoded.OpenResult, 0) << what;
    ExpectSettings(encoded.Settings, c.Expected, what);
    if (c.Level) {
      EXPECT_EQ(encoded.Level, c.Level) << what;
    }
  }
}

// A profile preset alone left x264 with the older bare defaults, which x264 refuses; it gets x264's own
// settings for everything the preset does not name instead, as the library did in the generation after.
TEST(X264Presets, ProfilePresetAloneKeepsX264Defaults) {
  const TX264Encode main = Encode({"libx264-main"});
  ASSERT_GE(main.OpenResult, 0);
  ExpectSettings(main.Settings, "8x8dct=0 mbtree=1 cabac=1 ref=3 bframes=3 b_pyramid=2 me=hex subme=7 rc=crf crf=23.0", "main alone");
  const TX264Encode plain = Encode({});
  ASSERT_GE(plain.OpenResult, 0);
  ExpectSettings(plain.Settings, "8x8dct=1 cabac=1 ref=3 bframes=3 b_pyramid=2 weightp=2 rc=crf open_gop=0", "no preset");
  // Older names given without a preset still reach x264.
  const TX264Encode some = Encode({}, "me_method=umh\npartitions=+parti4x4\ncoder=vlc\nflags2=-mbtree");
  ExpectSettings(some.Settings, "me=umh analyse=0x3:0x1 cabac=0 mbtree=0 ref=3 bframes=3", "older names, no preset");
}

TEST(X264Presets, LaterOptionsOverrideThePreset) {
  const TX264Encode encoded = Encode({"libx264-hq"}, "refs=2\nme_method=dia\nflags2=+bpyramid\nb=1000000\nbt=500000");
  ASSERT_GE(encoded.OpenResult, 0);
  ExpectSettings(encoded.Settings, "ref=2 me=dia b_pyramid=2 subme=8 bitrate=1000 ratetol=0.5", "hq then options");
  const TX264Encode crf = Encode({"libx264-default"}, "crf=20");
  ExpectSettings(crf.Settings, "rc=crf crf=20.0 ref=3", "crf over default");
}
