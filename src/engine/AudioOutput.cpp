// The sound stage: decoded sound for the audio outputs: the volume (on 16-bit samples), resampling and
// sample-format conversion (libswresample), the audio synchronisation (silence, dropped samples, drift
// compensation), a FIFO that hands the encoder frames of exactly its frame size, and the audio encoders.
// Every buffer here is made once and only grows.
#include <algorithm>
#include <cmath>

#include "engine/Transcoder.h"
#include "ffbind/FFUtils.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace {
// av_get_sample_fmt_name gives null for a format it does not know; "none" keeps that null away
// from the %s of the error texts.
const char* SampleFormatName(int format) {
  const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
  return name ? name : "none";
}

// The plane pointers of a frame's samples from a sample position on.
void SamplePlanes(const AVFrame* frame, int from, std::vector<std::uint8_t*>& planes) {
  // Packed formats keep all channels interleaved in one plane, planar ones have a plane per
  // channel, so the byte step per position differs. From position 100, packed 16-bit stereo moves
  // its one pointer by 100 x 4 = 400 bytes; planar float stereo moves each of two pointers by 100
  // x 4 = 400. The pointers refer into the frame and hold no reference to it.
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(format);
  const int step = av_get_bytes_per_sample(format) * (planar ? 1 : channels);
  planes.assign(planar ? channels : 1, nullptr);
  for (std::size_t p = 0; p < planes.size(); ++p)
    planes[p] = frame->extended_data[p] + static_cast<std::ptrdiff_t>(from) * step;
}
}  // namespace

// One piece of the sound stage's work (Pipeline.h).
void TTranscoder::SoundWork(TSoundWork& work) {
  // work.Stream is an index into Ist for swSamples, but into Ost for swDrainResampler and swFlush.
  switch (work.Kind) {
    case TSoundWork::swSamples:
      ProcessSound(work.Stream, work.Frame.get(), work.Pts);
      // The frame can go now: each output has copied its samples into a resampler or a FIFO by the
      // time ProcessSound returns.
      work.Frame.reset();
      break;
    case TSoundWork::swDrainResampler:
      DrainResampler(Ost[work.Stream]);
      break;
    case TSoundWork::swFlush:
      FlushAudio(Ost[work.Stream]);
      break;
    case TSoundWork::swReport:
      TakeReportPart(*work.Report, stSound);
      break;
  }
}

// Decoded sound of input stream `stream` starting at pts (microseconds), for every output that encodes it.
void TTranscoder::ProcessSound(int stream, AVFrame* frame, std::int64_t pts) {
  TStageScope scope(stSound);
  TInputStream& ist = Ist[stream];
  // Channels in no stated order are taken in the usual order for their number.
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    // The number is read first because av_channel_layout_uninit clears it along with the layout.
    const int channels = frame->ch_layout.nb_channels;
    av_channel_layout_uninit(&frame->ch_layout);
    av_channel_layout_default(&frame->ch_layout, channels);
  }
  // The volume is applied once, ahead of the loop, so all outputs share the scaled samples. The
  // result may be the input stream's own S16Frame, which the next call overwrites, so no output
  // may keep the pointer.
  frame = ApplyVolume(ist, frame);
  if (!frame) return;
  for (TOutputStream& ost : Ost)
    if (ost.SourceIndex == stream && ost.EncodingNeeded && ost.Setup->Kind == AVMEDIA_TYPE_AUDIO)
      AudioOutput(ost, ist, frame, pts);
}

