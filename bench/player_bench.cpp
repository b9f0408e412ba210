// Plays a file in real time through the preview player with the program's sound system (SDL's dummy driver unless
// SDL_AUDIODRIVER says otherwise) and a display that turns every picture into 32-bit RGB of its rectangle's size,
// as the window's preview widget does. Prints how many pictures were shown, dropped late and skipped.
//
// Usage: player_bench FILE SECONDS [WIDTHxHEIGHT]   (without a size the display has the picture's own size)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ffbind/FFLoader.h"
#include "ffbind/Handles.h"
#include "ffbind/SoundSystem.h"
#include "player/Player.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {
class TConvertingDisplay : public TPlayerDisplay {
public:
  TConvertingDisplay(int width, int height) : FWidth(width), FHeight(height) {}
  ~TConvertingDisplay() override { sws_freeContext(FScaler); }
  bool Attach(TPlayerDisplayEvents*, std::string&) override { return true; }
  void Detach() override {}
  void ClientSize(int& width, int& height) const override {
    width = FWidth;
    height = FHeight;
  }
  bool SetMode(int width, int height) override {
    FWidth = width;
    FHeight = height;
    FImage.assign(static_cast<std::size_t>(width) * height * 4, 0);
    return true;
  }
  void ShowPicture(const TDisplayPicture& picture, const TDisplayRect& rect) override {
    if (rect.Width <= 0 || rect.Height <= 0) return;
    FScaler = sws_getCachedContext(FScaler, picture.Width, picture.Height, AV_PIX_FMT_YUV420P, rect.Width,
                                   rect.Height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!FScaler) return;
    std::uint8_t* target[4] = {FImage.data() + (static_cast<std::size_t>(rect.Top) * FWidth + rect.Left) * 4};
    const int targetPitch[4] = {FWidth * 4};
    sws_scale(FScaler, picture.Planes, picture.Pitches, 0, picture.Height, target, targetPitch);
  }

private:
  int FWidth, FHeight;
  std::vector<std::uint8_t> FImage;
  SwsContext* FScaler = nullptr;
};
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE SECONDS [WIDTHxHEIGHT]\n", argv[0]);
    return 2;
  }
  int panelWidth = 0, panelHeight = 0;
  if (argc > 3 && std::sscanf(argv[3], "%dx%d", &panelWidth, &panelHeight) != 2) return 2;
  std::string error;
  if (!LoadLibrariesFor(PlayerLibraries, "", error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  TSoundSystem sound;
  TConvertingDisplay display(panelWidth, panelHeight);
  TFFPlayer player;
  std::atomic<bool> ended{false};
  player.OnFileOpen = [&](TCustomPlayer*, std::int64_t, int width, int height, int& screenWidth, int& screenHeight) {
    if (panelWidth <= 0) {
      screenWidth = width;
      screenHeight = height;
    }
  };
  player.OnState = [&ended](TCustomPlayer*, TPlayState state) {
    if (state == psEnd || state == psStop) ended = true;
  };
  if (!player.Open(argv[1], &display, false)) {
    std::fprintf(stderr, "%s\n", player.LastError().c_str());
    return 1;
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[2]));
  while (!ended && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  player.Stop(true);
  const TPlayerStatistics s = player.Statistics();
  const int decoded = s.PicturesShown + s.PicturesDropped + s.PicturesSkipped;
  std::printf("shown %d dropped %d skipped %d lost %.2f%%\n", s.PicturesShown, s.PicturesDropped, s.PicturesSkipped,
              decoded > 0 ? 100.0 * (s.PicturesDropped + s.PicturesSkipped) / decoded : 0.0);
  return 0;
}
