/*
 * Converts UTF-8 file names to the text the libraries take and back, and opens and closes
 * libavformat contexts on them. LibraryNameOf picks the plain or the prefixed form; once the
 * registered flag is set, the open functions send prefixed names to descriptor-based callbacks and
 * leave other names to the library. The close functions know these contexts by the custom-I/O flag
 * and their callback pointers. The code page is shared under a mutex and must not change between
 * making a name and decoding it, or a converted name may lead to another file.
 */
#include "ffbind/UnicodeProtocol.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "ffbind/FFmpegException.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace {
// Colons enclose each entry so that a search for ":http:" matches a whole scheme, never a part of
// one.
constexpr const char* kKnownProtocols = ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";
constexpr int kIOBufferSize = 64 * 1024;
constexpr std::size_t kMaxLibraryName = 2047;

std::atomic<bool> g_registered{false};
std::mutex g_codePageLock;
std::string g_codePage;  // empty until first use

// Reads the environment's locale through a locale object of its own, so the process-wide locale
// stays as it is. If none can be made, the ASCII name remains, and NeedsWideName then sends names
// with bytes from 0x80 up the wide way.
std::string StartupCodeset() {
  std::string codeset = "ANSI_X3.4-1968";
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    // The text belongs to loc, so it is copied before freelocale.
    if (const char* cs = nl_langinfo_l(CODESET, loc); cs && *cs) codeset = cs;
    freelocale(loc);
  }
  return codeset;
}

bool IsUtf8(const std::string& codeset) { return codeset == "UTF-8" || codeset == "utf-8" || codeset == "utf8"; }
bool IsAscii(const std::string& codeset) {
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

// Converts with iconv; false when any character cannot be represented.
bool Convert(const std::string& from, const std::string& to, const std::string& text, std::string& out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Four output bytes per input byte plus 16 spare: 10 bytes of text get 56. If 12 are written,
  // outLeft is 44 and the resize below leaves 12.
  out.assign(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  const std::size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || inLeft != 0) return false;
  out.resize(out.size() - outLeft);
  return true;
}

// ---- our file I/O for wide names ----
struct TWideFile {
  int fd = -1;
};

int WideRead(void* opaque, std::uint8_t* buf, int size) {
  const ssize_t n = ::read(static_cast<TWideFile*>(opaque)->fd, buf, static_cast<std::size_t>(size));
  if (n < 0) return AVERROR(errno);
  return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

int WideWrite(void* opaque, std::uint8_t* buf, int size) {
  const ssize_t n = ::write(static_cast<TWideFile*>(opaque)->fd, buf, static_cast<std::size_t>(size));
  return n < 0 ? AVERROR(errno) : static_cast<int>(n);
}

std::int64_t WideSeek(void* opaque, std::int64_t offset, int whence) {
  const int fd = static_cast<TWideFile*>(opaque)->fd;
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
  }
  // AVSEEK_FORCE is only a hint added to whence; left in, SEEK_CUR and SEEK_END would not match
  // and would be taken for SEEK_SET.
  whence &= ~AVSEEK_FORCE;
  const int w = whence == SEEK_CUR ? SEEK_CUR : (whence == SEEK_END ? SEEK_END : SEEK_SET);
  const off_t pos = ::lseek(fd, static_cast<off_t>(offset), w);
  return pos < 0 ? -1 : static_cast<std::int64_t>(pos);
}

bool IsOurIO(const AVIOContext* pb) { return pb && pb->read_packet == WideRead; }
bool IsOurWriteIO(const AVIOContext* pb) { return pb && pb->write_packet == WideWrite && pb->read_packet == nullptr; }

// The returned context owns the TWideFile, its descriptor and the buffer; FreeWideIO gives back
// all of them. On failure the result is nullptr, error is set and nothing stays open.
AVIOContext* OpenWideIO(const std::string& libraryName, bool write, int& error) {
  const std::string path = WideFileName(libraryName);
  const int fd = write ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                       : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = AVERROR(ENOENT);
    return nullptr;
  }
  auto* file = new TWideFile{fd};
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
  AVIOContext* pb = buffer ? avio_alloc_context(buffer, kIOBufferSize, write ? 1 : 0, file, write ? nullptr : WideRead,
                                                write ? WideWrite : nullptr, WideSeek)
                           : nullptr;
  if (!pb) {
    av_free(buffer);
    ::close(fd);
    delete file;
    error = AVERROR(ENOMEM);
  }
  return pb;
}

