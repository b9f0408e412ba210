#pragma once
// The "deinterlace" switch: every decoded picture is deinterlaced before it reaches the hooks and the outputs.
// The libraries' "pp" filter in its "fd" mode does it: one field stays, the other is rebuilt from five
// neighbouring lines with the kernel (-1 4 2 4 -1) / 8. It works picture by picture, without holding frames
// back, so every decoded frame still gives exactly one frame.
#include "ffbind/Handles.h"

class TDeinterlacer {
public:
  // The deinterlaced picture as a new frame (properties copied from the source), or nullptr when this pixel
  // format or size cannot be deinterlaced.
  TFramePtr Run(const AVFrame* source);

private:
  bool Configure(const AVFrame* source);

  TFilterGraphPtr FGraph;
  AVFilterContext* FSource = nullptr;
  AVFilterContext* FSink = nullptr;
  int FWidth = 0, FHeight = 0, FFormat = -1;
  bool FFailed = false;  // the graph could not be made for the current format and size
};
