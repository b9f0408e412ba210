// Times the effects dialog's preview, offscreen: the dialog is opened on a source (a 1280x720 clip) with all
// twelve levels at mid values and the band over the whole picture, and then
//   - the preview update alone (the frame through the pipeline into the result view) is run N times;
//   - the preview tick (two frames decoded, then the update) is run N times;
//   - the preview runs on its own timer for a few seconds while a zero-interval timer measures the longest time
//     the window went without handling its events.
// Prints the median and the worst wall time of each, in ms.
//
//   effect_preview_bench SOURCE [--updates N] [--seconds S]
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QSlider>
#include <QTimer>

#include "dialogs/EffectDialog.h"
#include "effects/EffectSettings.h"
#include "effects/OldFilmClipReader.h"
#include "ffbind/MyUtils.h"
#include "model/ProgramPaths.h"
#include "model/Task.h"

namespace {

double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct TTimes {
  std::vector<double> Wall, Cpu;
  void Print(const char* what) {
    std::sort(Wall.begin(), Wall.end());
    std::sort(Cpu.begin(), Cpu.end());
    std::printf("%-26s median %7.2f ms  worst %7.2f ms  (processor time: median %7.2f ms)\n", what,
                Wall[Wall.size() / 2], Wall.back(), Cpu[Cpu.size() / 2]);
  }
};

template <typename F>
TTimes Time(int count, F&& step) {
  TTimes times;
  for (int i = 0; i < count; ++i) {
    QElapsedTimer clock;
    clock.start();
    const double cpu = ThreadMs();
    step();
    times.Cpu.push_back(ThreadMs() - cpu);
    times.Wall.push_back(clock.nsecsElapsed() / 1e6);
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  SetDecimalSeparator('.');
  if (argc < 2) {
    std::fprintf(stderr, "usage: effect_preview_bench SOURCE [--updates N] [--seconds S]\n");
    return 2;
  }
  int updates = 40;
  int seconds = 3;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--updates") == 0) updates = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
  }

  const TProgramPaths paths = TProgramPaths::ForExecutable();
  TOldFilmClipReader clip;
  TForm_effect dialog(paths.ProgramDir + "/LibAV");
  if (!clip.OpenFile(paths.OldFilmDat())) {
    std::fprintf(stderr, "old-film clip: %s\n", clip.LastError().c_str());
    return 1;
  }
  TTree task;
  task.SourceFile = argv[1];
  bool measured = false;
  QTimer::singleShot(0, &dialog, [&] {
    if (!dialog.isVisible()) return;
    std::printf("source: %s, %dx%d\n", argv[1], dialog.Frame().Width(), dialog.Frame().Height());
    // The preview's own timer stays off while single steps are timed.
    dialog.PreviewCheck->click();
    for (std::size_t i = 0; i < EffectLevels().size(); ++i)
      dialog.LevelSliders[i]->setValue((EffectLevels()[i].Maximum + 1) / 2);
    Time(3, [&] { dialog.PreviewUpdate(); });  // warm-up
    Time(updates, [&] { dialog.PreviewUpdate(); }).Print("preview update");
    Time(updates, [&] { dialog.Timer1Timer(); }).Print("preview tick (2 frames)");

    // The preview on its timer: how long does the window go without handling events?
    dialog.PreviewCheck->click();
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    const int before = dialog.PreviewCount();
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start();
    while (clock.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ticker.stop();
    std::printf("preview running %d s: %d updates, longest pause of the window: %lld ms\n", seconds,
                dialog.PreviewCount() - before, static_cast<long long>(longest));
    measured = true;
    dialog.reject();
  });
  dialog.Execute(task, &clip);
  clip.CloseFile();
  if (!measured) {
    std::fprintf(stderr, "the dialog did not open on %s\n", argv[1]);
    return 1;
  }
  return 0;
}
