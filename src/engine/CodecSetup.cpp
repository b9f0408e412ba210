// Preparing a run, second half: the picture and sound conversions of each encoded stream, the two-pass
// statistics, the encoders and decoders (opened under CodecLock), metadata and chapters, the bitstream
// filters, the headers and the stream-mapping lines.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

#include "engine/BitstreamFilters.h"
#include "engine/CodecNames.h"
#include "engine/OptionValues.h"
#include "engine/ThreadedScaler.h"
#include "engine/Transcoder.h"
#include "engine/X264Options.h"
#include "ffbind/FFLoader.h"
#include "ffbind/FFUtils.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {
// The ok flag, not the returned text, tells success: an empty file gives "" with ok true, a file
// that cannot be opened gives "" with ok false.
std::string ReadWholeFile(const std::string& name, bool& ok) {
  ok = false;
  std::string text;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return text;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  // The error state has to be read before fclose. After a read error the part read so far is still
  // returned, so callers must look at ok before using it.
  ok = !std::ferror(f);
  std::fclose(f);
  return text;
}
}  // namespace

// 5. the conversions between the decoded input and the encoder.
void TTranscoder::SetUpEncoding(TOutputStream& ost, TInputStream& ist) {
  TOutputStreamSetup& setup = *ost.Setup;
  AVCodecContext* enc = ost.Enc;
  const AVCodecParameters* in = ist.St->codecpar;
  if (setup.Kind == AVMEDIA_TYPE_VIDEO) {
    // A negative format is the library's "none" value. The size comparison, filter graph and
    // scaler below all need a real one.
    if (in->format < 0) Raise("Video pixel format is unknown, stream cannot be encoded");
    // Everything after the decoder sees the picture as it is shown (TurnUpright).
    const int rotation = Inputs[ist.FileIndex].Streams[ist.StreamIndex].Rotation;
    ist.Upright.SetRotation(rotation);
    // From here on sizes come from shown and not from in->width and in->height, so crop and pad
    // values apply to the turned picture.
    const TDisplayedSize shown = DisplayedSize(in->width, in->height, ist.St->sample_aspect_ratio, rotation);
    ost.TopBand = setup.CropTop, ost.BottomBand = setup.CropBottom;
    ost.LeftBand = setup.CropLeft, ost.RightBand = setup.CropRight;
    ost.Crop = ost.TopBand || ost.BottomBand || ost.LeftBand || ost.RightBand;
    ost.Pad = setup.PadTop || setup.PadBottom || setup.PadLeft || setup.PadRight;
    const int padWidth = setup.PadLeft + setup.PadRight, padHeight = setup.PadTop + setup.PadBottom;
    if (ost.Crop) ost.CropView = MakeFrame();
    // With filters the graph gets the whole displayed size and no scaler is made here. The
    // Resample and ResampleWidth fields are then left as they were.
    if (!setup.VideoFilters.empty()) {
      BuildFilterGraph(ost, shown.Width, shown.Height, in->format, shown.SampleAspect);
      if (ost.Pad) MakeOutputPicture(ost, "avpicture_alloc fail");
    } else {
      const int croppedWidth = shown.Width - ost.LeftBand - ost.RightBand;
      const int croppedHeight = shown.Height - ost.TopBand - ost.BottomBand;
      // The cropped picture plus its borders must match the encoder exactly, or it is scaled. A
      // 1440x1080 picture with 240 columns of padding on each side fits a 1920x1080 encoder as it
      // is (1440 + 480 = 1920). With padding of 160 each and a 1280x720 encoder, 1440 + 320 = 1760
      // differs from 1280, so it is resampled.
      ost.Resample = croppedWidth + padWidth != enc->width || croppedHeight + padHeight != enc->height ||
                     in->format != enc->pix_fmt;
      if (ost.Pad && !ost.Resample) MakeOutputPicture(ost, "avpicture_alloc fail");
      if (ost.Resample) {
        MakeOutputPicture(ost, "Cannot allocate temp picture, check pix fmt");
        // The target is the encoder's size without the borders: for a 1280x720 encoder with 160
        // columns on each side the scaler delivers 960x720.
        ost.Scaler.reset(MakeThreadedScaler(croppedWidth, croppedHeight, static_cast<AVPixelFormat>(in->format),
                                            enc->width - padWidth, enc->height - padHeight, enc->pix_fmt,
                                            Task.ScalerFlags()));
        if (!ost.Scaler) Raise("Cannot get resampling context");
        // These keep the displayed size before cropping, whereas ResampleWidth and ResampleHeight
        // below hold the size after it. The two pairs must not be mixed up.
        ost.ScalerMadeForWidth = shown.Width;
        ost.ScalerMadeForHeight = shown.Height;
      }
      // Recorded even when no scaler was needed, so the values describe the expected input in both
      // cases.
      ost.ResampleWidth = croppedWidth;
      ost.ResampleHeight = croppedHeight;
      ost.ResamplePixFmt = in->format;
    }
  } else if (setup.Kind == AVMEDIA_TYPE_AUDIO) {
    if (!setup.Fifo) {
      // The FIFO is laid out in the encoder's sample format and channel count, so samples must be
      // converted before they go in. 1024 samples is only the starting size, as
      // av_audio_fifo_write enlarges the buffer when needed.
      setup.Fifo.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
      if (!setup.Fifo) Raise("av_fifo_alloc fail");
    }
    // The flag looks at the sample rate and the sync method only: 44100 Hz into a 48000 Hz encoder
    // sets it, equal rates with sync method 1 leave it clear.
    ost.AudioResample = in->sample_rate != enc->sample_rate || Options.AudioSyncMethod > 1;
  } else if (setup.Kind == AVMEDIA_TYPE_SUBTITLE) {
    // Text becomes text and pictures pictures; no encoder turns one into the other.
    const AVCodecDescriptor* from = avcodec_descriptor_get(in->codec_id);
    const AVCodecDescriptor* to = avcodec_descriptor_get(enc->codec_id);
    const int kinds = AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB;
    // Refuses only when both codecs declare a kind and share none, such as SubRip (text) into DVD
    // subtitles (bitmap). A codec without a descriptor, or with neither property, passes here.
    if (from && to && (from->props & kinds) && (to->props & kinds) && !(from->props & to->props & kinds))
      Raise("Subtitle encoding failed");
  }
  // These two flags steer the later steps: OpenPassLogs and OpenEncoders skip output streams
  // without the first, OpenDecoders skips input streams without the second. Several outputs may
  // set the flag of one shared input stream.
  ost.EncodingNeeded = true;
  ist.DecodingNeeded = true;
}

