// The transcoding loop, and with it the reading stage: which input to read next, the file size limit,
// timestamps (offset, scale, discontinuities), recording and start time, and each packet's way through its
// decoder to the stages that make the outputs (or straight to the outputs for stream copies). After the loop
// the decoders and encoders give out what they still hold, the trailers are written and the final report made.
// In a pipelined run (Pipeline.h) the other stages run on threads of their own; otherwise this thread runs
// them itself, one after the other.
#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>

#include "engine/Transcoder.h"
#include "ffbind/FFUtils.h"

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
}

void TTranscoder::Run() {
  PrepareRun();
  TimerStart = av_gettime_relative();
  LastReportTime = TimerStart;
  Times = TStageTimes();
  const double cpuAtStart = ProcessCpuSeconds();
  TStageClock clock(Times, stRead);
  if (Task.Pipelined()) StartPipeline();
  for (TInputFileRun& run : InputRuns) run.NoPacket = false;
  int k = 0;  // the input being read in join mode
  bool sizeLimitReached = false;
  AVPacket* pkt = ReadPacket.get();

  while (true) {
    Task.WaitWhilePaused();
    if (Pipeline) Pipeline->RunHandedOverCalls();
    if (Task.StopRequested()) break;

    // 1.-2. the input to read
    const bool stagesCaughtUp = !Pipeline || ChoiceNeedsStages();
    if (Pipeline && stagesCaughtUp) Pipeline->Barrier();
    const int fileIndex = ChooseInputFile(k, stagesCaughtUp);
    if (fileIndex < 0) {
      const bool waiting = std::any_of(InputRuns.begin(), InputRuns.end(), [](const TInputFileRun& r) { return r.NoPacket; });
      if (Join || !waiting) break;
      for (TInputFileRun& run : InputRuns) run.NoPacket = false;
      av_usleep(10000);
      continue;
    }

    // 3. the file size limit of the first output
    if (Options.LimitFileSize && !Slots.empty()) {
      if (Pipeline) Pipeline->Barrier();
      AVFormatContext* oc = OutputContext(0);
      if (oc->pb && avio_tell(oc->pb) > Options.LimitFileSize) {
        sizeLimitReached = true;
        break;
      }
    }
    // 4. read
    AVFormatContext* ic = Inputs[fileIndex].Context.get();
    const int read = av_read_frame(ic, pkt);
    if (read == AVERROR(EAGAIN)) {
      InputRuns[fileIndex].NoPacket = true;
      continue;
    }
    if (read < 0) {
      InputRuns[fileIndex].EofReached = true;
      if (Join) {
        if (NextJoinedInput(k)) break;
        continue;
      }
      if (Options.OptShortest) break;
      continue;
    }

    // 5.
    for (TInputFileRun& run : InputRuns) run.NoPacket = false;
    if (Options.DoPktDump && pkt->stream_index < static_cast<int>(ic->nb_streams))
      av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt, Options.DoHexDump, ic->streams[pkt->stream_index]);
    const TInputFileRun& run = InputRuns[fileIndex];
    if (pkt->stream_index < run.StreamCount && !Ist[run.FirstStream + pkt->stream_index].Discard) {
      TInputStream& ist = Ist[run.FirstStream + pkt->stream_index];
      AVStream* st = ist.St;

      // 6. the file's offset and the stream's scale
      const std::int64_t offset = av_rescale_q(Inputs[fileIndex].TsOffset, MicrosecondBase, st->time_base);
      if (pkt->dts != NoPts) pkt->dts += offset;
      if (pkt->pts != NoPts) pkt->pts += offset;
      const double scale = fileIndex < MaxFiles && ist.StreamIndex < MaxStreams
                               ? Options.InputTsScale[fileIndex][ist.StreamIndex]
                               : 0;
      if (scale != 0) {
        if (pkt->dts != NoPts) pkt->dts = std::llrint(static_cast<double>(pkt->dts) * scale);
        if (pkt->pts != NoPts) pkt->pts = std::llrint(static_cast<double>(pkt->pts) * scale);
      }

      // 7. a jump in the timestamps of a format that allows them moves the rest of the file
      bool drop = false;
      if (pkt->dts != NoPts && ist.NextPts != NoPts && (ic->iformat->flags & AVFMT_TS_DISCONT)) {
        const std::int64_t dts = av_rescale_q(pkt->dts, st->time_base, MicrosecondBase);
        const std::int64_t delta = dts - ist.NextPts;
        if ((std::llabs(delta) > static_cast<std::int64_t>(Options.DtsDeltaThreshold * AV_TIME_BASE) ||
             dts + 1 < ist.Pts) &&
            !Options.CopyTs) {
          Inputs[fileIndex].TsOffset -= delta;
          if (Options.Verbose > 2)
            Log(llVerbose, FormatText("timestamp discontinuity %" PRId64 ", new offset= %" PRId64, delta,
                                      Inputs[fileIndex].TsOffset));
          const std::int64_t shift = av_rescale_q(delta, MicrosecondBase, st->time_base);
          pkt->dts -= shift;
          if (pkt->pts != NoPts) pkt->pts -= shift;
        }
      }

      // 8. past the recording time
      if (Options.RecordingTime != INT64_MAX) {
        const std::int64_t at = pkt->dts != NoPts ? pkt->dts : pkt->pts;
        if (at != NoPts &&
            av_compare_ts(at, st->time_base, Options.RecordingTime + Options.StartTime, MicrosecondBase) >= 0) {
          ist.PastRecordingTime = true;
          drop = true;
        }
      }

      // 9.
      if (!drop && !ProcessPacket(ist, pkt)) {
        const std::string message = FormatText("Error while decoding stream #%d.%d (%s)", ist.FileIndex,
                                               ist.StreamIndex, MediaKindText(st->codecpar->codec_type).c_str());
        if (Options.ExitOnError) Raise(message);
        if (Options.Verbose >= 0) Log(llVerbose, message);
      }
    }
    av_packet_unref(pkt);

    // 10.
    const std::int64_t now = av_gettime_relative();
    if (now - LastReportTime > Task.ProgressInterval()) {
      LastReportTime = now;
      Report(false, Join ? k : fileIndex);
    }
  }

  // The end: what the decoders and encoders still hold, the trailers, the final report. Past the size limit
  // the pictures the decoders still hold would only make the file bigger; the encoders give out what they
  // were handed before.
  if (!sizeLimitReached)
    for (TInputStream& ist : Ist)
      if (ist.DecodingNeeded && !ist.Flushed) FlushInputStream(ist);
  FlushEncoders();
  if (Pipeline) {
    Pipeline->Finish();
    Pipeline.reset();
  }
  WriteTrailers();
  clock.Switch(stRead);
  Times.Wall = static_cast<double>(av_gettime_relative() - TimerStart) / 1e6;
  Times.ProcessCpu = ProcessCpuSeconds() - cpuAtStart;
  Report(true, -1);
  FinishRun();
}

