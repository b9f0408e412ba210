// Conversions into every output family the profiles use, read back by ffprobe and by GStreamer: the small
// fixtures (one demuxer each), then the real-world files at a small size and a limited duration.
#include <gtest/gtest.h>

#include <filesystem>

#include "TranscodeTestSupport.h"
#include "common/TestSupport.h"
#include "ffbind/MyUtils.h"

namespace {
const TProfile Mp4{"MP4", ".mp4", "mp4", "libx264", "aac", "320x240", "25", 400000, 96000, 44100, 2, "",
                   "h264", "aac", "video/x-h264", "audio/mpeg, mpegversion=(int)4"};
const TProfile Avi{"AVI", ".avi", "avi", "mpeg4", "libmp3lame", "320x240", "25", 600000, 128000, 44100, 2, "DIVX",
                   "mpeg4", "mp3", "video/x-divx", "layer=(int)3"};
const TProfile Mpeg1{"MPEG-1 PS", ".mpg", "mpeg", "mpeg1video", "mp2", "352x240", "25", 1150000, 224000, 44100, 2, "",
                     "mpeg1video", "mp2", "video/mpeg, mpegversion=(int)1", "layer=(int)2"};
const TProfile Mpeg2{"MPEG-2 PS", ".vob", "vob", "mpeg2video", "mp2", "320x240", "25", 1500000, 192000, 48000, 2, "",
                     "mpeg2video", "mp2", "video/mpeg, mpegversion=(int)2", "layer=(int)2"};
const TProfile Asf{"ASF", ".wmv", "asf", "wmv2", "wmav2", "320x240", "25", 500000, 64000, 44100, 2, "",
                   "wmv2", "wmav2", "video/x-wmv, wmvversion=(int)2", "audio/x-wma, wmaversion=(int)2", 2048.0 / 44100};
const TProfile Flv{"FLV", ".flv", "flv", "flv", "libmp3lame", "320x240", "25", 500000, 64000, 44100, 2, "",
                   "flv1", "mp3", "video/x-flash-video", "layer=(int)3"};
const TProfile Mkv{"MKV", ".mkv", "matroska", "libx264", "aac", "320x240", "25", 400000, 96000, 48000, 2, "",
                   "h264", "aac", "video/x-h264", "audio/mpeg, mpegversion=(int)4"};
const TProfile Ogg{"Ogg", ".ogg", "ogg", "libtheora", "libvorbis", "320x240", "25", 400000, 96000, 44100, 2, "",
                   "theora", "vorbis", "video/x-theora", "audio/x-vorbis"};
const TProfile ThreeGp{"3GP", ".3gp", "3gp", "h263", "aac", "176x144", "15", 128000, 32000, 22050, 1, "",
                       "h263", "aac", "video/x-h263", "audio/mpeg, mpegversion=(int)4"};

struct TConversionCase {
  const char* Input;
  const TProfile* Profile;
  double Duration;
};

std::string CaseName(const std::string& input, const TProfile& profile) {
  std::string name = input + "_to_" + profile.Name;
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
  ASSERT_FALSE(task.Reports.empty());
  EXPECT_EQ(task.Reports.back().FileIndex, -1);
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
