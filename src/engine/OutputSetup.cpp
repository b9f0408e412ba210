// Creating an output file and its streams. Each stream takes the option state as it is at that moment: the
// encoder context is made and configured here (as the converter tool configured its stream's codec context),
// and only opened when the run is prepared.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "engine/CodecNames.h"
#include "engine/EncoderFormats.h"
#include "engine/OptionValues.h"
#include "engine/Transcoder.h"
#include "ffbind/FFUtils.h"
#include "ffbind/MyUtils.h"
#include "ffbind/UnicodeProtocol.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The encoder named for a kind, or the output format's choice for the file name.
const AVCodec* ChooseEncoder(const std::string& name, AVMediaType kind, const AVFormatContext* oc, AVCodecID& id) {
  // A named encoder must exist and must produce the wanted kind, so an audio encoder named for
  // video raises here instead of failing when it is opened. id then follows the encoder.
  if (!name.empty()) {
    const AVCodec* codec = FindEncoderByName(name);
    if (!codec) Raise(FormatText("Unknown %s '%s'", "encoder", name.c_str()));
    if (codec->type != kind) Raise(FormatText("Invalid %s type '%s'", "encoder", name.c_str()));
    id = codec->id;
    return codec;
  }
  // Without a name the format and the file name in oc->url decide, which is why OpenOutput sets
  // url before any stream is made. Finding no encoder is not an error here: the result is null and
  // id keeps what was guessed, possibly AV_CODEC_ID_NONE.
  id = av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, kind);
  const AVCodec* codec = id != AV_CODEC_ID_NONE ? FindEncoderById(id) : nullptr;
  if (codec) id = codec->id;
  return codec;
}

// Sample aspect ratio of a picture of that size shown at the display aspect ratio.
AVRational SampleAspect(double aspect, int width, int height) {
  // The pixel shape is the display aspect times height over width: 16:9 at 720x576 gives 1.7778 *
  // 576 / 720 = 1.4222, which is 64/45. Without a size a 4:3 grid is assumed, so an aspect of 4/3
  // gives square pixels.
  const double sar = width > 0 && height > 0 ? aspect * height / width : aspect * 3 / 4;
  const TRational r = RealToFraction(sar, 255);
  return AVRational{r.num, r.den};
}

// "start,end,q/start,end,q...": a positive q is a fixed quantiser, a non-positive one a quality factor.
void ApplyRcOverride(AVCodecContext* enc, const std::string& text) {
  if (text.empty()) return;
  std::vector<RcOverride> overrides;
  const char* p = text.c_str();
  // Each round reads three numbers at p and then jumps behind the next "/". "0,99,4/100,199,-80"
  // gives frames 0 to 99 the quantiser 4 and frames 100 to 199 the factor 0.8. A final "/" raises,
  // because the empty rest holds no three numbers.
  while (true) {
    RcOverride o{};
    int quality = 0;
    if (std::sscanf(p, "%d,%d,%d", &o.start_frame, &o.end_frame, &quality) != 3) Raise("error parsing rc_override");
    if (quality > 0) {
      o.qscale = quality;
      o.quality_factor = 1.0f;
    } else {
      o.qscale = 0;
      o.quality_factor = -quality / 100.0f;
    }
    overrides.push_back(o);
    p = std::strchr(p, '/');
    if (!p) break;
    ++p;
  }
  // The context needs its own copy, since the vector ends with this function. It comes from
  // av_malloc_array because avcodec_free_context releases rc_override with the library's own free.
  enc->rc_override = static_cast<RcOverride*>(av_malloc_array(overrides.size(), sizeof(RcOverride)));
  if (!enc->rc_override) Raise("error parsing rc_override");
  std::copy(overrides.begin(), overrides.end(), enc->rc_override);
  enc->rc_override_count = static_cast<int>(overrides.size());
}

// The copy belongs to the encoder context, and avcodec_free_context releases it, so it must come
// from av_malloc. The result is null when memory runs out.
std::uint16_t* CopyMatrix(const std::array<std::uint16_t, 64>& matrix) {
  auto* copy = static_cast<std::uint16_t*>(av_malloc(sizeof(std::uint16_t) * 64));
  if (copy) std::copy(matrix.begin(), matrix.end(), copy);
  return copy;
}

