// The program's sound system: one owner of SDL's audio for the whole process, started by main (here the test
// program's), through which every device is opened and the driver is changed.
#include <gtest/gtest.h>

#include "ffbind/SoundSystem.h"

namespace {
SDL_AudioSpec Stereo() {
  SDL_AudioSpec spec{};
  spec.freq = 44100;
  spec.format = AUDIO_S16SYS;
  spec.channels = 2;
  spec.samples = 1024;
  return spec;
}
}  // namespace

TEST(SoundSystem, DriversChangeOnlyWhenNoSoundPlays) {
  TSoundSystem* sound = SoundSystem();
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(sound->Started()) << sound->StartError();
  const std::string start = sound->Driver();
  EXPECT_EQ(start, "dummy") << "the test programs start with SDL's dummy driver";
  EXPECT_THROW(TSoundSystem second, std::logic_error);

  std::string error;
  // A driver that cannot start: the one before comes back.
  EXPECT_FALSE(sound->SelectDriver("nosuchdriver", error));
  EXPECT_NE(error.find("nosuchdriver"), std::string::npos) << error;
  EXPECT_EQ(sound->Driver(), start);

  // While a device is open the driver stays: the sound playing is not cut off.
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID device = sound->OpenDevice(Stereo(), &obtained, error);
  ASSERT_NE(device, 0u) << error;
  EXPECT_EQ(obtained.size, 4096u);
  EXPECT_EQ(sound->OpenDeviceCount(), 1);
  EXPECT_TRUE(sound->SelectDriver("disk", error));
  EXPECT_EQ(sound->Driver(), start);
  // The test driver has room for one device.
  EXPECT_EQ(sound->OpenDevice(Stereo(), nullptr, error), 0u);
  EXPECT_EQ(error, "Audio device already open");
  sound->CloseDevice(device);
  EXPECT_EQ(sound->OpenDeviceCount(), 0);

  // With none open it changes, and back.
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  EXPECT_TRUE(sound->SelectDriver("disk", error)) << error;
  EXPECT_EQ(sound->Driver(), "disk");
  EXPECT_TRUE(sound->SelectDriver("", error)) << error;
  EXPECT_EQ(sound->Driver(), start);
}