// Returns the frame untouched, the same frame scaled in place, or ist.S16Frame when the samples
// first had to become packed 16-bit. Null means the conversion failed and FailOrLog came back; the
// caller then drops this piece of sound.
AVFrame* TTranscoder::ApplyVolume(TInputStream& ist, AVFrame* frame) {
  // The volume is in 1/256 steps, so 256 is factor 1 and needs neither conversion nor scaling.
  if (Options.AudioVolume == 256) return frame;
  AVFrame* s16 = frame;
  if (frame->format != AV_SAMPLE_FMT_S16) {
    // The converter is kept with the input stream and made again when format, rate or layout
    // differ from those it was built for.
    if (!ist.ToS16 || ist.S16Format != frame->format || ist.S16Rate != frame->sample_rate ||
        av_channel_layout_compare(&ist.S16Layout, &frame->ch_layout) != 0) {
      SwrContext* swr = nullptr;
      if (swr_alloc_set_opts2(&swr, &frame->ch_layout, AV_SAMPLE_FMT_S16, frame->sample_rate, &frame->ch_layout,
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
          swr_init(swr) < 0) {
        swr_free(&swr);
        Raise(FormatText("Cannot convert %s sample format to %s sample format", SampleFormatName(frame->format),
                         SampleFormatName(AV_SAMPLE_FMT_S16)));
      }
      ist.ToS16.reset(swr);
      ist.S16Format = frame->format;
      ist.S16Rate = frame->sample_rate;
      av_channel_layout_uninit(&ist.S16Layout);
      av_channel_layout_copy(&ist.S16Layout, &frame->ch_layout);
      // The old buffer was allocated for the former layout; a capacity of 0 forces a new one
      // below.
      ist.S16Capacity = 0;
    }
    if (!ist.S16Frame) ist.S16Frame = MakeFrame();
    AVFrame* out = ist.S16Frame.get();
    if (!out) Raise("Out of memory in do_audio_out");
    if (ist.S16Capacity < frame->nb_samples) {
      av_frame_unref(out);
      out->format = AV_SAMPLE_FMT_S16;
      av_channel_layout_copy(&out->ch_layout, &frame->ch_layout);
      out->sample_rate = frame->sample_rate;
      out->nb_samples = frame->nb_samples;
      if (av_frame_get_buffer(out, 0) < 0) Raise("Out of memory in do_audio_out");
      ist.S16Capacity = frame->nb_samples;
    }
    const int got = swr_convert(ist.ToS16.get(), out->extended_data, ist.S16Capacity,
                                const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got < 0) {
      FailOrLog("av_audio_convert() failed");
      return nullptr;
    }
    // nb_samples now tells the valid samples, which can be fewer than the buffer holds.
    // S16Capacity therefore keeps the allocated size separately.
    out->nb_samples = got;
    s16 = out;
  } else if (av_frame_make_writable(frame) < 0) {
    Raise("Out of memory in do_audio_out");
  }
  // (sample x volume + 128) >> 8, kept inside the 16-bit range.
  auto* samples = reinterpret_cast<std::int16_t*>(s16->data[0]);
  // Packed samples lie one after the other in data[0], so one loop covers all channels. With
  // volume 512, a sample of 20000 becomes (10240000 + 128) >> 8 = 40000 and is clamped to 32767.
  // The 64-bit volume keeps the product from overflowing before the clamp.
  const int count = s16->nb_samples * s16->ch_layout.nb_channels;
  const std::int64_t volume = Options.AudioVolume;
  for (int i = 0; i < count; ++i)
    samples[i] = static_cast<std::int16_t>(std::clamp<std::int64_t>((samples[i] * volume + 128) >> 8, -32768, 32767));
  return s16;
}

// Takes one decoded frame to one encoder: compare its time with the output position, cut samples
// or add silence, convert, queue in the FIFO, then encode what is complete. SyncOpts counts
// samples at the encoder's rate and is the position of the FIFO's first sample, so SyncOpts plus
// the FIFO's size is where new sound will land.
void TTranscoder::AudioOutput(TOutputStream& ost, TInputStream& ist, const AVFrame* samples, std::int64_t pts) {
  TOutputStreamSetup& setup = *ost.Setup;
  AVCodecContext* enc = ost.Enc;
  const int inRate = samples->sample_rate, outRate = enc->sample_rate;
  const int inChannels = samples->ch_layout.nb_channels, outChannels = enc->ch_layout.nb_channels;

  // 2. the resampler or sample-format converter, made again when the decoded sound changes its shape
  if (inChannels != outChannels) ost.AudioResample = true;
  const bool layoutsDiffer = av_channel_layout_compare(&samples->ch_layout, &enc->ch_layout) != 0;
  // AudioResample is not reset here: once channel counts have differed, this output keeps using a
  // converter even if a later frame matches the encoder.
  const bool convert = ost.AudioResample || layoutsDiffer || samples->format != enc->sample_fmt || inRate != outRate;
  if (convert && (!ost.Resampler || ost.SwrInFormat != samples->format || ost.SwrInRate != inRate ||
                  av_channel_layout_compare(&ost.SwrInLayout, &samples->ch_layout) != 0)) {
    // The old converter's remaining samples must reach the FIFO before it is replaced, or they
    // would be lost. This also has to precede the reading of the FIFO's size below, which then
    // counts them.
    if (ost.Resampler) DrainResampler(ost);
    const bool resampling = ost.AudioResample || inRate != outRate;
    SwrContext* swr = nullptr;
    int result = swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, outRate,
                                     const_cast<AVChannelLayout*>(&samples->ch_layout),
                                     static_cast<AVSampleFormat>(samples->format), inRate, 0, nullptr);
    if (result >= 0 && resampling) {
      // The filter options have to be set between allocation and swr_init, which builds the filter
      // from them. A mere format or layout conversion at the same rate goes without them.
      av_opt_set_int(swr, "filter_size", 16, 0);
      av_opt_set_int(swr, "phase_shift", 10, 0);
      av_opt_set_int(swr, "linear_interp", 0, 0);
      av_opt_set_double(swr, "cutoff", 0.8, 0);
    }
    if (result >= 0) result = swr_init(swr);
    if (result < 0) {
      // The context is not yet owned by ost.Resampler, so it is freed by hand before Raise leaves.
      swr_free(&swr);
      if (resampling)
        Raise(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", inChannels, inRate,
                         outChannels, outRate));
      Raise(FormatText("Cannot convert %s sample format to %s sample format", SampleFormatName(samples->format),
                       SampleFormatName(enc->sample_fmt)));
    }
    ost.Resampler.reset(swr);
    ost.SwrInFormat = samples->format;
    ost.SwrInRate = inRate;
    av_channel_layout_uninit(&ost.SwrInLayout);
    av_channel_layout_copy(&ost.SwrInLayout, &samples->ch_layout);
  }

  // 3. synchronisation with the input's timestamps
  const double syncIpts = static_cast<double>(pts - Options.StartTime) / AV_TIME_BASE;
  const int fifoSamples = av_audio_fifo_size(setup.Fifo.get());
  int skip = 0;
  std::int64_t silence = 0;
  if (Options.AudioSyncMethod) {
    // delta is how far the input's time is ahead of the output position, in output samples;
    // negative means the sound overlaps what is already there. At 2 s and 48000 Hz the target is
    // 96000; with SyncOpts 94208 and 512 samples in the FIFO, delta is 1280. For 44100 Hz input,
    // idelta is 1280 x 44100 / 48000 = 1176 input samples.
    const double delta = syncIpts * outRate - static_cast<double>(setup.SyncOpts) - fifoSamples;
    const double idelta = delta * inRate / outRate;
    const int sampleDelta = static_cast<int>(idelta);
    if (std::fabs(delta) > 50) {
      // Differences up to 50 output samples are left alone. Beyond that, the start of the input or
      // a large drift gets a hard correction by cutting or silence; a threshold of 0.1 at 48000 Hz
      // means more than 4800 samples. Smaller drift falls through to the gradual compensation.
      if (ist.IsStart || std::fabs(delta) > Options.AudioDriftThreshold * outRate) {
        if (sampleDelta < 0) {
          // The cut is counted in input samples, as it is made before conversion. With sampleDelta
          // -1176 and frames of 1024, the first frame goes entirely; the next one's later
          // timestamp leaves about 152 samples to cut.
          skip = std::min(-sampleDelta, samples->nb_samples);
          if (Options.Verbose > 2) Log(llVerbose, FormatText("discarding %d audio samples", static_cast<int>(-delta)));
          // Still at the start while whole frames go: the one that reaches the output's time is cut exactly.
          if (skip == samples->nb_samples) return;
          ist.IsStart = false;
        } else {
          // Also in input samples, because the resampler receives the silence on its input side.
          silence = sampleDelta;
          if (Options.Verbose > 2)
            Log(llVerbose, FormatText("adding %d audio samples of silence", static_cast<int>(delta)));
          ist.IsStart = false;
        }
      } else if (Options.AudioSyncMethod > 1 && ost.Resampler) {
        // Above 1, AudioSyncMethod is also the limit of the correction: with 1000, a delta of 1280
        // is held to 1000. The change is spread over outRate output samples, thus one second of
        // sound, instead of being made at one point.
        const int compensation = std::clamp(static_cast<int>(delta), -Options.AudioSyncMethod, Options.AudioSyncMethod);
        if (Options.Verbose > 2)
          Log(llVerbose, FormatText("compensating audio timestamp drift:%f compensation:%d in:%d", delta, compensation,
                                    outRate));
        if (swr_set_compensation(ost.Resampler.get(), compensation, outRate) < 0)
          Log(llWarning, "audio timestamp drift not compensated: the resampler refused");
      }
    }
  } else {
    // Without synchronisation the timestamps are followed directly. The FIFO's older samples come
    // first, so their number is subtracted: at 1 s and 48000 Hz with 512 queued, SyncOpts becomes
    // 47488.
    setup.SyncOpts = std::llrint(syncIpts * outRate) - fifoSamples;
  }

  // 4. into the FIFO, in the encoder's format
  if (silence > 0) {
    // Silence the resampler cannot take goes into the FIFO directly, at the encoder's rate.
    if (!convert ||
        swr_inject_silence(ost.Resampler.get(), static_cast<int>(std::min<std::int64_t>(silence, INT32_MAX))) < 0)
      WriteSilence(setup, convert ? av_rescale(silence, outRate, inRate) : silence);
  }
  // Silence is already queued ahead of these samples. A cut leaves at least one sample here, since
  // a wholly skipped frame has returned above.
  const int count = samples->nb_samples - skip;
  SamplePlanes(samples, skip, ost.InputPlanes);
  if (convert) {
    // This is an upper bound that includes what the resampler holds back, so it must be asked
    // after the silence and the compensation have been set.
    const int wanted = swr_get_out_samples(ost.Resampler.get(), count);
    if (wanted > ost.ConvertedCapacity) {
      // The first plane pointer owns the block for all planes and the array is a separate
      // allocation, so both are freed. The capacity is zeroed before allocating so that a failure
      // cannot leave the old size standing.
      if (ost.Converted) av_freep(&ost.Converted[0]);
      av_freep(&ost.Converted);
      ost.ConvertedCapacity = 0;
      if (av_samples_alloc_array_and_samples(&ost.Converted, nullptr, outChannels, wanted, enc->sample_fmt, 0) < 0)
        Raise("Out of memory in do_audio_out");
      ost.ConvertedCapacity = wanted;
    }
    const int got = swr_convert(ost.Resampler.get(), ost.Converted, ost.ConvertedCapacity,
                                const_cast<const std::uint8_t**>(ost.InputPlanes.data()), count);
    if (got < 0) {
      FailOrLog("av_audio_convert() failed");
      return;
    }
    // Zero is a normal result: the resampler may hold short input back until more arrives.
    if (got > 0 && av_audio_fifo_write(setup.Fifo.get(), reinterpret_cast<void**>(ost.Converted), got) < got)
      Raise("av_fifo_realloc2() failed");
  } else if (av_audio_fifo_write(setup.Fifo.get(), reinterpret_cast<void**>(ost.InputPlanes.data()), count) < count) {
    Raise("av_fifo_realloc2() failed");
  }

  // 5. whole frames to the encoder; encoders without a fixed frame size take everything at once
  const int frameSize = enc->frame_size;
  if (frameSize <= 1 || (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
    // An empty FIFO makes no frame. With a fixed size of 1024 and 2500 samples queued, the loop
    // below encodes two frames and leaves 452 for the next call.
    if (const int all = av_audio_fifo_size(setup.Fifo.get())) EncodeAudioFromFifo(ost, all);
  } else {
    while (av_audio_fifo_size(setup.Fifo.get()) >= frameSize) EncodeAudioFromFifo(ost, frameSize);
  }
}

