/*
 * Opens the FFmpeg libraries, the C runtime and SDL at run time and accepts each one only if its
 * version and functions fit. kLibraryTable describes the libraries, and TFFmpegLoader works
 * through it by way of a TLibrarySystem, which TDlLibraries implements with dlopen. LoadLib opens
 * a library, has Bind check it and then runs the set-up that avutil and avformat need. LoadLibs
 * does this for a set and closes the whole set if one member fails. The free functions at the end
 * share the single loader that FFLoader creates.
 */
#include "ffbind/FFLoader.h"

#include <dlfcn.h>
#include <fenv.h>
#include <gnu/libc-version.h>
#include <sys/stat.h>

#include <cassert>
#include <cstdlib>

#include <SDL_version.h>

extern "C" {
#include <libavcodec/version.h>
#include <libavfilter/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include "ffbind/FFLogger.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/UnicodeProtocol.h"

namespace {
// The functions of each library that the program relies on; a library copy that lacks one is refused.
const std::vector<const char*> kAVCodecFunctions = {
    "avcodec_version", "avcodec_find_decoder", "avcodec_find_decoder_by_name", "avcodec_find_encoder",
    "avcodec_find_encoder_by_name", "avcodec_alloc_context3", "avcodec_free_context", "avcodec_parameters_to_context",
    "avcodec_parameters_from_context", "avcodec_open2", "avcodec_send_packet", "avcodec_receive_frame",
    "avcodec_send_frame", "avcodec_receive_packet", "avcodec_flush_buffers", "avcodec_get_name",
    "avcodec_descriptor_get", "av_packet_alloc", "av_packet_free", "av_packet_unref", "av_packet_rescale_ts",
    "avcodec_decode_subtitle2", "avcodec_encode_subtitle", "av_bsf_get_by_name", "av_bsf_alloc", "av_bsf_init",
    "av_bsf_send_packet", "av_bsf_receive_packet", "av_bsf_free", "av_parser_init"};
const std::vector<const char*> kAVDeviceFunctions = {"avdevice_version", "avdevice_register_all"};
const std::vector<const char*> kAVFilterFunctions = {
    "avfilter_version", "avfilter_get_by_name", "avfilter_graph_alloc", "avfilter_graph_create_filter",
    "avfilter_graph_parse_ptr", "avfilter_graph_config", "avfilter_graph_free", "avfilter_inout_alloc",
    "avfilter_inout_free", "av_buffersrc_add_frame_flags", "av_buffersink_get_frame"};
const std::vector<const char*> kAVFormatFunctions = {
    "avformat_version", "avformat_open_input", "avformat_find_stream_info", "avformat_close_input",
    "avformat_alloc_context", "avformat_alloc_output_context2", "avformat_free_context", "avformat_new_stream",
    "avformat_write_header", "av_write_trailer", "av_interleaved_write_frame", "av_read_frame", "av_seek_frame",
    "avformat_seek_file", "av_find_input_format", "av_guess_format", "avio_open2", "avio_closep",
    "avio_alloc_context", "avio_context_free", "av_demuxer_iterate", "av_muxer_iterate"};
const std::vector<const char*> kAVUtilFunctions = {
    "avutil_version", "av_log", "av_log_set_callback", "av_log_set_level", "av_log_get_level",
    "av_log_default_callback", "av_malloc", "av_free", "av_frame_alloc", "av_frame_free", "av_frame_get_buffer",
    "av_dict_get", "av_dict_set", "av_dict_free", "av_rescale_q", "av_reduce", "av_opt_set", "av_opt_find",
    "av_audio_fifo_alloc", "av_image_fill_arrays", "av_strerror", "av_get_pix_fmt_name"};
const std::vector<const char*> kSwScaleFunctions = {"swscale_version", "sws_getContext", "sws_getCachedContext",
                                                    "sws_scale", "sws_freeContext"};
const std::vector<const char*> kSwResampleFunctions = {"swresample_version", "swr_alloc_set_opts2", "swr_init",
                                                       "swr_convert", "swr_free", "swr_set_compensation"};
const std::vector<const char*> kCRuntimeFunctions = {"gnu_get_libc_version", "fopen", "fclose", "fread", "fwrite",
                                                     "fseek", "ftell", "fprintf", "snprintf", "strtod", "strtol",
                                                     "vsnprintf"};
const std::vector<const char*> kSDLFunctions = {
    "SDL_GetVersion", "SDL_Init", "SDL_InitSubSystem", "SDL_QuitSubSystem", "SDL_GetError", "SDL_OpenAudioDevice",
    "SDL_PauseAudioDevice", "SDL_CloseAudioDevice", "SDL_MixAudioFormat", "SDL_LockAudioDevice",
    "SDL_UnlockAudioDevice", "SDL_GetCurrentAudioDriver", "SDL_AudioInit"};

// Indexed directly by TLibraryKind, so the rows must keep the order of that enumeration. The
// number after the base name goes into the file name, while the one after the version function is
// compared with what the library reports. For the C runtime they differ: the file is libc.so.6,
// but the version compared is glibc's major number.
const TLibraryItem kLibraryTable[LibraryKindCount] = {
    {lkAVCodec, "avcodec", LIBAVCODEC_VERSION_MAJOR, "avcodec_version", LIBAVCODEC_VERSION_MAJOR, &kAVCodecFunctions},
    // avdevice is never part of a set and we do not build against it; it follows the release of avcodec.
    {lkAVDevice, "avdevice", LIBAVCODEC_VERSION_MAJOR, "avdevice_version", LIBAVCODEC_VERSION_MAJOR, &kAVDeviceFunctions},
    {lkAVFilter, "avfilter", LIBAVFILTER_VERSION_MAJOR, "avfilter_version", LIBAVFILTER_VERSION_MAJOR, &kAVFilterFunctions},
    {lkAVFormat, "avformat", LIBAVFORMAT_VERSION_MAJOR, "avformat_version", LIBAVFORMAT_VERSION_MAJOR, &kAVFormatFunctions},
    {lkAVUtil, "avutil", LIBAVUTIL_VERSION_MAJOR, "avutil_version", LIBAVUTIL_VERSION_MAJOR, &kAVUtilFunctions},
    {lkSwScale, "swscale", LIBSWSCALE_VERSION_MAJOR, "swscale_version", LIBSWSCALE_VERSION_MAJOR, &kSwScaleFunctions},
    {lkSwResample, "swresample", LIBSWRESAMPLE_VERSION_MAJOR, "swresample_version", LIBSWRESAMPLE_VERSION_MAJOR,
     &kSwResampleFunctions},
    {lkMSVCRT, "c", 6, "gnu_get_libc_version", __GLIBC__, &kCRuntimeFunctions},
    {lkSDL, "SDL2-2.0", 0, "SDL_GetVersion", SDL_MAJOR_VERSION, &kSDLFunctions},
};

class TDlLibraries final : public TLibrarySystem {
public:
  bool FileExists(const std::string& path) override {
    struct stat st {};
    // stat follows symbolic links, so the usual link from a versioned name to the real file counts
    // as a file; a directory does not.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }
  void* Open(const std::string& path, std::string& error) override {
    // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here and
    // not in the middle of a later call. RTLD_LOCAL keeps its symbols from serving libraries
    // opened afterwards.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* e = ::dlerror();
      error = e ? e : "unknown error";
    }
    return h;
  }
  void* Symbol(void* handle, const char* name, std::string& error) override {
    ::dlerror();
    // The dlerror call just before discards any older message, so the text read below belongs to
    // this lookup.
    void* p = ::dlsym(handle, name);
    if (!p) {
      const char* e = ::dlerror();
      error = e ? e : "symbol not found";
    }
    return p;
  }
  void Close(void* handle) override { ::dlclose(handle); }
  // The kind alone decides the signature through which fn is called, so fn must be the version
  // function of that same kind.
  int MajorVersion(TLibraryKind kind, void* fn) override {
    switch (kind) {
      case lkMSVCRT: {
        const char* v = reinterpret_cast<const char* (*)()>(fn)();
        // atoi stops at the dot: "2.35" gives 2. A null text gives -1, which matches no expected
        // version.
        return v ? std::atoi(v) : -1;
      }
      case lkSDL: {
        SDL_version v{};
        reinterpret_cast<void (*)(SDL_version*)>(fn)(&v);
        return v.major;
      }
      default:
        // FFmpeg packs a version as major, minor and micro, with the major above the low 16 bits:
        // 60.3.100 is 0x3C0364, and shifting leaves 60.
        return static_cast<int>(reinterpret_cast<unsigned (*)()>(fn)() >> 16);
    }
  }
};

// Library calls run with every floating-point exception masked (the Linux default). The loader makes sure of
// it for the process and gives the caller's setting back when it goes.
class TFloatingPointGuard {
public:
  // The environment is saved before it is changed, so the destructor brings back the caller's
  // state. It belongs to a thread: the change covers the thread that creates the guard and the
  // threads started from it later.
  TFloatingPointGuard() {
    fegetenv(&FSaved);
    fedisableexcept(FE_ALL_EXCEPT);
    fesetround(FE_TONEAREST);
  }
  ~TFloatingPointGuard() { fesetenv(&FSaved); }

private:
  fenv_t FSaved{};
};
}  // namespace

const TLibraryItem& LibraryItem(TLibraryKind kind) { return kLibraryTable[kind]; }

TLibrarySystem& SystemLibraries() {
  static TDlLibraries system;
  return system;
}

TFFmpegLoader::TFFmpegLoader() : FSystem(&SystemLibraries()) {}
TFFmpegLoader::~TFFmpegLoader() = default;

// The major version becomes the suffix: "avutil" with 58 gives "libavutil.so.58". A negative one
// would leave the name at "libavutil.so".
std::string TFFmpegLoader::LibraryFileName(TLibraryKind kind) const {
  const TLibraryItem& item = kLibraryTable[kind];
  std::string name = "lib";
  name.append(item.BaseName).append(".so");
  if (item.MajorVersion >= 0) name.append(".").append(std::to_string(item.MajorVersion));
  return name;
}

// Returns a copy made under the lock, so a later failure on another thread cannot change the text
// in the caller's hands.
std::string TFFmpegLoader::LastError() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLastError;
}

