/* The interface of a frame-hook module: a shared object (.so) that processes the decoded video frames of a
 * conversion task in place. It exports up to three C functions:
 *
 *   int  Configure(void **context, int argc, char *argv[]);
 *        Optional. argv[0] is the module file, the rest are the words that followed it in the "vhook" option.
 *        Store any state in *context. Return 0 on success; anything else refuses the module. A module without
 *        Configure is only accepted when it is given no arguments.
 *   void Process(void *context, TFrameHookPicture *picture, int pixelFormat, int width, int height,
 *                int64_t pts);
 *        Required. Called for every decoded video frame, in the order the modules were added. The planes may
 *        be changed in place; pixelFormat is the libraries' pixel format number (AV_PIX_FMT_*), pts the frame's
 *        time in microseconds.
 *   void Release(void *context);
 *        Optional. Called once when the task releases its files.
 *
 * A module is loaded once per process and stays loaded until the process ends, so several tasks may use it at
 * the same time, each with its own context. A module finds the libraries it needs itself through its own run
 * path (link it with -Wl,-rpath,'$ORIGIN' to use libraries placed beside it). */
#ifndef BRENLOW_FRAME_HOOK_MODULE_H
#define BRENLOW_FRAME_HOOK_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TFrameHookPicture {
  uint8_t *data[4];
  int linesize[4];
} TFrameHookPicture;

typedef int (*TFrameHookConfigure)(void **context, int argc, char *argv[]);
typedef void (*TFrameHookProcess)(void *context, TFrameHookPicture *picture, int pixelFormat, int width,
                                  int height, int64_t pts);
typedef void (*TFrameHookRelease)(void *context);

#ifdef __cplusplus
}
#endif

#endif
