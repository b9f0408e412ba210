// Targets and TV norms.
#include <gtest/gtest.h>

#include <functional>

#include "OptionTestSupport.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {
// Looks up what the encoder would be handed under key, after the generic video options have been
// copied into a fresh context. The result is "" when the dictionary has no such entry, so a
// misspelt key reads like an unset option. The text is copied into the returned string before the
// dictionary is released.
std::string Private(TTestOptions& t, const char* encoder, const char* key) {
  TCodecContextPtr context(avcodec_alloc_context3(avcodec_find_encoder_by_name(encoder)));
  t.CopyGenericOptions(context.get(), t.CodecSet(AVMEDIA_TYPE_VIDEO), 17);
  TDictionaryPtr options = t.EncoderOptions(context.get());
  const AVDictionaryEntry* e = av_dict_get(options.get(), key, nullptr, 0);
  return e ? e->value : "";
}

// Gives "" when the target sets no muxrate; the svcd case relies on this to tell "not set" from a
// number.
std::string MuxRate(TTestOptions& t) {
  TDictionaryPtr options = t.MuxerOptions();
  const AVDictionaryEntry* e = av_dict_get(options.get(), "muxrate", nullptr, 0);
  return e ? e->value : "";
}
}  // namespace

// Runs each target with an explicit norm on a fresh state, then lets the row's own lambda check
// what matters for it. Rows need not check the same fields, so a new target needs only a new row.
TEST(Targets, EachTargetSetsItsFormat) {
  struct TCase {
    const char* Target;
    const char* Norm;
    std::function<void(TTestOptions&)> Check;
  } cases[] = {
      {"vcd", "pal", [](TTestOptions& t) {
         const TOptionState& o = t.Options;
         EXPECT_EQ(o.VideoCodecName, "mpeg1video");
         EXPECT_EQ(o.AudioCodecName, "mp2");
         EXPECT_EQ(o.ForcedFormat, "vcd");
         EXPECT_EQ(o.FrameWidth, 352);
         EXPECT_EQ(o.FrameHeight, 288);
         // av_cmp_q compares values, not numerator and denominator, so 50/2 would pass as 25/1
         // too.
         EXPECT_EQ(av_cmp_q(o.FrameRate, {25, 1}), 0);
         EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->gop_size, 15);
         EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->bit_rate, 1150000);
         EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->rc_max_rate, 1150000);
         // Minimum, maximum and average rate are all 1150000 here: vcd video has a constant rate.
         // The svcd row expects a minimum of 0 instead.
         EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->rc_min_rate, 1150000);
         EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->rc_buffer_size, 327680);
         EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_AUDIO)->bit_rate, 224000);
         EXPECT_EQ(o.AudioSampleRate, 44100);
         EXPECT_EQ(o.AudioChannels, 2);
         EXPECT_EQ(t.FormatSet()->packet_size, 2324u);
         EXPECT_EQ(MuxRate(t), "1411200");
         // 0.44 has no exact binary form, so this comparison allows for rounding.
         EXPECT_FLOAT_EQ(o.MuxPreload, 0.44f);
         EXPECT_DOUBLE_EQ(o.FrameAspectRatio, 4.0 / 3);
       }},
      {"svcd", "ntsc", [](TTestOptions& t) {
         const TOptionState& o = t.Options;
         EXPECT_EQ(o.VideoCodecName, "mpeg2video");
         EXPECT_EQ(o.ForcedFormat, "svcd");
         EXPECT_EQ(o.FrameWidth, 480);
         EXPECT_EQ(o.FrameHeight, 480);
         EXPECT_EQ(av_cmp_q(o.FrameRate, {30000, 1001}), 0);
         EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->gop_size, 18);
         EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->rc_max_rate, 2516000);
         EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->rc_min_rate, 0);
         EXPECT_EQ(Private(t, "mpeg2video", "scan_offset"), "1");
         EXPECT_EQ(o.AudioChannels, 2) << "mono becomes stereo";
         EXPECT_EQ(MuxRate(t), "");
         EXPECT_DOUBLE_EQ(o.FrameAspectRatio, 4.0 / 3);
       }},
      {"dvd", "film", [](TTestOptions& t) {
         const TOptionState& o = t.Options;
         EXPECT_EQ(o.AudioCodecName, "ac3");
         EXPECT_EQ(o.ForcedFormat, "dvd");
         EXPECT_EQ(o.FrameWidth, 720);
         EXPECT_EQ(o.FrameHeight, 480);
         // Film shares the 480 lines and the GOP of 18 with NTSC and differs in its rate,
         // 24000/1001 instead of 30000/1001.
         EXPECT_EQ(av_cmp_q(o.FrameRate, {24000, 1001}), 0);
         EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->gop_size, 18);
         EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->bit_rate, 6000000);
         EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_AUDIO)->bit_rate, 448000);
         EXPECT_EQ(t.FormatSet()->packet_size, 2048u);
         EXPECT_EQ(MuxRate(t), "10080000");
         EXPECT_EQ(o.AudioSampleRate, 48000);
         EXPECT_EQ(o.AudioChannels, 2);
         EXPECT_DOUBLE_EQ(o.FrameAspectRatio, 16.0 / 9);
       }},
      {"dv", "pal", [](TTestOptions& t) {
         EXPECT_EQ(t.Options.ForcedFormat, "dv");
         EXPECT_EQ(t.Options.FrameHeight, 576);
         EXPECT_EQ(t.Options.FramePixFmt, AV_PIX_FMT_YUV420P);
         EXPECT_EQ(t.Options.AudioSampleRate, 48000);
         EXPECT_EQ(t.Options.AudioChannels, 2);
         // The dv target leaves the aspect ratio at 0, where vcd and svcd end with 4:3 and dvd
         // with 16:9.
         EXPECT_EQ(t.Options.FrameAspectRatio, 0);
       }},
      {"dv", "ntsc", [](TTestOptions& t) { EXPECT_EQ(t.Options.FramePixFmt, AV_PIX_FMT_YUV411P); }},
      {"dv", "film", [](TTestOptions& t) { EXPECT_EQ(t.Options.FramePixFmt, AV_PIX_FMT_YUV411P); }},
      {"dv50", "ntsc", [](TTestOptions& t) {
         EXPECT_EQ(t.Options.FramePixFmt, AV_PIX_FMT_YUV422P);
         EXPECT_EQ(t.Options.FrameWidth, 720);
         EXPECT_EQ(t.Options.FrameHeight, 480);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Target) + " " + c.Norm);
    TTestOptions t;
    // Starting from mono makes the checks for two channels prove that the target changed the
    // value.
    t.Options.AudioChannels = 1;
    // The default norm is pal in each case, so the ntsc and film rows would get 576 lines if the
    // given norm were ignored.
    t.ApplyTarget(c.Target, c.Norm, "pal");
    c.Check(t);
  }
}