// The picture and sound stages get threads when they have work: a video or an audio output to encode.
void TTranscoder::StartPipeline() {
  bool pictures = false, sound = false;
  for (const TOutputStream& ost : Ost) {
    if (!ost.EncodingNeeded) continue;
    pictures = pictures || ost.Setup->Kind == AVMEDIA_TYPE_VIDEO;
    sound = sound || ost.Setup->Kind == AVMEDIA_TYPE_AUDIO;
  }
  Pipeline = std::make_unique<TPipeline>(*this, Times, pictures, sound);
}

// Whether choosing the next input reads what the later stages have done: the frame counts against their
// limits, or, between several inputs not chosen by input timestamps, the outputs' times.
bool TTranscoder::ChoiceNeedsStages() const {
  for (const TOutputStream& ost : Ost) {
    const AVMediaType kind = ost.Setup->Kind;
    if (kind >= AVMEDIA_TYPE_VIDEO && kind <= AVMEDIA_TYPE_DATA && Options.MaxFrames[kind] != INT_MAX) return true;
  }
  if (Join || Options.InputSync) return false;
  int file = -1;
  for (const TOutputStream& ost : Ost) {
    const TInputStream& ist = Ist[ost.SourceIndex];
    const TInputFileRun& run = InputRuns[ist.FileIndex];
    if (ist.PastRecordingTime || run.NoPacket || run.EofReached) continue;
    if (file >= 0 && file != ist.FileIndex) return true;
    file = ist.FileIndex;
  }
  return false;
}



