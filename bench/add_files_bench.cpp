// Adds files through the main window's add routine, offscreen, and reports how long it took and the longest
// time the window went without handling its events (how responsive it stayed).
// Usage: add_files_bench LIST_FILE   (one path a line; settings go to BRENLOW_SETTINGS_DIR)
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "app/MainWindow.h"
#include "app/TaskTreeModel.h"
#include "ffbind/MyUtils.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  if (argc < 2) {
    std::fprintf(stderr, "usage: add_files_bench LIST_FILE\n");
    return 2;
  }
  QStringList files;
  std::ifstream list(argv[1]);
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) files << QString::fromStdString(line);

  TForm1 form(TProgramPaths::ForExecutable());
  if (form.StartupFailed()) return 1;
  form.show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

  // A timer that fires whenever the window handles its events: the longest gap between two firings is the
  // longest the window was unresponsive.
  QElapsedTimer sinceTick;
  qint64 longestPause = 0;
  QTimer ticker;
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestPause = std::max(longestPause, sinceTick.restart());
  });

  QElapsedTimer clock;
  clock.start();
  sinceTick.start();
  ticker.start();
  const int added = form.AddFiles(files);
  ticker.stop();
  const qint64 elapsed = clock.elapsed();
  longestPause = std::max(longestPause, sinceTick.elapsed());
  std::printf("files: %lld, added: %d, tasks: %d\n", static_cast<long long>(files.size()), added,
              form.TreeModel->TaskCount());
  std::printf("add routine: %lld ms, longest pause of the window: %lld ms\n", static_cast<long long>(elapsed),
              static_cast<long long>(longestPause));
  return added == files.size() ? 0 : 1;
}