// Appends silence in the encoder's format and at its rate; callers with input-rate counts rescale
// first, as 441 samples at 44100 Hz are 480 at 48000 Hz. Zero or less writes nothing.
void TTranscoder::WriteSilence(TOutputStreamSetup& setup, std::int64_t samples) {
  AVCodecContext* enc = setup.Context.get();
  constexpr int Chunk = 4096;
  const int channels = enc->ch_layout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(enc->sample_fmt);
  const int bytes = av_get_bytes_per_sample(enc->sample_fmt) * Chunk * (planar ? 1 : channels);
  if (static_cast<int>(SilenceBuffer.size()) < bytes) SilenceBuffer.resize(bytes);
  // All planes of a planar format point to the same memory, as their silence is identical; one
  // channel's worth of bytes is enough.
  std::vector<std::uint8_t*> planes(planar ? channels : 1, SilenceBuffer.data());
  // Filled on each call because outputs with different sample formats share the buffer, and
  // silence is not zero bytes in every format (unsigned 8-bit uses 0x80).
  av_samples_set_silence(planes.data(), 0, Chunk, planar ? 1 : channels, enc->sample_fmt);
  while (samples > 0) {
    const int n = static_cast<int>(std::min<std::int64_t>(samples, Chunk));
    if (av_audio_fifo_write(setup.Fifo.get(), reinterpret_cast<void**>(planes.data()), n) < n)
      Raise("av_fifo_realloc2() failed");
    samples -= n;
  }
}