void FreeWideIO(AVIOContext*& pb) {
  if (!pb) return;
  // Bytes still in the buffer go out through the descriptor, so the flush comes before the close.
  if (pb->write_flag) avio_flush(pb);
  auto* file = static_cast<TWideFile*>(pb->opaque);
  if (file) {
    ::close(file->fd);
    delete file;
  }
  // libavformat may have replaced the buffer since it was allocated, so the one now in the context
  // is freed; avio_context_free does not do it.
  av_freep(&pb->buffer);
  avio_context_free(&pb);
}
}  // namespace

void RegisterWideNameProtocol() { g_registered.store(true); }
bool WideNameProtocolRegistered() { return g_registered.load(); }

void SetNameCodePage(const std::string& codeset) {
  std::lock_guard<std::mutex> lock(g_codePageLock);
  g_codePage = codeset;
}

std::string NameCodePage() {
  std::lock_guard<std::mutex> lock(g_codePageLock);
  if (g_codePage.empty()) g_codePage = StartupCodeset();
  return g_codePage;
}

bool NeedsWideName(const std::string& name) {
  if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
    std::string scheme = ":";
    scheme.append(name, 0, colon).append(":");
    if (std::string(kKnownProtocols).find(scheme) != std::string::npos) return false;
  }
  const std::string codePage = NameCodePage();
  if (IsUtf8(codePage)) return false;
  if (IsAscii(codePage)) {
    for (unsigned char c : name)
      if (c >= 0x80) return true;
    return false;
  }
  // iconv may substitute a character and still succeed, so the name must also survive the way back
  // unchanged.
  std::string narrow, back;
  if (!Convert("UTF-8", codePage, name, narrow) || !Convert(codePage, "UTF-8", narrow, back)) return true;
  return back != name;
}

std::string LibraryNameOf(const std::string& name) {
  std::string result;
  if (NeedsWideName(name)) {
    result = std::string(WideNamePrefix) + name;
  } else {
    const std::string codePage = NameCodePage();
    // A failed Convert can leave filler in result; the assignment replaces it with the name.
    if (IsUtf8(codePage) || IsAscii(codePage) || !Convert("UTF-8", codePage, name, result)) result = name;
  }
  if (result.size() > kMaxLibraryName)
    throw FFmpegException(FormatText("%s: file name too long", name.c_str()));
  return result;
}

std::string WideFileName(const std::string& libraryName) {
  const std::string prefix = WideNamePrefix;
  // The prefix has 13 characters, so 14 asks for at least one character of name. The cut after the
  // second colon keeps any later colons in the name.
  if (libraryName.size() >= 14 && libraryName.compare(0, prefix.size(), prefix) == 0) {
    const std::size_t first = libraryName.find(':');
    const std::size_t second = libraryName.find(':', first + 1);
    return libraryName.substr(second + 1);
  }
  const std::string codePage = NameCodePage();
  std::string wide;
  if (IsUtf8(codePage) || IsAscii(codePage) || !Convert(codePage, "UTF-8", libraryName, wide)) return libraryName;
  return wide;
}

