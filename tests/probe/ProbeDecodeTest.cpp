// Seeking and decoding pictures into bitmaps.
#include <cstdlib>

#include <gtest/gtest.h>

#include "ProbeTestSupport.h"
#include "common/TestSupport.h"

namespace {

// The first picture of a file as ffmpeg itself turns it into BGR bytes, top row first.
std::string ReferencePicture(const std::string& path) {
  return RunCommand("ffmpeg -v error -nostdin -i " + ShellQuote(path) +
                    " -frames:v 1 -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
}

// Mean and largest difference between our bitmap and ffmpeg's picture.
void ExpectSamePicture(const TBitmap24& bitmap, const std::string& reference) {
  const int w = bitmap.Width(), h = bitmap.Height();
  ASSERT_EQ(reference.size(), static_cast<std::size_t>(w) * h * 3);
  long long sum = 0;
  int largest = 0;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < w * 3; ++x) {
      const int d = std::abs(int{row[x]} - int{static_cast<std::uint8_t>(reference[static_cast<std::size_t>(y) * w * 3 + x])});
      sum += d;
      largest = std::max(largest, d);
    }
  }
  EXPECT_LT(static_cast<double>(sum) / (w * h * 3.0), 1.5);
  EXPECT_LT(largest, 48);
}

TEST(ProbeDecode, PicturesMatchWhatFfmpegDecodes) {
  for (const char* name : {"h264_aac.mp4", "odd_321x241.mp4", "mpeg4_mp3.avi"}) {
    SCOPED_TRACE(name);
    const std::string path = FixturePath(name);
    TAVProbe probe;
    ASSERT_TRUE(probe.OpenFile(path)) << probe.LastError();
    TBitmap24 bitmap;
    EXPECT_FALSE(probe.GetBitmap(bitmap));
    EXPECT_EQ(probe.LastError(), "picture not ready, please decode first");
    ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();
    ASSERT_TRUE(probe.GetBitmap(bitmap));
    TVideoStreamInfo video;
    ASSERT_TRUE(probe.GetVideoStreamInfo(video));
    EXPECT_EQ(bitmap.Width(), video.Width);
    EXPECT_EQ(bitmap.Height(), video.Height);
    ExpectSamePicture(bitmap, ReferencePicture(path));
    EXPECT_TRUE(probe.LastPicture().KeyFrame);
    EXPECT_EQ(probe.LastPicture().PictureType, 1);
    EXPECT_EQ(probe.LastPicture().Time, 0);
  }
}

// A video stored sideways: every picture comes out as it is shown, the same as ffmpeg (which turns pictures
// upright by default) gives it, with the size the stream information reports.
void ExpectUprightPictures(const std::string& path, int width, int height, bool wholeClip) {
  SCOPED_TRACE(path);
  TAVProbe probe;
  ASSERT_TRUE(probe.OpenFile(path)) << probe.LastError();
  TVideoStreamInfo video;
  ASSERT_TRUE(probe.GetVideoStreamInfo(video));
  EXPECT_EQ(video.Width, width);
  EXPECT_EQ(video.Height, height);
  TBitmap24 bitmap;
  ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();
  ASSERT_TRUE(probe.GetBitmap(bitmap));
  EXPECT_EQ(probe.LastPicture().Width, width);
  EXPECT_EQ(probe.LastPicture().Height, height);
  ExpectSamePicture(bitmap, ReferencePicture(path));
  if (!wholeClip) return;
  // The last picture of the file too (held back by the decoder until the end), and the first after a rewind.
  int pictures = 1;
  while (probe.DecodeNextFrame(-1)) ++pictures;
  EXPECT_GT(pictures, 1);
  ASSERT_TRUE(probe.GetBitmap(bitmap));
  EXPECT_EQ(bitmap.Width(), width);
  ASSERT_TRUE(probe.Seek(0, 0)) << probe.LastError();
  ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();
  ASSERT_TRUE(probe.GetBitmap(bitmap));
  ExpectSamePicture(bitmap, ReferencePicture(path));
}

TEST(ProbeDecode, PicturesStoredSidewaysComeOutUpright) {
  for (const char* name : {"turned90.mp4", "turned180.mp4", "turned270.mp4"})
    ExpectUprightPictures(FixturePath(name), 160, 96, true);
}

