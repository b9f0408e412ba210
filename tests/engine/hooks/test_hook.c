/* A frame-hook module for the engine's tests, built in variants that lack one entry point or the other.
 * Process paints the luma plane white; Configure refuses an argument "refuse". */
#include <stddef.h>
#include <string.h>

#include "engine/FrameHookModule.h"

#ifndef WITHOUT_CONFIGURE
int Configure(void **context, int argc, char *argv[]) {
  *context = NULL;
  return argc > 1 && strcmp(argv[1], "refuse") == 0 ? -1 : 0;
}
#endif

#ifndef WITHOUT_PROCESS
void Process(void *context, TFrameHookPicture *picture, int pixelFormat, int width, int height, int64_t pts) {
  int y;
  (void)context, (void)pixelFormat, (void)pts;
  for (y = 0; y < height; ++y) memset(picture->data[0] + (ptrdiff_t)y * picture->linesize[0], 235, (size_t)width);
}
#endif

void Release(void *context) { (void)context; }
