// What the preview's picture area costs per picture, offscreen, against the least any display has to do.
//
// The pictures of a source are decoded once into memory. Then, for the main window's preview panel (280 x 209)
// and the clip dialog's display (400 x 300), each picture goes
//   - through the widget as the player hands it over: ShowPicture on a thread of its own (the player's thread:
//     conversion and scaling into a new image, the hand-over) and then the window thread's repaint of the widget
//     (the queued update, the paint of the black area and the picture, the copy into the window's backing store);
//     the two run in turn, so every picture is painted;
//   - through a plain sws_scale from 4:2:0 into a 32-bit buffer of the same rectangle that is made once (the
//     reference: the conversion no display can do without).
// Times are processor time of the thread doing the work (the machine is shared), per picture, the best of a few
// rounds. Prints per panel: the reference, ours on the player's thread, ours on the window thread, and the ratio
// of ours (both threads) to the reference.
//
//   display_widget_bench SOURCE [--pictures N] [--rounds R]
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QPaintEvent>

#include "ffbind/Handles.h"
#include "player/PlayerDisplay.h"
#include "widgets/PlayerVideoWidget.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Up to count pictures of the file's first video stream, in 4:2:0.
std::vector<TFramePtr> DecodePictures(const char* fileName, int count, AVRational& sampleAspect) {
  std::vector<TFramePtr> pictures;
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, fileName, nullptr, nullptr) < 0) return pictures;
  TInputContextPtr format(opened);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return pictures;
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (stream < 0) return pictures;
  TCodecContextPtr decoder(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar);
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return pictures;
  sampleAspect = decoder->sample_aspect_ratio;
  TPacketPtr packet(av_packet_alloc());
  TFramePtr frame(av_frame_alloc());
  TSwsContextPtr converter;
  auto take = [&] {
    while (static_cast<int>(pictures.size()) < count && avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      TFramePtr picture(av_frame_alloc());
      if (frame->format == AV_PIX_FMT_YUV420P) {
        av_frame_ref(picture.get(), frame.get());
      } else {
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = frame->width;
        picture->height = frame->height;
        av_frame_get_buffer(picture.get(), 0);
        converter.reset(sws_getCachedContext(converter.release(), frame->width, frame->height,
                                             static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                             AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        sws_scale(converter.get(), frame->data, frame->linesize, 0, frame->height, picture->data, picture->linesize);
      }
      pictures.push_back(std::move(picture));
      av_frame_unref(frame.get());
    }
  };
  while (static_cast<int>(pictures.size()) < count && av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == stream) avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    take();
  }
  avcodec_send_packet(decoder.get(), nullptr);
  take();
  return pictures;
}

TDisplayPicture DisplayPicture(const AVFrame& frame) {
  TDisplayPicture picture;
  for (int plane = 0; plane < 3; ++plane) {
    picture.Planes[plane] = frame.data[plane];
    picture.Pitches[plane] = frame.linesize[plane];
  }
  picture.Width = frame.width & ~1;
  picture.Height = frame.height & ~1;
  return picture;
}

// The widget, counting its paints and the processor time they take.
class TTimedWidget : public TPlayerVideoWidget {
public:
  std::atomic<int> Paints{0};

protected:
  void paintEvent(QPaintEvent* event) override {
    TPlayerVideoWidget::paintEvent(event);
    ++Paints;
  }
};

class TNoEvents : public TPlayerDisplayEvents {
  void DisplayExposed() override {}
  void DisplayResized(int, int) override {}
};

