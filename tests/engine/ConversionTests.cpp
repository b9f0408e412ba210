// Conversions into every output family the profiles use, read back by ffprobe and by GStreamer: the small
// fixtures (one demuxer each), then the real-world files at a small size and a limited duration.
#include <gtest/gtest.h>

#include <filesystem>

#include "TranscodeTestSupport.h"
#include "common/TestSupport.h"
#include "ffbind/MyUtils.h"
#include "ffbind/UnicodeProtocol.h"

namespace {
// Runs conversions through the engine and compares each result with the profile that asked for it.
// A profile holds both sides of a test: the encoder settings that OutputFor turns into output
// options, and the codec names and caps the written file should show. A case pairs an input with a
// profile; the test body sets up a task, runs it and hands the output to ExpectConverted.
// SetUpTask and RunTask return an error text, empty on success, and a task is run only after its
// setup succeeded. The last test also changes the name code page, which is shared state, and puts
// it back before it checks anything.
const TProfile Mp4{"MP4", ".mp4", "mp4", "libx264", "aac", "320x240", "25", 400000, 96000, 44100, 2, "",
                   "h264", "aac", "video/x-h264", "audio/mpeg, mpegversion=(int)4"};
const TProfile Avi{"AVI", ".avi", "avi", "mpeg4", "libmp3lame", "320x240", "25", 600000, 128000, 44100, 2, "DIVX",
                   "mpeg4", "mp3", "video/x-divx", "layer=(int)3"};
const TProfile Mpeg1{"MPEG-1 PS", ".mpg", "mpeg", "mpeg1video", "mp2", "352x240", "25", 1150000, 224000, 44100, 2, "",
                     "mpeg1video", "mp2", "video/mpeg, mpegversion=(int)1", "layer=(int)2"};
const TProfile Mpeg2{"MPEG-2 PS", ".vob", "vob", "mpeg2video", "mp2", "320x240", "25", 1500000, 192000, 48000, 2, "",
                     "mpeg2video", "mp2", "video/mpeg, mpegversion=(int)2", "layer=(int)2"};
// The final value, 2048 / 44100, is about 0.046 seconds; the other profiles leave that field out
// and take its default.
const TProfile Asf{"ASF", ".wmv", "asf", "wmv2", "wmav2", "320x240", "25", 500000, 64000, 44100, 2, "",
                   "wmv2", "wmav2", "video/x-wmv, wmvversion=(int)2", "audio/x-wma, wmaversion=(int)2", 2048.0 / 44100};
const TProfile Flv{"FLV", ".flv", "flv", "flv", "libmp3lame", "320x240", "25", 500000, 64000, 44100, 2, "",
                   "flv1", "mp3", "video/x-flash-video", "layer=(int)3"};
const TProfile Mkv{"MKV", ".mkv", "matroska", "libx264", "aac", "320x240", "25", 400000, 96000, 48000, 2, "",
                   "h264", "aac", "video/x-h264", "audio/mpeg, mpegversion=(int)4"};
const TProfile Ogg{"Ogg", ".ogg", "ogg", "libtheora", "libvorbis", "320x240", "25", 400000, 96000, 44100, 2, "",
                   "theora", "vorbis", "video/x-theora", "audio/x-vorbis"};
// H.263 in its basic form knows only a few fixed picture sizes, and 176x144 is one of them, so
// this size cannot be changed freely.
const TProfile ThreeGp{"3GP", ".3gp", "3gp", "h263", "aac", "176x144", "15", 128000, 32000, 22050, 1, "",
                       "h263", "aac", "video/x-h263", "audio/mpeg, mpegversion=(int)4"};

// The profile is held by pointer, so it has to be one of the constants above, which outlive the
// registered cases.
struct TConversionCase {
  const char* Input;
  const TProfile* Profile;
  double Duration;
};

// Googletest accepts only letters, digits and underscores in a case name, so everything else is
// replaced: "odd_321x241.mp4" with the profile "3GP" gives "odd_321x241_mp4_to_3GP", and "MPEG-1
// PS" ends as "MPEG_1_PS".
std::string CaseName(const std::string& input, const TProfile& profile) {
  std::string name = input + "_to_" + profile.Name;
  // The cast matters because isalnum is undefined for a negative char, which a byte above 127 is
  // where char is signed.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class FixtureConversion : public testing::TestWithParam<TConversionCase> {};

TEST_P(FixtureConversion, IsReadBackByBothReaders) {
  const TConversionCase& c = GetParam();
  const std::string output = TempDir("conv") + "/out" + c.Profile->Extension;
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {FixturePath(c.Input)}, OutputFor(*c.Profile, output)), "");
  ASSERT_EQ(RunTask(task), "");
  EXPECT_TRUE(task.Finished());
  ExpectConverted(output, *c.Profile, c.Duration, true, true);
  // Must stop the test when there are no reports, since back() on an empty list is undefined.
  ASSERT_FALSE(task.Reports.empty());
  // The closing report carries -1 instead of the index of a file.
  EXPECT_EQ(task.Reports.back().FileIndex, -1);
  // There is one output, so the total must equal its size on disk. A closing report made before
  // the last bytes were written would fall short here.
  EXPECT_EQ(task.Reports.back().TotalSize, FileSizeOf(output));
}

