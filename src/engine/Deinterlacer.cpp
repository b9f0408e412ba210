/*
 * Sends one picture at a time through a small filter graph (buffer, pp, buffersink) and returns
 * the result as a new frame. Run compares each picture with the size and format of the current
 * graph and calls Configure only when they differ. A failed build is remembered, so further
 * pictures of that kind are turned away without another attempt.
 */
#include "engine/Deinterlacer.h"

#include <string>

#include "ffbind/FFmpegException.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

bool TDeinterlacer::Configure(const AVFrame* source) {
  // The graph owns both filter contexts, so the pointers are cleared with it. Size, format and
  // FFailed are set before the first early return, which makes every failure below a remembered
  // one.
  FGraph.reset();
  FSource = FSink = nullptr;
  FWidth = source->width;
  FHeight = source->height;
  FFormat = source->format;
  FFailed = true;

  TFilterGraphPtr graph(avfilter_graph_alloc());
  if (!graph) return false;
  graph->nb_threads = 1;  // one picture at a time on the task's own thread
  // A format the filter does not take is one that cannot be deinterlaced: no conversion is slipped in.
  avfilter_graph_set_auto_convert(graph.get(), AVFILTER_AUTO_CONVERT_NONE);
  const std::string args = FormatText("video_size=%dx%d:pix_fmt=%d:time_base=1/1:pixel_aspect=1/1", FWidth, FHeight,
                                      FFormat);
  AVFilterContext* deinterlace = nullptr;
  if (avfilter_graph_create_filter(&FSource, avfilter_get_by_name("buffer"), "src", args.c_str(), nullptr,
                                   graph.get()) < 0 ||
      avfilter_graph_create_filter(&deinterlace, avfilter_get_by_name("pp"), "deinterlace", "fd", nullptr,
                                   graph.get()) < 0 ||
      avfilter_graph_create_filter(&FSink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                   graph.get()) < 0 ||
      avfilter_link(FSource, 0, deinterlace, 0) < 0 || avfilter_link(deinterlace, 0, FSink, 0) < 0 ||
      avfilter_graph_config(graph.get(), nullptr) < 0)
    return false;
  if (av_buffersink_get_format(FSink) != FFormat) return false;
  FGraph = std::move(graph);
  FFailed = false;
  return true;
}

TFramePtr TDeinterlacer::Run(const AVFrame* source) {
  if (!source || source->width <= 0 || source->height <= 0) return nullptr;
  if (source->width != FWidth || source->height != FHeight || source->format != FFormat) {
    if (!Configure(source)) return nullptr;
  } else if (FFailed) {
    return nullptr;
  }
  TFramePtr input = MakeFrame();
  TFramePtr output = MakeFrame();
  // A new reference, so the aspect ratio can be set to the graph's 1:1 without touching the
  // caller's frame.
  if (!input || !output || av_frame_ref(input.get(), source) < 0) return nullptr;
  input->sample_aspect_ratio = AVRational{1, 1};
  if (av_buffersrc_add_frame_flags(FSource, input.get(), 0) < 0 ||
      av_buffersink_get_frame(FSink, output.get()) < 0) {
    FGraph.reset();  // a half-fed graph is not reused; the next picture builds a fresh one
    // Run refuses a width of 0, so no later picture matches these values and Configure is certain
    // to be called.
    FWidth = FHeight = 0;
    FFormat = -1;
    return nullptr;
  }
  av_frame_copy_props(output.get(), source);
  return output;
}
