#pragma once
// What an encoder can take: pixel formats, sample formats, channel layouts and sample rates. A value the
// outputs only inherit from the input (nobody asked for it) is replaced by the nearest one the encoder takes,
// so a 5.1 film still converts into a stereo-only encoder; a value given explicitly is left for the encoder to
// refuse.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

// The wanted pixel format when the encoder takes it, else its first (the JPEG encoder takes the limited-range
// formats only with unofficial compliance).
AVPixelFormat ChoosePixelFormat(const AVCodec* codec, const AVCodecContext* enc, AVPixelFormat wanted);
// The wanted sample format when the encoder takes it, else its first.
AVSampleFormat ChooseSampleFormat(const AVCodec* codec, AVSampleFormat wanted);

// The layout of the encoder's list nearest to the wanted one: that layout, else the first with as many
// channels, else the largest with fewer, else the smallest with more. The wanted one when the encoder has no
// list. chosen is overwritten.
void NearestChannelLayout(const AVCodec* codec, const AVChannelLayout& wanted, AVChannelLayout& chosen);
// The rate of the encoder's list closest to the wanted one (the higher of two as close); the wanted one when
// the encoder has no list.
int NearestSampleRate(const AVCodec* codec, int wanted);

// For encoders that list no channel layouts or sample rates but still refuse some (the Windows Media encoders
// take two channels at most 48 kHz): when the configured audio encoder does not open, the channels it was not
// told (channelsFree) become stereo and the rate (rateFree) 48000 Hz, whichever of them makes it open. Tries
// on copies; the context keeps its settings when nothing helps, so opening it reports the real failure.
// True when the context was changed.
bool FitUnlistedAudioLimits(AVCodecContext* enc, const AVCodec* codec, const AVDictionary* options, bool channelsFree,
                            bool rateFree);
