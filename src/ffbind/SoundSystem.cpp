#include "ffbind/SoundSystem.h"

#include <SDL.h>

#include <atomic>
#include <stdexcept>

#include "ffbind/FFLogger.h"
#include "ffbind/MainThread.h"
#include "ffbind/MyUtils.h"

namespace {
std::atomic<TSoundSystem*> g_soundSystem{nullptr};

std::string CurrentDriverName() {
  const char* name = SDL_GetCurrentAudioDriver();
  return name ? name : "";
}
}  // namespace

TSoundSystem* SoundSystem() { return g_soundSystem.load(); }

TSdlThreadCleanup::~TSdlThreadCleanup() { SDL_TLSCleanup(); }

TSoundSystem::TSoundSystem() {
  TSoundSystem* expected = nullptr;
  if (!g_soundSystem.compare_exchange_strong(expected, this))
    throw std::logic_error("Allow creating only one instance of TSoundSystem.");
  // SDL would otherwise take over SIGINT and SIGTERM and turn them into events nobody reads: Ctrl+C would no
  // longer end brenlow-cli.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::lock_guard<std::mutex> lock(FLock);
  if (!StartDriver(nullptr, FStartError))
    Logger().LogFormat(this, llInfo, "no sound: %s", FStartError.c_str());
}

TSoundSystem::~TSoundSystem() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FSubsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FSubsystemStarted = FDriverStarted = false;
  }
  g_soundSystem.store(nullptr);
}

bool TSoundSystem::StartDriver(const char* name, std::string& error) {
  if (!FSubsystemStarted) {
    // The first start goes through the subsystem (it also starts SDL's event handling, which audio needs);
    // a named driver is passed as an overriding hint, read once during that start.
    if (name) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, name, SDL_HINT_OVERRIDE);
    const bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!ok) error = SDL_GetError();
    if (name) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    FSubsystemStarted = FDriverStarted = ok;
    return ok;
  }
  // Later changes swap the driver inside the running subsystem; its user count stays as it is.
  FDriverStarted = SDL_AudioInit(name) == 0;
  if (!FDriverStarted) error = SDL_GetError();
  return FDriverStarted;
}

bool TSoundSystem::Started() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FDriverStarted;
}

std::string TSoundSystem::StartError() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FStartError;
}

std::string TSoundSystem::Driver() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FDriverStarted ? CurrentDriverName() : "";
}

bool TSoundSystem::SelectDriver(const std::string& name, std::string& error) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FDriverStarted && name == FSelected) return true;
  if (!IsMainThread()) {
    error = "the sound driver can only be changed on the main thread";
    return false;
  }
  if (FOpenDevices > 0) {
    Logger().LogFormat(this, llInfo, "sound driver %s kept while a sound plays (asked for %s)",
                       CurrentDriverName().c_str(), name.empty() ? "the default" : name.c_str());
    return true;
  }
  const std::string previous = FSelected;
  const bool wasStarted = FDriverStarted;
  if (StartDriver(name.empty() ? nullptr : name.c_str(), error)) {
    FSelected = name;
    FStartError.clear();
    return true;
  }
  // Give the program its sound back with the driver it had.
  std::string ignored;
  if (wasStarted) StartDriver(previous.empty() ? nullptr : previous.c_str(), ignored);
  return false;
}

SDL_AudioDeviceID TSoundSystem::OpenDevice(const SDL_AudioSpec& wanted, SDL_AudioSpec* obtained, std::string& error) {
  std::lock_guard<std::mutex> lock(FLock);
  if (!FDriverStarted) {
    error = FStartError.empty() ? "no sound driver" : FStartError;
    return 0;
  }
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, obtained, 0);
  if (device == 0)
    error = SDL_GetError();
  else
    ++FOpenDevices;
  return device;
}

void TSoundSystem::CloseDevice(SDL_AudioDeviceID device) {
  if (device == 0) return;
  std::lock_guard<std::mutex> lock(FLock);
  SDL_CloseAudioDevice(device);
  --FOpenDevices;
}

int TSoundSystem::OpenDeviceCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FOpenDevices;
}