void* TFFmpegLoader::LoadLibraryFromFolder(const std::string& folder, const std::string& name, std::string& error) {
  // A copy in the library folder is taken by its full path; anything else goes through the dynamic linker's
  // standard search (the run path first, then the system).
  if (!folder.empty()) {
    std::string path = folder;
    if (path.back() != '/') path += '/';
    path += name;
    // A copy that exists in the folder is final: if it fails to open, its error is reported and
    // the system search is not tried.
    if (FSystem->FileExists(path)) return FSystem->Open(path, error);
  }
  return FSystem->Open(name, error);
}

// Checks an opened library: first the version, then each listed function, stopping at the first
// mismatch with the reason in FLastError. LoadLib calls it with FLock held, so it must not call
// LastError or UnloadLib, which take the same mutex. The addresses are only tested here, not
// stored.
bool TFFmpegLoader::Bind(TLibraryKind kind) {
  const TLibraryItem& item = kLibraryTable[kind];
  const std::string fileName = LibraryFileName(kind);
  void* handle = FStatus[kind].Handle;
  std::string error;
  void* versionFn = FSystem->Symbol(handle, item.VersionFunction, error);
  if (!versionFn) {
    FLastError = FormatText("Load function %s@%s error: %s", item.VersionFunction, fileName.c_str(), error.c_str());
    return false;
  }
  const int version = FSystem->MajorVersion(kind, versionFn);
  // Only the exact major version passes; a newer one is refused like an older one, since structure
  // layouts may differ between majors.
  if (version != item.ExpectedVersion) {
    FLastError = FormatText("Load library %s error: %s", fileName.c_str(),
                            FormatText("version %d found, version %d needed", version, item.ExpectedVersion).c_str());
    return false;
  }
  for (const char* fn : *item.Functions) {
    if (!FSystem->Symbol(handle, fn, error)) {
      FLastError = FormatText("Load function %s@%s error: %s", fn, fileName.c_str(), error.c_str());
      return false;
    }
  }
  return true;
}

