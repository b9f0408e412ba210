// Library options by name: the parameter sets, copying onto real contexts, option names of the older library
// generation, and codec names.
#include <gtest/gtest.h>

#include <cstring>

#include "OptionTestSupport.h"
#include "engine/CodecNames.h"
#include "engine/EncoderSpeed.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {
// "(none)" keeps a missing key apart from one with an empty value. With flags 0 the whole key has
// to match, though upper and lower case are treated alike.
std::string Entry(const TDictionaryPtr& dictionary, const char* key) {
  const AVDictionaryEntry* e = av_dict_get(dictionary.get(), key, nullptr, 0);
  return e ? e->value : "(none)";
}

// avcodec_alloc_context3 returns a context even for a null codec, so a valid pointer here does not
// show that the named encoder exists; the context's codec field does.
TCodecContextPtr EncoderContext(const char* name) {
  return TCodecContextPtr(avcodec_alloc_context3(avcodec_find_encoder_by_name(name)));
}
}  // namespace

TEST(GenericOptions, EachSetTakesTheOptionsOfItsKind) {
  TTestOptions t;
  EXPECT_TRUE(t.SetGenericOption(" g ", " 50 "));  // name and value are trimmed
  EXPECT_TRUE(t.SetGenericOption("ab", "96000"));
  EXPECT_TRUE(t.SetGenericOption("packetsize", "2048"));
  EXPECT_TRUE(t.SetGenericOption("sws_flags", "bilinear"));
  EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->gop_size, 50);
  // 12 is the library's default for gop_size, so the audio set was never written.
  EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_AUDIO)->gop_size, 12) << "a video option stays off the audio set";
  EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_AUDIO)->bit_rate, 96000);
  // Again the library default: "ab" reached the audio set alone.
  EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->bit_rate, 200000);
  EXPECT_EQ(t.FormatSet()->packet_size, 2048u);
  EXPECT_EQ(t.ScalerFlags(), SWS_BILINEAR);
  // Accepted names are recorded in the order given and already trimmed, " g " as "g".
  EXPECT_EQ(t.Options.GenericNames, std::vector<std::string>({"g", "ab", "packetsize", "sws_flags"}));

  // Names without a kind letter's option: the rest of the name on that kind's set.
  EXPECT_TRUE(t.SetGenericOption("abt", "5000"));
  // No option is called "abt", so the leading "a" picks the audio set and the rest, "bt", is
  // looked up there.
  EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_AUDIO)->bit_rate_tolerance, 5000);
  EXPECT_TRUE(t.SetGenericOption("vb", "800000"));
  EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->bit_rate, 800000);
  // The recorded name is the one that was finally set: "vb" leaves "b" behind.
  EXPECT_EQ(t.Options.GenericNames.back(), "b");
}

TEST(GenericOptions, RefusedAndUnknownOptions) {
  TLogCapture log;
  TTestOptions t;
  EXPECT_FALSE(t.SetGenericOption("", "1"));
  // The value is blank once trimmed, which counts as no value at all.
  EXPECT_FALSE(t.SetGenericOption("g", "  "));
  EXPECT_FALSE(t.SetGenericOption("nosuchoption", "1"));
  EXPECT_TRUE(log.Lines.empty()) << "unknown names are dropped silently";
  // Must follow the check for an empty log: a known name with a bad value is logged as an error,
  // unlike an unknown name.
  EXPECT_FALSE(t.SetGenericOption("g", "many"));
  EXPECT_TRUE(log.Contains("Invalid value \"many\" for option \"g\"", llError));
  // Refused options leave no name behind, so there is nothing for a later copy to pick up.
  EXPECT_TRUE(t.Options.GenericNames.empty());
  // Through the vocabulary a refused library option is not an error either.
  EXPECT_EQ(ErrorOf([&] { t.ApplyOption("qmin", "lots"); }), "");
  EXPECT_EQ(ErrorOf([&] { t.ApplyOption("nosuch", "1"); }), "");
}