// Each fixture's demuxer and decoders once, each output family once.
INSTANTIATE_TEST_SUITE_P(Formats, FixtureConversion,
                         testing::Values(TConversionCase{"h264_aac.mp4", &Avi, 2.0},
                                         TConversionCase{"mpeg4_mp3.avi", &Mp4, 2.0},
                                         TConversionCase{"wmv2_wma.asf", &Flv, 2.0},
                                         TConversionCase{"flv1_mp3.flv", &Asf, 2.0},
                                         TConversionCase{"theora_vorbis.ogg", &Mpeg1, 2.0},
                                         TConversionCase{"two_video.mkv", &Mpeg2, 2.0},
                                         TConversionCase{"mpeg2_mp2.mpg", &Mkv, 2.0},
                                         TConversionCase{"h264_aac.mkv", &Ogg, 2.0},
                                         TConversionCase{"odd_321x241.mp4", &ThreeGp, 2.0}),
                         [](const testing::TestParamInfo<TConversionCase>& info) {
                           return CaseName(info.param.Input, *info.param.Profile);
                         });
}  // namespace

namespace {
// The flags say which streams the output must have, which can differ from what the source holds.
// Rows are filled by position, so a row that sets AudioSync has to spell out Subtitles and Seconds
// as well, as in "-1, 2, 1".
struct TRealWorldCase {
  const char* File;
  const TProfile* Profile;
  bool HasVideo, HasAudio;
  int Subtitles = -1;     // subtitle streams expected in the output (-1: not checked)
  double Seconds = 2;     // converted from the start
  // Passed on to the output options; any value other than 0 also makes the test expect no offset
  // between sound and pictures.
  int AudioSync = 0;
};

// Works on a copy, because the profiles are shared by all cases. Only the picture size changes, so
// the codec names and caps to expect stay valid.
TProfile Small(const TProfile& profile) {
  TProfile small = profile;
  // 160x120 is not among the fixed H.263 sizes, so the 3GP profile keeps its 176x144.
  if (profile.Format != "3gp") small.FrameSize = "160x120";
  return small;
}

class RealWorldConversion : public testing::TestWithParam<TRealWorldCase> {};

// The first two seconds of each file, at a small picture size: every demuxer and decoder of the real-world
// set feeds an encoder and a muxer. Audio-only files go into the same video formats and give audio-only files.
TEST_P(RealWorldConversion, IsReadBackByBothReaders) {
  // Comes before the probe, which needs the media file to be there.
  SKIP_WITHOUT_MEDIA();
  const TRealWorldCase& c = GetParam();
  const TProfile profile = Small(*c.Profile);
  const std::string input = MediaPath(c.File);
  const TMediaFacts source = ProbeMedia(input);
  // The expected duration and offset are taken from this probe, so without it there is nothing to
  // compare with.
  ASSERT_TRUE(source.Ok) << source.Error;
  // A source shorter than the limit ends by itself: with a limit of 2, a 10-second source is
  // expected to give 2 seconds and a 1.5-second one 1.5.
  const double expected = std::min(source.Duration, c.Seconds);
  // A source whose sound starts later than its pictures keeps that offset (without audio synchronisation).
  double offset = 0;
  const TStreamFacts* video = source.First("video");
  const TStreamFacts* audio = source.First("audio");
  // Sound starting at 0.5 and pictures at 0.1 give 0.4; the value is negative when the sound comes
  // first. HasVideo is asked as well as the stream, since a case that expects audio only may still
  // have a picture stream in its source.
  if (c.HasVideo && video && audio && !c.AudioSync) offset = audio->Start - video->Start;
  const std::string output = TempDir("real") + "/out" + profile.Extension;
  TOutputOptions options = OutputFor(profile, output);
  // The limit is in microseconds: 2 becomes 2000000 and 2.25 becomes 2250000.
  options.RecordingTime = static_cast<std::int64_t>(c.Seconds * 1000000);
  options.AudioSync = c.AudioSync;
  TTestTranscoder task;
  ASSERT_EQ(SetUpTask(task, {input}, options), "");
  // Known after setup, before anything runs. The total is the limit itself, even where the source
  // is shorter.
  EXPECT_EQ(task.ProgressTotal(), options.RecordingTime);
  ASSERT_EQ(RunTask(task), "");
  EXPECT_TRUE(task.Finished());
  ExpectConverted(output, profile, expected, c.HasVideo, c.HasAudio, offset);
  // 0 is a real expectation, that no subtitle stream was written; only a negative count skips the
  // check.
  if (c.Subtitles >= 0) {
    EXPECT_EQ(ProbeMedia(output).Count("subtitle"), c.Subtitles);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Media, RealWorldConversion,
    testing::Values(TRealWorldCase{"avi_xvid-asp_mp3_320x240_mencoder.avi", &Mp4, true, true},
                    TRealWorldCase{"asf_msmpeg4v3_wmav2_160x120.asf", &Avi, true, true, -1, 2.25, 1},
                    TRealWorldCase{"wmv_wmv3_wmav2_320x240_95s.wmv", &Flv, true, true},
                    TRealWorldCase{"flv_vp6f_mp3_352x288.flv", &Asf, true, true},
                    TRealWorldCase{"flv_h264_aac_1080x720.flv", &Ogg, true, true},
                    TRealWorldCase{"mkv_h264_2xaac_8xsrt-subs_commentary.mkv", &Mkv, true, true, 1},
                    TRealWorldCase{"mkv_h264_vorbis_chapters_attachment_2006.mkv", &Mp4, true, true},
                    TRealWorldCase{"mkv_hevc-main10_176x144_tiny.mkv", &ThreeGp, true, false},
                    TRealWorldCase{"webm_vp9_opus_webvtt-subs_320x180.webm", &Mkv, true, true, 1},
                    TRealWorldCase{"webm_vp8_1080p60_vorbis-5.1.webm", &Avi, true, true},
                    TRealWorldCase{"webm_vp9_odd-size_161x121.webm", &Ogg, true, false},
                    TRealWorldCase{"mov_ipad2_h264_aac_568x320_rotate180_tags.mov", &Mpeg2, true, true},
                    TRealWorldCase{"mov_iphone14pro_hevc-main10-hlg_aac_rotate90_gps.mov", &Mp4, true, true},
                    TRealWorldCase{"mp4_android-phone_h264_4k60_vfr_rotate90_aac.mp4", &Flv, true, true},
                    TRealWorldCase{"mp4_mpeg4-asp_aac_190x240_quicktime.mp4", &Asf, true, true},
                    TRealWorldCase{"mov_mjpeg_pcm-u8_640x480_camera.mov", &Avi, true, true},
                    TRealWorldCase{"3gp_h263_amr-nb_176x144_phone.3gp", &ThreeGp, true, true, -1, 2, 1},
                    TRealWorldCase{"mts_avchd_h264_1080i-tff_ac3.mts", &Mpeg1, true, true},
                    TRealWorldCase{"vob_mpeg2_mp2_dvd-navpacks_640x426.vob", &Mkv, true, true},
                    TRealWorldCase{"rm_realvideo1_ac3-dnet_352x288.rm", &Mp4, true, true},
                    TRealWorldCase{"ogv_theora_vorbis_640x480.ogv", &Mpeg2, true, true},
                    TRealWorldCase{"mxf_mpeg2_720x576_pal.mxf", &Ogg, true, false},
                    TRealWorldCase{"audio_mp3_id3v2-musicbrainz-tags_cover_48k.mp3", &Mp4, false, true},
                    TRealWorldCase{"audio_aac_he-aacv2_adts.aac", &Flv, false, true},
                    TRealWorldCase{"audio_m4a_aac_iphone-voice-memo.m4a", &Asf, false, true},
                    TRealWorldCase{"audio_wav_float32_5.1_extensible.wav", &Mpeg2, false, true},
                    TRealWorldCase{"audio_wma_wmav2_44k_stereo_tagged.wma", &Ogg, false, true},
                    TRealWorldCase{"audio_flac_picard-tags_2covers.flac", &Mkv, false, true},
                    TRealWorldCase{"audio_ac3_5.1_48k.ac3", &Avi, false, true},
                    TRealWorldCase{"audio_ape_monkeys-audio_44k_stereo.ape", &ThreeGp, false, true},
                    TRealWorldCase{"audio_opus_ogg_48k_stereo.opus", &Mp4, false, true},
                    TRealWorldCase{"audio_amr-nb_8k_mono.amr", &Mpeg2, false, true},
                    TRealWorldCase{"audio_aiff_pcm16be_id3_cover.aiff", &Flv, false, true},
                    TRealWorldCase{"audio_mka_aac_44k_stereo_tagged.mka", &Asf, false, true},
                    TRealWorldCase{"audio_mpc_musepack-sv8_44k_stereo.mpc", &Mkv, false, true},
                    TRealWorldCase{"audio_wv_wavpack_apev2-tags_2attachments.wv", &Ogg, false, true}),
    [](const testing::TestParamInfo<TRealWorldCase>& info) {
      // The name comes from the file alone, unlike CaseName. A second row for the same file would
      // give a duplicate name, which googletest rejects, so the profile would have to be added to
      // the name first.
      std::string name = info.param.File;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });
}  // namespace

namespace {
// Names that the 8-bit code page cannot write travel through the engine's own file access, in and out.
TEST(WideNames, AreReadAndWrittenInAnyCodePage) {
  // Kept so that the tests after this one run with the code page they expect.
  const std::string saved = NameCodePage();
  // This is the formal name of plain ASCII, which has neither the accented letters nor the
  // Japanese characters used in the names below.
  SetNameCodePage("ANSI_X3.4-1968");
  const std::string dir = TempDir("wide");
  const std::string output = dir + "/sortie_ünïcödé_日本.mp4";
  // Declared outside the block so that a failure can be carried past the restoring call and
  // checked there.
  std::string error;
  {
    // The block destroys the task, and with it whatever it still holds open, while the ASCII code
    // page is in force.
    TTestTranscoder task;
    error = SetUpTask(task, {FixturePath("vidéo_ünïcödé_日本.mp4")}, OutputFor(Mp4, output));
    if (error.empty()) error = RunTask(task);
  }
  // Has to precede the assertion: a failing ASSERT returns from the test at once and would leave
  // ASCII set for the tests that follow.
  SetNameCodePage(saved);
  ASSERT_EQ(error, "");
  ExpectConverted(output, Mp4, 1.0, true, true);
}
}  // namespace
