#pragma once
// Pictures stored sideways: phones record in the sensor's orientation and put a display matrix beside the stream
// that says how to turn the picture for showing. Everything that shows or converts pictures (probe, conversion,
// player, dialogs) turns them upright with these helpers, so all of them agree on the displayed size.
#include <string>

#include "ffbind/Handles.h"

// Clockwise turn, in degrees (0, 90, 180 or 270), that shows the stream's pictures upright. Streams without a
// display matrix, and matrices that are not a plain quarter turn, give 0.
int DisplayRotation(const AVStream* stream);

// True when the displayed picture has width and height swapped against the stored one.
inline bool RotationSwapsSize(int degrees) { return degrees == 90 || degrees == 270; }

// A picture as it is shown after the turn: for a quarter turn width and height change places and the sample
// aspect ratio is inverted (an unknown ratio, 0/1 or x/0, stays unknown).
struct TDisplayedSize {
  int Width = 0;
  int Height = 0;
  AVRational SampleAspect{0, 1};
};
TDisplayedSize DisplayedSize(int width, int height, AVRational sampleAspect, int degrees);

// The filter chain ("transpose=clock", "hflip,vflip", "transpose=cclock") that turns pictures by the given
// clockwise angle; empty for 0.
std::string UprightFilterChain(int degrees);

// Connects source to sink in the graph through the filters that turn pictures by the given clockwise angle (a
// direct link for 0). Returns the libraries' result (negative on failure); the graph still has to be configured.
int LinkUpright(AVFilterGraph* graph, AVFilterContext* source, AVFilterContext* sink, int degrees);

// Builds and configures a graph buffer -> the upright filters -> buffersink for pictures like frame, with the
// given time base and pixel aspect. sinkFormats (ended by AV_PIX_FMT_NONE; nullptr: any) limits what comes out;
// scaleOptions, when given, are the options of any scaler the graph puts in for that. False (graph reset) on
// failure.
bool BuildUprightGraph(TFilterGraphPtr& graph, AVFilterContext*& source, AVFilterContext*& sink, const AVFrame* frame,
                       AVRational timeBase, AVRational pixelAspect, int degrees,
                       const AVPixelFormat* sinkFormats = nullptr, const char* scaleOptions = nullptr);

// Turns decoded pictures upright one by one through a small filter graph. The graph is built on the first picture
// and rebuilt whenever size or pixel format change, so callers can feed whatever the decoder gives.
class TUprightTurner {
 public:
  explicit TUprightTurner(int degrees = 0) : Degrees(degrees) {}
  int Rotation() const { return Degrees; }
  void SetRotation(int degrees);

  // With no turn needed the frame itself is returned. Otherwise the turned picture is returned, owned by the
  // turner and valid until the next call; nullptr when the filter could not be built (the reason goes to the log).
  const AVFrame* Turn(const AVFrame* frame);

 private:
  bool Build(const AVFrame* frame);

  int Degrees = 0;
  TFilterGraphPtr Graph;
  AVFilterContext* Source = nullptr;
  AVFilterContext* Sink = nullptr;
  TFramePtr Input = MakeFrame();
  TFramePtr Output = MakeFrame();
  int BuiltWidth = 0, BuiltHeight = 0, BuiltFormat = -1;
};
