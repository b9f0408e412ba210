// The option vocabulary: defaults, value rules, effects, errors and option texts.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "OptionTestSupport.h"
#include "common/TestSupport.h"
#include "engine/BitstreamFilters.h"
#include "engine/OptionValues.h"

extern "C" {
#include <libavutil/opt.h>
}

// Applies options by name and value to a TTestOptions and compares what comes out: fields of its
// Options, the codec sets of the library, the text of a thrown error, or captured log lines.
// Single options go through ApplyOption; whole texts go through ApplyOptionText, which takes the
// lines of one group per call, with groups 0 to 5 in use here. The larger tables build a new
// object per row, so no row sees the settings of another. The log sink and the numeric locale
// belong to the whole process, so the tests that change them put them back.
TEST(OptionState, FreshTaskHasTheDefaults) {
  TTestOptions t;
  const TOptionState& o = t.Options;
  EXPECT_EQ(o.FrameWidth, 0);
  EXPECT_EQ(o.FrameRate.num, 0);
  // A zero denominator is the state without a frame rate. The empty value of "r" gives the same
  // denominator in the table of settings further down.
  EXPECT_EQ(o.FrameRate.den, 0);
  EXPECT_EQ(o.FramePixFmt, -1);
  EXPECT_EQ(o.AudioSampleFmt, -1);
  // Black in limited range, where luma starts at 16. ColorToYUV gives luma 0 for 0x000000 instead,
  // so an untouched pad colour and an explicit black differ.
  EXPECT_EQ(o.PadColor[0], 16);
  EXPECT_EQ(o.PadColor[1], 128);
  EXPECT_EQ(o.PadColor[2], 128);
  // The index follows the options that set it: 0 for "vframes", 1 for "aframes" and 2 for
  // "dframes". INT_MAX means no practical limit.
  EXPECT_EQ(o.MaxFrames[0], INT_MAX);
  EXPECT_EQ(o.MaxFrames[2], INT_MAX);
  EXPECT_EQ(o.IntraDcPrecision, 8);
  EXPECT_EQ(o.TopFieldFirst, -1);
  EXPECT_EQ(o.LoopOutput, -1);
  EXPECT_EQ(o.AudioSampleRate, 44100);
  EXPECT_EQ(o.AudioChannels, 2);
  // The Given flags separate a default rate or channel count from one that was asked for. The
  // numbers alone cannot show this, because 44100 and 2 may also be requested.
  EXPECT_FALSE(o.AudioSampleRateGiven);
  EXPECT_FALSE(o.AudioChannelsGiven);
  EXPECT_TRUE(o.AutoRotate);
  EXPECT_FLOAT_EQ(o.AudioQScale, -99999);
  EXPECT_FLOAT_EQ(o.MuxPreload, 0.5f);
  EXPECT_FLOAT_EQ(o.MuxMaxDelay, 0.7f);
  // Without "t" the recording time has no practical end and ProgressTotal stays at -1. Giving "t"
  // sets both to the same number of microseconds.
  EXPECT_EQ(o.RecordingTime, INT64_MAX);
  EXPECT_EQ(o.VideoSyncMethod, -1);
  EXPECT_EQ(o.AudioSyncMethod, 0);
  EXPECT_FLOAT_EQ(o.AudioDriftThreshold, 0.1f);
  EXPECT_FLOAT_EQ(o.DtsDeltaThreshold, 10);
  EXPECT_EQ(o.AudioVolume, 256);
  EXPECT_EQ(o.Verbose, 1);
  EXPECT_EQ(o.ThreadCount, 0) << "codecs use every core";
  EXPECT_EQ(o.ProgressTotal, -1);
  EXPECT_EQ(t.ScalerFlags(), SWS_BICUBIC);
  // One codec set per kind, with that kind's defaults.
  for (int kind = 0; kind < CodecKindCount; ++kind) EXPECT_EQ(o.CodecSets[kind]->codec_type, kind);
  // These two are libavcodec's own defaults for a codec context, which shows that the sets start
  // from the library's values and not from zeroed memory.
  EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->bit_rate, 200000);
  EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->gop_size, 12);
  ASSERT_NE(t.FormatSet(), nullptr);
  ASSERT_NE(t.ScalerSet(), nullptr);
}

// Changes one setting for each way of storing it: a plain field, a list of pairs, a library option
// kept in a codec set, and a list of filters. A new kind of storage that the reset must clear
// belongs here too.
TEST(OptionState, ResetRestoresDefaultsAndFreshHolders) {
  TTestOptions t;
  t.ApplyOption("ar", "22050");
  t.ApplyOption("metadata", "title=x");
  t.ApplyOption("g", "99");
  t.ApplyOption("vbsf", "dump_extra");
  t.ResetOptions();
  EXPECT_EQ(t.Options.AudioSampleRate, 44100);
  EXPECT_TRUE(t.Options.Metadata.empty());
  EXPECT_TRUE(t.Options.GenericNames.empty());
  EXPECT_TRUE(t.Options.BitstreamFilters[0].empty());
  // Back from 99 to the library's default, so the codec sets are reset along with the plain
  // fields.
  EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->gop_size, 12);
}

