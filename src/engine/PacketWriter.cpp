// The encoding stage: packets on their way into an output: stream copies re-timed from the input, encoder
// output with its statistics (quality, picture type, PSNR, pass-1 log, video statistics file), the stream's
// bitstream filters in order, and interleaved writing. Packets made on another stage's thread (stream copies,
// subtitles, sound) come here in the order a run without threads writes them (Pipeline.h).
#include <algorithm>
#include <cmath>

#include "engine/OptionValues.h"
#include "engine/Transcoder.h"
#include "ffbind/FFUtils.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

// One piece of the encoding stage's work (Pipeline.h).
void TTranscoder::EncoderWork(TStageWork& work) {
  switch (work.Kind) {
    case TStageWork::wkEncode:
      EncodeFrame(Ost[work.Stream], work.Frame.get());
      break;
    case TStageWork::wkFlushVideo:
      EncodeFrame(Ost[work.Stream], nullptr);
      break;
    case TStageWork::wkSound:
      WriteReady(work.Sound->Packets);
      break;
    case TStageWork::wkPackets:
      WriteReady(work.Packets);
      break;
    case TStageWork::wkReport:
      FinishReport(*work.Report, false);
      break;
    default:
      break;
  }
}

void TTranscoder::CountBytes(AVMediaType countAs, int size) {
  if (countAs == AVMEDIA_TYPE_VIDEO) VideoSize += size;
  if (countAs == AVMEDIA_TYPE_AUDIO) AudioSize += size;
}

// A finished packet: written at once by the thread that writes the outputs, else kept for it in turn.
void TTranscoder::HandOn(TOutputStream& ost, AVPacket* pkt, AVRational timeBase, AVMediaType countAs) {
  if (Pipeline) {
    TSoundWork* sound = Pipeline->CurrentSound();
    if (sound || Pipeline->OnReader()) {
      TReadyPacket ready{OutputStreamNumber(ost), MakePacket(), timeBase, countAs};
      if (!ready.Packet) Raise("Out of memory");
      av_packet_move_ref(ready.Packet.get(), pkt);
      if (sound)
        sound->Packets.push_back(std::move(ready));
      else
        Pipeline->SendPacket(std::move(ready));
      return;
    }
  }
  CountBytes(countAs, pkt->size);
  WritePacket(ost, pkt, timeBase);
}

void TTranscoder::WriteReady(std::vector<TReadyPacket>& packets) {
  for (TReadyPacket& ready : packets) {
    CountBytes(ready.CountAs, ready.Packet->size);
    WritePacket(Ost[ready.Output], ready.Packet.get(), ready.TimeBase);
  }
  packets.clear();
}

void TTranscoder::CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket* pkt, std::int64_t packetPts) {
  TOutputStreamSetup& setup = *ost.Setup;
  // A copy starts at a key frame unless copying the pictures before it was asked for.
  if (setup.FrameNumber == 0 && !(pkt->flags & AV_PKT_FLAG_KEY) && !Options.CopyInitialNonKeyframes) return;
  AVPacket* out = WorkPacket.get();
  av_packet_unref(out);
  if (av_packet_ref(out, pkt) < 0) Raise("Out of memory");
  const AVRational timeBase = ist.St->time_base;
  const std::int64_t start = av_rescale_q(Options.StartTime, MicrosecondBase, timeBase);
  if (out->pts != NoPts) out->pts -= start;
  out->dts = (pkt->dts == NoPts ? av_rescale_q(packetPts, MicrosecondBase, timeBase) : pkt->dts) - start;
  ++setup.FrameNumber;
  HandOn(ost, out, timeBase, setup.Kind);
}

// A frame to the encoder (nullptr: the end, the encoder gives back what it still holds) and every packet it
// gives back to the output.
void TTranscoder::EncodeFrame(TOutputStream& ost, const AVFrame* frame) {
  TOutputStreamSetup& setup = *ost.Setup;
  AVCodecContext* enc = ost.Enc;
  if (setup.EncoderFlushed) return;
  const bool video = setup.Kind == AVMEDIA_TYPE_VIDEO;
  // Video is encoded by the encoding stage; sound by the sound stage, which made the frame.
  TStageScope scope(video ? stEncode : stSound);
  const char* failure = video ? "Video encoding failed" : "Audio encoding failed";
  int result = avcodec_send_frame(enc, frame);
  if (!frame) setup.EncoderFlushed = true;
  if (result < 0 && result != AVERROR_EOF) Raise(failure);
  if (!setup.Encoded) setup.Encoded = MakePacket();
  AVPacket* pkt = setup.Encoded.get();
  if (!pkt) Raise(failure);
  while (true) {
    av_packet_unref(pkt);
    result = avcodec_receive_packet(enc, pkt);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
    if (result < 0) Raise(failure);
    if (video) {
      std::size_t size = 0;
      if (const std::uint8_t* stats = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
          stats && size >= 6) {
        setup.Quality = static_cast<float>(AV_RL32(stats));
        setup.PictType = stats[4];
        const int errors = std::min<int>(stats[5], 4);
        for (int i = 0; i < errors && size >= static_cast<std::size_t>(16 + 8 * i); ++i)
          setup.FrameError[i] = static_cast<std::int64_t>(AV_RL64(stats + 8 + 8 * i));
      }
      if (Options.QpHist) {
        const int qp = static_cast<int>(std::lrint(setup.Quality / LambdaPerQuantiser));
        if (qp >= 0 && qp < 52) ++setup.QpHistogram[qp];
      }
      VideoSize += pkt->size;
      if (pkt->duration <= 0) pkt->duration = 1;  // one picture of the encoder's time base
      ++setup.VideoPackets;
      if (!Options.VStatsFileName.empty()) WriteVideoStats(ost, pkt->size);
    }
    if (setup.PassLog && enc->stats_out) std::fputs(enc->stats_out, setup.PassLog);
    HandOn(ost, pkt, enc->time_base, video ? AVMEDIA_TYPE_UNKNOWN : AVMEDIA_TYPE_AUDIO);
  }
}

