// Uninstall: removes an installed copy of Brenlow, as listed in Uninstall.txt beside this program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>

#include "Installation.h"
#include "UninstallStart.h"
#include "UninstallUi.h"
#include "UninstallWindow.h"
#include "Uninstaller.h"

namespace {

constexpr const char* Usage =
    "Usage: Uninstall [--yes]\n"
    "Removes this installation of Brenlow: the files and folders listed in Uninstall.txt beside the program,\n"
    "and the program's menu entries and icon.\n"
    "\n"
    "  --yes   do not ask; print the messages instead of showing them (for scripts). Without a display the\n"
    "          removal runs without a window.\n"
    "  --help  this text\n"
    "\n"
    "Exit status: 0 when the removal ran (or was declined), 1 when the list is missing or not Brenlow's,\n"
    "2 for an unknown option.\n";

// Only looks for a variable that is set and not empty; no connection is tried. QT_QPA_PLATFORM
// counts because it can choose a platform that needs no display server, such as "offscreen".
bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// The same work as the window's, for a script on a machine without a display: no window, no pauses.
int RemoveWithoutWindow(const std::string& programFile) {
  TScriptUi ui;
  TUninstallStart start = StartUninstall(programFile, ui);
  // TScriptUi answers Yes to the question, so a stop here comes from the list or the folder's
  // access rights, with exit code 1.
  if (!start.Go) return start.ExitCode;
  const TInstallation installation(start.InstallDir, InstalledProgramDir(), RegistrationFiles());
  // The list is moved out of start, which is not read after this. The callback refers to ui, which
  // is declared earlier and so outlives the uninstaller.
  TUninstaller uninstaller(installation, std::move(*start.List), [&ui](const std::string& line) {
    ui.Log(QFile::decodeName(QByteArray::fromStdString(line)));
  });
  uninstaller.RemoveRegistration();
  for (int k = 0; k < uninstaller.EntryCount(); ++k) uninstaller.HandleEntry(k);
  ui.Success(UninstallTexts::Success);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool yes = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      // Answered before a Qt application is created, so the help needs no display.
      std::fputs(Usage, stdout);
      return 0;
    }
    // Other arguments are passed over for now, since Qt may take some of them, such as -platform.
    if (std::strcmp(argv[i], "--yes") == 0) yes = true;
  }
  const std::string programFile = RunningProgramFile(argc > 0 ? argv[0] : UninstallProgramName);

  if (yes && !HasDisplay()) {
    for (int i = 1; i < argc; ++i) {
      // No QApplication is created on this path to take options out, so anything but --yes is
      // refused here.
      if (std::strcmp(argv[i], "--yes") != 0) {
        std::fprintf(stderr, "Uninstall: unknown option %s\n\n%s", argv[i], Usage);
        return 2;
      }
    }
    // Unlike QApplication, this one starts without a display.
    QCoreApplication app(argc, argv);
    return RemoveWithoutWindow(programFile);
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(UninstallTexts::Title);
  QApplication::setApplicationDisplayName(UninstallTexts::Title);
  // Whatever Qt did not take for itself must be ours.
  const QStringList arguments = QCoreApplication::arguments();
  for (int i = 1; i < arguments.size(); ++i) {
    if (arguments[i] != "--yes") {
      std::fprintf(stderr, "Uninstall: unknown option %s\n\n%s", arguments[i].toLocal8Bit().constData(), Usage);
      return 2;
    }
  }

  TDesktopUi desktop;
  TScriptUi script;
  // The cast gives both branches a common type; the two classes are related only through their
  // base.
  TUninstallUi& ui = yes ? static_cast<TUninstallUi&>(script) : desktop;
  TForm_Uninstall form(ui, programFile, InstalledProgramDir(), RegistrationFiles());
  // Set before FormCreate, so that its question and errors open over the form.
  desktop.SetParent(&form);
  if (!form.FormCreate()) return form.ExitCode();
  // Queued, so exit is called from the event loop after DoWork has returned, not from inside it.
  QObject::connect(&form, &TForm_Uninstall::Finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
  form.show();
  return QApplication::exec();
}
