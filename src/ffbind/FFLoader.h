#pragma once
// The library loader. The media libraries are linked when the program is built; at start-up each component
// still "loads" its set of libraries: the library file that the dynamic linker actually gave us is opened by
// its file name, asked for its version through its own version function, and checked for every function the
// program calls. A portable bundle carries its own copies in LibAV/ beside the executables (the run path
// $ORIGIN/LibAV comes first), so this is where a wrong or broken copy is caught with a clear text.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum TLibraryKind { lkAVCodec, lkAVDevice, lkAVFilter, lkAVFormat, lkAVUtil, lkSwScale, lkSwResample, lkMSVCRT, lkSDL };
constexpr int LibraryKindCount = lkSDL + 1;

class TLibraryKinds {
public:
  constexpr TLibraryKinds() = default;
  constexpr TLibraryKinds(std::initializer_list<TLibraryKind> kinds) {
    for (TLibraryKind k : kinds) FBits |= 1u << k;
  }
  constexpr bool Contains(TLibraryKind k) const { return (FBits >> k) & 1u; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TLibraryKinds operator+(TLibraryKinds o) const { TLibraryKinds r; r.FBits = FBits | o.FBits; return r; }

private:
  std::uint32_t FBits = 0;
};

// The sets of the three media components.
inline constexpr TLibraryKinds EngineLibraries{lkAVCodec, lkAVFilter, lkAVFormat, lkAVUtil, lkSwScale, lkSwResample, lkMSVCRT};
inline constexpr TLibraryKinds ProbeLibraries{lkAVCodec, lkAVFormat, lkAVUtil, lkSwScale, lkMSVCRT};
inline constexpr TLibraryKinds PlayerLibraries{lkAVCodec, lkAVFilter, lkAVFormat, lkAVUtil, lkSwScale, lkSwResample, lkMSVCRT, lkSDL};

// One row of the library table.
struct TLibraryItem {
  TLibraryKind Kind;
  const char* BaseName;
  int MajorVersion;            // in the file name; -1 = none
  const char* VersionFunction; // the library's own version function
  int ExpectedVersion;         // what the version function must report (the headers we were built with)
  const std::vector<const char*>* Functions;  // the functions the program calls, checked in this order
};
const TLibraryItem& LibraryItem(TLibraryKind kind);

// How the loader reaches the dynamic linker. Tests install their own to simulate missing or wrong libraries.
class TLibrarySystem {
public:
  virtual ~TLibrarySystem() = default;
  virtual bool FileExists(const std::string& path) = 0;
  // Opens a library; nullptr on failure with the system's text in error.
  virtual void* Open(const std::string& path, std::string& error) = 0;
  virtual void* Symbol(void* handle, const char* name, std::string& error) = 0;
  virtual void Close(void* handle) = 0;
  // Runs a version function found by Symbol and returns the major version it reports.
  virtual int MajorVersion(TLibraryKind kind, void* versionFunction) = 0;
};
TLibrarySystem& SystemLibraries();

class TFFmpegLoader {
public:
  TFFmpegLoader();
  ~TFFmpegLoader();

  void SetLibraryPath(const std::string& folder) { FLibraryPath = folder; }
  const std::string& LibraryPath() const { return FLibraryPath; }
  std::string LibraryFileName(TLibraryKind kind) const;
  bool LoadLib(TLibraryKind kind);
  bool LibLoaded(TLibraryKind kind) const;
  void UnloadLib(TLibraryKind kind);
  bool LoadLibs(TLibraryKinds kinds);
  bool LibsLoaded(TLibraryKinds kinds) const;
  void UnloadLibs(TLibraryKinds kinds);
  std::string LastError() const;

  bool HookLibraryLog = true;

  // Replaces the dynamic-linker access (tests). nullptr restores the real one. Not owned.
  void SetLibrarySystem(TLibrarySystem* system) { FSystem = system ? system : &SystemLibraries(); }
  // How many times the log sink was installed / the wide-name opener registered (observable for tests).
  int LogInstallCount() const { return FLogInstalls; }
  int ProtocolRegisterCount() const { return FProtocolRegistrations; }

private:
  struct TLibraryStatus {
    void* Handle = nullptr;
    bool Bound = false;
  };
  bool Bind(TLibraryKind kind);
  void* LoadLibraryFromFolder(const std::string& folder, const std::string& name, std::string& error);

  std::string FLibraryPath;
  std::string FLastError;
  TLibraryStatus FStatus[LibraryKindCount];
  TLibrarySystem* FSystem;
  int FLogInstalls = 0;
  int FProtocolRegistrations = 0;
  mutable std::mutex FLock;  // loading happens at start-up; the lock only keeps late callers consistent
};

TFFmpegLoader& FFLoader();

// The program-wide lock around every codec open and close and the engine's stream-information reading.
std::mutex& CodecLock();

// The component operations over a set: the engine, the probe and the player offer these.
bool LibrariesLoadedFor(TLibraryKinds kinds);
// Sets the loader's folder and loads the set; on failure the loader's text goes to lastError.
bool LoadLibrariesFor(TLibraryKinds kinds, const std::string& folder, std::string& lastError);
