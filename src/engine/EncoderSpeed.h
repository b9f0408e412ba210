#pragma once
// Today's encoders that the older option vocabulary cannot steer: HEVC (x265), VP8 and VP9 (libvpx) and AV1
// (SVT-AV1). Their speed settings are private options of each encoder, which no option name of the
// vocabulary reaches, and their libraries' own defaults are made for offline encoding farms: VP9 at its
// default manages a few pictures a second at 720p on a two-core computer. AddEncoderSpeedOptions gives
// them the settings of a desktop converter (about the speed of the H.264 encoder's default preset, or
// better), and keeps the libraries that print to the terminal by themselves quiet. Options already in the
// dictionary are left as they are.
extern "C" {
#include <libavcodec/avcodec.h>
}

void AddEncoderSpeedOptions(const AVCodecContext* encoder, AVDictionary** dictionary);