TEST(GenericOptions, DebugValuesRaiseTheLogLevel) {
  for (const char* name : {"debug", "fdebug"}) {
    TTestOptions t;
    // Put back before each name, otherwise the level raised by "debug" would make the "fdebug"
    // check pass by itself.
    Logger().SetLogLevel(llInfo);
    EXPECT_TRUE(t.SetGenericOption(name, name == std::string("debug") ? "pict" : "ts"));
    EXPECT_EQ(Logger().LogLevel(), llDebug) << name;
  }
  // The logger is shared by the whole test program, so the raised level must not leak into later
  // tests.
  Logger().SetLogLevel(llInfo);
}

TEST(GenericOptions, CopyMovesOnlyOptionsWithTheFlags) {
  TTestOptions t;
  // The order matters: "ab" first gives the audio set 96000, then "b", which belongs to both
  // kinds, overwrites it with 700000.
  t.ApplyOptionText("g=50\nab=96000\nb=700000\nbf=2\npacketsize=2324\nfflags=+genpts\nar=22050", 5);
  TCodecContextPtr video = EncoderContext("mpeg4");
  TCodecContextPtr audio = EncoderContext("mp2");
  // The last argument is a mask of AVOption flags: 17 is encoding (1) plus video (16), and 9 in
  // the next call is encoding plus audio (8).
  t.CopyGenericOptions(video.get(), t.CodecSet(AVMEDIA_TYPE_VIDEO), 17);
  t.CopyGenericOptions(audio.get(), t.CodecSet(AVMEDIA_TYPE_AUDIO), 9);
  EXPECT_EQ(video->gop_size, 50);
  EXPECT_EQ(video->max_b_frames, 2);
  EXPECT_EQ(video->bit_rate, 700000);
  EXPECT_NE(audio->gop_size, 50) << "g is no audio option";
  EXPECT_EQ(audio->bit_rate, 700000) << "b set both sets; it was given after ab";

  TOutputContextPtr output(avformat_alloc_context());
  // Mask 1 selects options for writing and mask 2, used for the input below, those for reading.
  // Both copies start from the same format set.
  t.CopyGenericOptions(output.get(), t.FormatSet(), 1);
  EXPECT_EQ(output->packet_size, 2324u);
  EXPECT_TRUE(output->flags & AVFMT_FLAG_GENPTS);
  TInputContextPtr input(avformat_alloc_context());
  t.CopyGenericOptions(input.get(), t.FormatSet(), 2);
  EXPECT_EQ(input->packet_size, 0u) << "packetsize is for writing only";
  // "fflags" is valid in both directions, so the flag arrives here although "packetsize" did not.
  EXPECT_TRUE(input->flags & AVFMT_FLAG_GENPTS);
}

