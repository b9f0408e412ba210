#pragma once
// The program's sound output. SDL's audio subsystem is started once, on the main thread, for the whole process:
// SDL counts the users of a subsystem without a lock, so starting and stopping it from several threads (or per
// sound) corrupts its state, and SDL_Quit would close every device of every user. Everyone who plays sound (the
// preview player, the completion sound) opens and closes devices through this one owner, which also serialises
// the device calls that SDL itself does not guard against each other.
//
// The desktop program, brenlow-cli (for the commands that play sound) and the test programs create one
// TSoundSystem in main(). Without one, SoundSystem() is nullptr and no sound is played.
#include <SDL_audio.h>

#include <mutex>
#include <string>

class TSoundSystem {
public:
  // Starts SDL's audio with the driver SDL chooses (SDL_AUDIODRIVER in the environment wins). A failure is kept
  // (StartError) and leaves the system without sound; it is not fatal. Only one may exist at a time.
  TSoundSystem();
  ~TSoundSystem();
  TSoundSystem(const TSoundSystem&) = delete;
  TSoundSystem& operator=(const TSoundSystem&) = delete;

  bool Started() const;
  std::string StartError() const;
  // The driver in use ("pulseaudio", "alsa", "dummy" ...), "" when none started.
  std::string Driver() const;

  // Changes the driver: "" is SDL's own choice. Only on the main thread. While a device is open the driver is
  // kept (true; a line goes to the log): changing it would cut off the sound that is playing. When the new
  // driver cannot start, the previous one is started again and false comes back with SDL's text.
  bool SelectDriver(const std::string& name, std::string& error);

  // Opens an output device (SDL_OpenAudioDevice with no changes allowed: SDL converts to the device's own format).
  // Returns 0 with SDL's text in error when there is no sound or no device. Any thread.
  SDL_AudioDeviceID OpenDevice(const SDL_AudioSpec& wanted, SDL_AudioSpec* obtained, std::string& error);
  // Closes a device opened above (waits for its callback to return: never call it from the callback or while
  // holding a lock the callback takes). Any thread.
  void CloseDevice(SDL_AudioDeviceID device);
  int OpenDeviceCount() const;

private:
  bool StartDriver(const char* name, std::string& error);

  mutable std::mutex FLock;
  bool FSubsystemStarted = false;  // SDL_InitSubSystem succeeded; stopped again by the destructor
  bool FDriverStarted = false;
  std::string FSelected;  // the driver asked for ("" = SDL's choice)
  std::string FStartError;
  int FOpenDevices = 0;
};

// The program's sound system, or nullptr when none exists.
TSoundSystem* SoundSystem();

// SDL keeps per-thread data (its error texts) that only SDL's own threads give back by themselves. A thread of
// ours that calls SDL holds one of these for its lifetime.
struct TSdlThreadCleanup {
  TSdlThreadCleanup() = default;
  ~TSdlThreadCleanup();
  TSdlThreadCleanup(const TSdlThreadCleanup&) = delete;
  TSdlThreadCleanup& operator=(const TSdlThreadCleanup&) = delete;
};