// 6. two-pass statistics: pass 1 writes them, pass 2 reads them.
void TTranscoder::OpenPassLogs() {
  // The number in the file name is the position among all output streams, counting those that are
  // skipped. A video stream at position 1 uses "ffmpeg2pass-1.log", so both passes must set up
  // their streams in the same order.
  for (std::size_t n = 0; n < Ost.size(); ++n) {
    TOutputStream& ost = Ost[n];
    if (!ost.EncodingNeeded || !IsFirstSlotStream(ost)) continue;
    AVCodecContext* enc = ost.Enc;
    const bool pass1 = enc->flags & AV_CODEC_FLAG_PASS1, pass2 = enc->flags & AV_CODEC_FLAG_PASS2;
    if (!pass1 && !pass2) continue;
    TOutputStreamSetup& setup = *ost.Setup;
    std::string name = (Options.PassLogFileName.empty() ? std::string("ffmpeg2pass") : Options.PassLogFileName) +
                       "-" + std::to_string(n) + ".log";
    if (name.size() > 1023) name.resize(1023);
    setup.PassLogName = name;
    if (IsX264Encoder(setup.Encoder)) {
      // The H.264 encoder keeps its statistics itself; it is only told where.
      if (pass2) {
        bool ok;
        // The text is thrown away; the read only proves that the file is there, so that a missing
        // log is reported by name before the encoder is opened.
        ReadWholeFile(name, ok);
        if (!ok) Raise(FormatText("Cannot read log file %s for pass-2 encoding", name.c_str()));
      }
      // av_dict_set may allocate the dictionary or change the pointer, so ownership is taken out
      // of the smart pointer for the call and the resulting pointer is put back.
      AVDictionary* options = setup.EncoderOptions.release();
      av_dict_set(&options, "stats", name.c_str(), 0);
      setup.EncoderOptions.reset(options);
      continue;
    }
    if (pass1) {
      // Opening with "wb" empties a log left by an earlier first pass.
      setup.PassLog = std::fopen(name.c_str(), "wb");
      if (!setup.PassLog) Raise(FormatText("Cannot write log file %s for pass-1 encoding", name.c_str()));
    } else {
      bool ok;
      const std::string text = ReadWholeFile(name, ok);
      if (!ok) Raise(FormatText("Cannot read log file %s for pass-2 encoding", name.c_str()));
      // The buffer comes from av_malloc to pair with the av_freep used on stats_in below. The
      // extra byte holds the terminating zero, because stats_in is read as a C string.
      auto* buffer = static_cast<char*>(av_malloc(text.size() + 1));
      if (!buffer) Raise("Could not allocate log buffer");
      std::copy(text.begin(), text.end(), buffer);
      buffer[text.size()] = 0;
      av_freep(&enc->stats_in);
      enc->stats_in = buffer;
    }
  }
}

