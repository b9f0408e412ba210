#include "engine/FrameHookModules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "engine/OptionValues.h"
#include "ffbind/MyUtils.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {
constexpr std::size_t MaxModuleWords = 64;  // the module file and 63 arguments

// Guards the module cache and the current folder while a module is being added.
std::mutex g_moduleLock;
// Module file -> loaded module. A module is loaded once per process and never unloaded: tasks that ran it may
// still hold its function addresses.
std::map<std::string, void*>& ModuleCache() {
  static auto* cache = new std::map<std::string, void*>;
  return *cache;
}

std::string CurrentFolder() {
  char path[PATH_MAX];
  return ::getcwd(path, sizeof path) ? std::string(path) : std::string();
}

// Where a module file is looked for. A name with a folder part is taken as it stands (relative to the current
// folder). A bare name is looked for in the current folder, then in the program's "hooks" folder, and is
// otherwise left to the dynamic linker's own search.
std::string ResolveModuleFile(const std::string& name) {
  std::string candidate = name;
  if (name.find('/') == std::string::npos) {
    if (FileExistsW(name))
      candidate = "./" + name;
    else if (FileExistsW(ProgramFolder() + "hooks/" + name))
      candidate = ProgramFolder() + "hooks/" + name;
    else
      return name;
  }
  if (candidate.front() == '/') return candidate;
  const std::string cwd = CurrentFolder();
  return cwd.empty() ? candidate : cwd + "/" + candidate;
}

// While alive, the module's folder is the current folder, so that the module's Configure finds the files it
// was given by relative names beside itself.
class TModuleFolder {
public:
  explicit TModuleFolder(const std::string& moduleFile) {
    const std::size_t slash = moduleFile.rfind('/');
    if (slash == std::string::npos) return;
    FPrevious = CurrentFolder();
    const std::string folder = slash == 0 ? "/" : moduleFile.substr(0, slash);
    FChanged = !FPrevious.empty() && ::chdir(folder.c_str()) == 0;
  }
  ~TModuleFolder() {
    if (FChanged && ::chdir(FPrevious.c_str()) != 0) {
      // The old folder went away meanwhile; nothing sensible is left to do.
    }
  }
  TModuleFolder(const TModuleFolder&) = delete;
  TModuleFolder& operator=(const TModuleFolder&) = delete;

private:
  std::string FPrevious;
  bool FChanged = false;
};

template <typename T>
T EntryPoint(void* module, const char* name) {
  return reinterpret_cast<T>(::dlsym(module, name));
}
}  // namespace

int TFrameHookModules::Add(const std::vector<std::string>& words) {
  if (words.empty()) return -2;
  std::vector<std::string> args(words.begin(), words.begin() + std::min(words.size(), MaxModuleWords));
  const std::string& moduleName = args[0];

  std::lock_guard<std::mutex> lock(g_moduleLock);
  const std::string file = ResolveModuleFile(moduleName);
  TModuleFolder folder(file);

  void* module = nullptr;
  auto cached = ModuleCache().find(file);
  if (cached != ModuleCache().end()) {
    module = cached->second;
  } else {
    module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* reason = ::dlerror();
      av_log(nullptr, AV_LOG_ERROR, "%s\n", reason ? reason : "the module could not be loaded");
      return -1;
    }
    ModuleCache().emplace(file, module);
  }

  try {
    FEntries.reserve(FEntries.size() + 1);
  } catch (const std::bad_alloc&) {
    return -12;
  }
  TEntry entry;
  entry.Configure = EntryPoint<TFrameHookConfigure>(module, "Configure");
  entry.Process = EntryPoint<TFrameHookProcess>(module, "Process");
  entry.Release = EntryPoint<TFrameHookRelease>(module, "Release");
  if (!entry.Process) {
    av_log(nullptr, AV_LOG_ERROR, "Failed to find Process entrypoint in %s\n", moduleName.c_str());
    return -2;
  }
  if (entry.Configure) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (entry.Configure(&entry.Context, static_cast<int>(args.size()), argv.data()) != 0) {
      av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", moduleName.c_str());
      return -22;
    }
  } else if (args.size() > 1) {
    av_log(nullptr, AV_LOG_ERROR, "Failed to find Configure entrypoint in %s\n", moduleName.c_str());
    return -2;
  }
  FEntries.push_back(entry);
  return 0;
}

void TFrameHookModules::Release() {
  for (TEntry& entry : FEntries)
    if (entry.Release) entry.Release(entry.Context);
  FEntries.clear();
}

void TFrameHookModules::Process(TFrameHookPicture& picture, int pixelFormat, int width, int height,
                                std::int64_t pts) const {
  for (const TEntry& entry : FEntries) entry.Process(entry.Context, &picture, pixelFormat, width, height, pts);
}
