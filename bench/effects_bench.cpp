// Times the frame-effects pipeline: each of the twelve effects alone and all twelve together, at mid levels, on
// whole frames of the sizes given (default 1280x720 and 640x480). Prints one table row per effect with the median
// processor time per frame (of the calling thread: the pipeline runs on one thread) and, where there is one, the
// goal for a 720p frame.
//
//   effects_bench [--frames N] [WxH ...]
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/FrameEffects.h"
#include "effects/OldFilmClipReader.h"
#include "ffbind/FFLoader.h"

namespace {

struct TCase {
  std::string Name;
  TEffectSettings Settings;
  double Goal720;  // ms per 1280x720 frame; 0 = none
};

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  TEffectSettings all;
  for (const TEffectLevelInfo& info : EffectLevels()) {
    // The middle of the level's upper half: 128 for -255..255, 15 for 0..30, 5 for 0..10, 128 for noise.
    const int mid = (info.Maximum + 1) / 2;
    TEffectSettings one;
    one.*info.Level = mid;
    all.*info.Level = mid;
    const bool exempt = std::strcmp(info.Key, "blur") == 0 || std::strcmp(info.Key, "oldfilm") == 0;
    cases.push_back({std::string(info.Caption) + " " + std::to_string(mid), one, exempt ? 0.0 : 3.0});
  }
  cases.push_back({"all twelve", all, 25.0});
  for (TCase& c : cases) {
    c.Settings.EffectOn = true;
    c.Settings.EffectWholeFrame = true;
  }
  return cases;
}

// A picture with smooth gradients and some detail, so that no effect meets a flat frame.
TBitmap24 TestFrame(int w, int h) {
  TBitmap24 frame(w, h);
  unsigned seed = 12345;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = frame.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      seed = seed * 1103515245u + 12345u;
      const int n = static_cast<int>((seed >> 16) & 31);
      p[0] = static_cast<std::uint8_t>((x * 255 / w + n) & 255);
      p[1] = static_cast<std::uint8_t>((y * 255 / h + n) & 255);
      p[2] = static_cast<std::uint8_t>(((x + y) * 127 / (w + h) + 64 + n) & 255);
    }
  }
  return frame;
}

// The processor time of this thread: other work on the machine (builds, tests) does not count as ours.
double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double MedianMs(TFrameEffects& effects, const TBitmap24& source, TEffectSettings settings, int frames) {
  std::vector<double> times;
  TBitmap24 frame = source;
  for (int i = 0; i < frames + 2; ++i) {
    std::memcpy(frame.Bits(), source.Bits(), source.ByteSize());
    const double start = ThreadMs();
    effects.Apply(frame, settings);
    const double end = ThreadMs();
    if (i >= 2) times.push_back(end - start);  // two frames to warm up
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

std::string ProgramFolder(const char* argv0) {
  std::string path = argv0;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 30;
  std::vector<std::pair<int, int>> sizes;
  for (int i = 1; i < argc; ++i) {
    int w = 0, h = 0;
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = std::max(1, std::atoi(argv[++i]));
    } else if (std::sscanf(argv[i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
      sizes.emplace_back(w, h);
    } else {
      std::fprintf(stderr, "usage: %s [--frames N] [WxH ...]\n", argv[0]);
      return 2;
    }
  }
  if (sizes.empty()) sizes = {{1280, 720}, {640, 480}};

  std::string error;
  if (!LoadLibrariesFor(ProbeLibraries, "", error)) {
    std::fprintf(stderr, "media libraries: %s\n", error.c_str());
    return 1;
  }
  TOldFilmClipReader clip;
  if (!clip.OpenFile(OldFilmClipPath(ProgramFolder(argv[0])))) {
    std::fprintf(stderr, "old-film clip: %s\n", clip.LastError().c_str());
    return 1;
  }
  TFrameEffects effects;
  effects.SetOldFilmSource(&clip);

  std::printf("%-18s", "effect (level)");
  for (const auto& [w, h] : sizes) std::printf(" %11s", (std::to_string(w) + "x" + std::to_string(h)).c_str());
  std::printf(" %11s %9s\n", "goal 720p", "ratio");
  std::vector<TBitmap24> sources;
  for (const auto& [w, h] : sizes) sources.push_back(TestFrame(w, h));
  bool allMet = true;
  for (const TCase& c : Cases()) {
    std::printf("%-18s", c.Name.c_str());
    double at720 = -1;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
      effects.RebuildScratchLines(c.Settings.OldFilm, sizes[s].first);
      const double ms = MedianMs(effects, sources[s], c.Settings, frames);
      if (sizes[s] == std::pair{1280, 720}) at720 = ms;
      std::printf(" %8.2f ms", ms);
    }
    if (c.Goal720 > 0 && at720 >= 0) {
      std::printf(" %8.1f ms %8.2fx%s\n", c.Goal720, at720 / c.Goal720, at720 <= c.Goal720 ? "" : "  (over)");
      allMet = allMet && at720 <= c.Goal720;
    } else {
      std::printf(" %11s %9s\n", "-", "-");
    }
  }
  effects.SetOldFilmSource(nullptr);
  std::printf("thread processor time, median of %d frames each; ratio = time / goal (at most 1 meets the goal)%s\n", frames,
              allMet ? "" : "; some goals are not met");
  return 0;
}