// Names of the older generation that today's generic sets do not know reach the encoder or muxer actually used.
TEST(LegacyOptions, ReachTheEncoderThatUsesThem) {
  // One row: option text in the older spelling, the encoder it is meant for, and one private
  // option that must come out with the given value. A text that sets several options is repeated,
  // once per key.
  struct TCase {
    const char* Text;
    const char* Encoder;
    const char* Key;
    const char* Value;
  } cases[] = {
      {"flags=+scan_offset", "mpeg2video", "scan_offset", "1"},
      {"flags=+mv0+naq", "mpeg4", "mpv_flags", "+mv0+naq"},
      {"flags=+umv+aiv+obmc", "h263p", "umv", "1"},
      {"flags=+umv+aiv+obmc", "h263p", "aiv", "1"},
      {"flags=+umv+aiv+obmc", "h263p", "obmc", "1"},
      {"flags=+part+alt", "mpeg4", "data_partitioning", "1"},
      {"flags=+part+alt", "mpeg4", "alternate_scan", "1"},
      {"flags2=+ivlc+non_linear_q", "mpeg2video", "intra_vlc", "1"},
      {"flags2=+ivlc+non_linear_q", "mpeg2video", "non_linear_quant", "1"},
      {"flags2=+sgop+skiprd", "mpeg2video", "mpv_flags", "+strict_gop+skip_rd"},
      {"flags2=-reservoir", "libmp3lame", "reservoir", "0"},
      {"me_method=zero", "mpeg4", "motion_est", "zero"},
      {"me_method=x1", "mpeg4", "motion_est", "xone"},
      {"me_method=umh", "mpeg4", "motion_est", "epzs"},
      {"sc_threshold=30", "mpeg4", "sc_threshold", "30"},
      {"b_strategy=2", "mpeg2video", "b_strategy", "2"},
      {"mpeg_quant=1", "mpeg4", "mpeg_quant", "1"},
      {"lmin=200\nlmax=2000", "mpeg4", "lmax", "2000"},
      {"rc_qsquish=1.0", "mpeg4", "qsquish", "1"},
      {"rc_eq=tex^qComp", "mpeg4", "rc_eq", "tex^qComp"},
      {"rc_init_cplx=0.5", "mpeg2video", "rc_init_cplx", "0.5"},
      {"lpc_coeff_precision=12", "flac", "lpc_coeff_precision", "12"},
      {"scan_offset=1", "mpeg2video", "scan_offset", "(none)"},  // not an option name of that generation
      {"flags=+scan_offset", "mpeg4", "scan_offset", "(none)"},  // an encoder that has no such option
  };
  for (const TCase& c : cases) {
    // A fresh object for each row, so that options from an earlier row cannot satisfy this one.
    TTestOptions t;
    t.ApplyOptionText(c.Text, 5);
    TCodecContextPtr encoder = EncoderContext(c.Encoder);
    ASSERT_TRUE(encoder) << c.Encoder;
    // The mask has to fit the encoder's kind: 9 for audio such as flac or libmp3lame, 17 for
    // video.
    t.CopyGenericOptions(encoder.get(), t.CodecSet(encoder->codec_type), encoder->codec_type == AVMEDIA_TYPE_AUDIO ? 9 : 17);
    // Values are compared as text, so the number format counts: "rc_qsquish=1.0" must arrive as
    // "1". A key the encoder does not know has to be absent, not merely empty.
    EXPECT_EQ(Entry(t.EncoderOptions(encoder.get()), c.Key), c.Value) << c.Text << " on " << c.Encoder;
  }
}

TEST(LegacyOptions, FlagsKeepTheBitsThatStillExist) {
  TTestOptions t;
  EXPECT_TRUE(t.SetGenericOption("flags", "+loop+qpel+scan_offset"));
  // A signed list edits the flags already there: "-qpel" clears the bit set one line earlier,
  // "+gray" adds one, and loop stays.
  EXPECT_TRUE(t.SetGenericOption("flags", "-qpel+gray"));
  EXPECT_TRUE(t.SetGenericOption("flags2", "+fast+wpred"));
  const AVCodecContext* video = t.CodecSet(AVMEDIA_TYPE_VIDEO);
  // Exact equality, so scan_offset and, in flags2, wpred must leave no stray bit in the generic
  // fields.
  EXPECT_EQ(video->flags, AV_CODEC_FLAG_LOOP_FILTER | AV_CODEC_FLAG_GRAY);
  EXPECT_EQ(video->flags2, AV_CODEC_FLAG2_FAST);
  TCodecContextPtr encoder = EncoderContext("mpeg4");
  t.CopyGenericOptions(encoder.get(), video, 17);
  // The copy has to carry over the same bits, again with nothing added for the older names.
  EXPECT_EQ(encoder->flags, AV_CODEC_FLAG_LOOP_FILTER | AV_CODEC_FLAG_GRAY);
  EXPECT_EQ(encoder->flags2, AV_CODEC_FLAG2_FAST);
}