// Every error of the vocabulary, with its exact text.
TEST(OptionVocabulary, ErrorsHaveTheirTexts) {
  // The rows also fix the limits of the checks. The range of qscale excludes 0 and includes values
  // up to 255, so "0" and "255.5" both fail. A stream index must lie from 0 to 19, because 20 and
  // -1 get the same error. A crop fails when it is not smaller than the size left: a fresh state
  // has height 0, so even "croptop=0" is refused.
  struct TCase {
    const char* Name;
    // An integer must fill the whole value, so "12 " fails on its trailing blank, while the table
    // of settings shows " 1.5 " accepted as a floating point number. The matrix errors count
    // coefficients from 0: in "1,2,3" the number at index 2 is read, but no comma follows it.
    const char* Value;
    // Some messages quote the value as given and some a cleaned form. The filter name loses its
    // surrounding blanks, whereas the "vhook" message keeps both blanks of its value after the one
    // that belongs to the text.
    const char* Message;
  } cases[] = {
      {"threads", "2", "TODO: option - threads"},
      {"v", "abc", "'abc' is not a valid integer value"},
      {"vframes", "12 ", "'12 ' is not a valid integer value"},
      {"ar", "1.5", "'1.5' is not a valid integer value"},
      {"aq", "1,5", "'1,5' is not a valid floating point value"},
      {"muxdelay", "", "'' is not a valid floating point value"},
      {"qscale", "0", "qscale must be > 0.0 and <= 255"},
      {"qscale", "255.5", "qscale must be > 0.0 and <= 255"},
      {"pass", "3", "pass number can be only 1 or 2"},
      {"r", "fast", "Incorrect frame rate"},
      {"s", "12", "Incorrect frame size"},
      {"aspect", "4:0", "Incorrect aspect ratio specification."},
      {"aspect", "wide", "Incorrect aspect ratio specification."},
      {"pix_fmt", "nosuch", "Unknown pixel format requested: nosuch"},
      {"vtag", "DIV", "video tag parameter must be 4 chars"},
      {"atag", "mp4aa", "audio tag parameter must be 4 chars"},
      {"stag", "x", "subtitle tag parameter must be 4 chars"},
      {"metadata", "foo", "Missing ="},
      {"itsscale", "20:1.5", "stream index over MAX_STREAMS(20)"},
      {"itsscale", "-1:1.5", "stream index over MAX_STREAMS(20)"},
      {"t", "soon", "Invalid duration specification for t: soon"},
      {"ss", "1:2:3:4", "Invalid duration specification for ss: 1:2:3:4"},
      {"timestamp", "yesterday", "Invalid date specification for timestamp: yesterday"},
      {"intra_matrix", "1,2,3", "Syntax error in matrix \"1,2,3\" at coeff 2"},
      {"inter_matrix", "", "Syntax error in matrix \"\" at coeff 0"},
      {"vbsf", " nosuch_filter ", "Unknown bitstream filter nosuch_filter"},
      {"newvideo", "", "At least one output file must be specified"},
      {"newsubtitle", "1", "At least one output file must be specified"},
      {"croptop", "0", "Vertical crop dimensions are outside the range of the original image.\n"
                       "Remember to crop first and scale second."},
      {"cropleft", "1", "Horizontal crop dimensions are outside the range of the original image.\n"
                        "Remember to crop first and scale second."},
      {"target", "pal-laserdisc", "Unknown target type"},
      {"vhook", "  ", "Failed to add video hook function:   "},
      {"loglevel", "loud", "'loud' is not a valid integer value"},
  };
  for (const TCase& c : cases) {
    TTestOptions t;
    // The whole text is compared. A row that throws nothing yields "", and another exception type
    // yields a marked text, so both fail here as well.
    EXPECT_EQ(ErrorOf([&] { t.ApplyOption(c.Name, c.Value); }), c.Message) << c.Name << "=" << c.Value;
  }
}

