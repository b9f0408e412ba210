#pragma once
// The log sink: collects the FFmpeg libraries' log output and the messages of the engine, the probe and the
// player, assembles partial library lines per thread, filters by level and hands each line to OnLog.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

enum TLogLevel { llQuiet = 0, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// (sender, thread id, level, message)
using TLogEvent = std::function<void(const void* sender, std::uint32_t threadId, TLogLevel level,
                                     const std::string& message)>;

// Level conversions between TLogLevel and the libraries' levels (-8 quiet ... 48 debug, steps of 8).
int LogLevelToLibrary(TLogLevel level);
TLogLevel LogLevelFromLibrary(int libraryLevel);
// The kernel's id of the calling thread.
std::uint32_t CurrentThreadId();

class TFFLogger {
public:
  // Only one logger may exist; a second construction throws std::logic_error
  // ("Allow creating only one instance of TFFLogger."). Use Logger().
  TFFLogger();
  ~TFFLogger();
  TFFLogger(const TFFLogger&) = delete;
  TFFLogger& operator=(const TFFLogger&) = delete;

  TLogLevel LogLevel() const { return FLogLevel; }
  void SetLogLevel(TLogLevel level);
  // "quiet" ... "debug" (any case) or an integer library level. Throws FFmpegException for other text.
  void SetLogLevelByName(const std::string& name);

  bool TriggerEventInMainThread = true;
  // Assign before worker threads start; reassigning while threads log is not supported.
  TLogEvent OnLog;

  // Installs the libraries' log callback and applies the level. Called by the loader after binding avutil.
  void InstallLibraryLog();
  bool LibraryLogInstalled() const { return FInstalled; }

  // The program's own messages.
  void Log(const void* sender, TLogLevel level, const std::string& message);
  void LogFormat(const void* sender, TLogLevel level, const char* format, ...) __attribute__((format(printf, 4, 5)));

  // The process-wide library level: library lines above it are dropped before they are assembled.
  static int LibraryLevel();

  // Entry point of the library callback (public for tests that feed partial lines).
  void LibraryMessage(void* context, int level, const char* format, va_list args);

private:
  void Deliver(const void* sender, std::uint32_t threadId, TLogLevel level, const std::string& message);

  TLogLevel FLogLevel = llInfo;
  bool FInstalled = false;
  std::mutex FListLock;  // guards FPending
  std::unordered_map<std::uint32_t, std::string> FPending;  // per-thread partial library line
  std::recursive_mutex FEventLock;  // serialises deliveries; a handler may log again
};

// The single logger, created on first use.
TFFLogger& Logger();
