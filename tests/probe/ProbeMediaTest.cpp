// Real-world files (cameras, phones, muxers nobody here wrote) and the fixtures, checked against ffprobe.
#include <gtest/gtest.h>

#include "ProbeTestSupport.h"
#include "common/TestSupport.h"

namespace {

std::vector<std::string> MediaFiles() {
  std::vector<std::string> files;
  for (const std::string& f : FilesIn(MediaDir()))
    if (!f.ends_with(".md")) files.push_back(f);
  return files;
}

// Asking ffprobe takes a while for each file: the set is cut into a few parts that run side by side.
constexpr int kParts = 4;
class ProbeMediaPart : public testing::TestWithParam<int> {};

TEST_P(ProbeMediaPart, AgreesWithFfprobeOnStreamsAndDuration) {
  SKIP_WITHOUT_MEDIA();
  TCustomAVProbe probe;
  const std::vector<std::string> files = MediaFiles();
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < files.size(); i += kParts) {
    const std::string& path = files[i];
    SCOPED_TRACE(path);
    const TReference ref = AskFfprobe(path);
    const bool opened = probe.OpenFile(path);
    if (!ref.Opened) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(probe.LastError().rfind(path + ": ", 0), 0u) << probe.LastError();
      continue;
    }
    ASSERT_TRUE(opened) << probe.LastError();
    EXPECT_EQ(probe.VideoStreamCount(), ref.Video);
    EXPECT_EQ(probe.AudioStreamCount(), ref.Audio);
    EXPECT_EQ(probe.SubtitleStreamCount(), ref.Subtitle);
    TFileStreamInfo file;
    ASSERT_TRUE(probe.GetFileStreamInfo(file));
    if (ref.HasDuration)
      EXPECT_NEAR(file.Duration / 1e6, ref.Duration, 0.05);
    else
      EXPECT_EQ(file.Duration, -1);
    // The description carries the same duration the main window cuts out of it.
    const std::string text = probe.GetFormatInfoText();
    EXPECT_NE(text.find("\r\nDuration: " + std::string(ref.HasDuration ? "" : "N/A")), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ProbeMediaPart, testing::Range(0, kParts));

TEST(ProbeMedia, FirstPictureOfEveryVideoDecodes) {
  SKIP_WITHOUT_MEDIA();
  TAVProbe probe;
  for (const std::string& path : MediaFiles()) {
    if (path.find("/DAMAGED_") != std::string::npos) continue;  // they have a test of their own
    SCOPED_TRACE(path);
    if (!probe.OpenFile(path) || probe.VideoStreamCount() == 0) continue;
    TVideoStreamInfo video;
    ASSERT_TRUE(probe.GetVideoStreamInfo(video)) << probe.LastError();
    ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();
    TBitmap24 bitmap;
    ASSERT_TRUE(probe.GetBitmap(bitmap)) << probe.LastError();
    EXPECT_EQ(bitmap.Width(), video.Width);
    EXPECT_EQ(bitmap.Height(), video.Height);
    // A rewind gives the same first picture again.
    TBitmap24 again;
    ASSERT_TRUE(probe.Seek(0, 0)) << probe.LastError();
    ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();
    ASSERT_TRUE(probe.GetBitmap(again));
    EXPECT_TRUE(again == bitmap);
  }
}

}  // namespace