void TTranscoder::WritePacket(TOutputStream& ost, AVPacket* pkt, AVRational timeBase) {
  TStageScope scope(stEncode);
  TOutputStreamSetup& setup = *ost.Setup;
  pkt->stream_index = ost.St->index;
  if (setup.FilterContexts.empty()) {
    MuxPacket(ost, pkt, timeBase);
    return;
  }
  av_packet_rescale_ts(pkt, timeBase, setup.FilterTimeBase);
  FilterPacketFrom(ost, pkt, 0);
}

// The packet through filter n and the ones after it; nullptr flushes them.
void TTranscoder::FilterPacketFrom(TOutputStream& ost, AVPacket* pkt, std::size_t n) {
  TOutputStreamSetup& setup = *ost.Setup;
  if (n == setup.FilterContexts.size()) {
    MuxPacket(ost, pkt, setup.FilterContexts.back()->time_base_out);
    return;
  }
  AVBSFContext* filter = setup.FilterContexts[n].get();
  if (setup.FilterPackets.size() < setup.FilterContexts.size()) setup.FilterPackets.resize(setup.FilterContexts.size());
  if (!setup.FilterPackets[n]) setup.FilterPackets[n] = MakePacket();
  AVPacket* out = setup.FilterPackets[n].get();
  const auto failed = [&](int error) {
    FailOrLog(FormatText("%s failed for stream %d, codec %s", filter->filter->name, ost.St->index,
                         ost.Enc && ost.Enc->codec ? ost.Enc->codec->name : "copy") +
              OpenErrorText("", error));
  };
  int result = av_bsf_send_packet(filter, pkt);
  if (result < 0) {
    if (pkt) av_packet_unref(pkt);
    failed(result);
    return;
  }
  while ((result = av_bsf_receive_packet(filter, out)) == 0) {
    out->stream_index = ost.St->index;
    FilterPacketFrom(ost, out, n + 1);
    av_packet_unref(out);
  }
  if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) failed(result);
  if (!pkt && n + 1 < setup.FilterContexts.size()) FilterPacketFrom(ost, nullptr, n + 1);
}

void TTranscoder::FlushBitstreamFilters(TOutputStream& ost) {
  if (!ost.Setup->FilterContexts.empty()) FilterPacketFrom(ost, nullptr, 0);
}

void TTranscoder::MuxPacket(TOutputStream& ost, AVPacket* pkt, AVRational timeBase) {
  TOutputStreamSetup& setup = *ost.Setup;
  av_packet_rescale_ts(pkt, timeBase, ost.St->time_base);
  const std::int64_t at = pkt->pts != NoPts ? pkt->pts : pkt->dts;
  if (at != NoPts)
    setup.WrittenEnd =
        std::max(setup.WrittenEnd, static_cast<double>(at + std::max<std::int64_t>(pkt->duration, 0)) * av_q2d(ost.St->time_base));
  const int result = av_interleaved_write_frame(OutputContext(ost.FileIndex), pkt);
  if (result < 0) Raise(OpenErrorText("av_interleaved_write_frame()", result));
}

void TTranscoder::WriteVideoStats(TOutputStream& ost, int frameSize) {
  if (!VStatsFile) {
    VStatsFile = std::fopen(Options.VStatsFileName.c_str(), "w");
    if (!VStatsFile) Raise("fopen fail: " + Options.VStatsFileName);
  }
  const TOutputStreamSetup& setup = *ost.Setup;
  const AVCodecContext* enc = ost.Enc;
  TCNumericLocale numbers;
  std::fprintf(VStatsFile, "frame= %5d q= %2.1f ", setup.VideoPackets, setup.Quality / LambdaPerQuantiser);
  if (enc->flags & AV_CODEC_FLAG_PSNR)
    std::fprintf(VStatsFile, "PSNR= %6.2f ",
                 -10.0 * std::log10(static_cast<double>(setup.FrameError[0]) /
                                    (static_cast<double>(enc->width) * enc->height * 255.0 * 255.0)));
  std::fprintf(VStatsFile, "f_size= %6d ", frameSize);
  // The time of the pictures written so far.
  double time = setup.VideoPackets * av_q2d(enc->time_base);
  if (time < 0.01) time = 0.01;
  const double bitrate = frameSize * 8 / av_q2d(enc->time_base) / 1000.0;
  const double average = static_cast<double>(VideoSize) * 8 / time / 1000.0;
  std::fprintf(VStatsFile, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
               static_cast<double>(VideoSize) / 1024, time, bitrate, average);
  std::fprintf(VStatsFile, "type= %c\n", av_get_picture_type_char(static_cast<AVPictureType>(setup.PictType)));
}
