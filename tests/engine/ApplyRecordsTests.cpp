// The order in which the engine applies a task's option records: a later step overrides an earlier one, so a
// field of the record wins over the same setting in the record's option text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "OptionTestSupport.h"

extern "C" {
#include <libavutil/opt.h>
}

// The same record goes into two fresh option sets, first with only its text and then with fields
// as well. The text stays in the record for the second run, so each value checked there shows a
// field beating a setting that is still present.
TEST(ApplyRecords, InputFieldsOverrideTheOptionText) {
  TInputOptions input;
  // The text mixes keys an input takes (f, vcodec, ss, programid) with keys it must pass over.
  // "ss" is in seconds, so 5 becomes 5000000 in StartTime, which counts microseconds.
  input.ExtOptions = "f=avi\nvcodec=mpeg4\nss=5\nprogramid=2\ns=320x240\nvpre=libx264-hq\nvfilters=hflip\nnewvideo=1";
  TTestOptions t;
  t.ApplyInputOptions(input);  // fields not given
  EXPECT_EQ(t.Options.ForcedFormat, "avi") << "an empty FileFormat keeps the text's format";
  EXPECT_EQ(t.Options.VideoCodecName, "mpeg4");
  EXPECT_EQ(t.Options.StartTime, 5000000);
  EXPECT_EQ(t.Options.ProgramId, 2);
  // Frame size, presets, filters and new streams are output matters.
  EXPECT_EQ(t.Options.FrameWidth, 0);
  // The preset named by vpre would change refs: the output cases below get 4 from the hq preset. A
  // value of 1 therefore shows that no preset was loaded.
  EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->refs, 1);
  EXPECT_TRUE(t.Options.VideoFilters.empty());
  EXPECT_TRUE(t.NewStreams.empty());

  input.FileFormat = "mpegts";
  // Fields are already in microseconds: 2000000 is 2 s and replaces the 5 s from the text.
  input.StartTime = 2000000;
  input.ProgramId = 7;
  TTestOptions u;
  u.ApplyInputOptions(input);
  EXPECT_EQ(u.Options.ForcedFormat, "mpegts");
  EXPECT_EQ(u.Options.StartTime, 2000000);
  EXPECT_EQ(u.Options.ProgramId, 7);
}

