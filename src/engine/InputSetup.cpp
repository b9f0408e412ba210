// Opening an input file: the option state decides the format, the demuxer's parameters and the decoders; the
// file's streams feed their facts back into the option state (picture size, rate, aspect, audio format), which
// is what the next output is made from.
#include <mutex>

#include "engine/CodecNames.h"
#include "engine/OptionValues.h"
#include "engine/Transcoder.h"
#include "ffbind/DisplayRotation.h"
#include "ffbind/FFLoader.h"
#include "ffbind/FFUtils.h"
#include "ffbind/UnicodeProtocol.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {
// A decoder forced by name for one media kind ("vcodec" ... given before the input).
const AVCodec* ForcedDecoder(const std::string& name, AVMediaType kind) {
  // An empty name means that no decoder is forced for this kind; the stream's own codec id then
  // picks the decoder in step 9.
  if (name.empty()) return nullptr;
  const AVCodec* codec = FindDecoderByName(name);
  if (!codec) Raise(FormatText("Unknown %s '%s'", "decoder", name.c_str()));
  // A decoder of the wrong kind is refused here, because its id would otherwise be set as the
  // codec id of another media kind.
  if (codec->type != kind) Raise(FormatText("Invalid %s type '%s'", "decoder", name.c_str()));
  return codec;
}

void SetNumber(AVDictionary** options, const char* key, std::int64_t value) {
  av_dict_set_int(options, key, value, 0);
}

}  // namespace