// 8. the encoders (in join mode those of the first slot, which every slot shares).
void TTranscoder::OpenEncoders() {
  for (TOutputStream& ost : Ost) {
    if (!ost.EncodingNeeded || !IsFirstSlotStream(ost)) continue;
    TOutputStreamSetup& setup = *ost.Setup;
    AVCodecContext* enc = ost.Enc;
    const std::string kind = MediaKindText(setup.Kind);
    // An encoder chosen by name wins; otherwise the codec id decides, including the substitutes
    // FindEncoderById knows.
    const AVCodec* codec = setup.Encoder ? setup.Encoder : FindEncoderById(enc->codec_id);
    if (!codec) {
      const std::string message = FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                                             static_cast<int>(enc->codec_id), ost.FileIndex, ost.Index, kind.c_str());
      Log(llError, message);
      Raise(message);
    }
    if (setup.Kind == AVMEDIA_TYPE_SUBTITLE) {
      // Text subtitle encoders start from the styles the decoder describes.
      TInputStream& ist = Ist[ost.SourceIndex];
      // Must stay outside the locked block below: OpenDecoder takes the same non-recursive mutex
      // and would deadlock if it were already held.
      OpenDecoder(ist);
      if (ist.Decoder->subtitle_header && !enc->subtitle_header) {
        // A header the encoder already has is kept. The additional zeroed byte leaves the copied
        // text terminated, while subtitle_header_size does not count it.
        enc->subtitle_header = static_cast<std::uint8_t*>(av_mallocz(ist.Decoder->subtitle_header_size + 1));
        if (!enc->subtitle_header) Raise("Out of memory");
        std::copy_n(ist.Decoder->subtitle_header, ist.Decoder->subtitle_header_size, enc->subtitle_header);
        enc->subtitle_header_size = ist.Decoder->subtitle_header_size;
      }
    }
    int result;
    {
      std::lock_guard<std::mutex> lock(CodecLock());
      TCNumericLocale numbers;
      AVDictionary* options = nullptr;
      // avcodec_open2 frees the dictionary it is given and puts the unrecognised entries in its
      // place. Working on a copy keeps the stream's own options whole.
      av_dict_copy(&options, setup.EncoderOptions.get(), 0);
      result = avcodec_open2(enc, codec, &options);
      av_dict_free(&options);
    }
    if (result < 0) {
      const std::string message = FormatText(
          "Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect parameters such as bit_rate, "
          "rate, width or height",
          ost.FileIndex, ost.Index, kind.c_str());
      Log(llError, message);
      Raise(message);
    }
    setup.Opened = true;
    AVStream* st = ost.St;
    const AVRational sampleAspect = st->sample_aspect_ratio;
    if (avcodec_parameters_from_context(st->codecpar, enc) < 0) Raise("Out of memory");
    // Has to follow avcodec_parameters_from_context, which overwrites codec_tag with the encoder's
    // value.
    if (setup.CodecTag) st->codecpar->codec_tag = setup.CodecTag;
    // What the encoder tells about its stream (buffer sizes and rates) sizes the muxer's buffers.
    for (int i = 0; i < enc->nb_coded_side_data; ++i) {
      const AVPacketSideData& data = enc->coded_side_data[i];
      std::uint8_t* copy = av_stream_new_side_data(st, data.type, data.size);
      if (!copy) Raise("Out of memory");
      std::copy_n(data.data, data.size, copy);
    }
    // Only a proposal to the muxer: avformat_write_header may choose another time base, so packets
    // must be rescaled to what the stream holds after the header.
    st->time_base = enc->time_base;
    if (setup.Kind == AVMEDIA_TYPE_VIDEO) {
      st->avg_frame_rate = enc->framerate;
      // A zero numerator means the encoder knows no aspect ratio; then the stream's own value
      // stays.
      st->sample_aspect_ratio = enc->sample_aspect_ratio.num ? enc->sample_aspect_ratio : sampleAspect;
    }
    ExtraSize += enc->extradata_size;
  }
}