// The creation time a muxer writes, from the option state's output timestamp (seconds since 1970).
void SetCreationTime(AVFormatContext* oc, std::int64_t seconds) {
  // Zero stands for "no timestamp" and writes no tag. The text is in UTC: 86400 becomes
  // 1970-01-02T00:00:00.000000Z.
  if (!seconds) return;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  av_dict_set(&oc->metadata, "creation_time", text, 0);
}
}  // namespace

// Null means the context is not registered. OpenOutput therefore adds its entry to Outputs before
// it calls NewStream, which looks the entry up here.
TOutputFileEntry* TTranscoder::OutputEntryOf(const AVFormatContext* oc) {
  for (TOutputFileEntry& entry : Outputs)
    if (entry.Context.get() == oc) return &entry;
  return nullptr;
}

// Returns the number of slots in use after the call, so the first plain output gives 1 and a join
// of three inputs gives 3. Failures up to the allocation of the context leave no entry behind;
// from the try block on, the handler at the end takes the half-made output out again.
int TTranscoder::OpenOutput(const std::string& fileName, bool join) {
  // 1.
  if (Join) Raise("Cannot join more than one output file.");
  // The limit counts slots, not files, since a joined output takes one slot per input.
  if (static_cast<int>(Slots.size()) >= Task.Capacity())
    Raise(FormatText("max output files %d reached", Task.Capacity()));

  // 3. the format
  const AVOutputFormat* format = nullptr;
  // A forced format serves one output only. It is cleared before the lookup, so even a failed call
  // leaves the next output to be judged by its file name.
  if (!Options.ForcedFormat.empty()) {
    const std::string name = Options.ForcedFormat;
    Options.ForcedFormat.clear();
    format = av_guess_format(name.c_str(), nullptr, nullptr);
    if (!format) Raise(FormatText("Requested output format '%s' is not a suitable output format", name.c_str()));
  } else {
    format = av_guess_format(nullptr, fileName.c_str(), nullptr);
    if (!format) Raise(FormatText("Unable to find a suitable output format for '%s'", fileName.c_str()));
  }

  // 2. the context; 4. its file name
  const std::string libraryName = LibraryNameOf(fileName);
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, format, nullptr, nullptr) < 0 || !raw)
    Raise("avformat_alloc_context failed");
  {
    TOutputFileEntry entry;
    // The entry owns the context from here on; raw and oc are only borrowed pointers to it.
    entry.Context.reset(raw);
    entry.FileName = fileName;
    Outputs.push_back(std::move(entry));
  }
  AVFormatContext* oc = raw;
  // avformat_free_context frees url, so it must be a string from the library's allocator. Names
  // are cut at 1023 bytes.
  oc->url = av_strndup(libraryName.c_str(), 1023);
  if (!oc->url) {
    Outputs.pop_back();
    Raise("Out of memory");
  }

  // Joining needs several inputs and no earlier slot; otherwise the request is ignored and a
  // normal output is made.
  const bool joining = join && Inputs.size() > 1 && Slots.empty();
  try {
    // 6. the kinds of stream this output gets
    bool useVideo = format->video_codec != AV_CODEC_ID_NONE || Options.VideoStreamCopy || !Options.VideoCodecName.empty();
    bool useAudio = format->audio_codec != AV_CODEC_ID_NONE || Options.AudioStreamCopy || !Options.AudioCodecName.empty();
    bool useSubtitle =
        format->subtitle_codec != AV_CODEC_ID_NONE || Options.SubtitleStreamCopy || !Options.SubtitleCodecName.empty();
    // With inputs open, a kind also needs a matching input stream. With none open, the format and
    // the options decide alone.
    if (!Inputs.empty()) {
      bool hasVideo = false, hasAudio = false, hasSubtitle = false;
      // For a join the first input alone decides which kinds of stream the output gets.
      const std::size_t examined = joining ? 1 : Inputs.size();
      for (std::size_t f = 0; f < examined; ++f) {
        const AVFormatContext* ic = Inputs[f].Context.get();
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
          const AVMediaType kind = ic->streams[i]->codecpar->codec_type;
          if (kind < AVMEDIA_TYPE_UNKNOWN || kind > AVMEDIA_TYPE_ATTACHMENT)
            Raise(FormatText("check_audio_video_sub_inputs fail: %s", "invalid codec_type of input file"));
          // Cover art is stored as a video stream but does not count as video, so a sound file
          // with a cover gets no video stream from it.
          if (kind == AVMEDIA_TYPE_VIDEO && !IsAttachedPicture(ic->streams[i])) hasVideo = true;
          if (kind == AVMEDIA_TYPE_AUDIO) hasAudio = true;
          if (kind == AVMEDIA_TYPE_SUBTITLE) hasSubtitle = true;
        }
      }
      useVideo = useVideo && hasVideo;
      useAudio = useAudio && hasAudio;
      useSubtitle = useSubtitle && hasSubtitle;
    }
    // Disabling comes last and so wins even over a named codec or a requested stream copy.
    if (Options.VideoDisable) useVideo = false;
    if (Options.AudioDisable) useAudio = false;
    if (Options.SubtitleDisable) useSubtitle = false;

    // 7. the streams
    const struct {
      bool Use;
      AVMediaType Kind;
      const char* Name;
    } kinds[] = {{useVideo, AVMEDIA_TYPE_VIDEO, "new_video_stream fail: %s"},
                 {useAudio, AVMEDIA_TYPE_AUDIO, "new_audio_stream fail: %s"},
                 {useSubtitle, AVMEDIA_TYPE_SUBTITLE, "new_subtitle_stream fail: %s"}};
    // The order of this table is the order of the streams in the file: video, audio, subtitle. The
    // prefix tells which kind failed, as in "new_video_stream fail: Unknown encoder 'abc'".
    for (const auto& kind : kinds) {
      if (!kind.Use) continue;
      try {
        NewStream(oc, kind.Kind);
      } catch (const std::exception& e) {
        Raise(FormatText(kind.Name, e.what()));
      }
    }

    // 8. timestamp and metadata; the first of a repeated key wins
    SetCreationTime(oc, Options.RecordingTimestamp);
    // av_dict_set replaces an existing key, so walking backwards leaves the first entry standing.
    // A creation_time given here also replaces the one set just before.
    for (auto it = Options.Metadata.rbegin(); it != Options.Metadata.rend(); ++it)
      av_dict_set(&oc->metadata, it->first.c_str(), it->second.c_str(), 0);

    // 9. the slot
    Slots.push_back(static_cast<int>(Outputs.size()) - 1);

    // 10. the file
    if ((format->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(oc->url)) Raise(OpenErrorText(fileName, -33));
    if (!(format->flags & AVFMT_NOFILE)) {
      if (OpenOutputIO(oc, libraryName) < 0) Raise(FormatText("Could not open '%s'", fileName.c_str()));
      // Set only once the file is open, so that the handler below never removes a file this call
      // did not open.
      Outputs.back().FileOpened = true;
    }

    // 11. muxing parameters
    oc->max_delay = static_cast<int>(Options.MuxMaxDelay * AV_TIME_BASE);
    oc->flags |= AVFMT_FLAG_NONBLOCK;
    {
      TCNumericLocale numbers;
      Task.CopyGenericOptions(oc, Task.FormatSet(), AV_OPT_FLAG_ENCODING_PARAM);
    }

    // 12. join: one slot per input, the progress total the sum of their durations
    if (joining) {
      // From now on every further OpenOutput call raises. The slots all hold the same output
      // index, one for each input.
      Join = true;
      std::int64_t total = 0;
      for (const TInputFileEntry& input : Inputs)
        if (input.Context->duration != NoPts && input.Context->duration > 0) total += input.Context->duration;
      // Inputs of unknown length add nothing: 10 s, unknown and 5 s give 15000000. If no length is
      // known, the total is -1.
      Options.ProgressTotal = total > 0 ? total : -1;
      while (Slots.size() < Inputs.size()) Slots.push_back(Slots.back());
    }
  } catch (...) {
    // 13. give the slot back; a file made here that stayed empty goes too
    if (!Slots.empty() && Slots.back() == static_cast<int>(Outputs.size()) - 1) Slots.pop_back();
    // The entry leaves the list first, then release() hands the bare context to CloseOutputFile,
    // so the entry's own cleanup does not touch it again. The size is looked at only after the
    // close.
    TOutputFileEntry failed = std::move(Outputs.back());
    Outputs.pop_back();
    AVFormatContext* context = failed.Context.release();
    CloseOutputFile(context);
    if (failed.FileOpened && FileSizeOf(failed.FileName) == 0) std::remove(failed.FileName.c_str());
    throw;
  }
  return static_cast<int>(Slots.size());
}

