#pragma once
// Codec and format option names of the older library generation whose vocabulary the engine speaks, and
// that the current libraries no longer have in their generic parameter sets: they became private options of
// the encoders or muxers that use them (the H.264 encoder's "flags2" bits, "me_method", "partitions",
// "directpred", "cqp", the MPEG encoders' "sc_threshold", the MPEG muxer's "muxrate" ...), or the meaning of
// their constants changed ("flags", "flags2"). Values given under these names are read with the older rules
// ("+name" and "-name" switch single bits of a flags value on and off) and kept in the option state; when an
// encoder or muxer is opened they become the options of the one actually used.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/OptionState.h"

enum class TLegacyType { Int, Float, Flags, Text };

// A named value of an option.
struct TLegacyConst {
  const char* Name;
  std::int64_t Value;
};

// One bit of "flags" or "flags2" as the older generation numbered it, and where it lives now.
struct TLegacyFlag {
  const char* Name;
  std::int64_t Bit;             // the older value
  std::int64_t GenericBit;      // the bit of today's generic option of the same name, 0 = none
  const char* PrivateOption;    // an encoder's private switch that took its place, or nullptr
  const char* MpvFlag;          // a bit of the MPEG-family encoders' "mpv_flags", or nullptr
};

struct TLegacyOption {
  const char* Name;
  int Flags;                    // the older option flags: 16 video, 8 audio, 32 subtitle (+1 encoding, 2 decoding)
  TLegacyType Type;
  double Default;               // the older default
  const TLegacyConst* Consts;   // named values, or nullptr
  const TLegacyFlag* Bits;      // Flags: the named bits
  const char* PrivateOption;    // today's private option of the encoders (or muxers) that use it, or nullptr
};

const TLegacyOption* FindLegacyCodecOption(std::string_view name);
const TLegacyOption* FindLegacyFormatOption(std::string_view name);

// Applies a value to the setting of that option with the older rules. False when the value cannot be read
// (the settings are then unchanged).
bool ApplyLegacyValue(const TLegacyOption& option, const std::string& value, TLegacySettings& settings);
// The value of a setting: as given, or the older default.
double LegacyNumber(const TLegacySettings& settings, const TLegacyOption& option);
double LegacyNumber(const TLegacySettings& settings, std::string_view name);
bool LegacyGiven(const TLegacySettings& settings, std::string_view name);
// Today's generic bits for an older "flags"/"flags2" value.
std::int64_t GenericFlagBits(const TLegacyOption& option, std::int64_t olderValue);

// The private options of an encoder (or muxer) for the settings given under older names.
void AddLegacyEncoderOptions(const TLegacySettings& settings, const AVCodec* codec, AVDictionary** options);
void AddLegacyMuxerOptions(const TLegacySettings& settings, AVDictionary** options);

// A number as option text ("." as the decimal separator).
std::string NumberText(double value);