void TTranscoder::OpenDecoder(TInputStream& ist) {
  TInputStreamSetup& setup = Inputs[ist.FileIndex].Streams[ist.StreamIndex];
  // A subtitle decoder may already have been opened by OpenEncoders when OpenDecoders comes to it.
  // This check makes the second call do nothing.
  if (setup.Opened) return;
  const AVCodecParameters* par = ist.St->codecpar;
  const std::string kind = MediaKindText(par->codec_type);
  const AVCodec* codec = setup.Decoder ? setup.Decoder : avcodec_find_decoder(par->codec_id);
  if (!codec) {
    const std::string message = FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                                           static_cast<int>(par->codec_id), ist.FileIndex, ist.StreamIndex,
                                           kind.c_str());
    Log(llError, message);
    Raise(message);
  }
  int result;
  {
    std::lock_guard<std::mutex> lock(CodecLock());
    TCNumericLocale numbers;
    result = avcodec_open2(setup.Context.get(), codec, nullptr);
  }
  if (result < 0) {
    const std::string message =
        FormatText("Error while opening decoder for input stream #%d.%d (%s)", ist.FileIndex, ist.StreamIndex, kind.c_str());
    Log(llError, message);
    Raise(message);
  }
  // Set only after success, so a stream whose decoder failed to open is not marked as open.
  setup.Opened = true;
}

// 9.
void TTranscoder::OpenDecoders() {
  for (TInputStream& ist : Ist)
    if (ist.DecodingNeeded) OpenDecoder(ist);
}

// 11. metadata of an input file for an output file.
void TTranscoder::CopyMetadataMaps() {
  for (const TMetadataMap& map : Options.MetadataMaps) {
    if (map.OutFile < 0 || map.OutFile >= static_cast<int>(Slots.size()))
      Raise(FormatText("Invalid output file index %d map_meta_data(%d,%d)", map.OutFile, map.OutFile, map.InFile));
    if (map.InFile < 0 || map.InFile >= static_cast<int>(Inputs.size()))
      Raise(FormatText("Invalid input file index %d map_meta_data(%d,%d)", map.InFile, map.OutFile, map.InFile));
    // Without flags av_dict_copy replaces entries with equal keys, so when two maps name the same
    // output the later one wins for the keys both have.
    av_dict_copy(&OutputContext(map.OutFile)->metadata, Inputs[map.InFile].Context->metadata, 0);
  }
}