// What each option sets (no errors).
TEST(OptionVocabulary, OptionsSetTheirSettings) {
  // Each row pairs one option with a predicate over the resulting state. The predicates are
  // generic lambdas whose parameter type comes from the signature of Check, which spares naming
  // the state type in every row.
  struct TCase {
    const char* Name;
    // Not every switch looks at its value: "xerror" and "copyts" turn on even with "0", whereas
    // "re", "vn" and "autorotate" obey it. An empty value also counts as on for "vn" and "hex".
    // Values out of range may be dropped without an error: a negative pad leaves 0, and "ar=0" or
    // "ac=-1" leave both the default and its Given flag alone.
    const char* Value;
    // Times are kept in microseconds, so "-0.5" becomes -500000, but the recording timestamp is in
    // whole seconds: one day and 10.6 seconds is 86410.6, rounded to 86411. A tag packs its first
    // letter into the lowest byte, so "DIVX" is 0x58564944, with 0x44 for "D". The size limit
    // needs 64 bits, as 5000000000 does not fit into 32.
    std::function<bool(const TOptionState&)> Check;
  } cases[] = {
      {"v", "-1", [](auto& o) { return o.Verbose == -1; }},
      {"xerror", "0", [](auto& o) { return o.ExitOnError; }},
      {"f", "avi", [](auto& o) { return o.ForcedFormat == "avi" && !o.PgmYuvMode; }},
      {"f", "pgmyuv", [](auto& o) { return o.ForcedFormat == "image2" && o.PgmYuvMode; }},
      {"t", "00:00:10.5", [](auto& o) { return o.RecordingTime == 10500000 && o.ProgressTotal == 10500000; }},
      {"ss", "5", [](auto& o) { return o.StartTime == 5000000; }},
      {"itsoffset", "-0.5", [](auto& o) { return o.InputTsOffset == -500000; }},
      {"fs", "5000000000", [](auto& o) { return o.LimitFileSize == 5000000000LL; }},
      {"timestamp", "1970-01-02T00:00:10.6Z", [](auto& o) { return o.RecordingTimestamp == 86411; }},
      {"metadata", "title=a=b", [](auto& o) {
         // The split is at the first "=", so later ones stay in the value: "title=a=b" gives the
         // key "title" and the value "a=b".
         return o.Metadata.size() == 1 && o.Metadata[0].first == "title" && o.Metadata[0].second == "a=b";
       }},
      {"vframes", "100", [](auto& o) { return o.MaxFrames[0] == 100; }},
      {"aframes", "50", [](auto& o) { return o.MaxFrames[1] == 50; }},
      {"dframes", "7", [](auto& o) { return o.MaxFrames[2] == 7; }},
      {"dump", "1", [](auto& o) { return o.DoPktDump; }},
      {"hex", "", [](auto& o) { return o.DoHexDump; }},
      {"re", "0", [](auto& o) { return !o.RateEmu; }},
      {"loop_input", "yes", [](auto& o) { return o.LoopInput; }},
      {"loop_output", "3", [](auto& o) { return o.LoopOutput == 3; }},
      {"vsync", "2", [](auto& o) { return o.VideoSyncMethod == 2; }},
      {"async", "1", [](auto& o) { return o.AudioSyncMethod == 1; }},
      {"adrift_threshold", "0.25", [](auto& o) { return o.AudioDriftThreshold == 0.25f; }},
      {"dts_delta_threshold", "2.5e1", [](auto& o) { return o.DtsDeltaThreshold == 25.0f; }},
      {"vglobal", "1", [](auto& o) { return o.VideoGlobalHeader == 1; }},
      {"copyts", "0", [](auto& o) { return o.CopyTs; }},
      {"shortest", "1", [](auto& o) { return o.OptShortest; }},
      {"programid", "4", [](auto& o) { return o.ProgramId == 4; }},
      {"copyinkf", "1", [](auto& o) { return o.CopyInitialNonKeyframes == 1; }},
      {"isync", "1", [](auto& o) { return o.InputSync; }},
      {"muxdelay", "0.2", [](auto& o) { return o.MuxMaxDelay == 0.2f; }},
      {"muxpreload", " 1.5 ", [](auto& o) { return o.MuxPreload == 1.5f; }},
      {"r", "30000/1001", [](auto& o) { return o.FrameRate.num == 30000 && o.FrameRate.den == 1001; }},
      {"r", "29.97", [](auto& o) { return std::fabs(av_q2d(o.FrameRate) - 29.97) < 1e-9; }},
      {"r", "ntsc", [](auto& o) { return o.FrameRate.num == 30000 && o.FrameRate.den == 1001; }},
      {"r", "", [](auto& o) { return o.FrameRate.den == 0; }},
      {"s", "640x480", [](auto& o) { return o.FrameWidth == 640 && o.FrameHeight == 480; }},
      {"s", "vga", [](auto& o) { return o.FrameWidth == 640 && o.FrameHeight == 480; }},
      {"s", "", [](auto& o) { return o.FrameWidth == 0; }},
      {"aspect", "16:9", [](auto& o) { return std::fabs(o.FrameAspectRatio - 16.0 / 9) < 1e-9; }},
      {"aspect", "1.5", [](auto& o) { return o.FrameAspectRatio == 1.5; }},
      {"aspect", "", [](auto& o) { return o.FrameAspectRatio == 0; }},
      {"pix_fmt", "yuv422p", [](auto& o) { return o.FramePixFmt == AV_PIX_FMT_YUV422P; }},
      {"pix_fmt", "list", [](auto& o) { return o.FramePixFmt == AV_PIX_FMT_NONE; }},
      {"padtop", "8", [](auto& o) { return o.FramePadTop == 8; }},
      {"padbottom", "-2", [](auto& o) { return o.FramePadBottom == 0; }},
      {"padleft", "4", [](auto& o) { return o.FramePadLeft == 4; }},
      {"padright", "6", [](auto& o) { return o.FramePadRight == 6; }},
      {"padcolor", "255", [](auto& o) { return o.PadColor[0] == 76 && o.PadColor[1] == 85 && o.PadColor[2] == 255; }},
      {"intra", "1", [](auto& o) { return o.IntraOnly; }},
      {"vn", "", [](auto& o) { return o.VideoDisable; }},
      {"vn", "0", [](auto& o) { return !o.VideoDisable; }},
      {"vdt", "8", [](auto& o) { return o.VideoDiscard == 8; }},
      {"qscale", "3.5", [](auto& o) { return o.VideoQScale == 3.5f; }},
      {"rc_override", "0,100,2/101,200,-50", [](auto& o) { return o.VideoRcOverride == "0,100,2/101,200,-50"; }},
      {"vcodec", "mpeg4", [](auto& o) { return o.VideoCodecName == "mpeg4" && !o.VideoStreamCopy; }},
      {"vcodec", "copy", [](auto& o) { return o.VideoCodecName.empty() && o.VideoStreamCopy; }},
      {"acodec", "copy", [](auto& o) { return o.AudioCodecName.empty() && o.AudioStreamCopy; }},
      {"scodec", "mov_text", [](auto& o) { return o.SubtitleCodecName == "mov_text"; }},
      {"me_threshold", "3", [](auto& o) { return o.MeThreshold == 3; }},
      {"sameq", "1", [](auto& o) { return o.SameQuality; }},
      {"pass", "2", [](auto& o) { return o.DoPass == 2; }},
      {"passlogfile", "/tmp/log", [](auto& o) { return o.PassLogFileName == "/tmp/log"; }},
      {"deinterlace", "1", [](auto& o) { return o.DoDeinterlace; }},
      {"psnr", "1", [](auto& o) { return o.DoPsnr; }},
      {"vstats_file", "/tmp/v.log", [](auto& o) { return o.VStatsFileName == "/tmp/v.log"; }},
      {"vstats", "", [](auto& o) {
         // The name is generated, so only its shape can be checked: "/vstats_" (8 characters),
         // then 6 more characters, then ".log" (4). Searching from the end keeps a similar
         // directory name earlier in the path from matching.
         const std::string& n = o.VStatsFileName;
         const std::size_t at = n.rfind("/vstats_");
         return at != std::string::npos && n.size() == at + 8 + 6 + 4 && n.compare(n.size() - 4, 4, ".log") == 0;
       }},
      {"vfilters", "hflip", [](auto& o) { return o.VideoFilters == "hflip"; }},
      {"top", "1", [](auto& o) { return o.TopFieldFirst == 1; }},
      {"dc", "10", [](auto& o) { return o.IntraDcPrecision == 10; }},
      {"vtag", "DIVX", [](auto& o) { return o.VideoCodecTag == 0x58564944u; }},
      {"atag", "", [](auto& o) { return o.AudioCodecTag == 0; }},
      {"stag", "tx3g", [](auto& o) { return o.SubtitleCodecTag == MKTAG('t', 'x', '3', 'g'); }},
      {"vlang", "eng", [](auto& o) { return o.VideoLanguage == "eng"; }},
      {"qphist", "1", [](auto& o) { return o.QpHist; }},
      {"force_fps", "1", [](auto& o) { return o.ForceFps; }},
      {"vc", "2", [](auto& o) { return o.VideoChannel == 2; }},
      {"tvstd", "pal", [](auto& o) { return o.VideoStandard == "pal"; }},
      {"noautorotate", "1", [](auto& o) { return !o.AutoRotate; }},
      {"autorotate", "0", [](auto& o) { return !o.AutoRotate; }},
      {"autorotate", "1", [](auto& o) { return o.AutoRotate; }},
      {"aq", "4", [](auto& o) { return o.AudioQScale == 4.0f; }},
      {"ar", "22050", [](auto& o) { return o.AudioSampleRate == 22050 && o.AudioSampleRateGiven; }},
      {"ar", "0", [](auto& o) { return o.AudioSampleRate == 44100 && !o.AudioSampleRateGiven; }},
      {"ac", "1", [](auto& o) { return o.AudioChannels == 1 && o.AudioChannelsGiven; }},
      {"ac", "-1", [](auto& o) { return o.AudioChannels == 2 && !o.AudioChannelsGiven; }},
      {"an", "1", [](auto& o) { return o.AudioDisable; }},
      {"vol", "512", [](auto& o) { return o.AudioVolume == 512; }},
      {"alang", "ger", [](auto& o) { return o.AudioLanguage == "ger"; }},
      {"sample_fmt", "s16", [](auto& o) { return o.AudioSampleFmt == AV_SAMPLE_FMT_S16; }},
      {"sample_fmt", "bogus", [](auto& o) { return o.AudioSampleFmt == AV_SAMPLE_FMT_NONE; }},
      {"sn", "1", [](auto& o) { return o.SubtitleDisable; }},
      {"slang", "fre", [](auto& o) { return o.SubtitleLanguage == "fre"; }},
      {"absf", "aac_adtstoasc", [](auto& o) {
         // The lists are indexed 0 for "vbsf", 1 for "absf" and 2 for "sbsf".
         return o.BitstreamFilters[1].size() == 1 && o.BitstreamFilters[1][0].Name == "aac_adtstoasc";
       }},
      {"sbsf", "noise=100", [](auto& o) {
         // The "=" separates the filter's name from its arguments. With nothing before it, as in
         // "=dump_extra", or with an empty value, no filter is added and no error is raised.
         return o.BitstreamFilters[2].size() == 1 && o.BitstreamFilters[2][0].Name == "noise" &&
                o.BitstreamFilters[2][0].Args == "100";
       }},
      {"vbsf", "=dump_extra", [](auto& o) { return o.BitstreamFilters[0].empty(); }},
      {"vbsf", "", [](auto& o) { return o.BitstreamFilters[0].empty(); }},
  };
  for (const TCase& c : cases) {
    TTestOptions t;
    // The error is checked before the state, so a row that throws shows its message and not just a
    // failed predicate.
    EXPECT_EQ(ErrorOf([&] { t.ApplyOption(c.Name, c.Value); }), "") << c.Name << "=" << c.Value;
    EXPECT_TRUE(c.Check(t.Options)) << c.Name << "=" << c.Value;
  }
}