void TTranscoder::OpenInput(const std::string& fileName) {
  // Checked before any option is consumed, so a refused input leaves the option state as it was.
  if (static_cast<int>(Inputs.size()) >= Task.Capacity())
    Raise(FormatText("max input files %d reached", Task.Capacity()));

  // 1. a forced format
  const AVInputFormat* format = nullptr;
  if (!Options.ForcedFormat.empty()) {
    // The name is copied and cleared before the lookup, so a forced format counts for one input
    // even when the lookup fails.
    const std::string name = Options.ForcedFormat;
    Options.ForcedFormat.clear();
    format = av_find_input_format(name.c_str());
    if (!format) Raise(FormatText("Unknown input format: \"%s\"", name.c_str()));
  }

  // From here on a failure also forgets the codec names and the video channel given for this input.
  struct TForgetOnFailure {
    // Raise leaves by exception, so the destructor does the reset on every early exit from here
    // down; Done suppresses it once the input is in the list.
    TTranscoder& Self;
    bool Done = false;
    ~TForgetOnFailure() {
      if (!Done) Self.Task.ResetAfterInputOpened();
    }
  } forget{*this};

  // 2. the context and the demuxer's parameters
  AVFormatContext* ic = avformat_alloc_context();
  if (!ic) Raise("avformat_alloc_context failed");
  TDictionaryPtr parameters;
  {
    // The entries are collected through a raw pointer because the av_dict functions take its
    // address and allocate on first use; the smart pointer takes ownership once they are all in.
    AVDictionary* p = nullptr;
    SetNumber(&p, "sample_rate", Options.AudioSampleRate);
    SetNumber(&p, "channels", Options.AudioChannels);
    if (Options.FrameRate.num > 0 && Options.FrameRate.den > 0)
      av_dict_set(&p, "framerate", FormatText("%d/%d", Options.FrameRate.num, Options.FrameRate.den).c_str(), 0);
    // The option state keeps the picture size without its padding, so the padding is added back
    // for the demuxer: a width of 704 with 8 on the left and 8 on the right asks for 720. A size
    // of zero in either direction is not passed on.
    const int width = Options.FrameWidth + Options.FramePadLeft + Options.FramePadRight;
    const int height = Options.FrameHeight + Options.FramePadTop + Options.FramePadBottom;
    if (width > 0 && height > 0) av_dict_set(&p, "video_size", FormatText("%dx%d", width, height).c_str(), 0);
    // A format number without a name in libavutil gives a null name and is left out rather than
    // handed to the dictionary.
    if (Options.FramePixFmt != AV_PIX_FMT_NONE)
      if (const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(Options.FramePixFmt)))
        av_dict_set(&p, "pixel_format", name, 0);
    if (Options.VideoChannel) SetNumber(&p, "channel", Options.VideoChannel);
    if (!Options.VideoStandard.empty()) av_dict_set(&p, "standard", Options.VideoStandard.c_str(), 0);
    if (Options.LoopInput) SetNumber(&p, "loop", 1);
    parameters.reset(p);
  }
  {
    TCNumericLocale numbers;
    // Takes over just the options that were set by name and that carry the decoding flag, so
    // settings meant for a muxer do not reach this context.
    Task.CopyGenericOptions(ic, Task.FormatSet(), AV_OPT_FLAG_DECODING_PARAM);
  }

  // 3. forced decoders; 4. non-blocking reads
  const AVCodec* forcedVideo = nullptr;
  const AVCodec* forcedAudio = nullptr;
  const AVCodec* forcedSubtitle = nullptr;
  // The context is still a raw pointer here, since its owner is created after the open. An
  // exception therefore has to free it by hand, and the same holds for the file name conversion
  // below.
  try {
    forcedVideo = ForcedDecoder(Options.VideoCodecName, AVMEDIA_TYPE_VIDEO);
    forcedAudio = ForcedDecoder(Options.AudioCodecName, AVMEDIA_TYPE_AUDIO);
    forcedSubtitle = ForcedDecoder(Options.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE);
  } catch (...) {
    avformat_free_context(ic);
    throw;
  }
  // These ids steer how the demuxer identifies and probes its streams; the decoder itself is
  // passed to each stream's context in step 9.
  if (forcedVideo) ic->video_codec_id = forcedVideo->id;
  if (forcedAudio) ic->audio_codec_id = forcedAudio->id;
  if (forcedSubtitle) ic->subtitle_codec_id = forcedSubtitle->id;
  ic->flags |= AVFMT_FLAG_NONBLOCK;
  // Comes after the forced ids on purpose: this mode replaces the video id set from a forced
  // decoder.
  if (Options.PgmYuvMode) ic->video_codec_id = AV_CODEC_ID_PGMYUV;

  // 5. open
  std::string libraryName;
  try {
    libraryName = LibraryNameOf(fileName);
  } catch (...) {
    avformat_free_context(ic);
    throw;
  }
  // Ownership leaves the smart pointer because the open call takes the address of the dictionary
  // and may replace it; whatever it leaves there is freed right after, on success and on failure
  // alike.
  AVDictionary* openOptions = parameters.release();
  const int opened = OpenInputFile(&ic, libraryName, format, &openOptions);
  av_dict_free(&openOptions);
  if (opened < 0) Raise(OpenErrorText(fileName, opened));
  TInputContextPtr context(ic);

  // 6. a program id keeps that program's streams only
  if (Options.ProgramId) {
    bool found = false;
    // Everything is switched off first and the chosen program's streams are switched on again, so
    // a stream shared with another program stays readable. With streams 0 and 1 in program 1, 1
    // and 2 in program 2, and id 2 asked for, streams 1 and 2 remain.
    for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
      AVProgram* program = ic->programs[p];
      if (program->id != Options.ProgramId) {
        program->discard = AVDISCARD_ALL;
        continue;
      }
      found = true;
      for (unsigned s = 0; s < program->nb_stream_indexes; ++s)
        ic->streams[program->stream_index[s]]->discard = AVDISCARD_DEFAULT;
    }
    if (!found) Raise("Specified program id not found");
    // Cleared once used, so that the next input is not filtered by the same id.
    Options.ProgramId = 0;
  }

  // 7. stream information
  int found;
  {
    // Probing may open decoders, so it runs under the codec lock.
    std::lock_guard<std::mutex> lock(CodecLock());
    found = avformat_find_stream_info(ic, nullptr);
  }
  // With a negative Verbose a failed probe is tolerated, and the setup goes on with whatever is
  // known about the streams.
  if (found < 0 && Options.Verbose >= 0) {
    const std::string message = FormatText("%s: could not find codec parameters", fileName.c_str());
    Log(llVerbose, message);
    Raise(message);
  }

  // 8. seek to the start time
  std::int64_t timestamp = Options.StartTime;
  // The start time counts from the file's own first timestamp. A file starting at 1.4 s with a
  // start time of 10 s gives 11400000. Step 11 subtracts this value unless CopyTs is set, so with
  // no input offset TsOffset is -11400000 and ClipStart is 0. It is needed without a seek too, to
  // bring the file's beginning to zero.
  if (ic->start_time != NoPts) timestamp += ic->start_time;
  // Remembered here because the option is cleared after the seek, while step 11 still needs to
  // know.
  const bool sought = Options.StartTime != 0;
  if (sought) {
    // The target goes into the time base of the stream the demuxer seeks on rounded down, so that a backward
    // seek never lands after the start point.
    const int seekStream = av_find_default_stream_index(ic);
    // Without a default stream the target stays in microseconds, as av_seek_frame expects for
    // index -1. Otherwise 1.03 s in a time base of 1/25 is 25.75 and becomes 25.
    const std::int64_t target =
        seekStream < 0 ? timestamp
                       : av_rescale_q_rnd(timestamp, MicrosecondBase, ic->streams[seekStream]->time_base,
                                          static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
    // A failed seek does not stop the opening; reading then goes on from the current position.
    if (av_seek_frame(ic, seekStream, target, AVSEEK_FLAG_BACKWARD) < 0 && Options.Verbose > 0)
      Log(llVerbose, FormatText("%s: could not seek to position %0.3f", fileName.c_str(),
                                static_cast<double>(timestamp) / AV_TIME_BASE));
    Options.StartTime = 0;
  }

  // 9. the streams: decoder contexts with the options of now, and their facts back into the option state
  TInputFileEntry entry;
  entry.FileName = fileName;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    AVCodecParameters* par = st->codecpar;
    if (par->codec_type < AVMEDIA_TYPE_UNKNOWN || par->codec_type > AVMEDIA_TYPE_ATTACHMENT) Raise("invalid codec_type");
    // Each stream gets one entry, even without a decoder context, so that the index in
    // entry.Streams equals the stream index in the file.
    TInputStreamSetup setup;
    const AVCodec* forced = par->codec_type == AVMEDIA_TYPE_VIDEO      ? forcedVideo
                            : par->codec_type == AVMEDIA_TYPE_AUDIO    ? forcedAudio
                            : par->codec_type == AVMEDIA_TYPE_SUBTITLE ? forcedSubtitle
                                                                       : nullptr;
    // This may be null when no decoder exists for the codec id. The context is then allocated
    // without a codec, and that is not treated as an error here.
    setup.Decoder = forced ? forced : avcodec_find_decoder(par->codec_id);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO || par->codec_type == AVMEDIA_TYPE_AUDIO ||
        par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
      setup.Context.reset(avcodec_alloc_context3(setup.Decoder));
      if (!setup.Context) Raise("avcodec_alloc_context failed");
      AVCodecContext* dec = setup.Context.get();
      if (const int copied = avcodec_parameters_to_context(dec, par); copied < 0)
        Raise(FormatText("Could not take over the codec parameters of input stream #%d.%d: %s",
                         static_cast<int>(Inputs.size()), static_cast<int>(i), ErrorText(copied).c_str()));
      // The parameter copy does not carry the time base, so it is set by hand for the decoder to
      // interpret packet timestamps.
      dec->pkt_timebase = st->time_base;
      dec->thread_count = Options.ThreadCount;
      if (par->codec_type == AVMEDIA_TYPE_VIDEO || par->codec_type == AVMEDIA_TYPE_AUDIO) {
        TCNumericLocale numbers;
        Task.CopyGenericOptions(dec, Task.CodecSet(par->codec_type),
                                (par->codec_type == AVMEDIA_TYPE_VIDEO ? AV_OPT_FLAG_VIDEO_PARAM
                                                                       : AV_OPT_FLAG_AUDIO_PARAM) |
                                    AV_OPT_FLAG_DECODING_PARAM);
      }
    }
    switch (par->codec_type) {
      case AVMEDIA_TYPE_VIDEO: {
        // Cover art must not overwrite the picture size and rate that the next output is made
        // from. The break leaves the switch only, so the stream is still added to the entry.
        if (IsAttachedPicture(st)) break;
        AVCodecContext* dec = setup.Context.get();
        // The outputs are made from the picture as it is shown (turned upright by the transcoding loop).
        setup.Rotation = Options.AutoRotate ? DisplayRotation(st) : 0;
        const TDisplayedSize shown = DisplayedSize(
            par->width, par->height, st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio,
            setup.Rotation);
        // With several video streams each one overwrites these values, so the size of the last one
        // stays.
        Options.FrameWidth = shown.Width;
        Options.FrameHeight = shown.Height;
        const AVRational sar = shown.SampleAspect;
        // An unknown pixel aspect (0) counts as square. For 1440x1080 with 4:3 pixels and no
        // rotation the result is 4/3 * 1440/1080 = 1.78. Without a coded size, an aspect already
        // set is kept, and 4:3 fills in when there is none.
        if (par->width > 0 && par->height > 0)
          Options.FrameAspectRatio =
              (sar.num ? av_q2d(sar) : 1.0) * static_cast<float>(shown.Width) / static_cast<float>(shown.Height);
        else if (Options.FrameAspectRatio == 0)
          Options.FrameAspectRatio = 4.0 / 3.0;
        Options.FramePixFmt = par->format >= 0 ? par->format : 0;
        // Each lowres step halves both sides, so 1920x1080 at lowres 1 becomes 960x540. The aspect
        // above is taken from the full size and needs no change.
        if (dec->lowres > 0) {
          Options.FrameWidth >>= dec->lowres;
          Options.FrameHeight >>= dec->lowres;
        }
        const AVRational rate = st->r_frame_rate;
        const AVRational average = st->avg_frame_rate;
        if (rate.num > 0 && average.num > 0 && av_cmp_q(rate, average) != 0 && Options.Verbose >= 0)
          Log(llInfo, FormatText("Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) "
                                 "-> %2.2f (%d/%d)",
                                 static_cast<int>(i), av_q2d(average), average.num, average.den, av_q2d(rate),
                                 rate.num, rate.den));
        // r_frame_rate has priority and the average is the fallback; if neither is valid, the rate
        // already in the option state stays.
        if (rate.num > 0 && rate.den > 0)
          Options.FrameRate = rate;
        else if (average.num > 0 && average.den > 0)
          Options.FrameRate = average;
        if (Options.VideoDisable)
          st->discard = AVDISCARD_ALL;
        else if (Options.VideoDiscard)
          st->discard = static_cast<AVDiscard>(Options.VideoDiscard);
        break;
      }
      case AVMEDIA_TYPE_AUDIO:
        // The channel mask exists only in the native order; in other orders the union holds
        // something else, so 0 is stored for "no mask".
        Options.AudioChannelLayout = par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                                         ? static_cast<std::int64_t>(par->ch_layout.u.mask)
                                         : 0;
        // Unknown counts and rates are not taken over, which keeps the earlier values usable for
        // the next output.
        if (par->ch_layout.nb_channels > 0) Options.AudioChannels = par->ch_layout.nb_channels;
        if (par->sample_rate > 0) Options.AudioSampleRate = par->sample_rate;
        Options.AudioSampleFmt = par->format;
        if (Options.AudioDisable) st->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (Options.SubtitleDisable) st->discard = AVDISCARD_ALL;
        break;
      default:
        break;
    }
    entry.Streams.push_back(std::move(setup));
  }

  // 10. the progress total
  if (ic->duration != NoPts && ic->duration > Options.ProgressTotal) Options.ProgressTotal = ic->duration;

  // 11. the file's timestamp offset
  entry.TsOffset = Options.InputTsOffset - (Options.CopyTs ? 0 : timestamp);
  // A seek lands on the key frame before the start point; what lies between is decoded but not written.
  if (sought) entry.ClipStart = timestamp + entry.TsOffset;
  // The size of the list is this file's index, because the entry is added afterwards.
  if (Options.Verbose >= 0) av_dump_format(ic, static_cast<int>(Inputs.size()), libraryName.c_str(), 0);
  entry.Context = std::move(context);
  // Added as the last step, so an exception anywhere above leaves the list of inputs unchanged.
  Inputs.push_back(std::move(entry));

  // 12.
  forget.Done = true;
  // Done is set before this call, so the reset runs once on success and is not repeated by the
  // guard.
  Task.ResetAfterInputOpened();
}