// stagesCaughtUp: the outputs' times may be read (every stage has done what it was given); otherwise all
// candidates are streams of one file (ChoiceNeedsStages) and no limit is set.
int TTranscoder::ChooseInputFile(int joinFile, bool stagesCaughtUp) {
  const auto limitReached = [&](const TOutputStream& ost) {
    const AVMediaType kind = ost.Setup->Kind;
    return kind >= AVMEDIA_TYPE_VIDEO && kind <= AVMEDIA_TYPE_DATA && Options.MaxFrames[kind] != INT_MAX &&
           ost.Setup->FrameNumber >= Options.MaxFrames[kind];
  };
  if (Join) {
    for (const TOutputStream& ost : Ost)
      if (ost.FileIndex == joinFile && limitReached(ost)) return -1;
    return joinFile;
  }
  int file = -1;
  double iptsMin = 1e100, optsMin = 1e100;
  for (const TOutputStream& ost : Ost) {
    const TInputStream& ist = Ist[ost.SourceIndex];
    if (ist.PastRecordingTime || InputRuns[ist.FileIndex].NoPacket) continue;
    const double opts = stagesCaughtUp ? StreamEndTime(*ost.Setup) : 0;
    const double ipts = static_cast<double>(ist.Pts);
    if (!InputRuns[ist.FileIndex].EofReached) {
      if (ipts < iptsMin) {
        iptsMin = ipts;
        if (Options.InputSync) file = ist.FileIndex;
      }
      if (opts < optsMin) {
        optsMin = opts;
        if (!Options.InputSync) file = ist.FileIndex;
      }
    }
    if (limitReached(ost)) return -1;
  }
  return file;
}

int TTranscoder::InputStreamNumber(const TInputStream& ist) const { return static_cast<int>(&ist - Ist.data()); }
int TTranscoder::OutputStreamNumber(const TOutputStream& ost) const { return static_cast<int>(&ost - Ost.data()); }

bool TTranscoder::RunOnReader(const std::function<void()>& call) {
  if (Pipeline) return Pipeline->RunOnReader(call);
  TStageScope scope(stHandlers);
  call();
  return true;
}

bool TTranscoder::StartTimeReached(const TInputStream& ist) const {
  return Options.StartTime == 0 || ist.Pts >= Options.StartTime;
}

// Where the output of an input stream begins: the output's start time, or the point its file was sought to,
// whichever is later; NoPts when neither is set.
std::int64_t TTranscoder::StartPoint(const TInputStream& ist) const {
  const std::int64_t start = Options.StartTime != 0 ? Options.StartTime : NoPts;
  return std::max(start, Inputs[ist.FileIndex].ClipStart);
}

// Sound before the start point is cut off at the sample: false when the whole frame lies before it.
bool TTranscoder::CutAudioToStart(TInputStream& ist, AVFrame* frame) const {
  const std::int64_t start = StartPoint(ist);
  if (start == NoPts || ist.Pts >= start) return true;
  if (frame->sample_rate <= 0) return false;
  const std::int64_t cut = av_rescale(start - ist.Pts, frame->sample_rate, AV_TIME_BASE);
  if (cut >= frame->nb_samples) return false;
  if (cut > 0) {
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame->ch_layout.nb_channels;
    const std::ptrdiff_t step =
        static_cast<std::ptrdiff_t>(cut) * av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    for (int p = 0; p < (planar ? channels : 1); ++p) {
      frame->extended_data[p] += step;
      if (p < AV_NUM_DATA_POINTERS) frame->data[p] = frame->extended_data[p];
    }
    frame->nb_samples -= static_cast<int>(cut);
  }
  ist.Pts = start;
  return true;
}