TEST(OptionVocabulary, InformationalOptionsOnlyLog) {
  // Captures from debug level up, so the information lines asked for below reach it. It must exist
  // before the first option is applied.
  TLogCapture log;
  TTestOptions t;
  for (const char* name : {"L", "h", "version", "formats", "codecs", "bsfs", "protocols", "filters", "i", "y", "benchmark"}) {
    t.ApplyOption(name, "whatever");
    EXPECT_TRUE(log.Contains(std::string("Do nothing: option - ") + name, llInfo)) << name;
  }
  t.ApplyOption("timelimit", "10");
  EXPECT_TRUE(log.Contains("Warning: -timelimit not implemented on Windows", llWarning));
  t.ApplyOption("f", "pgmyuv");
  EXPECT_TRUE(log.Contains("pgmyuv format is deprecated, use image2", llInfo));
  // The list of formats is measured as growth from here, because the lines of the earlier options
  // are still in the capture.
  const std::size_t before = log.Lines.size();
  t.ApplyOption("pix_fmt", "list");
  EXPECT_GT(log.Lines.size(), before + 50) << "one line per pixel format";
  EXPECT_TRUE(log.Contains("yuv420p"));
}

TEST(OptionVocabulary, LogLevelGoesToTheLogSink) {
  // The sink is shared by the whole process, so its level is kept for the end of the test. The
  // checks use EXPECT, which lets the test run on to the restoring line after a failed one.
  const TLogLevel old = Logger().LogLevel();
  TTestOptions t;
  t.ApplyOption("loglevel", "error");
  EXPECT_EQ(Logger().LogLevel(), llError);
  // A number is accepted as well as a name; 40 is libavutil's value for its verbose level.
  t.ApplyOption("loglevel", "40");
  EXPECT_EQ(Logger().LogLevel(), llVerbose);
  Logger().SetLogLevel(old);
}

