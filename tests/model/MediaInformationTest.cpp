// The media information: values cut out of the probe's description text, the numbers of the first video and
// audio streams as the information window shows them, and the file's creation time.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "model/MediaInformation.h"
#include "probe/AVProbe.h"

namespace {

// A description as the probe writes it (lines end with "\r\n").
std::string Description(const std::string& bitRateLine) {
  return "File Name: /home/ann/Videos/holiday.mp4\r\n"
         "Format Name: mov,mp4,m4a,3gp,3g2,mj2\r\n"
         "Format Long Name: QuickTime / MOV\r\n"
         "File Size: 90.36 KB\r\n"
         "Duration: 00:00:02.000\r\n"
         "StartTime: 0.000000\r\n" +
         bitRateLine +
         "\r\n"
         "Stream #0[0x1](und), 1/12800: Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 320x240, "
         "25 fps\r\n"
         "Stream #1[0x2](und), 1/44100: Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 128 kb/s\r\n";
}

TVideoStreamInfo Video(int num, int den) {
  TVideoStreamInfo v;
  v.Width = 320;
  v.Height = 240;
  v.FrameRateNum = num;
  v.FrameRateDen = den;
  return v;
}

TAudioStreamInfo Audio(int bitRate, int sampleRate, int channels) {
  TAudioStreamInfo a;
  a.BitRate = bitRate;
  a.SampleRate = sampleRate;
  a.Channels = channels;
  return a;
}

TEST(MediaInformation, EveryFieldOfAVideoWithSound) {
  const TVideoStreamInfo video = Video(30000, 1001);
  const TAudioStreamInfo audio = Audio(128000, 44100, 2);
  const TMediaInformation info = DescribeMedia(Description("Bit Rate: 370 kb/s"), &video, &audio);
  EXPECT_EQ(info.FileName, "holiday.mp4");
  EXPECT_EQ(info.Folder, "/home/ann/Videos/");
  EXPECT_EQ(info.Duration, "00:00:02.000");
  EXPECT_EQ(info.BitRate, "370 kbps");
  EXPECT_EQ(info.FileSize, "90.36 KB");
  EXPECT_EQ(info.VideoCodec, "h264 (High) (avc1 / 0x31637661)");
  EXPECT_EQ(info.PictureSize, "320 X 240 pixels");
  EXPECT_EQ(info.FrameRate, "29.97 fps");
  EXPECT_EQ(info.AudioCodec, "aac (LC) (mp4a / 0x6134706D)");
  EXPECT_EQ(info.AudioBitRate, "128 kbps");
  EXPECT_EQ(info.SampleRate, "44100 Hz");
  EXPECT_EQ(info.Channels, "2");
}

TEST(MediaInformation, UnknownValuesAndMissingStreams) {
  // The overall bit rate the library does not know keeps its "N/A".
  EXPECT_EQ(DescribeMedia(Description("Bit Rate: N/A"), nullptr, nullptr).BitRate, "N/A kbps");

  // No sound: the audio numbers stay empty, and so does the codec the description does not name.
  const TVideoStreamInfo video = Video(25, 1);
  TMediaInformation info = DescribeMedia("File Name: /v/a.h264\r\nStream #0: Video: h264 (High), yuv420p\r\n", &video,
                                         nullptr);
  EXPECT_EQ(info.AudioCodec, "");
  EXPECT_EQ(info.AudioBitRate, "");
  EXPECT_EQ(info.SampleRate, "");
  EXPECT_EQ(info.Channels, "");
  EXPECT_EQ(info.VideoCodec, "h264 (High)");
  EXPECT_EQ(info.FrameRate, "25 fps");
  EXPECT_EQ(info.Duration, "");  // no such key: nothing of another file is left standing

  // Numbers the probe reports as unknown (-1) show as empty fields; no picture, no size or rate.
  const TAudioStreamInfo unknown = Audio(-1, -1, -1);
  info = DescribeMedia("File Name: /m/a.mp3\r\nStream #0: Audio: mp3, 44100 Hz\r\n", nullptr, &unknown);
  EXPECT_EQ(info.AudioCodec, "mp3");
  EXPECT_EQ(info.AudioBitRate, "");
  EXPECT_EQ(info.SampleRate, "");
  EXPECT_EQ(info.Channels, "");
  EXPECT_EQ(info.PictureSize, "");
  EXPECT_EQ(info.FrameRate, "");

  // A sound whose bit rate the libraries do not know (0) says so, as the overall bit rate does.
  const TAudioStreamInfo opus = Audio(0, 48000, 2);
  info = DescribeMedia("", nullptr, &opus);
  EXPECT_EQ(info.AudioBitRate, "N/A kbps");
  EXPECT_EQ(info.SampleRate, "48000 Hz");

  const TAudioStreamInfo odd = Audio(96500, 22050, 1);
  info = DescribeMedia("", nullptr, &odd);
  EXPECT_EQ(info.AudioBitRate, "96.5 kbps");
  EXPECT_EQ(info.SampleRate, "22050 Hz");
  EXPECT_EQ(info.Channels, "1");

  // A music file's cover picture has a size but no rate.
  TVideoStreamInfo cover = Video(90000, 1);
  cover.AttachedPicture = true;
  info = DescribeMedia("", &cover, nullptr);
  EXPECT_EQ(info.PictureSize, "320 X 240 pixels");
  EXPECT_EQ(info.FrameRate, "");
}

TEST(MediaInformation, FrameRatesHaveAtMostTwoDecimals) {
  const struct {
    int Num, Den;
    const char* Text;
  } cases[] = {{30000, 1001, "29.97"}, {25, 1, "25"},  {24000, 1001, "23.98"}, {50, 2, "25"},
               {12, 5, "2.4"},         {0, 1, ""},     {-1, -1, ""},          {25, 0, ""}};
  for (const auto& c : cases) EXPECT_EQ(FrameRateText(c.Num, c.Den), c.Text) << c.Num << "/" << c.Den;
}

TEST(MediaInformation, AValueRunsToItsTerminatorWithinTheSearchLimit) {
  std::string value = "untouched";
  EXPECT_FALSE(DescriptionValue("Duration: 00:00:01.000\r\n", "Bit Rate: ", '\r', DescriptionSearchLimit, value));
  EXPECT_EQ(value, "untouched");

  EXPECT_TRUE(DescriptionValue("x Video: mpeg4, yuv420p\r\n", "Video: ", ',', DescriptionSearchLimit, value));
  EXPECT_EQ(value, "mpeg4");
  // Without its terminator a value ends at the end of its line, never in the next one.
  EXPECT_TRUE(DescriptionValue("Audio: pcm_s16le\r\nStream #1: Video: x, y", "Audio: ", ',', DescriptionSearchLimit,
                               value));
  EXPECT_EQ(value, "pcm_s16le");
  // Only 51 characters from the start of the key are looked at.
  const std::string longCodec(80, 'c');
  EXPECT_TRUE(DescriptionValue("Video: " + longCodec + ", yuv420p", "Video: ", ',', DescriptionSearchLimit, value));
  EXPECT_EQ(value, longCodec.substr(0, DescriptionSearchLimit - 7));
  // The first occurrence counts.
  EXPECT_TRUE(DescriptionValue("Duration: 1\r\nDuration: 2\r\n", "Duration: ", '\r', DescriptionSearchLimit, value));
  EXPECT_EQ(value, "1");

  // A file name is a whole path, however deep the folder.
  std::string folder = "/";
  folder.append(300, 'd').append("/");
  const TMediaInformation info = DescribeMedia("File Name: " + folder + "clip.avi\r\nFile Size: 1 KB\r\n", nullptr,
                                               nullptr);
  EXPECT_EQ(info.Folder, folder);
  EXPECT_EQ(info.FileName, "clip.avi");
  EXPECT_EQ(info.FileSize, "1 KB");
}

TEST(MediaInformation, CreationTimeOfAFile) {
  const std::string file = TempDir("info") + "/made.txt";
  const std::int64_t before = std::time(nullptr);
  std::ofstream(file) << "x";
  TFileTime time;
  ASSERT_TRUE(FileCreationTime(file, time));
  EXPECT_GE(time.Seconds, before - 2);
  EXPECT_LE(time.Seconds, std::time(nullptr) + 2);
  EXPECT_FALSE(FileCreationTime(file + ".missing", time));

  EXPECT_TRUE(std::regex_match(CreationTimeText(time.Seconds), std::regex(R"(\d{4}-\d\d-\d\d,\d\d:\d\d:\d\d)")));
  // Local time: in a zone two hours ahead of UTC, midnight UTC is two in the morning.
  const char* oldZone = std::getenv("TZ");
  const std::string saved = oldZone ? oldZone : "";
  setenv("TZ", "EET-2", 1);
  tzset();
  EXPECT_EQ(CreationTimeText(365 * 86400), "1971-01-01,02:00:00");
  if (oldZone)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