// Each row fills a new record, applies it to new options and tests the result, so rows do not
// depend on each other. Most rows put a setting in the text and a competing one in a field; the
// surviving value tells which step ran last.
TEST(ApplyRecords, OutputFieldsComeAfterTheOptionText) {
  struct TCase {
    const char* Name;
    std::function<void(TOutputOptions&)> Fill;
    std::function<bool(const TTestOptions&)> Check;
  } cases[] = {
      {"AudioSync 0 overrides async=1", [](auto& r) { r.ExtOptions = "async=1"; },
       [](auto& t) { return t.Options.AudioSyncMethod == 0; }},
      {"VideoSync -1 overrides vsync=2", [](auto& r) { r.ExtOptions = "vsync=2"; },
       [](auto& t) { return t.Options.VideoSyncMethod == -1; }},
      {"an empty language clears alang", [](auto& r) { r.ExtOptions = "alang=eng\nvlang=eng\nslang=eng"; },
       [](auto& t) { return t.Options.AudioLanguage.empty() && t.Options.VideoLanguage.empty() && t.Options.SubtitleLanguage.empty(); }},
      {"InputSync false overrides isync=1", [](auto& r) { r.ExtOptions = "isync=1"; },
       [](auto& t) { return !t.Options.InputSync; }},
      {"VideoCodec overrides vcodec", [](auto& r) { r.ExtOptions = "vcodec=libx264"; r.VideoCodec = "mpeg4"; },
       [](auto& t) { return t.Options.VideoCodecName == "mpeg4"; }},
      {"an empty codec keeps vcodec", [](auto& r) { r.ExtOptions = "vcodec=libx264\nacodec=copy"; },
       [](auto& t) { return t.Options.VideoCodecName == "libx264" && t.Options.AudioStreamCopy; }},
      {"codecs come before presets", [](auto& r) { r.VideoCodec = "libx264"; r.VideoPreset = "hq"; },
       [](auto& t) { return t.CodecSet(AVMEDIA_TYPE_VIDEO)->refs == 4; }},
      {"the preset field comes after vpre", [](auto& r) { r.ExtOptions = "vpre=libx264-hq"; r.VideoPreset = "libx264-normal"; },
       [](auto& t) { return t.CodecSet(AVMEDIA_TYPE_VIDEO)->refs == 2; }},
      {"option text comes after presets", [](auto& r) { r.ExtOptions = "refs=6"; r.VideoPreset = "libx264-hq"; },
       [](auto& t) { return t.CodecSet(AVMEDIA_TYPE_VIDEO)->refs == 6; }},
      {"GopSize overrides g", [](auto& r) { r.ExtOptions = "g=12"; r.GopSize = 25; },
       [](auto& t) { return t.CodecSet(AVMEDIA_TYPE_VIDEO)->gop_size == 25; }},
      {"rates go to the video set", [](auto& r) {
         // The seven numbers all differ, so a rate written to the wrong field, or to the audio set
         // instead of the video set, fails the check.
         r.VideoBitrate = 800000; r.VideoMaxRate = 900000; r.VideoMinRate = 100000; r.VideoBufferSize = 1000000;
         r.VideoBitrateTolerance = 50000; r.AudioBitrate = 96000; r.AudioBitrateTolerance = 3000;
       },
       [](auto& t) {
         const AVCodecContext* v = t.CodecSet(AVMEDIA_TYPE_VIDEO);
         const AVCodecContext* a = t.CodecSet(AVMEDIA_TYPE_AUDIO);
         return v->bit_rate == 800000 && v->rc_max_rate == 900000 && v->rc_min_rate == 100000 &&
                v->rc_buffer_size == 1000000 && v->bit_rate_tolerance == 50000 && a->bit_rate == 96000 &&
                a->bit_rate_tolerance == 3000;
       }},
      {"negative and zero fields change nothing", [](auto&) {},
       [](auto& t) {
         // Nothing is filled in, so these are the values the options start with. INT64_MAX as the
         // recording time means no limit; a field applied by mistake while not given would show up
         // here.
         return t.Options.AudioChannels == 2 && t.Options.AudioSampleRate == 44100 && t.Options.AudioVolume == 256 &&
                t.Options.MuxPreload == 0.5f && t.CodecSet(AVMEDIA_TYPE_VIDEO)->gop_size == 12 &&
                t.Options.GenericNames.empty() && t.Options.Metadata.empty() && t.Options.RecordingTime == INT64_MAX &&
                t.Options.RecordingTimestamp == 0 && t.Options.FramePadTop == 0;
       }},
      {"audio fields", [](auto& r) {
         // AudioVolume 0 counts as a given value and replaces vol=100. Zero is not treated as "not
         // given" for every field.
         r.ExtOptions = "ac=1\nar=8000\nvol=100";
         r.AudioChannels = 6; r.AudioSampleRate = 48000; r.AudioVolume = 0; r.DisableAudio = true; r.AudioTag = "mp4a";
       },
       [](auto& t) {
         return t.Options.AudioChannels == 6 && t.Options.AudioSampleRate == 48000 && t.Options.AudioVolume == 0 &&
                t.Options.AudioDisable && t.Options.AudioCodecTag == MKTAG('m', 'p', '4', 'a');
       }},
      {"a false switch does not clear the text's", [](auto& r) { r.ExtOptions = "an=1\nvn=1\nsn=1\ncopyts=1"; },
       [](auto& t) { return t.Options.AudioDisable && t.Options.VideoDisable && t.Options.SubtitleDisable && t.Options.CopyTs; }},
      {"mux fields", [](auto& r) { r.PacketSize = 2048; r.MuxRate = 10080000; r.MuxDelay = 0.3f; r.MuxPreload = 0.2f; },
       [](auto& t) {
         // The muxer options are held in a local because the entry returned by av_dict_get belongs
         // to the dictionary and is gone once that is freed. The mux rate is compared as text
         // since dictionary values are strings, while the packet size is a plain field of the
         // format context.
         TDictionaryPtr mux = t.MuxerOptions();
         return t.FormatSet()->packet_size == 2048u && std::string(av_dict_get(mux.get(), "muxrate", nullptr, 0)->value) == "10080000" &&
                t.Options.MuxMaxDelay == 0.3f && t.Options.MuxPreload == 0.2f;
       }},
      {"FileFormat overrides f", [](auto& r) { r.ExtOptions = "f=avi"; r.FileFormat = "matroska"; },
       [](auto& t) { return t.Options.ForcedFormat == "matroska"; }},
      {"rate and aspect", [](auto& r) { r.ExtOptions = "r=25\naspect=4:3"; r.FrameRate = "30000/1001"; r.FrameAspect = "1.7778"; },
       [](auto& t) { return t.Options.FrameRate.num == 30000 && t.Options.FrameAspectRatio == 1.7778; }},
      {"empty rate and aspect keep the text's", [](auto& r) { r.ExtOptions = "r=25\naspect=4:3"; },
       [](auto& t) { return t.Options.FrameRate.num == 25 && t.Options.FrameAspectRatio == 4.0 / 3; }},
      {"pads and pad colour", [](auto& r) {
         // The colour has red in its lowest byte, so 0x0000FF is pure red. The text's 16777215 is
         // white and must not survive, nor must its top pad of 10.
         r.ExtOptions = "padtop=10\npadcolor=16777215"; r.PadTop = 4; r.PadLeft = 2; r.PadColor = 0x0000FF;
       },
       [](auto& t) {
         // The colour is stored as luma and two chroma values. For pure red, luma is 0.299 * 255 =
         // 76, the blue difference is 128 - 43 = 85, and the red difference reaches the upper
         // limit of 255.
         return t.Options.FramePadTop == 4 && t.Options.FramePadLeft == 2 && t.Options.PadColor[0] == 76 &&
                t.Options.PadColor[1] == 85 && t.Options.PadColor[2] == 255;
       }},
      {"times", [](auto& r) { r.ExtOptions = "t=10\nss=1"; r.RecordingTime = 3000000; r.StartTime = 500000; },
       [](auto& t) { return t.Options.RecordingTime == 3000000 && t.Options.ProgressTotal == 3000000 && t.Options.StartTime == 500000; }},
      {"times not given keep the text's", [](auto& r) { r.ExtOptions = "t=10\nss=1"; },
       [](auto& t) { return t.Options.RecordingTime == 10000000 && t.Options.ProgressTotal == 10000000 && t.Options.StartTime == 1000000; }},
      {"video tag and filters", [](auto& r) { r.ExtOptions = "vtag=XVID\nvfilters=hflip"; r.VideoTag = "DIVX"; r.VideoFilters = "vflip"; },
       [](auto& t) { return t.Options.VideoCodecTag == MKTAG('D', 'I', 'V', 'X') && t.Options.VideoFilters == "vflip"; }},
      {"metadata", [](auto& r) {
         r.ExtOptions = "metadata=title=from text";
         // A track of 0 means none, so it adds no entry.
         r.Metadata.Year = 2009; r.Metadata.Track = 0; r.Metadata.Title = "Title"; r.Metadata.Genre = "Rock";
       },
       [](auto& t) {
         using P = std::pair<std::string, std::string>;
         // Entries are appended in order, not merged by key: the text's title comes first and the
         // field's title follows as a second entry. Comparing the whole vector also proves that
         // the track left nothing behind.
         return t.Options.Metadata ==
                std::vector<P>({P("title", "from text"), P("year", "2009"), P("title", "Title"), P("genre", "Rock")});
       }},
  };
  for (const TCase& c : cases) {
    TOutputOptions record;
    c.Fill(record);
    TTestOptions t;
    // An unexpected error is reported under the row's name, and the loop still goes on to the
    // remaining rows.
    EXPECT_EQ(ErrorOf([&] { t.ApplyOutputOptions(record); }), "") << c.Name;
    EXPECT_TRUE(c.Check(t)) << c.Name;
  }
}