// A map is a file and a stream, optionally followed by a second pair naming the stream to
// synchronise with. Without that pair the mapped stream is its own reference, so "1:2" is stored
// as 1, 2, 1, 2.
TEST(OptionVocabulary, StreamMapsAndMetadataMaps) {
  TTestOptions t;
  t.ApplyOption("map", "1:2");         // sync = mapped stream
  // Read as file 0, stream 1, synchronised with file 1, stream 0.
  t.ApplyOption("map", "0.1:1.0");     // any one separator after each number
  t.ApplyOption("map", "0x1:010");     // C number syntax: hexadecimal, octal
  t.ApplyOption("map_meta_data", "1:0");
  // A fatal check, because the lines below index into the list.
  ASSERT_EQ(t.Options.StreamMaps.size(), 3u);
  const TStreamMap& a = t.Options.StreamMaps[0];
  EXPECT_EQ(std::vector<int>({a.FileIndex, a.StreamIndex, a.SyncFileIndex, a.SyncStreamIndex}), std::vector<int>({1, 2, 1, 2}));
  const TStreamMap& b = t.Options.StreamMaps[1];
  EXPECT_EQ(std::vector<int>({b.FileIndex, b.StreamIndex, b.SyncFileIndex, b.SyncStreamIndex}), std::vector<int>({0, 1, 1, 0}));
  const TStreamMap& c = t.Options.StreamMaps[2];
  // "0x1" is 1 and the octal "010" is 8, not 10.
  EXPECT_EQ(std::vector<int>({c.FileIndex, c.StreamIndex}), std::vector<int>({1, 8}));
  ASSERT_EQ(t.Options.MetadataMaps.size(), 1u);
  // The output file comes first in the value and the input file second.
  EXPECT_EQ(t.Options.MetadataMaps[0].OutFile, 1);
  EXPECT_EQ(t.Options.MetadataMaps[0].InFile, 0);
}

TEST(OptionVocabulary, TimestampScaleBelongsToTheNextInput) {
  TTestOptions t;
  // Files count from 0, so with three already opened the next input has index 3. The 1 in the
  // value selects the stream within that file, which gives the entry [3][1].
  t.Inputs = 3;
  t.ApplyOption("itsscale", "1:2.5");
  EXPECT_EQ(t.Options.InputTsScale[3][1], 2.5);
  // An entry without a scale holds 0, here that of a file opened earlier.
  EXPECT_EQ(t.Options.InputTsScale[0][1], 0);
}

TEST(OptionVocabulary, CropsReduceTheFrameAndSizeComesAfter) {
  TTestOptions t;
  // The size is set directly because a fresh state has 0 by 0, and a crop measured against that
  // fails.
  t.Options.FrameWidth = 720;
  t.Options.FrameHeight = 576;
  t.ApplyOption("croptop", "8");
  t.ApplyOption("cropbottom", "-1");  // negative: ignored
  t.ApplyOption("cropleft", "16");
  // 576 less the 8 cropped at the top. The negative bottom crop took nothing away and left its
  // band at 0.
  EXPECT_EQ(t.Options.FrameHeight, 568);
  EXPECT_EQ(t.Options.FrameTopBand, 8);
  EXPECT_EQ(t.Options.FrameBottomBand, 0);
  EXPECT_EQ(t.Options.FrameWidth, 704);
  EXPECT_EQ(t.Options.FrameLeftBand, 16);
  // The crop is measured against what is left.
  EXPECT_NE(ErrorOf([&] { t.ApplyOption("cropbottom", "568"); }), "");
  // A size given after the crops replaces the reduced size as it stands: 320x240 is not made
  // smaller by the bands, and the bands are kept. This is why cropping has to come before scaling.
  t.ApplyOption("s", "320x240");
  EXPECT_EQ(t.Options.FrameWidth, 320);
  EXPECT_EQ(t.Options.FrameHeight, 240);
  EXPECT_EQ(t.Options.FrameTopBand, 8);

  // A crop equal to the full height is refused too, since no row would remain: the crop must be
  // strictly smaller than what is left.
  TTestOptions full;
  full.Options.FrameHeight = 576;
  EXPECT_EQ(ErrorOf([&] { full.ApplyOption("croptop", "576"); }),
            "Vertical crop dimensions are outside the range of the original image.\n"
            "Remember to crop first and scale second.");
}

