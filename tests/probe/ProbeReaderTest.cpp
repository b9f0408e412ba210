// Bytes in memory opened through a reader: the probe tells the same as for the file, decodes its pictures and
// rewinds; bytes that are not media, or are cut short, are refused like such files.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProbeTestSupport.h"
#include "common/TestSupport.h"
#include "ffbind/MemoryReader.h"

namespace {
// Binary mode keeps each byte as stored. A file that cannot be opened yields an empty vector
// rather than an error, so a caller has to check for that itself.
std::vector<std::uint8_t> BytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

TEST(ProbeReader, BytesInMemoryTellWhatTheFileTells) {
  // Fixtures with a video stream run the whole body; one without stops after the comparison of
  // sizes, counts and texts.
  for (const char* fixture : {"h264_aac.mp4", "mpeg4_mp3.avi", "audio.mp3"}) {
    SCOPED_TRACE(fixture);
    const std::vector<std::uint8_t> bytes = BytesOf(FixturePath(fixture));
    ASSERT_FALSE(bytes.empty());
    TAVProbe fromFile;
    ASSERT_TRUE(fromFile.OpenFile(FixturePath(fixture))) << fromFile.LastError();
    // The order of declaration matters: locals are destroyed in reverse, so the probe goes before
    // the reader whose context it was given, and the reader before the bytes it points to.
    TMemoryReader reader(bytes.data(), bytes.size());
    TAVProbe fromBytes;
    ASSERT_TRUE(fromBytes.OpenReader(reader.Context(), fixture)) << fromBytes.LastError();

    EXPECT_EQ(fromBytes.FileSize(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(fromBytes.StreamCount(), fromFile.StreamCount());
    EXPECT_EQ(fromBytes.VideoStreamCount(), fromFile.VideoStreamCount());
    EXPECT_EQ(fromBytes.AudioStreamCount(), fromFile.AudioStreamCount());
    TFileStreamInfo a, b;
    ASSERT_TRUE(fromFile.GetFileStreamInfo(a) && fromBytes.GetFileStreamInfo(b));
    EXPECT_EQ(b.Duration, a.Duration);
    EXPECT_EQ(b.BitRate, a.BitRate);
    // Bytes have no path, so the name passed to OpenReader must appear as the file name; the "*"
    // accepts the rest of the description.
    EXPECT_TRUE(Matches(fromBytes.GetFormatInfoText(), std::string("File Name: ") + fixture + "\r\n*"));

    if (fromFile.VideoStreamCount() == 0) continue;
    // Pictures decode, and after a rewind the first one comes again.
    ASSERT_TRUE(fromBytes.DecodeNextFrame()) << fromBytes.LastError();
    // The time is kept before a second picture is decoded. That second decode moves the probe past
    // the start, so the later comparison shows that Seek really went back.
    const std::int64_t firstTime = fromBytes.LastPicture().Time;
    ASSERT_TRUE(fromBytes.DecodeNextFrame());
    TBitmap24 bitmap;
    EXPECT_TRUE(fromBytes.GetBitmap(bitmap));
    ASSERT_TRUE(fromBytes.Seek(0, 0)) << fromBytes.LastError();
    ASSERT_TRUE(fromBytes.DecodeNextFrame());
    EXPECT_EQ(fromBytes.LastPicture().Time, firstTime);
  }
}

TEST(ProbeReader, BytesThatAreNotMediaAreRefused) {
  const std::vector<std::uint8_t> mp4 = BytesOf(FixturePath("h264_aac.mp4"));
  const std::string text = "This is not a media file.\n";
  const struct {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
  } cases[] = {
      {"nothing", {}},
      {"text", std::vector<std::uint8_t>(text.begin(), text.end())},
      {"the first bytes of an MP4", std::vector<std::uint8_t>(mp4.begin(), mp4.begin() + 64)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // For the empty case the size is 0 and data() may be null, so the reader must cope with having
    // nothing to read.
    TMemoryReader reader(c.Bytes.data(), c.Bytes.size());
    TAVProbe probe;
    EXPECT_FALSE(probe.OpenReader(reader.Context(), "input"));
    EXPECT_FALSE(probe.IsOpen());
    // rfind with position 0 can match only at the very start, which makes this a prefix test: the
    // error has to begin with the name given to OpenReader.
    EXPECT_EQ(probe.LastError().rfind("input: ", 0), 0u) << probe.LastError();
  }
}