// Opening and checking happen in an inner block under the lock. The block has to end before
// UnloadLib is called, because that takes the same non-recursive mutex, and the set-up steps at
// the end run without the lock too.
bool TFFmpegLoader::LoadLib(TLibraryKind kind) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    TLibraryStatus& status = FStatus[kind];
    // A library that is already open is not opened again, so a changed library path has no effect
    // on it until it is unloaded.
    if (!status.Handle) {
      const std::string name = LibraryFileName(kind);
      std::string folder = FLibraryPath;
      if (!folder.empty() && folder.back() != '/') folder += '/';
      std::string error;
      void* handle = LoadLibraryFromFolder(folder, name, error);
      if (!handle) {
        FLastError = FormatText("Load library %s error: %s", (folder + name).c_str(), error.c_str());
        return false;
      }
      status.Handle = handle;
    }
    if (!status.Bound) status.Bound = Bind(kind);
  }
  if (!FStatus[kind].Bound) {
    // Closes the handle of a library that failed its check, so the next attempt opens it afresh.
    // UnloadLib does not touch FLastError, so the reason from Bind survives.
    UnloadLib(kind);
    return false;
  }
  // Runs after every successful call, even when avutil was loaded before; the counter goes up each
  // time. The same holds for the avformat step below.
  if (kind == lkAVUtil && HookLibraryLog) {
    Logger().InstallLibraryLog();
    ++FLogInstalls;
  }
  if (kind == lkAVFormat) {
    RegisterWideNameProtocol();
    ++FProtocolRegistrations;
  }
  return true;
}