TEST(OptionVocabulary, QuantiserMatrices) {
  std::string values;
  // Builds "1,2,...,64" without a comma at the end, so the coefficient at index i is i + 1.
  for (int i = 1; i <= 64; ++i) values += std::to_string(i) + (i < 64 ? "," : "");
  TTestOptions t;
  t.ApplyOption("intra_matrix", values);
  ASSERT_TRUE(t.Options.IntraMatrix.has_value());
  EXPECT_EQ((*t.Options.IntraMatrix)[0], 1);
  EXPECT_EQ((*t.Options.IntraMatrix)[63], 64);
  EXPECT_FALSE(t.Options.InterMatrix.has_value());
  // 63 numbers: the comma before the missing 64th is what is missing.
  values = values.substr(0, values.rfind(','));
  // Cutting at the last comma leaves the numbers 1 to 63 at indices 0 to 62. The number at index
  // 62 is read, but the comma that must follow it is absent, so the error names 62.
  EXPECT_EQ(ErrorOf([&] { t.ApplyOption("inter_matrix", values); }),
            "Syntax error in matrix \"" + values + "\" at coeff 62");
}

// The lowest byte of the colour is red and the third byte is blue. The result is full range: white
// has luma 255, and pure red has 0.299 * 255, rounded to 76. Greys keep both chroma values at 128,
// and the blue case reaches the upper end of 255 in U.
TEST(OptionVocabulary, PadColourToYUV) {
  struct TCase {
    std::uint32_t Color;
    int Y, U, V;
  } cases[] = {{0x000000, 0, 128, 128},   {0xFFFFFF, 255, 128, 128}, {0x0000FF, 76, 85, 255},
               {0x00FF00, 150, 43, 21},  {0xFF0000, 29, 255, 107},  {0x808080, 128, 128, 128}};
  for (const TCase& c : cases) {
    int yuv[3];
    ColorToYUV(c.Color, yuv);
    EXPECT_EQ(std::vector<int>(yuv, yuv + 3), std::vector<int>({c.Y, c.U, c.V})) << std::hex << c.Color;
  }
}

TEST(OptionVocabulary, BitstreamFiltersAreMadeForTheirStream) {
  // The option only records name and arguments. The filter contexts are made later, once the
  // parameters and time base of a stream are known, and the list keeps the order in which the
  // options were given.
  TTestOptions t;
  t.ApplyOption("vbsf", "noise=100");
  t.ApplyOption("vbsf", "dump_extra");
  ASSERT_EQ(t.Options.BitstreamFilters[0].size(), 2u);
  AVCodecParameters* par = avcodec_parameters_alloc();
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = AV_CODEC_ID_MPEG4;
  TBsfContextPtr noise = CreateBitstreamFilter(t.Options.BitstreamFilters[0][0], par, {1, 25});
  TBsfContextPtr dump = CreateBitstreamFilter(t.Options.BitstreamFilters[0][1], par, {1, 25});
  // Released before the fatal checks, which would otherwise return without freeing it. What
  // follows reads only the filter contexts.
  avcodec_parameters_free(&par);
  ASSERT_TRUE(noise);
  ASSERT_TRUE(dump);
  std::uint8_t* amount = nullptr;
  // Read from the filter's private data, where its own options live. av_opt_get returns an
  // allocated string that the caller has to free.
  ASSERT_GE(av_opt_get(noise->priv_data, "amount", 0, &amount), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(amount), "100") << "a value without a name goes to the first option";
  av_free(amount);
}

TEST(OptionVocabulary, FrameHookModules) {
  TTestOptions t;
  // Words are split at blanks, and the double blank before "-t" makes no empty word.
  t.ApplyOption("vhook", "/opt/hooks/drawtext.so -f font.ttf  -t hello");
  EXPECT_EQ(t.HookWords, std::vector<std::string>({"/opt/hooks/drawtext.so", "-f", "font.ttf", "-t", "hello"}));
  // Once the value contains "|", the bars separate the words and blanks belong to them, which
  // allows a path such as "/opt/my hooks/logo.so". The empty parts at the end are dropped.
  t.ApplyOption("vhook", "/opt/my hooks/logo.so|-x|10||");
  EXPECT_EQ(t.HookWords, std::vector<std::string>({"/opt/my hooks/logo.so", "-x", "10"}));
  EXPECT_TRUE(t.Options.UsingFrameHooks);
  ASSERT_EQ(t.Options.FrameHookModules.size(), 2u);
  // The list keeps the value as it was given, not the split words.
  EXPECT_EQ(t.Options.FrameHookModules[1].Value, "/opt/my hooks/logo.so|-x|10||");

  // One module name and 70 arguments make 71 words. The request is cut to 64 without an error.
  std::string many = "m.so";
  for (int i = 0; i < 70; ++i) many += " a" + std::to_string(i);
  t.ApplyOption("vhook", many);
  EXPECT_EQ(t.HookWords.size(), 64u);

  TTestOptions refused;
  // A negative answer to the request becomes an error carrying the original value, and
  // UsingFrameHooks must stay off.
  refused.HookResult = -1;
  EXPECT_EQ(ErrorOf([&] { refused.ApplyOption("vhook", "missing.so x"); }),
            "Failed to add video hook function: missing.so x");
  EXPECT_FALSE(refused.Options.UsingFrameHooks);
}

