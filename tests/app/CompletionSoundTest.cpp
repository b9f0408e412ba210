// The completion sound: queued and played on a thread of its own; a file that is missing or no WAVE file
// plays nothing and tells nobody.
#include <SDL.h>

#include "AppTestSupport.h"
#include "app/CompletionSound.h"
#include "common/TestSupport.h"

TEST(CompletionSound, PlaysWaveFilesAndSkipsTheRestQuietly) {
  const std::string dir = TempDir("sound");
  WriteShortWave(dir + "/short.wav");
  WriteTextFile(dir + "/text.wav", "not a sound");
  const struct {
    std::string File;
    int Played;
  } cases[] = {
      {dir + "/short.wav", 1},
      {dir + "/missing.wav", 0},
      {dir + "/text.wav", 0},
  };
  TCompletionSound sound;
  for (const auto& c : cases) {
    const int before = sound.PlayedCount();
    sound.Play(c.File);
    sound.WaitUntilQuiet();
    EXPECT_EQ(sound.PlayedCount() - before, c.Played) << c.File;
  }
  // Sounds queued one after another are all played; the last one may be cut short by the end.
  for (int i = 0; i < 3; ++i) sound.Play(dir + "/short.wav");
  sound.WaitUntilQuiet();
  EXPECT_EQ(sound.PlayedCount(), 4);
  sound.Play(dir + "/short.wav");
}

TEST(CompletionSound, TheShippedSoundIsAShortWaveFile) {
  const std::string file = BinDir() + "/data/Complete.wav";
  SDL_AudioSpec spec;
  Uint8* samples = nullptr;
  Uint32 length = 0;
  ASSERT_NE(SDL_LoadWAV(file.c_str(), &spec, &samples, &length), nullptr) << SDL_GetError();
  const double seconds = static_cast<double>(length) / (spec.freq * spec.channels * SDL_AUDIO_BITSIZE(spec.format) / 8);
  SDL_FreeWAV(samples);
  EXPECT_GT(seconds, 0.3);
  EXPECT_LT(seconds, 3.0);
}
