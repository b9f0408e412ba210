// Preparing a run, first half: the stream tables, which input stream feeds which output stream, and the
// parameters of stream copies. The second half (codecs, headers) is in CodecSetup.cpp.
#include <algorithm>
#include <cstring>

#include "engine/Transcoder.h"
#include "ffbind/FFUtils.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

namespace {

// How many frames of a stream probing reads: the stream's packet rate. Probing reads the file in order until
// every stream is known, so the denser stream of a kind is the one it saw most of (ties: the first stream).
double ProbedFrameWeight(const AVStream* st) {
  const AVCodecParameters* par = st->codecpar;
  if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
  }
  if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0)
    return static_cast<double>(par->sample_rate) / (par->frame_size > 0 ? par->frame_size : 1024);
  return 0;
}

// The time base of a copied stream: where the input's is much finer than its pictures need (a TS counts 90000
// ticks a second), the codec's frame duration, as the library works it out for the output format; formats
// that keep any time base the muxer chooses itself keep the input's. For AVI the library picks half a frame
// and leaves every other index entry empty; a whole frame gives the file its real picture rate, unless the
// stream's own rate says pictures come faster than that.
AVRational CopiedTimeBase(const AVOutputFormat* format, AVStream* out, const AVStream* in) {
  if (avformat_transfer_internal_stream_timing_info(format, out, in, AVFMT_TBCF_AUTO) < 0) return in->time_base;
  AVRational timeBase = av_stream_get_codec_timebase(out);
  if (timeBase.num <= 0 || timeBase.den <= 0) return in->time_base;
  if (std::strcmp(format->name, "avi") == 0 && av_cmp_q(timeBase, in->time_base) != 0) {
    const AVRational frame = av_mul_q(timeBase, AVRational{2, 1});
    const AVRational rate = in->r_frame_rate;
    if (rate.num > 0 && rate.den > 0 && av_cmp_q(frame, av_inv_q(rate)) <= 0) timeBase = frame;
  }
  return timeBase;
}

bool InProgram(const AVFormatContext* ic, int programId, int streamIndex) {
  for (unsigned p = 0; p < ic->nb_programs; ++p) {
    const AVProgram* program = ic->programs[p];
    if (program->id != programId) continue;
    for (unsigned s = 0; s < program->nb_stream_indexes; ++s)
      if (static_cast<int>(program->stream_index[s]) == streamIndex) return true;
  }
  return false;
}
}  // namespace

void TTranscoder::PrepareRun() {
  FinishRun();  // a run that failed before leaves nothing behind
  Prepared = true;
  VideoSize = AudioSize = ExtraSize = 0;
  DupFrames = DropFrames = 0;
  DupDropEvents = DupDropLogged = 0;
  ReadPacket = MakePacket();
  WorkPacket = MakePacket();
  FilterPacket = MakePacket();
  DecodedFrame = MakeFrame();
  if (!ReadPacket || !WorkPacket || !FilterPacket || !DecodedFrame) Raise("Out of memory");

  BuildStreamTables();
  MapStreams();
  for (TOutputStream& ost : Ost) {
    TInputStream& ist = Ist[ost.SourceIndex];
    if (IsFirstSlotStream(ost)) CopyStreamInfo(ost, ist);
    if (ost.Setup->StreamCopy) {
      if (IsFirstSlotStream(ost)) SetUpStreamCopy(ost, ist);
    } else {
      SetUpEncoding(ost, ist);
    }
  }
  OpenPassLogs();
  OpenEncoders();
  OpenDecoders();
  // 10. input timestamps
  for (TInputStream& ist : Ist) {
    const AVRational rate = ist.St->avg_frame_rate;
    ist.Pts = rate.num > 0 && rate.den > 0
                  ? -static_cast<std::int64_t>(ist.St->codecpar->video_delay * static_cast<double>(AV_TIME_BASE) /
                                               av_q2d(rate))
                  : 0;
    ist.NextPts = NoPts;
    ist.IsStart = true;
  }
  CopyMetadataMaps();
  CopyChapters();
  CreateBitstreamFilters();
  WriteHeaders();
  LogStreamMapping();
  // Input streams no output needs are not even read.
  for (const TInputStream& ist : Ist)
    if (ist.Discard) ist.St->discard = AVDISCARD_ALL;
}