TEST(OptionVocabulary, NewStreamsGoToTheLastOutput) {
  TTestOptions t;
  // Without an output these same options fail, as the table of errors shows.
  t.HasOutput = true;
  t.ApplyOption("newaudio", "");
  t.ApplyOption("newvideo", "");
  EXPECT_EQ(t.NewStreams, std::vector<AVMediaType>({AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_VIDEO}));
}

// The number is stored exactly as given, even when it looks like kilobits: 500 stays 500 and is
// not multiplied. Only a warning is logged. "b" and "vb" both end in the video set, "ab" in the
// audio set.
TEST(OptionVocabulary, BitrateWarningForKilobitMistakes) {
  struct TCase {
    const char* Name;
    const char* Value;
    AVMediaType Kind;
    std::int64_t Expected;
    bool Warns;
  } cases[] = {{"vb", "500", AVMEDIA_TYPE_VIDEO, 500, true},
               {"b", "999", AVMEDIA_TYPE_VIDEO, 999, true},
               {"b", "64000", AVMEDIA_TYPE_VIDEO, 64000, false},
               {"ab", "128", AVMEDIA_TYPE_AUDIO, 128, true},
               {"ab", "128000", AVMEDIA_TYPE_AUDIO, 128000, false}};
  for (const TCase& c : cases) {
    // A capture of its own for each row, so that the warning of one row cannot satisfy or spoil
    // the next.
    TLogCapture log;
    TTestOptions t;
    t.ApplyOption(c.Name, c.Value);
    EXPECT_EQ(t.CodecSet(c.Kind)->bit_rate, c.Expected) << c.Name << "=" << c.Value;
    // Compared with the expected flag, so an unwanted warning fails the row just as a missing one
    // does.
    EXPECT_EQ(log.Contains("WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s",
                           llWarning),
              c.Warns)
        << c.Name << "=" << c.Value;
  }
}

TEST(OptionVocabulary, ParseTime) {
  TTestOptions t;
  // One hour, two minutes and 3.5 seconds are 3723.5 seconds, given in microseconds. The last
  // argument selects a duration (true) or a date (false); a date counts from 1970. The first
  // argument is the option name that appears in the error text.
  EXPECT_EQ(t.ParseTime("t", "1:02:03.5", true), 3723500000LL);
  EXPECT_EQ(t.ParseTime("t", "90", true), 90000000LL);
  EXPECT_EQ(t.ParseTime("timestamp", "1970-01-01T00:01:00Z", false), 60000000LL);
  EXPECT_EQ(ErrorOf([&] { t.ParseTime("itsoffset", "x", true); }), "Invalid duration specification for itsoffset: x");
}

// Option texts: lines, groups, case of names, untrimmed values.
TEST(OptionText, LineBreaksOfEveryKind) {
  // The marker "<CRLF>" written out in the text counts as a line break, and so does a lone
  // carriage return. The last row adds blanks and breaks at both ends and an empty line in the
  // middle, none of which may disturb the three options.
  struct TCase {
    const char* Text;
  } cases[] = {{"vn=1\r\nan\r\nvol=300"}, {"vn=1\nan\nvol=300"}, {"vn=1\ran\rvol=300"},
               {"vn=1<CRLF>an<CRLF>vol=300"}, {"  \r\nvn=1<CRLF>an\r\n\nvol=300\r\n  "}};
  for (const TCase& c : cases) {
    TTestOptions t;
    t.ApplyOptionText(c.Text, 5);
    EXPECT_TRUE(t.Options.VideoDisable) << c.Text;
    EXPECT_TRUE(t.Options.AudioDisable) << c.Text << ": a line without \"=\" is a name with an empty value";
    EXPECT_EQ(t.Options.AudioVolume, 300) << c.Text;
  }
}

