#pragma once
// The sound played when a conversion has finished. Play returns at once: the file is read and played on a
// thread of its own, one sound after another, so the window never waits for the sound device (opening it can
// take a while, and the sound lasts a second or two). Nothing is said to the user when the file is missing or
// unreadable or when the computer has no sound device; a line goes to the hidden log instead.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class TCompletionSound {
public:
  TCompletionSound() = default;
  // A sound still playing is cut short.
  ~TCompletionSound();
  TCompletionSound(const TCompletionSound&) = delete;
  TCompletionSound& operator=(const TCompletionSound&) = delete;

  // Queues a WAVE file for playing.
  void Play(const std::string& fileName);
  // Blocks until every queued sound has been played (or found unplayable). For tests and the program's end.
  void WaitUntilQuiet();
  // How many sounds reached the sound device so far.
  int PlayedCount() const;

private:
  void Run();
  bool PlayOne(const std::string& fileName);

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::string> FQueue;
  bool FBusy = false;
  bool FStop = false;
  int FPlayed = 0;
  std::thread FThread;
};