// Gathers everything for one stream in a setup object, which joins the output's list only at the
// very end. An exception on the way destroys the setup along with its encoder context.
void TTranscoder::NewStream(AVFormatContext* oc, AVMediaType kind) {
  TOutputFileEntry* entry = OutputEntryOf(oc);
  if (!entry) Raise("Could not alloc stream");
  const bool globalHeader = (oc->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  // Everything that can fail comes before the stream is added: a stream cannot be taken out of a context again.
  auto setup = std::make_unique<TOutputStreamSetup>();
  setup->Kind = kind;
  const bool copy = kind == AVMEDIA_TYPE_VIDEO   ? Options.VideoStreamCopy
                    : kind == AVMEDIA_TYPE_AUDIO ? Options.AudioStreamCopy
                                                 : Options.SubtitleStreamCopy;
  const std::string& codecName = kind == AVMEDIA_TYPE_VIDEO   ? Options.VideoCodecName
                                 : kind == AVMEDIA_TYPE_AUDIO ? Options.AudioCodecName
                                                              : Options.SubtitleCodecName;
  // Stays null for a stream copy; the code below relies on that to tell the two cases apart.
  AVCodecContext* enc = nullptr;
  if (copy) {
    setup->StreamCopy = true;
  } else {
    AVCodecID id = AV_CODEC_ID_NONE;
    setup->Encoder = ChooseEncoder(codecName, kind, oc, id);
    setup->Context.reset(avcodec_alloc_context3(setup->Encoder));
    enc = setup->Context.get();
    if (!enc) Raise("avcodec_alloc_context failed");
    enc->codec_type = kind;
    enc->codec_id = id;
    const int kindFlag = kind == AVMEDIA_TYPE_VIDEO   ? AV_OPT_FLAG_VIDEO_PARAM
                         : kind == AVMEDIA_TYPE_AUDIO ? AV_OPT_FLAG_AUDIO_PARAM
                                                      : AV_OPT_FLAG_SUBTITLE_PARAM;
    TCNumericLocale numbers;
    // The generic options go in first, so the fields assigned below, such as size, rate and thread
    // count, have the last word, while flags are added to those already set.
    Task.CopyGenericOptions(enc, Task.CodecSet(kind), kindFlag | AV_OPT_FLAG_ENCODING_PARAM);
    if (kind == AVMEDIA_TYPE_VIDEO) ApplyRcOverride(enc, Options.VideoRcOverride);
  }

  AVStream* st = avformat_new_stream(oc, nullptr);
  if (!st) Raise("Could not alloc stream");
  setup->Stream = st;
  st->codecpar->codec_type = kind;
  const int chain = kind == AVMEDIA_TYPE_VIDEO ? 0 : kind == AVMEDIA_TYPE_AUDIO ? 1 : 2;
  setup->Filters = std::move(Options.BitstreamFilters[chain]);
  // A moved-from container may hold anything, so it is emptied explicitly; the filters must not
  // reach the next stream of this kind.
  Options.BitstreamFilters[chain].clear();

  if (kind == AVMEDIA_TYPE_VIDEO) {
    setup->CodecTag = Options.VideoCodecTag;
    setup->CropTop = Options.FrameTopBand, setup->CropBottom = Options.FrameBottomBand;
    setup->CropLeft = Options.FrameLeftBand, setup->CropRight = Options.FrameRightBand;
    setup->PadTop = Options.FramePadTop, setup->PadBottom = Options.FramePadBottom;
    setup->PadLeft = Options.FramePadLeft, setup->PadRight = Options.FramePadRight;
    std::copy(std::begin(Options.PadColor), std::end(Options.PadColor), setup->PadColor);
    setup->VideoFilters = Options.VideoFilters;
    setup->TopFieldFirst = Options.TopFieldFirst;
    // The encoded picture includes the padding: 720x432 with 72 lines above and below is encoded
    // as 720x576.
    const int width = Options.FrameWidth + Options.FramePadLeft + Options.FramePadRight;
    const int height = Options.FrameHeight + Options.FramePadTop + Options.FramePadBottom;
    if (copy) {
      // Copied pictures are not padded, so their pixel shape comes from the plain frame size.
      st->sample_aspect_ratio = SampleAspect(Options.FrameAspectRatio, Options.FrameWidth, Options.FrameHeight);
      st->codecpar->sample_aspect_ratio = st->sample_aspect_ratio;
    } else {
      // Without a usable rate 25 is taken. An encoder with a fixed list gets the nearest entry
      // unless the rate is forced: 24.4 becomes 24 if the list holds 24 and 25.
      AVRational rate = Options.FrameRate.num > 0 && Options.FrameRate.den > 0 ? Options.FrameRate : AVRational{25, 1};
      if (setup->Encoder && setup->Encoder->supported_framerates && !Options.ForceFps)
        rate = setup->Encoder->supported_framerates[av_find_nearest_q_idx(rate, setup->Encoder->supported_framerates)];
      // One tick is one picture: 30000/1001 pictures per second give a time base of 1001/30000.
      // EncodeFrame counts on this when it gives a packet without a duration the length 1.
      enc->time_base = AVRational{rate.den, rate.num};
      enc->framerate = rate;
      enc->width = width;
      enc->height = height;
      enc->sample_aspect_ratio = SampleAspect(Options.FrameAspectRatio, width, height);
      st->sample_aspect_ratio = enc->sample_aspect_ratio;
      const auto wanted = static_cast<AVPixelFormat>(Options.FramePixFmt);
      enc->pix_fmt = ChoosePixelFormat(setup->Encoder, enc, wanted);
      if (wanted != AV_PIX_FMT_NONE && enc->pix_fmt != wanted && av_get_pix_fmt_name(wanted))
        Log(llInfo, FormatText("The %s encoder cannot take pixel format %s; it gets %s", setup->Encoder->name,
                               av_get_pix_fmt_name(wanted), av_get_pix_fmt_name(enc->pix_fmt)));
      if (Options.IntraOnly) enc->gop_size = 0;
      if (Options.VideoQScale > 0 || Options.SameQuality) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        // The encoder takes quality in lambda units; WriteVideoStats divides by the same constant
        // to show the quantiser again.
        enc->global_quality = static_cast<int>(LambdaPerQuantiser * Options.VideoQScale);
      }
      if (Options.IntraMatrix) enc->intra_matrix = CopyMatrix(*Options.IntraMatrix);
      if (Options.InterMatrix) enc->inter_matrix = CopyMatrix(*Options.InterMatrix);
      // Only a start value still at zero is filled in, with three quarters of the buffer: 4000000
      // gives 3000000. The generic options must already be applied, since they can set both
      // fields.
      if (enc->rc_initial_buffer_occupancy == 0) enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
      // The option is in bits, while the field counts from 8 bits: 8 becomes 0 and 10 becomes 2.
      enc->intra_dc_precision = Options.IntraDcPrecision - 8;
      if (Options.DoPsnr) enc->flags |= AV_CODEC_FLAG_PSNR;
      if (Options.DoPass == 1) enc->flags |= AV_CODEC_FLAG_PASS1;
      if (Options.DoPass == 2) enc->flags |= AV_CODEC_FLAG_PASS2;
      // Bit 1 asks for headers in the stream's global data, bit 2 for headers inside the stream,
      // and 3 for both. Only 0 follows the format's wish, so 2 leaves the global header out even
      // if the format wants it.
      if ((Options.VideoGlobalHeader & 1) || (Options.VideoGlobalHeader == 0 && globalHeader))
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      if (Options.VideoGlobalHeader & 2) enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    }
    if (!Options.VideoLanguage.empty()) av_dict_set(&st->metadata, "language", Options.VideoLanguage.c_str(), 0);
  } else if (kind == AVMEDIA_TYPE_AUDIO) {
    setup->CodecTag = Options.AudioCodecTag;
    if (copy) {
      av_channel_layout_default(&st->codecpar->ch_layout, Options.AudioChannels);
    } else {
      // -99999 marks "not given", because zero and negative numbers are usable quality levels for
      // some encoders.
      if (Options.AudioQScale > -99999) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = static_cast<int>(LambdaPerQuantiser * Options.AudioQScale);
      }
      AVChannelLayout layout{};
      const auto mask = static_cast<std::uint64_t>(Options.AudioChannelLayout);
      // The mask counts only if it has as many bits as there are channels. A stereo mask of 3 with
      // six channels is dropped for the default six-channel layout.
      if (!(mask && __builtin_popcountll(mask) == Options.AudioChannels &&
            av_channel_layout_from_mask(&layout, mask) >= 0))
        av_channel_layout_default(&layout, Options.AudioChannels);
      // Channels and rate that only come from the input become the nearest ones the encoder takes.
      av_channel_layout_uninit(&enc->ch_layout);
      // A layout may own memory. The plain assignment passes it to the context, so it must not be
      // released here; in the other branch the local one is released after use.
      if (Options.AudioChannelsGiven)
        enc->ch_layout = layout;
      else
        NearestChannelLayout(setup->Encoder, layout, enc->ch_layout), av_channel_layout_uninit(&layout);
      enc->sample_fmt = ChooseSampleFormat(setup->Encoder, static_cast<AVSampleFormat>(Options.AudioSampleFmt));
      // A rate the user gave goes to the encoder unchanged, even if the encoder does not list it.
      enc->sample_rate = Options.AudioSampleRateGiven ? Options.AudioSampleRate
                                                      : NearestSampleRate(setup->Encoder, Options.AudioSampleRate);
      enc->time_base = AVRational{1, enc->sample_rate};
      if (globalHeader) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    st->codecpar->sample_rate = enc ? enc->sample_rate : Options.AudioSampleRate;
    if (!Options.AudioLanguage.empty()) av_dict_set(&st->metadata, "language", Options.AudioLanguage.c_str(), 0);
  } else {
    setup->CodecTag = Options.SubtitleCodecTag;
    if (!copy) {
      enc->time_base = MicrosecondBase;
      if (globalHeader) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (!Options.SubtitleLanguage.empty())
      av_dict_set(&st->metadata, "language", Options.SubtitleLanguage.c_str(), 0);
  }
  if (enc) {
    enc->thread_count = Options.ThreadCount;
    // Zero means no tag was asked for and leaves the field as it is.
    if (setup->CodecTag) enc->codec_tag = setup->CodecTag;
    setup->EncoderOptions = Task.EncoderOptions(enc);
    if (kind == AVMEDIA_TYPE_AUDIO) {
      // The two flags are true for values that came from the input rather than from the user.
      FitUnlistedAudioLimits(enc, setup->Encoder, setup->EncoderOptions.get(), !Options.AudioChannelsGiven,
                             !Options.AudioSampleRateGiven);
      // The rate is stored again because the call above works on the context after the stream's
      // first copy was made.
      st->codecpar->sample_rate = enc->sample_rate;
      if (setup->Encoder &&
          (enc->ch_layout.nb_channels != Options.AudioChannels || enc->sample_rate != Options.AudioSampleRate))
        Log(llInfo, FormatText("The %s encoder cannot take %d channels at %d Hz; it gets %d channels at %d Hz",
                               setup->Encoder->name, Options.AudioChannels, Options.AudioSampleRate,
                               enc->ch_layout.nb_channels, enc->sample_rate));
    }
  }

  // Ownership passes to the output entry, so setup is empty after this line. The reset follows
  // last because everything above still reads this kind's options.
  entry->Streams.push_back(std::move(setup));
  Task.ResetAfterStreamCreated(kind);
}