TEST(OptionText, NamesAreLoweredValuesKeptAsTheyAre) {
  TTestOptions t;
  // Only the part before the first "=" is lowered. The metadata key "Title" is already part of the
  // value, so it keeps its capital, and the blank in " DIV" counts as one of the four characters a
  // tag needs.
  t.ApplyOptionText("Vn=1\nMETADATA=Title= x \nVTAG= DIV", 5);
  EXPECT_TRUE(t.Options.VideoDisable);
  ASSERT_EQ(t.Options.Metadata.size(), 1u);
  EXPECT_EQ(t.Options.Metadata[0].first, "Title");
  EXPECT_EQ(t.Options.Metadata[0].second, " x ");
  EXPECT_EQ(t.Options.VideoCodecTag, MKTAG(' ', 'D', 'I', 'V'));

  // The same name given directly is not in the vocabulary, and no library option either.
  TTestOptions direct;
  // An unknown name is passed over without an exception, so lowering the case is the work of
  // ApplyOptionText alone.
  direct.ApplyOption("Vn", "1");
  EXPECT_FALSE(direct.Options.VideoDisable);
  // A name is not trimmed: " vn" is not "vn" (only the whole text is trimmed once).
  TTestOptions spaced;
  spaced.ApplyOptionText("an=1\n vn=1", 5);
  EXPECT_TRUE(spaced.Options.AudioDisable);
  EXPECT_FALSE(spaced.Options.VideoDisable);
}

TEST(OptionText, EachGroupTakesItsOwnLines) {
  // Holds at least one line for each group: "newvideo" for 0, "vpre" for 1, the codecs for 2, the
  // size for 3, the filters for 4 and "vn" for 5. A pass must skip the lines of the other groups,
  // so most predicates also check that a setting from another group is still untouched.
  const std::string text =
      "newvideo=1\nvpre=libx264-hq\nvcodec=libx264\ns=320x240\nvfilters=hflip\nvn=1\nacodec=mp2\n";
  struct TCase {
    int Group;
    std::function<bool(const TTestOptions&)> Check;
  } cases[] = {
      {0, [](auto& t) { return t.NewStreams.size() == 1 && t.Options.VideoCodecName.empty(); }},
      {1, [](auto& t) { return t.CodecSet(AVMEDIA_TYPE_VIDEO)->refs == 4 && t.Options.VideoCodecName.empty(); }},
      {2, [](auto& t) { return t.Options.VideoCodecName == "libx264" && t.Options.AudioCodecName == "mp2" && !t.Options.VideoDisable; }},
      {3, [](auto& t) { return t.Options.FrameWidth == 320 && t.Options.VideoCodecName.empty(); }},
      {4, [](auto& t) { return t.Options.VideoFilters == "hflip" && t.Options.FrameWidth == 0; }},
      {5, [](auto& t) { return t.Options.VideoDisable && t.Options.VideoCodecName.empty() && t.NewStreams.empty(); }},
  };
  for (const TCase& c : cases) {
    TTestOptions t;
    // The "newvideo" line of group 0 needs an output to go to.
    t.HasOutput = true;
    t.ApplyOptionText(text, c.Group);
    EXPECT_TRUE(c.Check(t)) << "group " << c.Group;
  }
  // Several passes over one text apply every line exactly once.
  TTestOptions all;
  all.HasOutput = true;
  // The metadata line and the "newvideo" line add an entry each time they are applied, so a line
  // taken by two groups would show up as a count of 2.
  for (int group = 0; group <= 5; ++group) all.ApplyOptionText(text + "metadata=k=v", group);
  EXPECT_EQ(all.Options.Metadata.size(), 1u);
  EXPECT_EQ(all.NewStreams.size(), 1u);
}

// Decimal numbers are read with "." whatever the user's locale; a locale with "," is made for the test.
TEST(OptionValues, NumbersIgnoreTheLocale) {
  const std::string dir = TempDir("locale");
  int status = 0;
  // Compiles the locale into a temporary directory, so the test does not depend on which locales
  // the system has installed.
  RunCommand("localedef -i de_DE -f ISO-8859-1 " + ShellQuote(dir + "/de_DE.ISO-8859-1") + " 2>/dev/null", &status);
  // The C library's setlocale looks in LOCPATH for compiled locales. The variable is needed for
  // that one call only and is removed straight after it.
  setenv("LOCPATH", dir.c_str(), 1);
  // Only the number format changes; the other locale categories stay as they were.
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.ISO-8859-1") != nullptr;
  unsetenv("LOCPATH");
  if (!german) GTEST_SKIP() << "no locale with a decimal comma can be made here (localedef)";
  ASSERT_EQ(*std::localeconv()->decimal_point, ',');

  TTestOptions t;
  t.ApplyOption("aq", "2.5");
  t.ApplyOption("r", "29.97");
  t.ApplyOption("i_qfactor", "0.71");
  t.ApplyOption("qcomp", "0.6");
  // The comma is refused even now that it is the decimal sign of the active locale.
  EXPECT_EQ(ErrorOf([&] { t.ApplyOption("muxdelay", "0,5"); }), "'0,5' is not a valid floating point value");
  TCodecContextPtr encoder(avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MPEG4)));
  // Copied while the comma locale is still active, so the transfer to the encoder is checked under
  // it as well as the parsing.
  t.CopyGenericOptions(encoder.get(), t.CodecSet(AVMEDIA_TYPE_VIDEO), 17);
  // Back to "C" before the comparisons, so a failing one cannot leave the comma locale to later
  // tests.
  std::setlocale(LC_NUMERIC, "C");

  EXPECT_EQ(t.Options.AudioQScale, 2.5f);
  EXPECT_NEAR(av_q2d(t.Options.FrameRate), 29.97, 1e-9);
  EXPECT_FLOAT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->i_quant_factor, 0.71f);
  EXPECT_FLOAT_EQ(encoder->i_quant_factor, 0.71f);
  EXPECT_FLOAT_EQ(encoder->qcompress, 0.6f);
}
