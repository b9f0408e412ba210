// The sound: pictures kept in step with it, volume and mute measured in what the device got, playing on without a
// sound device, and the choice of SDL's driver.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "PlayerTestSupport.h"
#include "ffbind/SoundSystem.h"

namespace {
constexpr std::int64_t Second = 1000000;

// Sets the program's sound driver back to its start-up choice when a test ends.
struct TDefaultDriverAfterwards {
  ~TDefaultDriverAfterwards() {
    std::string error;
    if (SoundSystem()) SoundSystem()->SelectDriver("", error);
  }
};

std::vector<std::int16_t> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}
}  // namespace

TEST_F(PlayerTest, PicturesKeepInStepWithTheSound) {
  // Ten seconds with a flash and a beep at every whole second; the display notes the sound's clock (what is
  // being heard) when it gets each picture.
  Display.ClockOf = Player.get();
  ASSERT_TRUE(OpenFile(FixturePath("flash_beep.mp4")));
  ASSERT_TRUE(WaitForState(psEnd, 60000));
  const auto pictures = Display.Pictures();
  ASSERT_GT(pictures.size(), 100u);
  double drift = 0;
  int counted = 0, flashes = 0;
  for (const TShownPicture& p : pictures) {
    if (p.AudioClock < 0) continue;
    drift += std::fabs(static_cast<double>(p.Time - p.AudioClock));
    ++counted;
    if (p.MeanLuma > 200) {
      ++flashes;
      EXPECT_EQ(p.Time % Second, 0) << "a flash is the picture of a whole second";
    }
  }
  ASSERT_GT(counted, 100);
  EXPECT_LE(drift / counted, 40000.0) << "mean distance between picture and sound, microseconds";
  EXPECT_GE(flashes, 5);
  const TPlayerStatistics statistics = Player->Statistics();
  std::printf("mean |picture - sound| %.1f ms; shown %d, dropped %d, skipped %d\n", drift / counted / 1000,
              statistics.PicturesShown, statistics.PicturesDropped, statistics.PicturesSkipped);
}

TEST_F(PlayerTest, VolumeAndMuteShapeWhatTheDeviceGets) {
  TDefaultDriverAfterwards restore;
  const std::string dir = TempDir("disk");
  Player->SetAudioDriver(adDisk);
  const struct {
    int Volume;
    bool Mute;
    int Peak;  // the file's sine waves peak at an eighth of full scale
  } cases[] = {{128, false, 4096}, {64, false, 2048}, {0, false, 0}, {128, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.Volume << (c.Mute ? " muted" : ""));
    const std::string raw = dir + "/sound" + std::to_string(c.Volume) + (c.Mute ? "m" : "") + ".raw";
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    Player->SetAudioVolume(c.Volume);
    Player->SetMute(c.Mute);
    Log.Clear();
    ASSERT_TRUE(OpenFile(FixturePath("audio.wav")));
    EXPECT_EQ(SoundSystem()->Driver(), "disk");
    // The position runs on the sound's clock, muted or not.
    ASSERT_TRUE(WaitUntil([&] { return Log.LastPosition() >= 600000; }, 10000));
    Player->Stop(true);
    ASSERT_TRUE(WaitForState(psStop));  // every event of this file has arrived
    const auto samples = ReadSamples(raw);
    ASSERT_GT(samples.size(), 44100u) << "half a second of stereo at least";
    int peak = 0;
    for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_NEAR(peak, c.Peak, 2);
  }
  EXPECT_EQ(Player->AudioVolume(), 128);
  Player->SetAudioVolume(500);
  EXPECT_EQ(Player->AudioVolume(), 128);
  Player->SetAudioVolume(-3);
  EXPECT_EQ(Player->AudioVolume(), 0);
}

TEST_F(PlayerTest, WithoutASoundDeviceThePicturesPlayAlone) {
  TLogCapture logLines;
  // The test driver has room for one device only: this one takes it.
  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = 1024;
  std::string error;
  ASSERT_EQ(SoundSystem()->Driver(), "dummy");
  const SDL_AudioDeviceID holder = SoundSystem()->OpenDevice(wanted, nullptr, error);
  ASSERT_NE(holder, 0u) << error;
  ASSERT_TRUE(OpenFile(FixturePath("flash_beep.mp4")));
  EXPECT_EQ(Player->AudioStreamIndex(), -1);
  EXPECT_GE(Player->VideoStreamIndex(), 0);
  EXPECT_TRUE(logLines.Contains("SDL_OpenAudio() failed: Audio device already open"));
  ASSERT_TRUE(WaitForPictureAt(Second));
  EXPECT_EQ(Player->AudioClock(), -1);
  Player->Stop(true);
  SoundSystem()->CloseDevice(holder);
}

TEST_F(PlayerTest, TheDriverIsSDLsChoiceOrTheOneAskedFor) {
  TDefaultDriverAfterwards restore;
  const std::string startDriver = SoundSystem()->Driver();
  const struct {
    TAudioDriver Driver;
    std::string Name;  // SDL's name
    std::string InUse;
  } cases[] = {{adDisk, "disk", "disk"},
               {adDummy, "dummy", "dummy"},
               {adDefault, "", startDriver},
               {adPulseAudio, "pulseaudio", ""},
               {adPipeWire, "pipewire", ""},
               {adALSA, "alsa", ""}};
  setenv("SDL_DISKAUDIOFILE", (TempDir("disk") + "/out.raw").c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(AudioDriverName(c.Driver), c.Name);
    if (c.InUse.empty()) continue;  // the machine may lack them
    Player->SetAudioDriver(c.Driver);
    ASSERT_TRUE(OpenFile(FixturePath("h264_aac.mp4"), true));
    EXPECT_EQ(SoundSystem()->Driver(), c.InUse);
    EXPECT_GE(Player->AudioStreamIndex(), 0);
  }
}