// 12. chapters, moved by the start time and cut to the recording time. In a joined output each input's
// chapters follow the ones before, placed by the lengths of the inputs before it: muxers write chapters with
// the header, before the inputs are read. After an input of unknown length there is no place for them.
void TTranscoder::CopyChapters() {
  std::int64_t placement = 0;  // where a joined input begins in the output, microseconds
  for (std::size_t f = 0; f < Inputs.size(); ++f) {
    const AVFormatContext* ic = Inputs[f].Context.get();
    const std::int64_t begins = placement;
    if (Join) {
      // Once a length is unknown, placement stays NoPts for every input that follows. With inputs
      // of 10 s and 20 s, begins is 0 and then 10000000, and placement ends at 30000000.
      const bool known = placement != NoPts && ic->duration != NoPts && ic->duration > 0;
      placement = known ? placement + ic->duration : NoPts;
    }
    if (!ic->nb_chapters || begins == NoPts) continue;
    // Subtracting this shift moves a chapter to its output time. For a second joined input after
    // 10 s, with no start time or offset, the shift is -10000000; in a millisecond time base the
    // offset is -10000, and a chapter starting at 5000 lands at 15000.
    const std::int64_t shift = Options.StartTime - Inputs[f].TsOffset - begins;
    for (std::size_t o = 0; o < Outputs.size(); ++o) {
      AVFormatContext* oc = Outputs[o].Context.get();
      for (unsigned c = 0; c < ic->nb_chapters; ++c) {
        const AVChapter* in = ic->chapters[c];
        const std::int64_t offset = av_rescale_q(shift, MicrosecondBase, in->time_base);
        // "No limit" is carried over as it is, since rescaling INT64_MAX would turn it into an
        // ordinary number or overflow.
        const std::int64_t limit = Options.RecordingTime == INT64_MAX
                                       ? INT64_MAX
                                       : av_rescale_q(Options.RecordingTime, MicrosecondBase, in->time_base);
        if (in->end < offset) continue;
        // Ends the scan instead of skipping one chapter, which relies on the chapters being sorted
        // by start. The unlimited case is tested first because INT64_MAX plus an offset could
        // overflow.
        if (limit != INT64_MAX && in->start > limit + offset) break;
        auto* out = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!out) Raise("av_mallocz fail");
        out->id = in->id;
        out->time_base = in->time_base;
        // A chapter that straddles the start is cut to begin at 0. With a start time of 60 s and a
        // recording time of 20 s, a chapter from 50 s to 90 s becomes 0 to 20 s.
        out->start = std::max<std::int64_t>(0, in->start - offset);
        out->end = std::min(limit, in->end - offset);
        av_dict_copy(&out->metadata, in->metadata, 0);
        int count = static_cast<int>(oc->nb_chapters);
        // On failure this call leaves the array alone and does not free the element, so the
        // chapter and its metadata are released by hand before raising.
        if (av_dynarray_add_nofree(&oc->chapters, &count, out) < 0) {
          av_dict_free(&out->metadata);
          av_free(out);
          Raise("av_realloc fail");
        }
        oc->nb_chapters = static_cast<unsigned>(count);
      }
    }
  }
}

// The bitstream filters of each output stream; the last one's output parameters are what the muxer sees.
void TTranscoder::CreateBitstreamFilters() {
  for (TOutputStream& ost : Ost) {
    TOutputStreamSetup& setup = *ost.Setup;
    // Contexts that already exist are kept, so a repeated call does not filter a stream twice.
    if (!IsFirstSlotStream(ost) || setup.Filters.empty() || !setup.FilterContexts.empty()) continue;
    // Copied packets arrive in the input stream's time base, encoded ones in the encoder's; the
    // first filter has to be initialised with the matching one.
    AVRational timeBase = setup.StreamCopy ? Ist[ost.SourceIndex].St->time_base : ost.Enc->time_base;
    setup.FilterTimeBase = timeBase;
    const AVCodecParameters* parameters = ost.St->codecpar;
    for (const TBitstreamFilterSpec& spec : setup.Filters) {
      setup.FilterContexts.push_back(CreateBitstreamFilter(spec, parameters, timeBase));
      // Each filter is set up with what the one before it puts out, so the order of the specs is
      // the order of the chain.
      parameters = setup.FilterContexts.back()->par_out;
      timeBase = setup.FilterContexts.back()->time_base_out;
    }
    const AVRational sampleAspect = ost.St->sample_aspect_ratio;
    // The filter list is not empty here, so the source is the last filter's par_out and never
    // codecpar itself. That matters because the copy clears its destination first.
    if (avcodec_parameters_copy(ost.St->codecpar, parameters) < 0) Raise("Out of memory");
    ost.St->sample_aspect_ratio = sampleAspect;
  }
}

