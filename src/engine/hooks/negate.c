/* Sample frame-hook module: negates the brightness of the picture, or of a rectangle of it.
 *
 *   -vhook "negate.so"                 the whole picture
 *   -vhook "negate.so X Y WIDTH HEIGHT" only that rectangle (pixels, clipped to the picture)
 *
 * Planar YUV and grey pictures get their luma plane negated (255 - Y); packed 24-bit RGB pictures every colour
 * byte. Other pixel formats pass unchanged. */
#include <stddef.h>
#include <stdlib.h>

#include <libavutil/pixfmt.h>

#include "engine/FrameHookModule.h"

typedef struct TNegateArea {
  int Whole;
  int X, Y, Width, Height;
} TNegateArea;

static int ParseCount(const char *text, int *value) {
  char *end = NULL;
  long v = strtol(text, &end, 10);
  if (!*text || *end || v < 0 || v > 1000000) return 0;
  *value = (int)v;
  return 1;
}

int Configure(void **context, int argc, char *argv[]) {
  TNegateArea *area;
  if (argc != 1 && argc != 5) return -1;
  area = calloc(1, sizeof *area);
  if (!area) return -1;
  area->Whole = argc == 1;
  if (!area->Whole && (!ParseCount(argv[1], &area->X) || !ParseCount(argv[2], &area->Y) ||
                       !ParseCount(argv[3], &area->Width) || !ParseCount(argv[4], &area->Height))) {
    free(area);
    return -1;
  }
  *context = area;
  return 0;
}

/* Bytes per pixel of the plane that carries the brightness, 0 for formats this module leaves alone. */
static int BytesPerPixel(int pixelFormat) {
  switch (pixelFormat) {
    case AV_PIX_FMT_YUV420P: case AV_PIX_FMT_YUV422P: case AV_PIX_FMT_YUV444P: case AV_PIX_FMT_YUV410P:
    case AV_PIX_FMT_YUV411P: case AV_PIX_FMT_YUV440P: case AV_PIX_FMT_YUVJ420P: case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P: case AV_PIX_FMT_YUVJ440P: case AV_PIX_FMT_GRAY8: case AV_PIX_FMT_NV12:
    case AV_PIX_FMT_NV21:
      return 1;
    case AV_PIX_FMT_RGB24: case AV_PIX_FMT_BGR24:
      return 3;
    default:
      return 0;
  }
}

void Process(void *context, TFrameHookPicture *picture, int pixelFormat, int width, int height, int64_t pts) {
  const TNegateArea *area = context;
  const int bytes = BytesPerPixel(pixelFormat);
  int x0 = 0, y0 = 0, x1 = width, y1 = height, x, y;
  (void)pts;
  if (!bytes || !picture->data[0]) return;
  if (area && !area->Whole) {
    x0 = area->X < width ? area->X : width;
    y0 = area->Y < height ? area->Y : height;
    x1 = area->Width < width - x0 ? x0 + area->Width : width;
    y1 = area->Height < height - y0 ? y0 + area->Height : height;
  }
  for (y = y0; y < y1; ++y) {
    uint8_t *row = picture->data[0] + (ptrdiff_t)y * picture->linesize[0];
    for (x = x0 * bytes; x < x1 * bytes; ++x) row[x] = (uint8_t)(255 - row[x]);
  }
}

void Release(void *context) { free(context); }