// Crops are measured against the source picture, so they have to be applied before the output size
// replaces its dimensions.
TEST(ApplyRecords, CropsComeBeforeTheFrameSize) {
  TOutputOptions record;
  record.CropTop = 8;
  record.CropBottom = 8;
  record.FrameSize = "320x240";
  TTestOptions t;
  // The source size must be set before the record is applied. If 320x240 were set first and the
  // two bands of 8 then taken off, the height would end at 224 instead of 240.
  t.Options.FrameWidth = 720;
  t.Options.FrameHeight = 576;
  t.ApplyOutputOptions(record);
  EXPECT_EQ(t.Options.FrameTopBand, 8);
  EXPECT_EQ(t.Options.FrameBottomBand, 8);
  EXPECT_EQ(t.Options.FrameWidth, 320);
  EXPECT_EQ(t.Options.FrameHeight, 240);

  // The text's size also comes after the crops, and an empty FrameSize keeps it.
  TOutputOptions text;
  // The text names the size before the crop, yet the height stays 480 and does not drop to 380.
  text.ExtOptions = "s=640x480\ncroptop=100";
  TTestOptions u;
  u.Options.FrameWidth = 720;
  u.Options.FrameHeight = 576;
  u.ApplyOutputOptions(text);
  EXPECT_EQ(u.Options.FrameHeight, 480);
  EXPECT_EQ(u.Options.FrameTopBand, 100);

  TOutputOptions tooMuch;
  // Cropping all 720 columns leaves no picture, so the call must fail. Only the width is set,
  // because this check concerns the horizontal crop.
  tooMuch.CropLeft = 720;
  TTestOptions v;
  v.Options.FrameWidth = 720;
  EXPECT_EQ(ErrorOf([&] { v.ApplyOutputOptions(tooMuch); }),
            "Horizontal crop dimensions are outside the range of the original image.\n"
            "Remember to crop first and scale second.");
}