// The state's frame rate decides first, then the first input time base that fits a norm, then the
// default. For example, with a rate of 15 and time bases 1/15, 1/25, 1001/30000, the first fits
// nothing and 1/25 gives PAL before the NTSC one is reached. In the rows decided by a rate or a
// time base, the default names the other norm, so falling through to it would fail. A detected
// film rate counts as NTSC and yields 30000/1001; only the default "film" yields 24000/1001.
TEST(Targets, NormIsDetectedFromRatesThenInputsThenTheDefault) {
  struct TCase {
    AVRational Rate;                     // the state's frame rate (the last video input's)
    std::vector<AVRational> TimeBases;   // video streams of the inputs
    const char* DefaultNorm;
    int ExpectedHeight;                  // 576 PAL, 480 NTSC and film
    AVRational ExpectedRate;
    const char* Logged;
  } cases[] = {
      {{25, 1}, {}, "ntsc", 576, {25, 1}, "Assuming PAL for target."},
      {{30000, 1001}, {}, "pal", 480, {30000, 1001}, "Assuming NTSC for target."},
      {{24000, 1001}, {}, "pal", 480, {30000, 1001}, "Assuming NTSC for target."},
      {{15, 1}, {{1, 15}, {1001, 30000}}, "pal", 480, {30000, 1001}, "Assuming NTSC for target."},
      {{15, 1}, {{1, 15}, {1, 25}, {1001, 30000}}, "ntsc", 576, {25, 1}, "Assuming PAL for target."},
      {{15, 1}, {{1, 15}}, "pal", 576, {25, 1}, "Assuming PAL for target."},
      {{15, 1}, {}, "ntsc", 480, {30000, 1001}, "Assuming NTSC for target."},
      {{15, 1}, {}, "film", 480, {24000, 1001}, "Assuming NTSC for target."},
  };
  for (const TCase& c : cases) {
    TLogCapture log;
    TTestOptions t;
    t.Options.FrameRate = c.Rate;
    t.TimeBases = c.TimeBases;
    // "auto" asks for detection; dvd serves in all rows because its height, 576 or 480, shows
    // which norm was chosen.
    t.ApplyTarget("dvd", "auto", c.DefaultNorm);
    EXPECT_EQ(t.Options.FrameHeight, c.ExpectedHeight) << c.Rate.num << "/" << c.Rate.den << " " << c.DefaultNorm;
    EXPECT_EQ(av_cmp_q(t.Options.FrameRate, c.ExpectedRate), 0) << c.Rate.num << "/" << c.Rate.den;
    EXPECT_TRUE(log.Contains(c.Logged, llVerbose)) << c.Rate.num << "/" << c.Rate.den;
  }
}

