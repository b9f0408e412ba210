/*
 * Finds out how far a stream's pictures must be turned and turns them with libavfilter.
 * DisplayRotation reduces the display matrix to 0, 90, 180 or 270 degrees, and that number selects
 * a filter chain. BuildUprightGraph creates a source and a sink, and LinkUpright puts the chain
 * between them. TUprightTurner keeps one such graph and sends frame after frame through it until
 * the angle, size or pixel format changes.
 */
#include "ffbind/DisplayRotation.h"

#include <cmath>

#include "ffbind/FFLogger.h"
#include "ffbind/FFmpegException.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

int DisplayRotation(const AVStream* stream) {
  if (!stream) return 0;
  size_t size = 0;
  const uint8_t* data =
      av_stream_get_side_data(const_cast<AVStream*>(stream), AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!data || size < 9 * sizeof(int32_t)) return 0;
  const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(data));
  // A singular matrix has no angle and yields NaN, which must not reach lround.
  if (std::isnan(counterClockwise)) return 0;
  // The matrix gives the angle the picture was turned counter-clockwise when stored; showing it turns it back.
  int degrees = static_cast<int>(std::lround(-counterClockwise)) % 360;
  if (degrees < 0) degrees += 360;
  // Adding 45 finds the nearest quarter turn, and each case then allows 2 degrees of deviation. 89
  // gives 134 / 90 = 1 and passes as 90; 60 also lands in case 1 but is 30 off and gives 0; 359
  // wraps round to 0.
  switch ((degrees + 45) / 90 % 4) {
    case 1: return std::abs(degrees - 90) <= 2 ? 90 : 0;
    case 2: return std::abs(degrees - 180) <= 2 ? 180 : 0;
    case 3: return std::abs(degrees - 270) <= 2 ? 270 : 0;
    default: return 0;
  }
}

TDisplayedSize DisplayedSize(int width, int height, AVRational sampleAspect, int degrees) {
  const bool known = sampleAspect.num > 0 && sampleAspect.den > 0;
  if (!RotationSwapsSize(degrees)) return {width, height, known ? sampleAspect : AVRational{0, 1}};
  // A quarter turn makes 1920x1080 with aspect 4:3 into 1080x1920 with 3:4.
  return {height, width, known ? AVRational{sampleAspect.den, sampleAspect.num} : AVRational{0, 1}};
}

std::string UprightFilterChain(int degrees) {
  switch (degrees) {
    case 90: return "transpose=clock";
    case 180: return "hflip,vflip";
    case 270: return "transpose=cclock";
    default: return {};
  }
}

int LinkUpright(AVFilterGraph* graph, AVFilterContext* source, AVFilterContext* sink, int degrees) {
  const std::string chain = UprightFilterChain(degrees);
  if (chain.empty()) return avfilter_link(source, 0, sink, 0);
  // The names are seen from outside the chain: outputs is the source's open output, which feeds
  // the chain's "in", and inputs is the sink's open input, fed by its "out".
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  int result = AVERROR(ENOMEM);
  if (outputs && inputs) {
    // The chain's unlabeled ends are "in" and "out".
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    // The parser updates both pointers to whatever is left unlinked, so the frees below are right
    // after success and failure alike.
    result = avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr);
  }
  avfilter_inout_free(&outputs);
  avfilter_inout_free(&inputs);
  return result;
}

bool BuildUprightGraph(TFilterGraphPtr& graph, AVFilterContext*& source, AVFilterContext*& sink, const AVFrame* frame,
                       AVRational timeBase, AVRational pixelAspect, int degrees, const AVPixelFormat* sinkFormats,
                       const char* scaleOptions) {
  graph.reset(avfilter_graph_alloc());
  // The graph owns both filter contexts, so the pointers are cleared whenever it is replaced or
  // dropped.
  source = sink = nullptr;
  if (!graph) return false;
  if (scaleOptions) graph->scale_sws_opts = av_strdup(scaleOptions);
  const std::string args = FormatText("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
                                      frame->height, frame->format, timeBase.num, timeBase.den, pixelAspect.num,
                                      pixelAspect.den);
  // The order matters: both ends must exist and the sink's formats must be set before linking, and
  // configuring comes last. The first failure skips the rest.
  if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr,
                                   graph.get()) < 0 ||
      avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph.get()) <
          0 ||
      (sinkFormats &&
       av_opt_set_int_list(sink, "pix_fmts", sinkFormats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0) ||
      LinkUpright(graph.get(), source, sink, degrees) < 0 || avfilter_graph_config(graph.get(), nullptr) < 0) {
    graph.reset();
    source = sink = nullptr;
    return false;
  }
  return true;
}

void TUprightTurner::SetRotation(int degrees) {
  if (degrees == Degrees) return;
  Degrees = degrees;
  // The angle is fixed in the built filters, so a new one needs a new graph, which the next Turn
  // builds.
  Graph.reset();
  BuiltFormat = -1;
}

bool TUprightTurner::Build(const AVFrame* frame) {
  BuiltFormat = -1;
  // An unknown aspect such as 0/1 is replaced by square pixels for the source filter.
  const AVRational aspect = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
  if (!BuildUprightGraph(Graph, Source, Sink, frame, AVRational{1, AV_TIME_BASE}, aspect, Degrees)) return false;
  BuiltWidth = frame->width;
  BuiltHeight = frame->height;
  BuiltFormat = frame->format;
  return true;
}

const AVFrame* TUprightTurner::Turn(const AVFrame* frame) {
  if (Degrees == 0 || !frame) return frame;
  if (!Graph || frame->width != BuiltWidth || frame->height != BuiltHeight || frame->format != BuiltFormat) {
    if (!Build(frame)) {
      Logger().LogFormat(this, llError, "Cannot build the filter that turns pictures upright (%d degrees)", Degrees);
      return nullptr;
    }
  }
  // The turner holds its own reference, leaving the caller's frame untouched.
  av_frame_unref(Input.get());
  if (av_frame_ref(Input.get(), frame) < 0) return nullptr;
  av_frame_unref(Output.get());
  // Transposing and flipping give one picture for each one put in, so the result can be fetched at
  // once.
  if (av_buffersrc_add_frame_flags(Source, Input.get(), AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
      av_buffersink_get_frame(Sink, Output.get()) < 0)
    return nullptr;
  return Output.get();
}