TEST(ProbeDecode, PhoneRecordingsComeOutUpright) {
  SKIP_WITHOUT_MEDIA();
  ExpectUprightPictures(MediaPath("mov_ipad2_h264_aac_568x320_rotate180_tags.mov"), 568, 320, false);
  ExpectUprightPictures(MediaPath("mov_iphone14pro_hevc-main10-hlg_aac_rotate90_gps.mov"), 720, 1280, false);
  ExpectUprightPictures(MediaPath("mp4_android-phone_h264_4k60_vfr_rotate90_aac.mp4"), 2160, 3840, false);
}

TEST(ProbeDecode, WholeClipThenEndOfStreamThenRewind) {
  TAVProbe probe;
  ASSERT_TRUE(probe.OpenFile(FixturePath("h264_aac.mp4"))) << probe.LastError();
  TBitmap24 first, bitmap;
  int pictures = 0;
  std::int64_t lastTime = -1;
  while (probe.DecodeNextFrame(-1)) {
    if (pictures == 0) {
      ASSERT_TRUE(probe.GetBitmap(first));
    }
    EXPECT_GT(probe.LastPicture().Time, lastTime);
    EXPECT_EQ(probe.LastPicture().PreviousTime, pictures == 0 ? INT64_MIN : lastTime);
    lastTime = probe.LastPicture().Time;
    ++pictures;
    ASSERT_LT(pictures, 1000);
  }
  // 2 s at 25 fps: every picture, including those the decoder held back at the end of the file.
  EXPECT_EQ(pictures, 50);
  EXPECT_EQ(lastTime, 1960000);
  EXPECT_TRUE(probe.EndOfStream());
  EXPECT_EQ(probe.LastError(), "stream eof reached.");
  EXPECT_FALSE(probe.DecodeNextFrame(-1));  // sticky until a seek
  EXPECT_TRUE(probe.EndOfStream());

  ASSERT_TRUE(probe.Seek(0, 0)) << probe.LastError();
  EXPECT_FALSE(probe.EndOfStream());
  EXPECT_FALSE(probe.PictureReady());
  ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();
  EXPECT_EQ(probe.LastPicture().Time, 0);
  ASSERT_TRUE(probe.GetBitmap(bitmap));
  EXPECT_TRUE(bitmap == first);
}

TEST(ProbeDecode, ClipReaderLoopWrapsAround) {
  // How the effects read their overlay clip: decode, and at the end rewind and decode again.
  TAVProbe probe;
  ASSERT_TRUE(probe.OpenFile(FixturePath("flv1_mp3.flv"))) << probe.LastError();
  ASSERT_GT(probe.VideoStreamCount(), 0);
  int rewinds = 0;
  TBitmap24 bitmap;
  for (int frame = 0; frame < 130; ++frame) {
    if (!probe.DecodeNextFrame(-1)) {
      ASSERT_TRUE(probe.EndOfStream()) << probe.LastError();
      ASSERT_TRUE(probe.Seek(0, 0)) << probe.LastError();
      ++rewinds;
      ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();
      EXPECT_EQ(probe.LastPicture().Time, 0);
    }
    ASSERT_TRUE(probe.GetBitmap(bitmap));
  }
  EXPECT_EQ(rewinds, 2);  // 50 pictures a pass
}

TEST(ProbeDecode, SeekByTimeAndByBytes) {
  TAVProbe probe;
  const std::string path = FixturePath("mpeg4_mp3.avi");  // an index, and a key picture every 12
  ASSERT_TRUE(probe.OpenFile(path)) << probe.LastError();

  // Backwards: the key picture at or before the target; forwards: the one at or after it.
  ASSERT_TRUE(probe.Seek(sfBackward, 1000000)) << probe.LastError();
  ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();
  EXPECT_TRUE(probe.LastPicture().KeyFrame);
  EXPECT_LE(probe.LastPicture().Time, 1000000);
  EXPECT_GE(probe.LastPicture().Time, 500000);

  ASSERT_TRUE(probe.Seek(0, 1500000)) << probe.LastError();
  ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();
  EXPECT_TRUE(probe.LastPicture().KeyFrame);
  EXPECT_GE(probe.LastPicture().Time, 1500000);
  EXPECT_LE(probe.LastPicture().Time, 2000000);

  ASSERT_TRUE(probe.Seek(sfByte, probe.FileSize() / 2)) << probe.LastError();
  ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();
  EXPECT_GT(probe.LastPicture().Time, 300000);
  EXPECT_GT(probe.LastPicture().Position, probe.FileSize() / 4);

  // Beyond the end: nothing more to decode.
  probe.Seek(sfByte, probe.FileSize() * 2);
  EXPECT_FALSE(probe.DecodeNextFrame(-1));
  EXPECT_TRUE(probe.EndOfStream());
  ASSERT_TRUE(probe.Seek(0, 0)) << probe.LastError();
  ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();
  EXPECT_EQ(probe.LastPicture().Time, 0);
}

