#include "app/CompletionSound.h"

#include <SDL.h>

#include <chrono>

#include "ffbind/FFLogger.h"
#include "ffbind/MyUtils.h"
#include "ffbind/SoundSystem.h"

TCompletionSound::~TCompletionSound() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
    FNext.reset();
    FChanged.notify_all();
  }
  if (FThread.joinable()) FThread.join();
}

void TCompletionSound::Play(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FStop) return;
  FNext = fileName;
  // The thread lives from the first sound to the end of the program.
  if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
  FChanged.notify_all();
}

void TCompletionSound::WaitUntilQuiet() {
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return !FNext && !FBusy; });
}

int TCompletionSound::PlayedCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FPlayed;
}

int TCompletionSound::ReplacedCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FReplaced;
}

int TCompletionSound::FinishedCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FFinished;
}

void TCompletionSound::Run() {
  TSdlThreadCleanup sdlCleanup;
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FStop || FNext; });
    if (FStop) return;
    const std::string fileName = std::move(*FNext);
    FNext.reset();
    FBusy = true;
    lock.unlock();
    PlayOne(fileName);
    lock.lock();
    FBusy = false;
    FChanged.notify_all();
  }
}

void TCompletionSound::PlayOne(const std::string& fileName) {
  if (!FileExistsW(fileName)) {
    Logger().LogFormat(this, llInfo, "completion sound: %s does not exist", fileName.c_str());
    return;
  }
  TSoundSystem* sound = SoundSystem();
  if (!sound) {
    Logger().Log(this, llInfo, "completion sound: no sound system");
    return;
  }
  SDL_AudioSpec spec;
  Uint8* samples = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(fileName.c_str(), &spec, &samples, &length)) {
    Logger().LogFormat(this, llInfo, "completion sound: %s: %s", fileName.c_str(), SDL_GetError());
    return;
  }
  {
    // A newer sound asked for while this one was read: this one is not started at all.
    std::lock_guard<std::mutex> lock(FLock);
    if (FStop || FNext) {
      SDL_FreeWAV(samples);
      return;
    }
  }
  spec.callback = nullptr;  // the samples are queued
  // Small device buffers: the sound starts at once and the device is given back soon after its end.
  spec.samples = 1024;
  std::string error;
  const SDL_AudioDeviceID device = sound->OpenDevice(spec, nullptr, error);
  if (device == 0) {
    Logger().LogFormat(this, llInfo, "completion sound: no sound device: %s", error.c_str());
  } else if (SDL_QueueAudio(device, samples, length) != 0) {
    Logger().LogFormat(this, llInfo, "completion sound: %s", SDL_GetError());
    sound->CloseDevice(device);
  } else {
    SDL_PauseAudioDevice(device, 0);
    // Until the device has taken every sample, plus a little for what it still holds, unless a newer sound or
    // the end of the program cuts it short.
    const int bytesPerSecond = spec.freq * spec.channels * static_cast<int>(SDL_AUDIO_BITSIZE(spec.format) / 8);
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(bytesPerSecond > 0 ? 1000LL * length / bytesPerSecond + 2000 : 0);
    std::unique_lock<std::mutex> lock(FLock);
    ++FPlayed;
    while (!FStop && !FNext && SDL_GetQueuedAudioSize(device) > 0 && std::chrono::steady_clock::now() < limit)
      FChanged.wait_for(lock, std::chrono::milliseconds(20));
    const bool cut = FStop || FNext;
    if (FNext) ++FReplaced;
    lock.unlock();
    if (!cut) {
      SDL_Delay(100);
      lock.lock();
      ++FFinished;
      lock.unlock();
    }
    sound->CloseDevice(device);
  }
  SDL_FreeWAV(samples);
}
