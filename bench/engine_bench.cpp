// One conversion through the engine component, with or without preview bitmaps, for bench/engine-vs-ffmpeg.sh.
//
//   engine_bench [--preview-bitmaps] INPUT OUTPUT [name=value ...]
//
// The name=value pairs are the output's option lines. The preview handler looks at every bitmap it gets, as the
// progress window does when it draws one.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/FFEngine.h"
#include "ffbind/Bitmap24.h"
#include "ffbind/FFLoader.h"

int main(int argc, char** argv) {
  std::setlocale(LC_NUMERIC, "C");
  int at = 1;
  const bool preview = at < argc && std::strcmp(argv[at], "--preview-bitmaps") == 0;
  if (preview) ++at;
  if (argc - at < 2) {
    std::fprintf(stderr, "usage: engine_bench [--preview-bitmaps] INPUT OUTPUT [name=value ...]\n");
    return 2;
  }
  std::string error;
  if (!LoadLibrariesFor(EngineLibraries, "", error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::string input = argv[at], output = argv[at + 1];
  TOutputOptions record;
  for (int i = at + 2; i < argc; ++i) record.ExtOptions += std::string(argv[i]) + "\n";

  TFFEngine engine;
  engine.SetPreviewBitmap(preview);
  unsigned long long looked = 0;
  int previews = 0;
  engine.OnPreviewBitmap = [&](TCustomFFEngine*, const TPreviewInfo& info) {
    ++previews;
    for (int y = 0; y < info.Bitmap->Height(); ++y) looked += info.Bitmap->ScanLine(y)[0];
  };
  TTerminateInfo result;
  engine.OnTerminate = [&](TCustomFFEngine*, const TTerminateInfo& info) {
    if (info.TaskIndex == 0) result = info;
  };
  const int task = engine.AddTask(input);
  if (task < 0 || !engine.SetOutputFile(task, output, &record)) {
    std::fprintf(stderr, "%s\n", engine.LastError().c_str());
    return 1;
  }
  engine.StartTask(0);
  if (result.Exception || !result.Finished) {
    std::fprintf(stderr, "%s\n", result.ExceptionMsg.c_str());
    return 1;
  }
  if (preview) std::fprintf(stderr, "%d preview bitmaps (%llu)\n", previews, looked);
  return 0;
}
