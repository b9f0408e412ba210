#pragma once
// The H.264 encoder (x264) with the settings of the older library generation.
//
// That generation handed every field of its codec context to x264 when the encoder was opened, so a preset
// such as "libx264-hq" fixed all of x264's parameters: the ones its lines name, and the generation's defaults
// for the rest (CAVLC, no B-pyramid, temporal direct prediction, no weighted P prediction ...). Today's
// encoder only passes what was set and starts from x264's "medium", and many of the names moved into the
// encoder's private options or vanished. AddX264Options rebuilds the older hand-over:
//   - the generic fields the older encoder read (keyint, B-frames, quantiser limits, references, ...) are
//     given to the new context from the task's video parameter set even when nobody set them;
//   - the settings that only exist under older names (coder, flags2 bits, partitions, me_method, directpred,
//     wpredp, sc_threshold, b_strategy, cqp/crf, deblocking, ...) go to x264 directly ("x264-params");
//   - rate tolerance, I/P and P/B ratios are computed as the older encoder computed them.
// One exception, following what the library itself did in the generation after: when the settings are the
// bare older defaults (no preset), which x264 refuses ("broken ffmpeg default settings detected"), x264 keeps
// its own "medium" for everything that was not set, and only what was given is passed on.
#include "engine/OptionState.h"

bool IsX264Encoder(const AVCodec* codec);
// Adds the encoder's options for avcodec_open2 and may fill fields of the encoder context. Called after the
// generic options were copied onto it.
void AddX264Options(const TOptionState& options, AVCodecContext* encoder, AVDictionary** dictionary);