// A picture shown only before the start point is left out; the one still on screen at the start point goes
// on with its own time, which the frame-rate synchronisation turns into the first picture or drops.
bool TTranscoder::PictureReachesStart(const TInputStream& ist) const {
  const std::int64_t start = StartPoint(ist);
  return start == NoPts || ist.Pts >= start || (ist.NextPts != NoPts && ist.NextPts > start);
}

// Reading at the input's own speed: wait while the stream runs ahead of the clock.
void TTranscoder::RateEmulate(const TInputStream& ist) {
  if (!Options.RateEmu) return;
  const std::int64_t elapsed = av_gettime_relative() - ist.StartWallClock;
  const std::int64_t ahead = ist.Pts - elapsed;
  if (ahead > 1000) av_usleep(static_cast<unsigned>(ahead / 1000 * 1000));
}

// One input packet (nullptr: the end of the stream) through its decoder to the outputs.
bool TTranscoder::ProcessPacket(TInputStream& ist, const AVPacket* pkt) {
  if (ist.NextPts == NoPts) {
    ist.NextPts = ist.Pts;
    // A first packet with only a presentation time (B-frames in Matroska): decoding starts that much earlier.
    if (pkt && pkt->dts == NoPts && pkt->pts != NoPts)
      ist.NextPts += av_rescale_q(pkt->pts, ist.St->time_base, MicrosecondBase);
  }
  if (pkt && pkt->dts != NoPts) ist.NextPts = ist.Pts = av_rescale_q(pkt->dts, ist.St->time_base, MicrosecondBase);
  // A packet without a decode timestamp is where the stream's clock expects it.
  const std::int64_t packetPts = ist.NextPts;
  const AVCodecParameters* par = ist.St->codecpar;

  if (ist.DecodingNeeded) {
    if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
      if (!DecodeSubtitle(ist, pkt)) return false;
    } else {
      int frames = 0;
      if (!DecodePacket(ist, pkt, frames)) return false;
      if (pkt && frames > 1 && (Options.Verbose > 1 || (Options.Verbose > 0 && !ist.MultipleFramesLogged))) {
        Log(llError, FormatText("Multiple frames in a packet from stream %d", ist.St->index));
        ist.MultipleFramesLogged = true;
      }
    }
  } else if (pkt) {
    // Nothing decodes this stream: its clock moves on by one frame.
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0 && par->frame_size > 0) {
      ist.NextPts += static_cast<std::int64_t>(par->frame_size) * AV_TIME_BASE / par->sample_rate;
    } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      const AVRational rate = ist.St->avg_frame_rate.num > 0 ? ist.St->avg_frame_rate : ist.St->r_frame_rate;
      if (pkt->duration > 0)
        ist.NextPts += av_rescale_q(pkt->duration, ist.St->time_base, MicrosecondBase);
      else if (rate.num > 0 && rate.den > 0)
        ist.NextPts += av_rescale_q(1, av_inv_q(rate), MicrosecondBase);
    }
  }

  // Stream copies take the packet as it came.
  if (pkt) {
    const int number = InputStreamNumber(ist);
    const std::int64_t current = ist.Pts;
    ist.Pts = packetPts;
    bool emulated = false;
    for (TOutputStream& ost : Ost) {
      if (ost.SourceIndex != number || ost.EncodingNeeded || !ost.Setup->StreamCopy) continue;
      if (!StartTimeReached(ist)) break;
      if (!emulated) RateEmulate(ist), emulated = true;
      CopyPacket(ost, ist, pkt, packetPts);
    }
    if (ist.DecodingNeeded) ist.Pts = current;
  }
  return true;
}