// The low-bitrate warning belongs to the option text: 500 given as a field is stored silently,
// while the same number as "vb=500" is reported.
TEST(ApplyRecords, BitrateFieldsDoNotWarn) {
  // The capture has to exist before the first apply call. It spans both, so the check for no
  // warning must come before the second call.
  TLogCapture log;
  TOutputOptions record;
  record.VideoBitrate = 500;
  TTestOptions t;
  t.ApplyOutputOptions(record);
  EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->bit_rate, 500);
  EXPECT_FALSE(log.Contains("bitrate parameter is set too low"));
  record.ExtOptions = "vb=500";
  // -1 marks the field as not given, leaving the text as the only source of the bitrate.
  record.VideoBitrate = -1;
  t.ApplyOutputOptions(record);
  EXPECT_TRUE(log.Contains("bitrate parameter is set too low"));
}

// The target supplies size and codec first, and every later step may replace them. In the fifth
// row the text's size and the codec field both win over target 3.
TEST(ApplyRecords, TargetComesFirst) {
  struct TCase {
    // TVNorm 1 forces PAL even at an input rate of 29.97. With 0 or 9 the norm is detected from
    // the input rate, and DefaultNorm decides only if the rate fits neither: 30000/1001 gives NTSC
    // (480x480) although the default is PAL, whereas 15 falls back to the default.
    int Target, TVNorm, DefaultNorm;
    AVRational InputRate;
    const char* Text;
    const char* VideoCodec;
    int Width, Height;
    const char* ExpectedCodec;
  } cases[] = {
      {3, 1, 1, {30000, 1001}, "", "", 720, 576, "mpeg2video"},            // PAL given
      {1, 0, 1, {15, 1}, "", "", 352, 288, "mpeg1video"},                  // nothing detected: DefaultNorm 1 is PAL
      {1, 0, 0, {15, 1}, "", "", 352, 240, "mpeg1video"},                  // else NTSC
      {2, 9, 1, {30000, 1001}, "", "", 480, 480, "mpeg2video"},            // other norms detect
      {3, 2, 1, {25, 1}, "s=352x288", "mpeg4", 352, 288, "mpeg4"},         // later steps override the target
      {4, 1, 1, {25, 1}, "", "", 0, 0, ""},                                // no such target
  };
  for (const TCase& c : cases) {
    TOutputOptions record;
    record.Target = c.Target;
    record.TVNorm = c.TVNorm;
    record.DefaultNorm = c.DefaultNorm;
    record.ExtOptions = c.Text;
    record.VideoCodec = c.VideoCodec;
    TTestOptions t;
    // Detection reads the rate already in the options, so it has to be set before the record is
    // applied.
    t.Options.FrameRate = c.InputRate;
    t.ApplyOutputOptions(record);
    EXPECT_EQ(t.Options.FrameWidth, c.Width) << "target " << c.Target << " norm " << c.TVNorm;
    EXPECT_EQ(t.Options.FrameHeight, c.Height) << "target " << c.Target << " norm " << c.TVNorm;
    EXPECT_EQ(t.Options.VideoCodecName, c.ExpectedCodec) << "target " << c.Target;
  }
}

