// Files named on the command line, and the requests of later starts of the program ("Open with Brenlow" on
// a selection of files while the window is open): the window comes to the front at once, and the files are
// added in their order as soon as the window can take them.
#include <utility>

#include <QApplication>
#include <QTimer>

#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "ffbind/FFLogger.h"

namespace {
// While files wait (a run, a modal window), the window looks again this often whether it can take them.
constexpr int HandOverRetryMs = 200;
}  // namespace

void TForm1::ListenToSecondStarts(TSingleInstance& instance) {
  connect(&instance, &TSingleInstance::FilesRequested, this, &TForm1::HandOverFiles);
  connect(&instance, &TSingleInstance::RaiseRequested, this, &TForm1::BringToFront);
}

void TForm1::HandOverFiles(const QStringList& files) {
  if (files.isEmpty()) return;
  if (!FHandOverRetry) {
    FHandOverRetry = new QTimer(this);
    FHandOverRetry->setInterval(HandOverRetryMs);
    connect(FHandOverRetry, &QTimer::timeout, this, &TForm1::TakeHandedOverFiles);
    // The end of a run is the usual moment: no need to wait for the next look.
    connect(this, &TForm1::ProgressWindowDone, this, &TForm1::TakeHandedOverFiles, Qt::QueuedConnection);
  }
  FHandedOver += files;
  Logger().LogFormat(this, llInfo, "hand-over: %d files wait for the window", static_cast<int>(FHandedOver.size()));
  // Never from inside the caller: it may be reading a connection, or be halfway through something else.
  QTimer::singleShot(0, this, &TForm1::TakeHandedOverFiles);
}

bool TForm1::CanTakeFiles() const {
  // Before the first showing the splash is up; in a run the task list belongs to the batch; a modal window
  // (a dialog, a message box, the file dialog) works on the list as it is; an open menu would apply its
  // choice to the tasks that were selected when it opened.
  return FShownOnce && !FStartupFailed && !FClosing && !FAdding && !FRemoving && !FRunning &&
         !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
}

void TForm1::TakeHandedOverFiles() {
  while (!FHandedOver.isEmpty()) {
    if (FClosing) {
      Logger().LogFormat(this, llWarning, "hand-over: the window closes; %d files not added",
                         static_cast<int>(FHandedOver.size()));
      FHandedOver.clear();
      break;
    }
    if (!CanTakeFiles()) {
      if (!FHandOverRetry->isActive()) FHandOverRetry->start();
      return;
    }
    // Files handed over while these are added wait in the list for the next turn.
    const QStringList files = std::exchange(FHandedOver, {});
    const int added = AddFiles(files);
    Logger().LogFormat(this, llInfo, "hand-over: %d of %d files added", added, static_cast<int>(files.size()));
  }
  FHandOverRetry->stop();
}