bool TTranscoder::DecodePacket(TInputStream& ist, const AVPacket* pkt, int& frames) {
  AVCodecContext* dec = ist.Decoder;
  AVFrame* frame = DecodedFrame.get();
  bool failed = false;
  const auto receive = [&] {
    while (true) {
      const int result = avcodec_receive_frame(dec, frame);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
      if (result < 0) {
        failed = true;
        return;
      }
      ++frames;
      const std::int64_t ts = frame->best_effort_timestamp;
      if (ts != NoPts)
        ist.Pts = av_rescale_q(ts, ist.St->time_base, MicrosecondBase);
      else if (ist.NextPts != NoPts)
        ist.Pts = ist.NextPts;
      std::int64_t duration = 0;
      if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
        if (frame->sample_rate > 0)
          duration = static_cast<std::int64_t>(frame->nb_samples) * AV_TIME_BASE / frame->sample_rate;
      } else if (frame->pkt_duration > 0) {
        duration = av_rescale_q(frame->pkt_duration, ist.St->time_base, MicrosecondBase);
      } else {
        AVRational rate = dec->framerate.num > 0 ? dec->framerate : ist.St->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) rate = ist.St->r_frame_rate;
        if (rate.num > 0 && rate.den > 0)
          duration = std::llrint(AV_TIME_BASE / av_q2d(rate) * (1 + frame->repeat_pict / 2.0));
      }
      ist.NextPts = ist.Pts + duration;
      ServeDecodedFrame(ist, frame);
      av_frame_unref(frame);
    }
  };
  while (true) {
    const int result = avcodec_send_packet(dec, pkt);
    if (result == AVERROR(EAGAIN)) {
      // The decoder first wants its finished frames taken.
      const int before = frames;
      receive();
      if (frames == before || failed) break;
      continue;
    }
    if (result < 0 && result != AVERROR_EOF) failed = true;
    break;
  }
  receive();
  return !failed;
}

bool TTranscoder::DecodeSubtitle(TInputStream& ist, const AVPacket* pkt) {
  AVPacket* empty = nullptr;
  if (!pkt) {
    if (!(ist.Decoder->codec->capabilities & AV_CODEC_CAP_DELAY)) return true;
    empty = FilterPacket.get();
    av_packet_unref(empty);
  }
  AVSubtitle subtitle{};
  int got = 0;
  const int result = avcodec_decode_subtitle2(ist.Decoder, &subtitle, &got, const_cast<AVPacket*>(pkt ? pkt : empty));
  if (result < 0) return false;
  if (!got) return true;
  if (subtitle.pts != NoPts) ist.Pts = subtitle.pts;
  const int number = InputStreamNumber(ist);
  for (TOutputStream& ost : Ost)
    if (ost.SourceIndex == number && ost.EncodingNeeded) SubtitleOutput(ost, ist, subtitle);
  avsubtitle_free(&subtitle);
  return true;
}

// A decoded picture or piece of sound, on its way to every output that encodes it.
void TTranscoder::ServeDecodedFrame(TInputStream& ist, AVFrame* frame) {
  const bool audio = ist.Decoder->codec_type == AVMEDIA_TYPE_AUDIO;
  // The start point is met exactly as well: sound before it is cut off here, pictures by the picture stage.
  if (audio && !CutAudioToStart(ist, frame)) return;
  // The recording time ends the output where it says, not at the end of the packet that crosses it: a
  // picture shown at or after the end is left out, sound is cut at the sample.
  if (Options.RecordingTime != INT64_MAX) {
    const std::int64_t end = Options.StartTime + Options.RecordingTime;
    if (ist.Pts >= end) return;
    if (audio && frame->sample_rate > 0) {
      const std::int64_t keep = av_rescale(end - ist.Pts, frame->sample_rate, AV_TIME_BASE);
      if (keep < frame->nb_samples) frame->nb_samples = static_cast<int>(keep);
    }
  }
  RateEmulate(ist);
  if (audio)
    HandSound(ist, frame);
  else if (ist.Decoder->codec_type == AVMEDIA_TYPE_VIDEO)
    HandPicture(ist, frame, PictureReachesStart(ist));
}