// 13. headers, once per file.
void TTranscoder::WriteHeaders() {
  // Starts false without outputs, so av_sdp_create is not called with an empty list.
  bool allRtp = !Outputs.empty();
  for (std::size_t slot = 0; slot < Slots.size(); ++slot) {
    TOutputFileEntry& output = Outputs[Slots[slot]];
    AVFormatContext* oc = output.Context.get();
    // Stands before the HeaderWritten check so that files whose header is already written count
    // towards allRtp too.
    if (std::string(oc->oformat->name) != "rtp") allRtp = false;
    if (output.HeaderWritten) continue;
    TDictionaryPtr options = Task.MuxerOptions();
    AVDictionary* dict = options.release();
    // Converts to the library's microsecond units: a preload of 0.5 becomes 500000. A muxer that
    // has no such option merely leaves the entry in the dictionary.
    av_dict_set_int(&dict, "preload", static_cast<std::int64_t>(Options.MuxPreload * AV_TIME_BASE), 0);
    // Looping is asked of the muxers that loop; an animated GIF plays once unless asked otherwise.
    if (Options.LoopOutput != -1 || std::string(oc->oformat->name) == "gif")
      av_dict_set_int(&dict, "loop", Options.LoopOutput, 0);
    int result;
    {
      TCNumericLocale numbers;
      result = avformat_write_header(oc, &dict);
    }
    // Frees whatever options the muxer did not take, and does so before the result check so that a
    // failure does not leak them.
    av_dict_free(&dict);
    if (result < 0)
      Raise(FormatText("Could not write header for output file #%d (incorrect codec parameters ?)",
                       static_cast<int>(slot)));
    output.HeaderWritten = true;
  }
  // One SDP text describes all the sessions together, hence the condition on every output. If it
  // cannot be made, nothing is logged and the run goes on.
  if (allRtp) {
    std::vector<AVFormatContext*> contexts;
    for (TOutputFileEntry& output : Outputs) contexts.push_back(output.Context.get());
    char sdp[16384];
    if (av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), sdp, sizeof sdp) >= 0)
      Log(llInfo, std::string("SDP:\r\n") + sdp);
  }
}

// 14.
void TTranscoder::LogStreamMapping() {
  if (Options.Verbose < 0) return;
  std::set<const AVFormatContext*> dumped;
  for (std::size_t slot = 0; slot < Slots.size(); ++slot) {
    AVFormatContext* oc = OutputContext(static_cast<int>(slot));
    // Joined slots share one context; the set makes sure that each file is dumped once, under its
    // first slot number.
    if (dumped.insert(oc).second) av_dump_format(oc, static_cast<int>(slot), oc->url, 1);
  }
  Log(llVerbose, "Stream mapping:");
  for (const TOutputStream& ost : Ost) {
    const TInputStream& source = Ist[ost.SourceIndex];
    const TInputStream& sync = Ist[ost.SyncIndex];
    std::string line = FormatText("  Stream #%d.%d -> #%d.%d (%s)", source.FileIndex, source.StreamIndex,
                                  Join ? 0 : ost.FileIndex, ost.Index, MediaKindText(ost.Setup->Kind).c_str());
    if (ost.SyncIndex != ost.SourceIndex)
      line += FormatText(" [sync #%d.%d (%s)]", sync.FileIndex, sync.StreamIndex,
                         MediaKindText(sync.St->codecpar->codec_type).c_str());
    Log(llVerbose, line);
  }
}
