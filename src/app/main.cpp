// The desktop program: one copy per session, the log file, the main window, the splash, the message loop.
#include <clocale>
#include <memory>

#include <QApplication>
#include <QFileInfo>
#include <QLocale>

#include "app/MainWindow.h"
#include "app/PreviewWindow.h"
#include "app/QtDispatcher.h"
#include "app/SingleInstance.h"
#include "app/Splash.h"
#include "ffbind/FFLogger.h"
#include "ffbind/LogFile.h"
#include "ffbind/MyUtils.h"
#include "ffbind/SoundSystem.h"
#include "model/ProgramPaths.h"

namespace {

constexpr const char* InstanceName = "Temmin_Brenlow";
constexpr std::int64_t LogFileLimit = 2 * 1024 * 1024;

const char* LevelName(TLogLevel level) {
  static const char* const names[] = {"quiet", "panic", "fatal", "error", "warning", "info", "verbose", "debug"};
  return level >= llQuiet && level <= llDebug ? names[level] : "?";
}

// The log sink's lines go to a size-bounded file in the user's cache folder (the hidden log). They are
// written on the thread that logs: the file is thread-safe, and nothing here may wait for the window.
void ConnectLogFile(TLogFile& file) {
  Logger().TriggerEventInMainThread = false;
  Logger().OnLog = [&file](const void*, std::uint32_t threadId, TLogLevel level, const std::string& message) {
    std::string line = std::to_string(threadId);
    line.append(" ").append(LevelName(level)).append(": ").append(message);
    file.Append(line);
  };
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Brenlow");
  QApplication::setApplicationDisplayName("Brenlow");
  QApplication::setApplicationVersion(BRENLOW_VERSION);

  TLogFile logFile(DefaultLogFileName(), LogFileLimit);
  ConnectLogFile(logFile);

  // Files named on the command line (a file manager's "Open with") are added once the window is up; a second
  // copy hands them to the running one.
  QStringList files;
  for (const QString& argument : QCoreApplication::arguments().mid(1)) files << QFileInfo(argument).absoluteFilePath();

  // Whether this is the first copy is known before anything heavy starts: a second start only hands its files
  // over and ends, without sound or media libraries.
  TSingleInstance instance(InstanceName);
  if (!instance.Acquire()) {
    const int exitCode = HandOverToRunningCopy(instance, files);
    Logger().OnLog = nullptr;
    return exitCode;
  }

  // SDL's sound, started once on the main thread for the preview player and the completion sound.
  TSoundSystem sound;
  Logger().LogFormat(nullptr, llInfo, "start-up: sound system %s",
                     sound.Started() ? sound.Driver().c_str() : "not started");
  // The media libraries read option values with "." whatever the user's locale; numbers shown to the user
  // keep the locale's decimal point.
  std::setlocale(LC_NUMERIC, "C");
  const QString point = QLocale::system().decimalPoint();
  if (!point.isEmpty() && point.at(0).unicode() < 128) SetDecimalSeparator(static_cast<char>(point.at(0).unicode()));

  int result = 0;
  {
    TQtMainThreadDispatcherScope dispatcher;
    // The engine's own preview window, for tasks that ask for it.
    InstallPreviewWindowFactory(MakeQtPreviewWindow);
    TForm1 form(TProgramPaths::ForExecutable());
    if (form.StartupFailed()) {
      result = 1;
    } else {
      // Requests of later starts are taken from here on; their files, like ours, wait until the window is up.
      form.ListenToSecondStarts(instance);
      form.HandOverFiles(files);
      {
        Tlogo_flash splash;
        splash.CenterOnScreen();
        Logger().Log(nullptr, llInfo, "start-up: the splash is up");
        splash.exec();
      }
      form.show();
      result = QApplication::exec();
    }
  }
  InstallPreviewWindowFactory(nullptr);
  Logger().OnLog = nullptr;
  return result;
}
