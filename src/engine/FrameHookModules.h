#pragma once
// The frame-hook modules of one task ("vhook"): loading, the process-wide module cache, and the calls into
// the modules. See FrameHookModule.h for what a module provides.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/FrameHookModule.h"

class TFrameHookModules {
public:
  TFrameHookModules() = default;
  ~TFrameHookModules() { Release(); }
  TFrameHookModules(const TFrameHookModules&) = delete;
  TFrameHookModules& operator=(const TFrameHookModules&) = delete;

  // Adds a module: words[0] is the module file, the rest its arguments (at most 64 words are used). Returns 0,
  // -1 (the module could not be loaded), -2 (no words, or an entry point is missing), -12 (out of memory) or
  // -22 (Configure refused).
  int Add(const std::vector<std::string>& words);
  // Calls each module's Release and empties the list.
  void Release();
  bool Empty() const { return FEntries.empty(); }
  // Runs every module over the picture, in the order they were added.
  void Process(TFrameHookPicture& picture, int pixelFormat, int width, int height, std::int64_t pts) const;

private:
  struct TEntry {
    TFrameHookConfigure Configure = nullptr;
    TFrameHookProcess Process = nullptr;
    TFrameHookRelease Release = nullptr;
    void* Context = nullptr;
  };
  std::vector<TEntry> FEntries;
};
