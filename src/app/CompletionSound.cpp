#include "app/CompletionSound.h"

#include <SDL.h>

#include <chrono>

#include "ffbind/FFLogger.h"
#include "ffbind/MyUtils.h"

TCompletionSound::~TCompletionSound() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
    FQueue.clear();
    FChanged.notify_all();
  }
  if (FThread.joinable()) FThread.join();
}

void TCompletionSound::Play(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FStop) return;
  FQueue.push_back(fileName);
  // The thread lives from the first sound to the end of the program.
  if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
  FChanged.notify_all();
}

void TCompletionSound::WaitUntilQuiet() {
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return FQueue.empty() && !FBusy; });
}

int TCompletionSound::PlayedCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FPlayed;
}

void TCompletionSound::Run() {
  // The sound library keeps per-thread data (its error texts) that only its own threads give back by
  // themselves; this thread is not one of them.
  struct TThreadDataCleanup {
    ~TThreadDataCleanup() { SDL_TLSCleanup(); }
  } cleanup;
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FStop || !FQueue.empty(); });
    if (FStop) return;
    const std::string fileName = FQueue.front();
    FQueue.pop_front();
    FBusy = true;
    lock.unlock();
    const bool played = PlayOne(fileName);
    lock.lock();
    if (played) ++FPlayed;
    FBusy = false;
    FChanged.notify_all();
  }
}

bool TCompletionSound::PlayOne(const std::string& fileName) {
  if (!FileExistsW(fileName)) {
    Logger().LogFormat(this, llInfo, "completion sound: %s does not exist", fileName.c_str());
    return false;
  }
  // The sound system is taken for the time of one sound only; the preview player may hold it as well (the
  // subsystem counts its users).
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Logger().LogFormat(this, llInfo, "completion sound: no sound system: %s", SDL_GetError());
    return false;
  }
  bool played = false;
  SDL_AudioSpec spec;
  Uint8* samples = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(fileName.c_str(), &spec, &samples, &length)) {
    Logger().LogFormat(this, llInfo, "completion sound: %s: %s", fileName.c_str(), SDL_GetError());
  } else {
    spec.callback = nullptr;  // the samples are queued
    // Small device buffers: the sound starts at once and the device is given back soon after its end.
    spec.samples = 1024;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    if (device == 0) {
      Logger().LogFormat(this, llInfo, "completion sound: no sound device: %s", SDL_GetError());
    } else if (SDL_QueueAudio(device, samples, length) != 0) {
      Logger().LogFormat(this, llInfo, "completion sound: %s", SDL_GetError());
      SDL_CloseAudioDevice(device);
    } else {
      SDL_PauseAudioDevice(device, 0);
      played = true;
      // Until the device has taken every sample, plus a little for what it still holds; the end of the
      // program cuts the sound short.
      const int bytesPerSecond = spec.freq * spec.channels * static_cast<int>(SDL_AUDIO_BITSIZE(spec.format) / 8);
      const auto limit = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(bytesPerSecond > 0 ? 1000LL * length / bytesPerSecond + 2000 : 0);
      std::unique_lock<std::mutex> lock(FLock);
      while (!FStop && SDL_GetQueuedAudioSize(device) > 0 && std::chrono::steady_clock::now() < limit)
        FChanged.wait_for(lock, std::chrono::milliseconds(20));
      const bool stopping = FStop;
      lock.unlock();
      if (!stopping) SDL_Delay(100);
      SDL_CloseAudioDevice(device);
    }
    SDL_FreeWAV(samples);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return played;
}