// The FIFO must hold at least `samples`; a shorter read raises. Reading them and advancing
// SyncOpts by the same number leaves the end position used by the synchronisation unchanged.
void TTranscoder::EncodeAudioFromFifo(TOutputStream& ost, int samples) {
  TOutputStreamSetup& setup = *ost.Setup;
  AVCodecContext* enc = ost.Enc;
  if (!setup.AudioFrame) setup.AudioFrame = MakeFrame();
  AVFrame* frame = setup.AudioFrame.get();
  if (!frame) Raise("Out of memory in do_audio_out");
  if (setup.AudioFrameCapacity < samples) {
    av_frame_unref(frame);
    frame->format = enc->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    frame->sample_rate = enc->sample_rate;
    // Room for at least a full frame, so that a short first frame does not force another
    // allocation later.
    frame->nb_samples = std::max(samples, enc->frame_size);
    if (av_frame_get_buffer(frame, 0) < 0) Raise("Out of memory in do_audio_out");
    setup.AudioFrameCapacity = frame->nb_samples;
  } else {
    // An encoder that kept the previous frame makes this one take a buffer of its own.
    frame->nb_samples = setup.AudioFrameCapacity;
    // nb_samples was set back to the full capacity because a replacement buffer is sized by it.
    // After a short frame, the new buffer would otherwise be smaller than AudioFrameCapacity says.
    if (av_frame_make_writable(frame) < 0) Raise("Out of memory in do_audio_out");
  }
  frame->nb_samples = samples;
  if (av_audio_fifo_read(setup.Fifo.get(), reinterpret_cast<void**>(frame->extended_data), samples) < samples)
    Raise("Audio encoding failed");
  // The time line of the frames handed to the encoder never runs backwards.
  std::int64_t pts = setup.SyncOpts;
  // SyncOpts can step back when it is set from timestamps. If it is 47000 while the previous frame
  // ended at 48128, this frame gets 48128; SyncOpts itself goes on from 47000.
  if (setup.NextAudioPts != NoPts && pts < setup.NextAudioPts) pts = setup.NextAudioPts;
  frame->pts = pts;
  setup.NextAudioPts = pts + samples;
  setup.SyncOpts += samples;
  EncodeFrame(ost, frame);
}

