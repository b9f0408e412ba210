/*
 * Funnels two sources into OnLog: library output, which arrives in pieces through a C callback,
 * and the program's own finished messages. The callback has no parameter for an object, so it
 * finds the logger through a process-wide pointer that the constructor sets. Library pieces are
 * filtered, joined per thread and cut at line feeds, while own messages are only filtered; both
 * end in Deliver, which picks the thread and serialises the handler. A level set before
 * InstallLibraryLog is only remembered and reaches the libraries at installation.
 */
#include "ffbind/FFLogger.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "ffbind/FFmpegException.h"
#include "ffbind/MainThread.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {
std::atomic<int> g_libraryLevel{32};
std::atomic<TFFLogger*> g_instance{nullptr};

void LibraryCallback(void* context, int level, const char* format, va_list args) {
  if (TFFLogger* logger = g_instance.load()) logger->LibraryMessage(context, level, format, args);
}
}  // namespace

// Quiet lies one step below zero: llQuiet (0) gives -8, llPanic (1) gives 0 and llInfo (5) gives
// 32.
int LogLevelToLibrary(TLogLevel level) { return (static_cast<int>(level) - 1) * 8; }

// Values between two steps take the lower one: 35 >> 3 is 4, plus 1 is llInfo. Adding 7 first
// sends -7 to -1 to llPanic, while -8 becomes -1, which shifts to -1 and ends as llQuiet.
TLogLevel LogLevelFromLibrary(int v) {
  if (v < 0) v += 7;
  if (v < -8) return llQuiet;
  if (v < 48) return static_cast<TLogLevel>((v >> 3) + 1);
  return llDebug;
}

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

TFFLogger::TFFLogger() {
  TFFLogger* expected = nullptr;
  // Succeeds only while no logger is registered. After the throw no destructor runs, so the
  // earlier logger stays registered.
  if (!g_instance.compare_exchange_strong(expected, this))
    throw std::logic_error("Allow creating only one instance of TFFLogger.");
}

TFFLogger::~TFFLogger() {
  if (FInstalled) av_log_set_callback(av_log_default_callback);
  g_instance.store(nullptr);
}

int TFFLogger::LibraryLevel() { return g_libraryLevel.load(); }

void TFFLogger::SetLogLevel(TLogLevel level) {
  if (level == FLogLevel) return;
  FLogLevel = level;
  if (FInstalled) {
    g_libraryLevel.store(LogLevelToLibrary(level));
    av_log_set_level(g_libraryLevel.load());
  }
}

void TFFLogger::SetLogLevelByName(const std::string& name) {
  static const struct {
    const char* name;
    int level;
  } names[] = {{"quiet", -8}, {"panic", 0},    {"fatal", 8},    {"error", 16},
               {"warning", 24}, {"info", 32}, {"verbose", 40}, {"debug", 48}};
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& n : names)
    if (lower == n.name) {
      SetLogLevel(LogLevelFromLibrary(n.level));
      return;
    }
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(name, &used, 10);
  } catch (const std::exception&) {
    used = 0;
  }
  // Empty text needs its own test because used and size are then both 0. For "32x" used is 2 of 3,
  // so trailing text is refused too.
  if (name.empty() || used != name.size()) throw FFmpegException("'" + name + "' is not a valid integer value");
  SetLogLevel(LogLevelFromLibrary(value));
}

void TFFLogger::InstallLibraryLog() {
  av_log_set_callback(LibraryCallback);
  g_libraryLevel.store(LogLevelToLibrary(FLogLevel));
  av_log_set_level(g_libraryLevel.load());
  FInstalled = true;
}

void TFFLogger::LibraryMessage(void* context, int level, const char* format, va_list args) {
  if (level > g_libraryLevel.load()) return;
  char prefix[256] = "";
  if (context) {
    const AVClass* avc = *static_cast<AVClass**>(context);
    if (avc && avc->item_name) std::snprintf(prefix, sizeof prefix, "[%s @ %p]", avc->item_name(context), context);
  }
  char message[2048];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(message, sizeof message, format, copy);
  va_end(copy);
  if (n < 0) message[0] = '\0';

  const std::uint32_t tid = CurrentThreadId();
  std::string lines;
  {
    std::lock_guard<std::mutex> lock(FListLock);
    std::string& pending = FPending[tid];
    // The prefix is added only where a line begins. "a" followed by "b\nc" delivers the prefix
    // with "ab" and keeps "c" for the next call.
    if (pending.empty())
      pending = std::string(prefix) + message;
    else
      pending += message;
    const std::size_t last = pending.rfind('\n');
    if (last == std::string::npos) return;
    lines = pending.substr(0, last + 1);
    pending.erase(0, last + 1);
    if (pending.empty()) FPending.erase(tid);  // threads come and go; keep only unfinished lines
  }
  // FListLock is released by now, so a handler that makes the libraries log again can re-enter
  // this method without deadlock.
  const TLogLevel converted = LogLevelFromLibrary(level);
  std::size_t start = 0;
  for (std::size_t lf; (lf = lines.find('\n', start)) != std::string::npos; start = lf + 1)
    if (OnLog) Deliver(this, tid, converted, lines.substr(start, lf - start));
}

void TFFLogger::Log(const void* sender, TLogLevel level, const std::string& message) {
  if (!OnLog) return;
  // Own verbose messages pass at every level except llQuiet: at llInfo, llVerbose is delivered but
  // llDebug is dropped.
  if (level > FLogLevel && !(level == llVerbose && FLogLevel != llQuiet)) return;
  Deliver(sender, CurrentThreadId(), level, message);
}

void TFFLogger::LogFormat(const void* sender, TLogLevel level, const char* format, ...) {
  if (!OnLog) return;
  char message[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  Log(sender, level, message);
}

void TFFLogger::Deliver(const void* sender, std::uint32_t threadId, TLogLevel level, const std::string& message) {
  // The lambda refers to the parameters, so it must finish before Deliver returns. It takes the
  // lock on the thread that runs the handler; a worker holding it while handing over could block
  // the main thread.
  auto deliver = [&] {
    std::lock_guard<std::recursive_mutex> lock(FEventLock);
    OnLog(sender, threadId, level, message);
  };
  if (TriggerEventInMainThread && !IsMainThread())
    RunInMainThread(deliver);
  else
    deliver();
}

TFFLogger& Logger() {
  static TFFLogger* instance = [] {
    if (TFFLogger* existing = g_instance.load()) return existing;
    return new TFFLogger();  // lives until the process ends; library threads may still log during exit
  }();
  return *instance;
}