bool TFFmpegLoader::LibLoaded(TLibraryKind kind) const {
  std::lock_guard<std::mutex> lock(FLock);
  return FStatus[kind].Handle && FStatus[kind].Bound;
}

// Can be called for a library that is not loaded: without a handle it only clears the flag.
void TFFmpegLoader::UnloadLib(TLibraryKind kind) {
  std::lock_guard<std::mutex> lock(FLock);
  TLibraryStatus& status = FStatus[kind];
  status.Bound = false;
  if (status.Handle) {
    // The libraries are linked into the program, so closing our handle only drops the extra reference.
    FSystem->Close(status.Handle);
    status.Handle = nullptr;
  }
}

bool TFFmpegLoader::LoadLibs(TLibraryKinds kinds) {
  assert(!kinds.Empty() && "LoadLibs needs a non-empty set");
  // Libraries load in the order of the enumeration, whatever order the caller named them in.
  for (int k = 0; k < LibraryKindCount; ++k) {
    const auto kind = static_cast<TLibraryKind>(k);
    if (!kinds.Contains(kind)) continue;
    if (!LoadLib(kind)) {
      // Unloads the whole requested set, including members that were already loaded before this
      // call. The failing library has been closed by then, which does no harm.
      UnloadLibs(kinds);
      return false;
    }
  }
  return true;
}

bool TFFmpegLoader::LibsLoaded(TLibraryKinds kinds) const {
  assert(!kinds.Empty() && "LibsLoaded needs a non-empty set");
  // One missing member makes the answer false. The lock is taken anew for each library, so the
  // result is not a single snapshot of the set.
  for (int k = 0; k < LibraryKindCount; ++k)
    if (kinds.Contains(static_cast<TLibraryKind>(k)) && !LibLoaded(static_cast<TLibraryKind>(k))) return false;
  return true;
}

void TFFmpegLoader::UnloadLibs(TLibraryKinds kinds) {
  assert(!kinds.Empty() && "UnloadLibs needs a non-empty set");
  for (int k = 0; k < LibraryKindCount; ++k)
    if (kinds.Contains(static_cast<TLibraryKind>(k))) UnloadLib(static_cast<TLibraryKind>(k));
}

TFFmpegLoader& FFLoader() {
  // Created at first use and kept until the process ends, together with the floating-point setting.
  static TFloatingPointGuard floatingPoint;
  // Static objects are destroyed in reverse order, so the loader goes first and the floating-point
  // setting is restored after it.
  static TFFmpegLoader loader;
  return loader;
}

// Hands out one process-wide mutex, created at first use. The loader does not take it itself;
// callers have to lock it.
std::mutex& CodecLock() {
  static std::mutex lock;
  return lock;
}

bool LibrariesLoadedFor(TLibraryKinds kinds) { return FFLoader().LibsLoaded(kinds); }

// The folder is set on the shared loader, so it affects all users of FFLoader and not just this
// call. lastError is written only on failure and otherwise keeps what the caller had in it.
bool LoadLibrariesFor(TLibraryKinds kinds, const std::string& folder, std::string& lastError) {
  FFLoader().SetLibraryPath(folder);
  if (FFLoader().LoadLibs(kinds)) return true;
  lastError = FFLoader().LastError();
  return false;
}