TEST(LegacyOptions, BadValuesAreRefusedLikeOthers) {
  TLogCapture log;
  TTestOptions t;
  EXPECT_FALSE(t.SetGenericOption("me_method", "fastest"));
  // The message has the same form as for a generic option, so a user cannot tell that the name is
  // an older one.
  EXPECT_TRUE(log.Contains("Invalid value \"fastest\" for option \"me_method\"", llError));
  EXPECT_FALSE(t.SetGenericOption("flags2", "+turbo"));
  // An unknown flag must not leave a half-filled entry behind that EncoderOptions would later pass
  // on.
  EXPECT_TRUE(t.Options.LegacyCodec[AVMEDIA_TYPE_VIDEO].empty());
  // Bits and whole numbers past 64 bits, alone or added up, are refused rather than wrapped around.
  const std::pair<const char*, const char*> tooLarge[] = {
      {"partitions", "1e126"}, {"partitions", "+1e19"}, {"cqp", "1e300"}, {"cqp", "9e18+9e18"}, {"cqp", "-1e19"}};
  // A signed 64-bit number ends near 9.22e18. 1e19 is past that alone, while 9e18 fits and only
  // the sum 9e18+9e18 goes over, so the result must be checked as well as each part.
  for (const auto& [name, value] : tooLarge) EXPECT_FALSE(t.SetGenericOption(name, value)) << name << "=" << value;
  EXPECT_TRUE(t.Options.LegacyCodec[AVMEDIA_TYPE_VIDEO].empty());
  // Arithmetic as the older rules allowed.
  EXPECT_TRUE(t.SetGenericOption("cqp", "2*13"));
  TCodecContextPtr encoder = EncoderContext("libx264");
  t.CopyGenericOptions(encoder.get(), t.CodecSet(AVMEDIA_TYPE_VIDEO), 17);
  // 2*13 is worked out to 26 before it is handed on. The search is for a part of the string, as
  // other settings may share x264-params.
  EXPECT_NE(Entry(t.EncoderOptions(encoder.get()), "x264-params").find("qp=26"), std::string::npos);
}

TEST(LegacyOptions, MuxRateReachesTheMuxer) {
  TTestOptions t;
  EXPECT_TRUE(t.SetGenericOption("muxrate", "10080000"));
  EXPECT_EQ(Entry(t.MuxerOptions(), "muxrate"), "10080000");
  // Without the option there must be no entry at all, so that the muxer keeps its own default.
  TTestOptions none;
  EXPECT_EQ(Entry(none.MuxerOptions(), "muxrate"), "(none)");
}

