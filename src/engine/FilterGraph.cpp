// The filter graph of a video output with a "vfilters" text: buffer source -> crop -> scale -> the user's chain
// -> buffer sink that takes only the encoder's pixel format. Padding stays outside the graph (VideoOutput.cpp)
// so the pad colour is exactly the one given.
#include "engine/Transcoder.h"
#include "ffbind/FFUtils.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {
// Returns null both when the library has no filter of that kind and when it refuses the arguments,
// so callers need one check. The graph owns the new filter, so nothing here frees it.
AVFilterContext* AddFilter(AVFilterGraph* graph, const char* kind, const char* name, const std::string& args) {
  AVFilterContext* filter = nullptr;
  const AVFilter* type = avfilter_get_by_name(kind);
  if (!type || avfilter_graph_create_filter(&filter, type, name, args.empty() ? nullptr : args.c_str(), nullptr,
                                            graph) < 0)
    return nullptr;
  return filter;
}
}  // namespace

// Width, height, pixFmt and sampleAspect describe the incoming picture, while the encoder context
// gives the target. Each filter is linked to the one held in `last`, so a crop or scale that isn't
// needed is simply left out of the chain.
void TTranscoder::BuildFilterGraph(TOutputStream& ost, int width, int height, int pixFmt, AVRational sampleAspect) {
  const TOutputStreamSetup& setup = *ost.Setup;
  AVCodecContext* enc = ost.Enc;
  const int padWidth = setup.PadLeft + setup.PadRight, padHeight = setup.PadTop + setup.PadBottom;
  // The pads are taken off first because they are added after the graph: an encoder height of 576
  // with pads of 72 above and below makes the graph scale to 432 lines.
  const int scaledWidth = enc->width - padWidth, scaledHeight = enc->height - padHeight;
  const int flags = Task.ScalerFlags();

  // Replacing the graph frees the old one with its filters, so GraphSource and GraphSink must both
  // be set again below.
  ost.Graph.reset(avfilter_graph_alloc());
  AVFilterGraph* graph = ost.Graph.get();
  const auto fail = [] { Raise("Error opening filters!"); };
  if (!graph) fail();
  // 0/1 is the libraries' value for an unknown aspect, and it also keeps a zero denominator out of
  // the source's arguments.
  if (sampleAspect.num <= 0 || sampleAspect.den <= 0) sampleAspect = AVRational{0, 1};
  ost.GraphSource = AddFilter(graph, "buffer", "src",
                              FormatText("video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=%d/%d", width,
                                         height, pixFmt, AV_TIME_BASE, sampleAspect.num, sampleAspect.den));
  ost.GraphSink = AddFilter(graph, "buffersink", "out", "");
  if (!ost.GraphSource || !ost.GraphSink) fail();
  // The list ends at AV_PIX_FMT_NONE. With a single format allowed at the sink, configuring the
  // graph inserts a conversion wherever the chain ends in another format.
  const AVPixelFormat formats[] = {enc->pix_fmt, AV_PIX_FMT_NONE};
  if (av_opt_set_int_list(ost.GraphSink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0) fail();

  AVFilterContext* last = ost.GraphSource;
  const int croppedWidth = width - ost.LeftBand - ost.RightBand;
  const int croppedHeight = height - ost.TopBand - ost.BottomBand;
  if (ost.Crop) {
    // exact=1 stops the crop filter from rounding the offsets and size to the chroma grid, so the
    // result has the cropped size computed above. A 1080-line picture with bands of 140 above and
    // below leaves 800 lines.
    AVFilterContext* crop = AddFilter(graph, "crop", "crop",
                                      FormatText("x=%d:y=%d:w=%d:h=%d:exact=1", ost.LeftBand, ost.TopBand,
                                                 croppedWidth, croppedHeight));
    if (!crop || avfilter_link(last, 0, crop, 0) < 0) fail();
    last = crop;
  }
  // Compared with the cropped size, not the incoming one: a 1920x1080 picture cropped to 1920x800
  // needs no scaler for a 1920x800 target.
  if (croppedWidth != scaledWidth || croppedHeight != scaledHeight) {
    AVFilterContext* scale =
        AddFilter(graph, "scale", "scale", FormatText("w=%d:h=%d:flags=%d", scaledWidth, scaledHeight, flags));
    if (!scale || avfilter_link(last, 0, scale, 0) < 0) fail();
    last = scale;
  }
  if (!setup.VideoFilters.empty()) {
    // The names are seen from the user's chain: the open output of the graph so far is the chain's
    // "in", and the sink's open input is its "out".
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
      avfilter_inout_free(&outputs);
      avfilter_inout_free(&inputs);
      fail();
    }
    // The name must be an av_strdup copy because avfilter_inout_free releases it together with the
    // entry.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = last;
    outputs->pad_idx = 0;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = ost.GraphSink;
    inputs->pad_idx = 0;
    // Parsing may consume or replace both lists, so it gets their addresses, and what is left is
    // freed before the result is checked.
    const int parsed = avfilter_graph_parse_ptr(graph, setup.VideoFilters.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (parsed < 0) fail();
  } else if (avfilter_link(last, 0, ost.GraphSink, 0) < 0) {
    fail();
  }
  // These options reach the scalers that avfilter_graph_config inserts by itself, so they must be
  // set before that call. Parsing may already have stored a string here, which is freed first.
  av_freep(&graph->scale_sws_opts);
  graph->scale_sws_opts = av_strdup(FormatText("flags=%d", flags).c_str());
  if (avfilter_graph_config(graph, nullptr) < 0) fail();

  // What the user's chain made of the picture decides the encoder's size (the pads come on top).
  if (IsFirstSlotStream(ost) && !ost.Setup->Opened) {
    // Allowed only until the output is opened, since an opened encoder can't change its size. A
    // chain that delivers 640x300 with pads of 30 above and below gives an encoder of 640x360.
    enc->width = av_buffersink_get_w(ost.GraphSink) + padWidth;
    enc->height = av_buffersink_get_h(ost.GraphSink) + padHeight;
    const AVRational aspect = av_buffersink_get_sample_aspect_ratio(ost.GraphSink);
    if (aspect.num > 0) enc->sample_aspect_ratio = ost.St->sample_aspect_ratio = aspect;
  }
  // FilterVideoFrame compares every picture with these three values to decide whether the graph
  // still fits.
  ost.GraphWidth = width;
  ost.GraphHeight = height;
  ost.GraphPixFmt = pixFmt;
  if (!ost.Filtered) ost.Filtered = MakeFrame();
  if (!ost.Filtered) fail();
}

// Feeds one picture into the output's graph and passes on whatever is ready. A graph is tied to
// one size and pixel format, so a change in either rebuilds it before the picture goes in.
void TTranscoder::FilterVideoFrame(TOutputStream& ost, TInputStream& ist, AVFrame* frame, std::int64_t pts) {
  if (frame->width != ost.GraphWidth || frame->height != ost.GraphHeight || frame->format != ost.GraphPixFmt) {
    Log(llQuiet, FormatText("Input Stream #%d.%d frame size changed to %dx%d, %s", ist.FileIndex, ist.StreamIndex,
                            frame->width, frame->height,
                            av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format))));
    // The graph is made again for the new picture; what it holds of the old one is let go.
    BuildFilterGraph(ost, frame->width, frame->height, frame->format, frame->sample_aspect_ratio);
  }
  // The source was created with a time base of 1/AV_TIME_BASE, so microseconds can be stored
  // unscaled.
  frame->pts = pts;
  ost.GraphPts = pts;  // for a picture that comes out without a time of its own
  // KEEP_REF leaves the caller's frame intact; without it the source would take over the
  // references and leave the frame empty.
  if (av_buffersrc_add_frame_flags(ost.GraphSource, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
    FailOrLog("Error while filtering video");
    return;
  }
  DrainFilterGraph(ost, ist);
}