// 1. and 2.: the stream tables and the checks of the stream maps.
void TTranscoder::BuildStreamTables() {
  InputRuns.assign(Inputs.size(), TInputFileRun{});
  Ist.clear();
  for (std::size_t f = 0; f < Inputs.size(); ++f) {
    TInputFileEntry& input = Inputs[f];
    AVFormatContext* ic = input.Context.get();
    // Some formats find further streams while they are read; those get decoders with the default options.
    for (unsigned i = static_cast<unsigned>(input.Streams.size()); i < ic->nb_streams; ++i) {
      TInputStreamSetup setup;
      AVStream* st = ic->streams[i];
      setup.Decoder = avcodec_find_decoder(st->codecpar->codec_id);
      setup.Context.reset(avcodec_alloc_context3(setup.Decoder));
      if (!setup.Context) Raise("avcodec_alloc_context failed");
      if (const int copied = avcodec_parameters_to_context(setup.Context.get(), st->codecpar); copied < 0)
        Raise(FormatText("Could not take over the codec parameters of input stream #%d.%d: %s", static_cast<int>(f),
                         static_cast<int>(i), ErrorText(copied).c_str()));
      setup.Context->pkt_timebase = st->time_base;
      setup.Context->thread_count = Options.ThreadCount;
      input.Streams.push_back(std::move(setup));
    }
    InputRuns[f].FirstStream = static_cast<int>(Ist.size());
    InputRuns[f].StreamCount = static_cast<int>(ic->nb_streams);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      TInputStream ist;
      ist.St = ic->streams[i];
      ist.FileIndex = static_cast<int>(f);
      ist.StreamIndex = static_cast<int>(i);
      ist.Decoder = input.Streams[i].Context.get();
      if (Options.RateEmu) ist.StartWallClock = av_gettime_relative();
      Ist.push_back(std::move(ist));
    }
  }

  Ost.clear();
  int total = 0;
  for (std::size_t slot = 0; slot < Slots.size(); ++slot) {
    AVFormatContext* oc = OutputContext(static_cast<int>(slot));
    if (Outputs[Slots[slot]].Streams.empty()) {
      av_dump_format(oc, static_cast<int>(slot), oc->url, 1);
      Raise(FormatText("Output file #%d does not contain any stream", static_cast<int>(slot)));
    }
    total += static_cast<int>(Outputs[Slots[slot]].Streams.size());
    // The encoders of a run are gone with it: the files of a task are written once.
    for (const auto& setup : Outputs[Slots[slot]].Streams)
      if (!setup->StreamCopy && !setup->Context)
        Raise(FormatText("Output file #%d has already been written", static_cast<int>(slot)));
  }
  if (!Options.StreamMaps.empty()) {
    if (static_cast<int>(Options.StreamMaps.size()) != total)
      Raise("Number of stream maps must match number of output streams");
    const auto exists = [&](int file, int stream) {
      return file >= 0 && file < static_cast<int>(Inputs.size()) && stream >= 0 &&
             stream < InputRuns[file].StreamCount;
    };
    for (const TStreamMap& map : Options.StreamMaps) {
      if (!exists(map.FileIndex, map.StreamIndex))
        Raise(FormatText("Could not find input stream #%d.%d", map.FileIndex, map.StreamIndex));
      if (!exists(map.SyncFileIndex, map.SyncStreamIndex))
        Raise(FormatText("Could not find sync stream #%d.%d", map.SyncFileIndex, map.SyncStreamIndex));
    }
  }
  for (std::size_t slot = 0; slot < Slots.size(); ++slot) {
    TOutputFileEntry& output = Outputs[Slots[slot]];
    for (std::size_t i = 0; i < output.Streams.size(); ++i) {
      TOutputStream ost;
      ost.FileIndex = static_cast<int>(slot);
      ost.Index = static_cast<int>(i);
      ost.Setup = output.Streams[i].get();
      ost.St = ost.Setup->Stream;
      ost.Enc = ost.Setup->Context.get();
      Ost.push_back(std::move(ost));
    }
  }
}

// 3. which input stream feeds each output stream.
void TTranscoder::MapStreams() {
  for (std::size_t n = 0; n < Ost.size(); ++n) {
    TOutputStream& ost = Ost[n];
    const AVMediaType kind = ost.Setup->Kind;
    int source = -1, sync = -1;
    if (!Options.StreamMaps.empty()) {
      const TStreamMap& map = Options.StreamMaps[n];
      source = InputRuns[map.FileIndex].FirstStream + map.StreamIndex;
      sync = InputRuns[map.SyncFileIndex].FirstStream + map.SyncStreamIndex;
      const AVMediaType inputKind = Ist[source].St->codecpar->codec_type;
      if (inputKind != kind)
        Raise(FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", map.FileIndex,
                         map.StreamIndex, MediaKindText(inputKind).c_str(), ost.FileIndex, ost.Index,
                         MediaKindText(kind).c_str()));
    } else {
      double best = -1;
      const auto candidate = [&](const TInputStream& ist) {
        if (ist.St->discard == AVDISCARD_ALL || ist.St->codecpar->codec_type != kind) return false;
        if (kind == AVMEDIA_TYPE_VIDEO && IsAttachedPicture(ist.St)) return false;
        if (Options.ProgramId && !InProgram(Inputs[ist.FileIndex].Context.get(), Options.ProgramId, ist.St->index))
          return false;
        return !Join || ist.FileIndex == ost.FileIndex;
      };
      for (std::size_t j = 0; j < Ist.size(); ++j) {
        const TInputStream& ist = Ist[j];
        if (!ist.Discard || !candidate(ist)) continue;
        const double weight = ProbedFrameWeight(ist.St);
        if (weight > best) {
          best = weight;
          source = static_cast<int>(j);
        }
      }
      if (source < 0 && !Options.ProgramId && !Join)
        for (std::size_t j = 0; j < Ist.size(); ++j)
          if (candidate(Ist[j])) source = static_cast<int>(j);
      if (source < 0)
        Raise(FormatText("Could not find input stream matching output stream #%d.%d (%s)", ost.FileIndex, ost.Index,
                         MediaKindText(kind).c_str()));
      sync = source;
    }
    Ist[source].Discard = false;
    ost.SourceIndex = source;
    ost.SyncIndex = sync;
  }
}

