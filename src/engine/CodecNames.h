#pragma once
// Codec names of the older library generation that this build does not have, and the codecs that take their
// place; also the short names of today's encoders ("x265", "vp9", "svt-av1", "opus"). The engine looks every
// codec up by name through these functions, so option texts, presets and profiles that use such names keep
// working. The whole table lives in CodecNames.cpp.
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct TLegacyCodecName {
  const char* Name;     // the older name
  const char* Encoder;  // the encoder of this build that takes its place, or nullptr
  const char* Decoder;  // the decoder of this build that takes its place, or nullptr
};
const std::vector<TLegacyCodecName>& LegacyCodecNames();

// The encoder or decoder of that name in this build, else the one that took the place of an older name or
// that a short name stands for; nullptr when there is neither. An experimental encoder of the very name gives
// way to the table's (the native Opus and Vorbis encoders do not open without being asked for explicitly).
const AVCodec* FindEncoderByName(const std::string& name);
const AVCodec* FindDecoderByName(const std::string& name);
// The encoder for a codec id (a format's default codec); where this build has no encoder for the id (AMR,
// the default audio of 3GP), the one that takes its place.
const AVCodec* FindEncoderById(AVCodecID id);
