// Files that are not what they claim: the probe refuses them with a clear text, never crashes, never hangs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "ProbeTestSupport.h"
#include "common/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

void ExpectRefused(TCustomAVProbe& probe, const std::string& path, const std::string& error) {
  EXPECT_FALSE(probe.OpenFile(path));
  EXPECT_EQ(probe.LastError(), error);
  EXPECT_FALSE(probe.IsOpen());
  EXPECT_EQ(probe.StreamCount(), -1);
  EXPECT_EQ(probe.FileSize(), -1);
}

TEST(ProbeBadInput, RefusedWithTheirReason) {
  const std::string dir = TempDir("probe-bad");
  const std::string noRead = dir + "/no_permission.mp4";
  std::ifstream src(FixturePath("h264_aac.mp4"), std::ios::binary);
  std::ofstream(noRead, std::ios::binary) << src.rdbuf();
  ASSERT_EQ(::chmod(noRead.c_str(), 0), 0);
  const std::string nonAsciiMissing = dir + "/fehlt_ä_日本.mp4";

  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {dir + "/missing.mp4", dir + "/missing.mp4: no such file or directory"},
      {nonAsciiMissing, nonAsciiMissing + ": no such file or directory"},
      {dir, dir + ": Error while opening file"},  // a folder
      {FixturePath("h264_aac.mp4") + "/inside", FixturePath("h264_aac.mp4") + "/inside: Error while opening file"},
      {FixturePath("not_media.txt"), FixturePath("not_media.txt") + ": Unknown format"},
      // Empty: only the name says MP4.
      {FixturePath("empty.mp4"), FixturePath("empty.mp4") + ": Unknown format"},
      {noRead, noRead + ": Error while opening file"},
  };
  TAVProbe probe;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The superuser reads files without permission; then there is nothing to refuse.
    if (c.path == noRead && ::geteuid() == 0) continue;
    ExpectRefused(probe, c.path, c.error);
  }
  // After a refusal the probe is as good as new.
  EXPECT_TRUE(probe.OpenFile(FixturePath("h264_aac.mp4"))) << probe.LastError();
}

TEST(ProbeBadInput, TruncatedFileDecodesWhatIsThere) {
  TAVProbe probe;
  ASSERT_TRUE(probe.OpenFile(FixturePath("truncated.mp4"))) << probe.LastError();
  int pictures = 0;
  while (probe.DecodeNextFrame(-1)) ASSERT_LT(++pictures, 1000);
  EXPECT_GT(pictures, 0);
  EXPECT_LT(pictures, 100);  // the clip has 100, half of its data is missing
  EXPECT_TRUE(probe.EndOfStream());
}

TEST(ProbeBadInput, LargeRandomFileIsRefusedQuickly) {
  const std::string path = TempDir("probe-random") + "/random.mpg";
  {
    // Fixed seed: the same 200 MB every run.
    std::mt19937_64 random(20240601);
    std::vector<std::uint64_t> block(1 << 17);
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 200; ++i) {
      for (auto& v : block) v = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    ASSERT_TRUE(out.good());
  }
  TAVProbe probe;
  const auto start = Clock::now();
  EXPECT_FALSE(probe.OpenFile(path));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(probe.LastError().rfind(path + ": ", 0), 0u) << probe.LastError();
  // A hang guard, not a speed goal: the probe must never read its way through the whole file.
  EXPECT_LT(seconds, probe.TimeLimit() / 1000.0 + 5);
}

TEST(ProbeBadInput, StalledSourceIsGivenUpAtTheTimeLimit) {
  // A named pipe that trickles junk: the read never ends on its own, so only the time limit ends it.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string path = TempDir("probe-fifo") + "/stalled.ts";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    int fd = -1;
    while (!stop && fd < 0) {
      fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    unsigned char junk[16];
    for (unsigned n = 0; !stop; ++n) {
      std::memset(junk, static_cast<int>(n * 37 + 11), sizeof junk);
      if (::write(fd, junk, sizeof junk) < 0 && errno == EPIPE) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    if (fd >= 0) ::close(fd);
  });

  TAVProbe probe;
  probe.SetTimeLimit(1000);
  const auto start = Clock::now();
  const bool opened = probe.OpenFile(path);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  stop = true;
  writer.join();
  EXPECT_FALSE(opened);
  EXPECT_EQ(probe.LastError(), path + ": the file gave no usable answer within the time limit (1 s); it is probably "
                                     "damaged or not a media file");
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 10.0);
}

TEST(ProbeBadInput, DamagedRealFiles) {
  SKIP_WITHOUT_MEDIA();
  TAVProbe probe;
  const std::string ebml = MediaPath("DAMAGED_mkv_corrupt-ebml-header.mkv");
  ExpectRefused(probe, ebml, ebml + ": Error while parsing header");

  // Less than one picture of a camcorder stream: the header tells the streams; the one damaged picture
  // decodes (as with ffmpeg), then the end of the file.
  ASSERT_TRUE(probe.OpenFile(MediaPath("DAMAGED_dv_pal_camcorder_header-only.dv"))) << probe.LastError();
  int pictures = 0;
  while (probe.DecodeNextFrame(-1)) ASSERT_LT(++pictures, 5);
  EXPECT_LE(pictures, 1);
  EXPECT_TRUE(probe.EndOfStream());

  // Cut off after 100 KB: the pictures that are there decode, then the end of the file. The WMV file holds
  // three video streams of which only the last has pictures.
  const std::pair<const char*, int> cut[] = {{"DAMAGED_flv_sorenson-h263_mp3_truncated-100KB.flv", -1},
                                             {"DAMAGED_wmv_wmv1_wmav2_truncated-100KB.wmv", 3}};
  for (const auto& [name, stream] : cut) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(probe.OpenFile(MediaPath(name))) << probe.LastError();
    pictures = 0;
    while (probe.DecodeNextFrame(stream)) ASSERT_LT(++pictures, 5000);
    EXPECT_GT(pictures, 10);
    EXPECT_TRUE(probe.EndOfStream());
  }
}

}  // namespace
