// Sound output: SDL's audio thread pulls 1,024-sample buffers through the callback; packets are decoded on that
// thread, converted to signed 16-bit samples (mono or stereo, the device's rate) and mixed at the volume. The
// sound's clock advances with every decoded frame and is the master clock of the pictures.
#include <SDL.h>

#include <cstring>

#include "ffbind/FFLogger.h"
#include "player/PlaySession.h"

extern "C" {
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
}

void SDLCALL TPlaySession::AudioCallback(void* opaque, Uint8* stream, int length) {
  static_cast<TPlaySession*>(opaque)->FillAudio(stream, length);
}

void TPlaySession::FillAudio(Uint8* stream, int length) {
  FAudioCallbackTime = av_gettime_relative();
  static const std::uint8_t silence[1024] = {};
  while (length > 0) {
    int size, index;
    {
      std::lock_guard<std::mutex> lock(FAudioClockLock);
      size = FAudioBufSize;
      index = FAudioBufIndex;
    }
    if (index >= size) {
      const int decoded = DecodeAudioFrame();
      if (FAudioQueue.Aborted()) break;
      if (decoded < 0) {
        FAudioData = silence;
        size = sizeof silence;
      } else {
        size = decoded;
        if (WaveformMode) {
          // Keep the samples for the waveform.
          std::lock_guard<std::mutex> lock(FSampleLock);
          const auto* samples = reinterpret_cast<const std::int16_t*>(FAudioData);
          int count = decoded / 2;
          while (count > 0) {
            const int part = std::min(count, SampleRingSize - FSampleRingIndex);
            std::memcpy(&FSampleRing[FSampleRingIndex], samples, part * sizeof(std::int16_t));
            samples += part;
            count -= part;
            FSampleRingIndex = (FSampleRingIndex + part) % SampleRingSize;
          }
        }
      }
      index = 0;
      std::lock_guard<std::mutex> lock(FAudioClockLock);
      FAudioBufSize = size;
      FAudioBufIndex = 0;
      FAudioBufSilent = decoded < 0;
    }
    const int part = std::min(size - index, length);
    // SDL does not clear the buffer before it calls back: every byte is written.
    std::memset(stream, 0, part);
    const int volume = Player.AudioVolume();
    if (!Player.Mute() && volume > 0)
      SDL_MixAudioFormat(stream, FAudioData + index, AUDIO_S16SYS, static_cast<Uint32>(part), volume);
    length -= part;
    stream += part;
    std::lock_guard<std::mutex> lock(FAudioClockLock);
    FAudioBufIndex = index + part;
  }
  if (length > 0) std::memset(stream, 0, length);
}

int TPlaySession::DecodeAudioFrame() {
  AVCodecContext* decoder = FAudioDecoder.get();
  for (;;) {
    // First whatever the decoder still has from the packets it was given.
    while (FAudioDecoderHasFrames) {
      const int result = avcodec_receive_frame(decoder, FAudioFrame.get());
      if (result == 0) {
        const int size = ConvertAudio(FAudioFrame.get());
        av_frame_unref(FAudioFrame.get());
        if (size < 0) continue;
        std::lock_guard<std::mutex> lock(FAudioClockLock);
        FAudioClockValue += static_cast<double>(size) / (2.0 * FAudioChannels * FAudioRate);
        return size;
      }
      FAudioDecoderHasFrames = false;
      if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        Logger().Log(&Player, llInfo, "avcodec_decode_audio2() failed");
    }
    if (!FAudioPacketSent) {
      const int result = avcodec_send_packet(decoder, FAudioPacket.get());
      if (result == AVERROR(EAGAIN)) {
        FAudioDecoderHasFrames = true;
        continue;
      }
      // A packet the decoder refuses is dropped whole.
      if (result < 0) Logger().Log(&Player, llInfo, "avcodec_decode_audio2() failed");
      av_packet_unref(FAudioPacket.get());
      FAudioPacketSent = true;
      FAudioDecoderHasFrames = result >= 0;
      continue;
    }
    // The packet is used up: the next one, without waiting (none → silence for now).
    if (Paused || FAudioQueue.Aborted()) return -1;
    bool isFlush = false;
    if (FAudioQueue.Get(FAudioPacket.get(), isFlush, false) <= 0) return -1;
    if (isFlush) {
      avcodec_flush_buffers(decoder);
      FAudioDecoderHasFrames = false;
      continue;
    }
    FAudioPacketSent = false;
    if (FAudioPacket->pts != AV_NOPTS_VALUE) {
      std::lock_guard<std::mutex> lock(FAudioClockLock);
      FAudioClockValue = av_q2d(FAudioStream->time_base) * static_cast<double>(FAudioPacket->pts);
    }
  }
}

int TPlaySession::ConvertAudio(AVFrame* frame) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  if (channels <= 0 || frame->nb_samples <= 0) return -1;
  // Already what the device plays: taken as it is.
  if (format == AV_SAMPLE_FMT_S16 && channels == FAudioChannels && frame->sample_rate == FAudioRate && !FResampler) {
    const int size = frame->nb_samples * channels * 2;
    if (FAudioBuffer.size() < static_cast<std::size_t>(size)) FAudioBuffer.resize(size);
    std::memcpy(FAudioBuffer.data(), frame->data[0], size);
    FAudioData = FAudioBuffer.data();
    return size;
  }
  if (!FResampler || format != FResamplerFormat || frame->sample_rate != FResamplerRate ||
      av_channel_layout_compare(&frame->ch_layout, &FResamplerLayout) != 0) {
    FResampler.reset();
    av_channel_layout_uninit(&FResamplerLayout);
    AVChannelLayout inLayout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&inLayout, channels);
    else
      av_channel_layout_copy(&inLayout, &frame->ch_layout);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, FAudioChannels);
    SwrContext* resampler = nullptr;
    const bool made = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, FAudioRate, &inLayout, format,
                                          frame->sample_rate, 0, nullptr) >= 0 &&
                      swr_init(resampler) >= 0;
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (!made) {
      swr_free(&resampler);
      const char* from = av_get_sample_fmt_name(format);
      Logger().LogFormat(&Player, llError, "Cannot convert %s sample format to %s sample format", from ? from : "?",
                         av_get_sample_fmt_name(AV_SAMPLE_FMT_S16));
      return -1;
    }
    FResampler.reset(resampler);
    FResamplerFormat = format;
    FResamplerRate = frame->sample_rate;
    av_channel_layout_copy(&FResamplerLayout, &frame->ch_layout);
  }
  const int capacity = swr_get_out_samples(FResampler.get(), frame->nb_samples) + 256;
  const std::size_t bytes = static_cast<std::size_t>(capacity) * FAudioChannels * 2;
  if (FAudioBuffer.size() < bytes) FAudioBuffer.resize(bytes);
  std::uint8_t* out[1] = {FAudioBuffer.data()};
  const int samples = swr_convert(FResampler.get(), out, capacity, const_cast<const std::uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
  if (samples < 0) {
    Logger().Log(&Player, llError, "av_audio_convert() failed");
    return -1;
  }
  FAudioData = FAudioBuffer.data();
  return samples * FAudioChannels * 2;
}

double TPlaySession::AudioClock() {
  std::lock_guard<std::mutex> lock(FAudioClockLock);
  const int bytesPerSecond = 2 * FAudioChannels * FAudioRate;
  // Silence put in while there is nothing to play is no part of the sound: it does not hold the clock back.
  if (bytesPerSecond <= 0 || FAudioBufSilent) return FAudioClockValue;
  return FAudioClockValue - static_cast<double>(FAudioBufSize - FAudioBufIndex) / bytesPerSecond;
}