TEST(CodecNames, OlderNamesFindTodaysCodecs) {
  // Encoder picks the direction of the lookup, as one older name can lead to different codecs:
  // "wmv3" encodes as wmv2 but still decodes as wmv3.
  struct TCase {
    const char* Name;
    bool Encoder;
    const char* Expected;  // nullptr: none
  } cases[] = {
      {"libfaac", true, "aac"},          {"libfaac", false, "aac"},       {"libfaad", false, "aac"},
      {"wmv3", true, "wmv2"},            {"wmv3", false, "wmv3"},         {"libopencore_amrnb", true, "aac"},
      {"libopencore_amrnb", false, "amrnb"}, {"libopencore_amrwb", false, "amrwb"},
      {"libschroedinger", true, "vc2"},  {"libdirac", false, "dirac"},    {"msmpeg4v1", true, "msmpeg4v2"},
      {"h264_vdpau", false, "h264"},     {"h264_vdpau", true, nullptr},   {"libx264", true, "libx264"},
      {"libmp3lame", true, "libmp3lame"}, {"nosuchcodec", true, nullptr}, {"nosuchcodec", false, nullptr},
      // Short names of today's encoders; the experimental native Opus and Vorbis encoders give way.
      {"x265", true, "libx265"},         {"hevc", true, "libx265"},       {"hevc", false, "hevc"},
      {"vp9", true, "libvpx-vp9"},       {"vp9", false, "vp9"},           {"vp8", true, "libvpx"},
      {"svt-av1", true, "libsvtav1"},    {"av1", true, "libsvtav1"},      {"opus", true, "libopus"},
      {"opus", false, "opus"},           {"vorbis", true, "libvorbis"},   {"libopus", true, "libopus"},
  };
  for (const TCase& c : cases) {
    const AVCodec* codec = c.Encoder ? FindEncoderByName(c.Name) : FindDecoderByName(c.Name);
    if (!c.Expected) {
      EXPECT_EQ(codec, nullptr) << c.Name;
      // Nothing is left to compare for a name that must not be found, and the checks below need
      // both pointers.
      continue;
    }
    ASSERT_NE(codec, nullptr) << c.Name;
    EXPECT_STREQ(codec->name, c.Expected) << c.Name;
    // Names such as "aac" belong to an encoder and a decoder alike, so the name alone would not
    // show that the right one was returned.
    EXPECT_EQ(c.Encoder ? av_codec_is_encoder(codec) : av_codec_is_decoder(codec), 1) << c.Name;
  }
  // Every entry of the table leads to a codec this build has.
  for (const TLegacyCodecName& legacy : LegacyCodecNames()) {
    // Either side of a table entry may be null, meaning no replacement in that direction. The
    // library is asked directly here, so a target cannot pass by being an alias itself.
    if (legacy.Encoder) {
      EXPECT_NE(avcodec_find_encoder_by_name(legacy.Encoder), nullptr) << legacy.Name;
    }
    if (legacy.Decoder) {
      EXPECT_NE(avcodec_find_decoder_by_name(legacy.Decoder), nullptr) << legacy.Name;
    }
  }
  // The default audio of 3GP has no encoder here.
  ASSERT_NE(FindEncoderById(AV_CODEC_ID_AMR_NB), nullptr);
  // The codec id is AMR but the encoder found is AAC: callers must take the id from the encoder
  // they get back, not from the one they asked for.
  EXPECT_STREQ(FindEncoderById(AV_CODEC_ID_AMR_NB)->name, "aac");
  // The counterpart: an id that has an encoder of its own is not redirected.
  EXPECT_STREQ(FindEncoderById(AV_CODEC_ID_MP2)->name, "mp2");
}

// Today's encoders run at a desktop converter's speed; what the option text gave under an older name stays.
TEST(EncoderSpeed, TodaysEncodersGetDesktopSpeeds) {
  // "(none)" rows guard the other side: libx264 gets no preset from here, and mpeg4 gets no option
  // meant for another encoder.
  const struct {
    const char* Encoder;
    const char* Key;
    const char* Value;
  } cases[] = {
      {"libx265", "preset", "fast"},      {"libx265", "x265-params", "log-level=error"},
      {"libvpx-vp9", "cpu-used", "4"},    {"libvpx-vp9", "row-mt", "1"},
      {"libvpx", "deadline", "good"},     {"libsvtav1", "preset", "10"},
      {"libx264", "preset", "(none)"},    {"mpeg4", "cpu-used", "(none)"},
  };
  for (const auto& c : cases) {
    // No option is set on this object, so whatever appears in the dictionary was added by
    // EncoderOptions itself.
    TTestOptions t;
    TCodecContextPtr encoder = EncoderContext(c.Encoder);
    // Checks the codec and not the context, which is allocated even when the library lacks the
    // encoder.
    ASSERT_NE(encoder->codec, nullptr) << c.Encoder;
    EXPECT_EQ(Entry(t.EncoderOptions(encoder.get()), c.Key), c.Value) << c.Encoder << " " << c.Key;
  }
  TTestOptions given;
  EXPECT_TRUE(given.SetGenericOption("crf", "30"));
  TCodecContextPtr vp9 = EncoderContext("libvpx-vp9");
  const TDictionaryPtr options = given.EncoderOptions(vp9.get());
  // The given quality and the speed default must stand side by side: filling in cpu-used may not
  // replace or drop crf.
  EXPECT_EQ(Entry(options, "crf"), "30");
  EXPECT_EQ(Entry(options, "cpu-used"), "4");
}
