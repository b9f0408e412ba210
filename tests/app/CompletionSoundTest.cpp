// The completion sound: played on a thread of its own through the program's sound system; a file that is
// missing or no WAVE file plays nothing and tells nobody; a new sound cuts short the one still playing.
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
    const int before = sound.PlayedCount(), finishedBefore = sound.FinishedCount();
    sound.Play(c.File);
    sound.WaitUntilQuiet();
    EXPECT_EQ(sound.PlayedCount() - before, c.Played) << c.File;
    EXPECT_EQ(sound.FinishedCount() - finishedBefore, c.Played) << c.File;
  }
  EXPECT_EQ(sound.ReplacedCount(), 0);
  // The end of the program cuts a sound short.
  sound.Play(dir + "/short.wav");
}

TEST(CompletionSound, ANewSoundReplacesTheOneStillPlaying) {
  const std::string dir = TempDir("sound");
  WriteShortWave(dir + "/short.wav");
  const std::string longSound = FixturePath("audio.wav");  // three seconds
  TCompletionSound sound;
  sound.Play(longSound);
  ASSERT_TRUE(WaitFor([&] { return sound.PlayedCount() == 1; }, 10000));
  sound.Play(dir + "/short.wav");
  sound.WaitUntilQuiet();
  EXPECT_EQ(sound.PlayedCount(), 2);
  EXPECT_EQ(sound.ReplacedCount(), 1);
  EXPECT_EQ(sound.FinishedCount(), 1);

  // A burst, as after a batch of short tasks: only the newest plays to its end, nothing is left queued.
  for (int i = 0; i < 5; ++i) sound.Play(i % 2 ? dir + "/short.wav" : longSound);
  sound.WaitUntilQuiet();
  EXPECT_EQ(sound.FinishedCount(), 2);
  // Every sound that started either ended or was cut short.
  EXPECT_EQ(sound.PlayedCount(), sound.ReplacedCount() + sound.FinishedCount());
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
