#pragma once
// The sound played when a conversion has finished. Play returns at once: the file is read and played on a
// thread of its own, so the window never waits for the sound device (opening it can take a while, and the sound
// lasts a second or two). Sounds do not queue: a new one cuts short the one still playing, so a batch of short
// tasks does not leave a row of sounds playing after it. Nothing is said to the user when the file is missing or
// unreadable or when the computer has no sound device; a line goes to the hidden log instead.
//
// The device comes from the program's sound system (ffbind/SoundSystem.h), which main() starts.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class TCompletionSound {
public:
  TCompletionSound() = default;
  // A sound still playing is cut short.
  ~TCompletionSound();
  TCompletionSound(const TCompletionSound&) = delete;
  TCompletionSound& operator=(const TCompletionSound&) = delete;

  // Plays a WAVE file in place of whatever plays now.
  void Play(const std::string& fileName);
  // Blocks until nothing plays or waits to play (the sound has ended or was found unplayable). For tests and the
  // program's end.
  void WaitUntilQuiet();
  // Sounds that reached the sound device so far; of them, those a newer sound cut short, and those that played
  // to their end.
  int PlayedCount() const;
  int ReplacedCount() const;
  int FinishedCount() const;

private:
  void Run();
  void PlayOne(const std::string& fileName);

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::optional<std::string> FNext;  // the newest request, not started yet
  bool FBusy = false;
  bool FStop = false;
  int FPlayed = 0;
  int FReplaced = 0;
  int FFinished = 0;
  std::thread FThread;
};