TEST(ProbeDecode, StillImagesGiveTheirPictureForEver) {
  for (const char* name : {"still.png", "still.jpg"}) {
    SCOPED_TRACE(name);
    TAVProbe probe;
    ASSERT_TRUE(probe.OpenFile(FixturePath(name))) << probe.LastError();
    ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();
    TBitmap24 first, again;
    ASSERT_TRUE(probe.GetBitmap(first));
    EXPECT_EQ(first.Width(), 320);
    EXPECT_EQ(first.Height(), 240);
    ExpectSamePicture(first, ReferencePicture(FixturePath(name)));
    const std::string before = probe.LastError();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(probe.DecodeNextFrame(-1));
    EXPECT_EQ(probe.LastError(), before);  // nothing was read or decoded
    EXPECT_FALSE(probe.EndOfStream());
    EXPECT_FALSE(probe.Seek(0, 0));
    EXPECT_EQ(probe.LastError(), "\"image2\" format cannot to be seeked.");
    ASSERT_TRUE(probe.DecodeNextFrame(-1));
    ASSERT_TRUE(probe.GetBitmap(again));
    EXPECT_TRUE(again == first);
  }
}

TEST(ProbeDecode, ChoosingTheStream) {
  struct TCase {
    const char* fixture;  // nullptr: nothing open
    int index;
    const char* error;
  };
  const TCase cases[] = {
      {nullptr, -1, "file not loaded."},
      {"audio.mp3", -1, "no video stream."},
      {"h264_aac.mp4", 1, "stream #1 is not video stream."},
      {"h264_aac.mp4", 7, "stream index #7 is invalid."},
      {"unknown_fourcc.avi", -1, "Unsupported codec (id=0) for input file stream #0"},
  };
  TAVProbe probe;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.error);
    if (c.fixture)
      ASSERT_TRUE(probe.OpenFile(FixturePath(c.fixture))) << probe.LastError();
    else
      probe.CloseFile();
    EXPECT_FALSE(probe.DecodeNextFrame(c.index));
    EXPECT_EQ(probe.LastError(), c.error);
    EXPECT_FALSE(probe.PictureReady());
  }
  probe.CloseFile();
  EXPECT_FALSE(probe.Seek(0, 0));
  EXPECT_EQ(probe.LastError(), "file not loaded.");

  // Two video streams. Choosing one does not move in the file: the other one is found again after a rewind.
  ASSERT_TRUE(probe.OpenFile(FixturePath("two_video.mkv"))) << probe.LastError();
  ASSERT_TRUE(probe.DecodeNextFrame(1)) << probe.LastError();
  EXPECT_EQ(probe.DecodeStreamIndex(), 1);
  EXPECT_EQ(probe.LastPicture().Width, 160);
  ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();  // stays on the chosen stream
  EXPECT_EQ(probe.LastPicture().Width, 160);
  TBitmap24 bitmap;
  ASSERT_TRUE(probe.GetBitmap(bitmap));
  EXPECT_EQ(bitmap.Width(), 160);
  EXPECT_EQ(bitmap.Height(), 120);
  ASSERT_TRUE(probe.Seek(0, 0)) << probe.LastError();
  ASSERT_TRUE(probe.DecodeNextFrame(0)) << probe.LastError();
  EXPECT_EQ(probe.DecodeStreamIndex(), 0);
  EXPECT_EQ(probe.LastPicture().Width, 320);
  EXPECT_EQ(probe.LastPicture().Time, 0);
}

}  // namespace