// One log spans all three calls. The first has a norm to detect but Verbose is 0; the second is
// verbose but is given its norm, so neither may announce one.
TEST(Targets, QuietWhenNotVerboseOrNormGiven) {
  TLogCapture log;
  TTestOptions t;
  t.Options.FrameRate = {25, 1};
  t.Options.Verbose = 0;
  t.ApplyTarget("vcd", "", "pal");
  t.Options.Verbose = 1;
  t.ApplyTarget("vcd", "ntsc", "pal");
  EXPECT_FALSE(log.Contains("for target."));
  // An aspect ratio that was set is kept, and nothing is assumed.
  EXPECT_DOUBLE_EQ(t.Options.FrameAspectRatio, 4.0 / 3);
  TTestOptions wide;
  wide.ApplyOption("aspect", "16:9");
  wide.ApplyTarget("vcd", "pal", "pal");
  EXPECT_DOUBLE_EQ(wide.Options.FrameAspectRatio, 16.0 / 9);
  // The single line is the 4:3 assumption for t: it is made once, since the ratio is already set
  // at the second call, and wide brings its own ratio.
  EXPECT_EQ(log.Lines.size(), 1u);
  EXPECT_TRUE(log.Contains("Assuming 4:3 for aspect ratio", llInfo));
}

// Detection needs a frame rate and fails without one, even though a default norm is passed. The
// same state then accepts an explicit norm, which needs no rate.
TEST(Targets, Errors) {
  TTestOptions audioOnly;  // no video input: no frame rate
  EXPECT_EQ(ErrorOf([&] { audioOnly.ApplyTarget("vcd", "auto", "pal"); }), "frame_rate is invalid.");
  EXPECT_EQ(ErrorOf([&] { audioOnly.ApplyTarget("vcd", "pal", "pal"); }), "");
  TTestOptions t;
  EXPECT_EQ(ErrorOf([&] { t.ApplyTarget("vhs", "pal", "pal"); }), "Unknown target type");
}

// A prefix must win over detection, so the prefixed rows carry a rate of another norm: pal-dvd at
// 30000/1001 still gives 576 lines. Without a prefix the rate decides.
TEST(Targets, TargetOptionTakesANormPrefix) {
  struct TCase {
    const char* Value;
    AVRational Rate;
    int ExpectedWidth, ExpectedHeight;
  } cases[] = {
      {"pal-dvd", {30000, 1001}, 720, 576},
      {"ntsc-vcd", {25, 1}, 352, 240},
      {"film-svcd", {25, 1}, 480, 480},
      {"dvd", {25, 1}, 720, 576},  // detected
      {"dvd", {15, 1}, 720, 480},  // nothing detected: NTSC is the option's default
  };
  for (const TCase& c : cases) {
    TTestOptions t;
    t.Options.FrameRate = c.Rate;
    t.ApplyOption("target", c.Value);
    EXPECT_EQ(t.Options.FrameWidth, c.ExpectedWidth) << c.Value;
    EXPECT_EQ(t.Options.FrameHeight, c.ExpectedHeight) << c.Value;
  }
}
