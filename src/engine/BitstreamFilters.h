#pragma once
// Bitstream filters of an output stream. The options only name them (TBitstreamFilterSpec); a filter is made
// once its stream exists, because it is initialised with the stream's codec parameters.
#include "engine/OptionState.h"
#include "ffbind/Handles.h"

// Makes and initialises the filter for packets with these codec parameters and time base. Text after
// "name=" in the option ("noise=100", "noise=amount=100") is applied to the filter's options, a value without
// a name going to its first option. Throws FFmpegException with the library's text on failure.
TBsfContextPtr CreateBitstreamFilter(const TBitstreamFilterSpec& spec, const AVCodecParameters* parameters,
                                     AVRational timeBase);