TEST(ApplyRecords, MetadataTimestamp) {
  const char* oldZone = std::getenv("TZ");
  // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
  // pointer serves only to tell whether the variable was set.
  const std::string saved = oldZone ? oldZone : "";
  struct TCase {
    const char* Zone;
    double Timestamp;
    std::int64_t Expected;  // -1: none; 0: now
  } cases[] = {
      {"UTC", -1.0, -1},
      {"UTC", 25569.5, 43200},                // 1970-01-01 12:00 local
      {"Europe/Berlin", 25569.5, 39600},      // UTC+1 in winter
      {"Europe/Berlin", 40360.5, 1277978400}, // 2010-07-01 12:00, summer time UTC+2
      {"UTC", 0.0, 0},
  };
  for (const TCase& c : cases) {
    setenv("TZ", c.Zone, 1);
    // Makes the C library take up the new zone before the timestamp is converted.
    tzset();
    TOutputOptions record;
    record.Metadata.Timestamp = c.Timestamp;
    TTestOptions t;
    t.ApplyOutputOptions(record);
    // -1 and 0 in the table are markers, not results: -1 expects the timestamp to stay 0, and 0
    // expects the current time, with 2 s allowed for the run.
    if (c.Expected == -1)
      EXPECT_EQ(t.Options.RecordingTimestamp, 0) << c.Timestamp;
    else if (c.Expected == 0)
      EXPECT_NEAR(static_cast<double>(t.Options.RecordingTimestamp), static_cast<double>(std::time(nullptr)), 2.0);
    else
      EXPECT_EQ(t.Options.RecordingTimestamp, c.Expected) << c.Zone << " " << c.Timestamp;
  }
  // The zone is shared by the whole process, so it must be put back for later tests. A variable
  // that was unset is removed again, since an empty TZ is not the same as none. The loop uses only
  // EXPECT checks, so a failure still reaches this point.
  if (oldZone)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// One record is applied in two passes: the first takes the ordinary options and skips the
// new-stream lines, the second creates the streams and refuses to run without an output.
TEST(ApplyRecords, NewStreamLinesOnlyAfterTheOutputExists) {
  TOutputOptions record;
  // A stream line works with or without a value. "vn=1" is an ordinary option and must not create
  // a stream.
  record.ExtOptions = "newvideo\nnewaudio=1\nvn=1";
  TTestOptions t;
  t.ApplyOutputOptions(record);
  EXPECT_TRUE(t.NewStreams.empty());
  EXPECT_EQ(ErrorOf([&] { t.ApplyOutputStreamOptions(record); }), "At least one output file must be specified");
  t.HasOutput = true;
  t.ApplyOutputStreamOptions(record);
  // Streams follow the order of the lines. Exactly two entries also show that the refused call
  // added none.
  EXPECT_EQ(t.NewStreams, std::vector<AVMediaType>({AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}));
}