// One picture in may yield none, one or several out, so the sink is read until it returns a
// negative value, which covers "needs more input" as well as the end.
void TTranscoder::DrainFilterGraph(TOutputStream& ost, TInputStream& ist) {
  AVFrame* filtered = ost.Filtered.get();
  const AVRational timeBase = av_buffersink_get_time_base(ost.GraphSink);
  while (av_buffersink_get_frame(ost.GraphSink, filtered) >= 0) {
    // The chain may change the time base: with 1/25 at the sink, a pts of 50 becomes 2000000
    // microseconds. A picture without a pts reuses the last known time.
    if (filtered->pts != NoPts) ost.GraphPts = av_rescale_q(filtered->pts, timeBase, MicrosecondBase);
    VideoOutput(ost, ist, filtered, ost.GraphPts);
    // The sink overwrites the frame on the next read without releasing it, so the references have
    // to be dropped here.
    av_frame_unref(filtered);
  }
}

// The end of input stream `stream`: the filter graphs it feeds give out what they hold.
void TTranscoder::FlushFilterGraphs(int stream) {
  TStageScope scope(stPicture);
  // A null frame tells the source that the stream has ended, which makes filters that delay
  // pictures release them. The source accepts no pictures after that.
  for (TOutputStream& ost : Ost)
    if (ost.SourceIndex == stream && ost.Graph && av_buffersrc_add_frame(ost.GraphSource, nullptr) >= 0)
      DrainFilterGraph(ost, Ist[stream]);
}