// The reference: one sws_scale a picture into a buffer made once. Milliseconds per picture.
double ReferenceMs(const std::vector<TFramePtr>& pictures, const TDisplayRect& rect) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(rect.Width) * rect.Height * 4);
  SwsContext* scaler = nullptr;
  const double start = ThreadMs();
  for (const TFramePtr& frame : pictures) {
    const TDisplayPicture p = DisplayPicture(*frame);
    scaler = sws_getCachedContext(scaler, p.Width, p.Height, AV_PIX_FMT_YUV420P, rect.Width, rect.Height,
                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::uint8_t* target[4] = {buffer.data(), nullptr, nullptr, nullptr};
    const int pitch[4] = {rect.Width * 4, 0, 0, 0};
    sws_scale(scaler, p.Planes, p.Pitches, 0, p.Height, target, pitch);
  }
  const double ms = (ThreadMs() - start) / pictures.size();
  sws_freeContext(scaler);
  return ms;
}

struct TOurs {
  double PlayerThreadMs, WindowThreadMs;
};

// Every picture through the widget: ShowPicture on a player's thread, then the window thread paints it.
TOurs OursMs(TTimedWidget& widget, const std::vector<TFramePtr>& pictures, const TDisplayRect& rect) {
  std::mutex lock;
  std::condition_variable changed;
  int next = -1, shown = -1;
  bool finished = false;
  double playerMs = 0;
  std::thread player([&] {
    const double start = ThreadMs();
    for (;;) {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return next > shown || finished; });
      if (finished) break;
      const int index = next;
      hold.unlock();
      widget.ShowPicture(DisplayPicture(*pictures[index]), rect);
      hold.lock();
      shown = index;
      changed.notify_all();
    }
    playerMs = ThreadMs() - start;
  });
  double windowMs = 0;
  for (int i = 0; i < static_cast<int>(pictures.size()); ++i) {
    const int paintsBefore = widget.Paints;
    {
      std::unique_lock<std::mutex> hold(lock);
      next = i;
      changed.notify_all();
      changed.wait(hold, [&] { return shown == i; });
    }
    const double start = ThreadMs();
    while (widget.Paints == paintsBefore) QCoreApplication::processEvents();
    windowMs += ThreadMs() - start;
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    finished = true;
    changed.notify_all();
  }
  player.join();
  return {playerMs / pictures.size(), windowMs / pictures.size()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SOURCE [--pictures N] [--rounds R]\n", argv[0]);
    return 2;
  }
  int count = 50, rounds = 5;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--pictures")) count = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  QApplication app(argc, argv);
  AVRational sampleAspect{0, 1};
  const std::vector<TFramePtr> pictures = DecodePictures(argv[1], count, sampleAspect);
  if (pictures.empty()) {
    std::fprintf(stderr, "%s: no pictures\n", argv[1]);
    return 1;
  }
  const int width = pictures.front()->width, height = pictures.front()->height;
  std::printf("source %dx%d, %zu pictures, best of %d rounds, ms of processor time per picture\n", width, height,
              pictures.size(), rounds);
  std::printf("%-18s %10s %10s %10s %10s %8s\n", "panel", "reference", "ours:play", "ours:paint", "ours", "ratio");
  const struct {
    const char* Name;
    int Width, Height;
  } panels[] = {{"Panel1 280x209", 280, 209}, {"display 400x300", 400, 300}};
  for (const auto& panel : panels) {
    TTimedWidget widget;
    widget.resize(panel.Width, panel.Height);
    widget.show();
    TNoEvents events;
    std::string error;
    widget.Attach(&events, error);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    const TDisplayRect rect = PictureRect(panel.Width, panel.Height, width & ~1, height & ~1, sampleAspect, 0);
    double reference = 1e9, player = 1e9, window = 1e9, total = 1e9;
    for (int round = 0; round < rounds; ++round) {
      reference = std::min(reference, ReferenceMs(pictures, rect));
      const TOurs ours = OursMs(widget, pictures, rect);
      player = std::min(player, ours.PlayerThreadMs);
      window = std::min(window, ours.WindowThreadMs);
      total = std::min(total, ours.PlayerThreadMs + ours.WindowThreadMs);
    }
    std::printf("%-18s %10.3f %10.3f %10.3f %10.3f %8.2f\n", panel.Name, reference, player, window, total,
                total / reference);
    widget.Detach();
  }
  return 0;
}