// Null input makes swr_convert hand out its held samples, a buffer at a time, until nothing is
// left. Converted is allocated by the first conversion, so without it there is no buffer to drain
// into.
void TTranscoder::DrainResampler(TOutputStream& ost) {
  if (!ost.Resampler || !ost.Converted) return;
  while (true) {
    const int got = swr_convert(ost.Resampler.get(), ost.Converted, ost.ConvertedCapacity, nullptr, 0);
    if (got <= 0) break;
    if (av_audio_fifo_write(ost.Setup->Fifo.get(), reinterpret_cast<void**>(ost.Converted), got) < got)
      Raise("av_fifo_realloc2() failed");
  }
}

// End of the sound: what the resampler still holds, whole frames, the rest as a short last frame (the
// library pads it with silence for encoders that need whole frames), then the encoder's own delay.
void TTranscoder::FlushAudio(TOutputStream& ost) {
  TOutputStreamSetup& setup = *ost.Setup;
  // Outputs without a FIFO have no sound to flush, and an encoder already flushed must not be
  // given frames again.
  if (!setup.Fifo || setup.EncoderFlushed) return;
  DrainResampler(ost);
  const int frameSize = ost.Enc->frame_size;
  if (frameSize > 1)
    while (av_audio_fifo_size(setup.Fifo.get()) >= frameSize) EncodeAudioFromFifo(ost, frameSize);
  // Without a fixed frame size this takes the entire FIFO in one frame.
  if (const int rest = av_audio_fifo_size(setup.Fifo.get())) EncodeAudioFromFifo(ost, rest);
  // A null frame tells the encoder that no more input follows, so it has to come after the last
  // samples.
  EncodeFrame(ost, nullptr);
}
