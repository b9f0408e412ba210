#pragma once
// Picture scaling on all processors. Scaling a large picture is the heaviest step the transcoding loop does on
// its own thread; the scaler's slice threads share it out, but the library only uses them through its frame
// interface. A scaler made here is therefore used with ScalePicture, which hands it views of the (cropped)
// source area and of the (padded) target area instead of plane pointers.
#include <cstdint>

#include "ffbind/Handles.h"

// A scaler from srcWidth x srcHeight in srcFormat to dstWidth x dstHeight in dstFormat with the scaler flags,
// with one slice thread per processor; nullptr when the library cannot make one.
SwsContext* MakeThreadedScaler(int srcWidth, int srcHeight, AVPixelFormat srcFormat, int dstWidth, int dstHeight,
                               AVPixelFormat dstFormat, int flags);

// Scales the srcWidth x srcHeight area at source (planes inside sourceFrame's buffers, with its line sizes) into
// the dstWidth x dstHeight area at target (planes inside targetFrame's buffers, with its line sizes); the sizes
// are the scaler's. Frames without reference-counted buffers are scaled on the calling thread alone. False when
// the scaler refused the picture.
bool ScalePicture(SwsContext* scaler, const AVFrame* sourceFrame, const std::uint8_t* const source[4], int srcWidth,
                  int srcHeight, AVFrame* targetFrame, std::uint8_t* const target[4], int dstWidth, int dstHeight);