// The picture goes to the picture stage with its time; the stage takes the frame's buffers.
void TTranscoder::HandPicture(TInputStream& ist, AVFrame* frame, bool reachesStart) {
  const int number = InputStreamNumber(ist);
  if (!Pipeline) {
    ProcessPicture(number, frame, ist.Pts, reachesStart);
    return;
  }
  TStageWork work{TStageWork::wkPicture};
  work.Stream = number;
  work.Pts = ist.Pts;
  work.ReachesStart = reachesStart;
  work.Frame = MakeFrame();
  if (!work.Frame) Raise("Out of memory");
  av_frame_move_ref(work.Frame.get(), frame);
  Pipeline->Send(std::move(work));
}

void TTranscoder::HandSound(TInputStream& ist, AVFrame* frame) {
  const int number = InputStreamNumber(ist);
  if (!Pipeline) {
    ProcessSound(number, frame, ist.Pts);
    return;
  }
  auto work = std::make_shared<TSoundWork>();
  work->Stream = number;
  work->Pts = ist.Pts;
  work->Frame = MakeFrame();
  if (!work->Frame) Raise("Out of memory");
  av_frame_move_ref(work->Frame.get(), frame);
  Pipeline->SendSound(std::move(work));
}

// The end of an audio output's resampler or encoder, done by the sound stage in turn.
void TTranscoder::HandSoundWork(TSoundWork::TKind kind, TOutputStream& ost) {
  if (!Pipeline) {
    if (kind == TSoundWork::swFlush)
      FlushAudio(ost);
    else
      DrainResampler(ost);
    return;
  }
  auto work = std::make_shared<TSoundWork>();
  work->Kind = kind;
  work->Stream = OutputStreamNumber(ost);
  Pipeline->SendSound(std::move(work));
}

// The end of one input stream: its decoder and its outputs' filter graphs give out what they hold.
void TTranscoder::FlushInputStream(TInputStream& ist) {
  ProcessPacket(ist, nullptr);
  const int number = InputStreamNumber(ist);
  if (std::any_of(Ost.begin(), Ost.end(), [&](const TOutputStream& o) { return o.SourceIndex == number && o.Graph; })) {
    if (Pipeline) {
      TStageWork work{TStageWork::wkFlushGraphs};
      work.Stream = number;
      Pipeline->Send(std::move(work));
    } else {
      FlushFilterGraphs(number);
    }
  }
  ist.Flushed = true;
}

void TTranscoder::FlushEncoders() {
  for (TOutputStream& ost : Ost) {
    if (!ost.EncodingNeeded || !IsFirstSlotStream(ost)) continue;
    if (ost.Setup->Kind == AVMEDIA_TYPE_AUDIO) {
      HandSoundWork(TSoundWork::swFlush, ost);
    } else if (ost.Setup->Kind == AVMEDIA_TYPE_VIDEO) {
      if (!Pipeline) {
        EncodeFrame(ost, nullptr);
        continue;
      }
      TStageWork work{TStageWork::wkFlushVideo};
      work.Stream = OutputStreamNumber(ost);
      Pipeline->Send(std::move(work));
    }
  }
}

void TTranscoder::WriteTrailers() {
  for (TOutputStream& ost : Ost)
    if (IsFirstSlotStream(ost)) FlushBitstreamFilters(ost);
  for (std::size_t o = 0; o < Outputs.size(); ++o) {
    TOutputFileEntry& output = Outputs[o];
    if (!output.HeaderWritten || output.TrailerWritten) continue;
    output.TrailerWritten = true;
    const int result = av_write_trailer(output.Context.get());
    // An output whose end could not be written is not a finished file.
    if (result < 0) Raise(OpenErrorText(output.FileName, result));
  }
}