// 4. what an output stream takes over from its input: metadata (a language the output stream already has
// stays), disposition, sample depth and chroma siting.
void TTranscoder::CopyStreamInfo(TOutputStream& ost, const TInputStream& ist) {
  const AVDictionaryEntry* tag = nullptr;
  const bool hasLanguage = av_dict_get(ost.St->metadata, "language", nullptr, 0) != nullptr;
  while ((tag = av_dict_get(ist.St->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
    if (!(hasLanguage && std::strcmp(tag->key, "language") == 0)) av_dict_set(&ost.St->metadata, tag->key, tag->value, 0);
  ost.St->disposition = ist.St->disposition & ~AV_DISPOSITION_ATTACHED_PIC;
  if (AVCodecContext* enc = ost.Enc) {
    const AVCodecParameters* in = ist.St->codecpar;
    enc->chroma_sample_location = in->chroma_location;
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
      const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(enc->pix_fmt);
      enc->bits_per_raw_sample = desc ? std::min(in->bits_per_raw_sample, desc->comp[0].depth) : 0;
    } else if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
      const int depth = av_get_bytes_per_sample(enc->sample_fmt) * 8;
      enc->bits_per_raw_sample = std::min(in->bits_per_raw_sample, depth);
    }
  }
  // Pictures written as they were stored keep the display matrix that shows them upright; pictures the run
  // turns upright are written as shown and carry none.
  if (ist.St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
      (ost.Setup->StreamCopy || Inputs[ist.FileIndex].Streams[ist.StreamIndex].Rotation == 0)) {
    std::size_t size = 0;
    const std::uint8_t* matrix = av_stream_get_side_data(ist.St, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix && !av_stream_get_side_data(ost.St, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
      std::uint8_t* copy = av_stream_new_side_data(ost.St, AV_PKT_DATA_DISPLAYMATRIX, size);
      if (!copy) Raise("Out of memory");
      std::memcpy(copy, matrix, size);
    }
  }
}

// The parameters of a stream copy.
void TTranscoder::SetUpStreamCopy(TOutputStream& ost, TInputStream& ist) {
  AVStream* st = ost.St;
  const AVCodecParameters* in = ist.St->codecpar;
  switch (in->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      if (Task.CustomHookAttached()) Raise("-vcodec copy and CustomHook are incompatible (frames are not decoded)");
      if (Task.FrameHookModulesInUse()) Raise("-vcodec copy and -vhook are incompatible (frames are not decoded)");
      if (Task.PreviewFlagsSet()) Raise("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
      break;
    case AVMEDIA_TYPE_AUDIO:
      if (Options.AudioVolume != 256) Raise("-acodec copy and -vol are incompatible (frames are not decoded)");
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      break;
    default:
      Raise("invalid codec_type of output stream");
  }
  const AVRational sampleAspect = st->sample_aspect_ratio;
  if (avcodec_parameters_copy(st->codecpar, in) < 0) Raise("Out of memory");
  const AVOutputFormat* format = OutputContext(ost.FileIndex)->oformat;
  // The input's tag is kept where the output format knows no tags, or the tag means the same codec there, or
  // the format has no tag of its own for the codec; otherwise the muxer picks its tag.
  unsigned tag = 0;
  const bool keepTag = !format->codec_tag ||
                       av_codec_get_id(format->codec_tag, in->codec_tag) == in->codec_id ||
                       !av_codec_get_tag2(format->codec_tag, in->codec_id, &tag);
  st->codecpar->codec_tag = keepTag ? in->codec_tag : 0;
  st->time_base = CopiedTimeBase(format, st, ist.St);
  if (in->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (sampleAspect.num) st->codecpar->sample_aspect_ratio = st->sample_aspect_ratio = sampleAspect;
    else st->sample_aspect_ratio = ist.St->sample_aspect_ratio;
    st->avg_frame_rate = ist.St->avg_frame_rate;
    st->r_frame_rate = ist.St->r_frame_rate;
  }
  if (in->codec_type == AVMEDIA_TYPE_AUDIO) {
    if ((in->codec_id == AV_CODEC_ID_MP3 && in->block_align == 1) || in->codec_id == AV_CODEC_ID_AC3)
      st->codecpar->block_align = 0;
  }
}