namespace {
// After a failed open with "invalid data": did any demuxer recognise the file at all? The answer separates an
// unknown format from a known one whose header could not be parsed. Only the content counts, not the name.
bool SomeFormatRecognises(const std::string& libraryName) {
  AVIOContext* pb = nullptr;
  bool ours = false;
  if (g_registered.load() && libraryName.compare(0, 8, "unicode:") == 0) {
    int error = 0;
    pb = OpenWideIO(libraryName, false, error);
    ours = true;
  } else if (avio_open(&pb, libraryName.c_str(), AVIO_FLAG_READ) < 0) {
    pb = nullptr;
  }
  if (!pb) return false;
  const AVInputFormat* found = nullptr;
  const bool recognised = av_probe_input_buffer2(pb, &found, nullptr, nullptr, 0, 0) >= 0 && found;
  if (ours)
    FreeWideIO(pb);
  else
    avio_closep(&pb);
  return recognised;
}
}  // namespace

int OpenInputFile(AVFormatContext** ic, const std::string& libraryName, const AVInputFormat* format,
                  AVDictionary** options) {
  // A caller may hand in a context of its own (interrupt callback, flags); it is consumed either way.
  AVFormatContext* ctx = *ic ? *ic : avformat_alloc_context();
  *ic = nullptr;
  if (!ctx) return AVERROR(ENOMEM);
  AVIOContext* pb = nullptr;
  if (g_registered.load() && libraryName.compare(0, 8, "unicode:") == 0) {
    int error = 0;
    pb = OpenWideIO(libraryName, false, error);
    if (!pb) {
      avformat_free_context(ctx);
      return error;
    }
    ctx->pb = pb;
    // The flag keeps avformat_close_input from closing pb, which is left to FreeWideIO.
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  }
  int r = avformat_open_input(&ctx, libraryName.c_str(), format, options);
  if (r < 0) {
    FreeWideIO(pb);  // avformat_open_input frees the context but never a caller's own I/O
    // The failed open has released its I/O, so the file is opened once more for probing. With a
    // format forced by the caller the code stays AVERROR_INVALIDDATA.
    if (r == AVERROR_INVALIDDATA && !format && SomeFormatRecognises(libraryName)) r = AVERROR(EINVAL);
    return r;
  }
  *ic = ctx;
  return 0;
}

int OpenOutputIO(AVFormatContext* oc, const std::string& libraryName, AVDictionary** options) {
  if (!oc || !oc->oformat) return AVERROR(EINVAL);
  if (oc->oformat->flags & AVFMT_NOFILE) return 0;
  if (g_registered.load() && libraryName.compare(0, 8, "unicode:") == 0) {
    int error = 0;
    AVIOContext* pb = OpenWideIO(libraryName, true, error);
    if (!pb) return error;
    oc->pb = pb;
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    return 0;
  }
  return avio_open2(&oc->pb, libraryName.c_str(), AVIO_FLAG_WRITE, &oc->interrupt_callback, options);
}

void CloseInputFile(AVFormatContext*& ic) {
  if (!ic) return;
  // pb is picked up first because avformat_close_input frees ic. Custom I/O that is not ours gives
  // nullptr here and is left to its owner.
  AVIOContext* pb = (ic->flags & AVFMT_FLAG_CUSTOM_IO) && IsOurIO(ic->pb) ? ic->pb : nullptr;
  avformat_close_input(&ic);
  FreeWideIO(pb);
  ic = nullptr;
}

void CloseOutputFile(AVFormatContext*& oc) {
  if (!oc) return;
  if (oc->pb) {
    // Our write I/O is freed with its descriptor and library I/O is closed by avio_closep; custom
    // I/O of others stays untouched.
    if ((oc->flags & AVFMT_FLAG_CUSTOM_IO) && IsOurWriteIO(oc->pb))
      FreeWideIO(oc->pb);
    else if (!(oc->oformat && (oc->oformat->flags & AVFMT_NOFILE)) && !(oc->flags & AVFMT_FLAG_CUSTOM_IO))
      avio_closep(&oc->pb);
  }
  avformat_free_context(oc);
  oc = nullptr;
}
