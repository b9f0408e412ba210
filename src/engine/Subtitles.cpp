// A decoded subtitle for one subtitle output: encoded into the run's subtitle buffer and written with its
// display time. DVB subtitles are written twice, once to show them and once, empty, to clear them.
#include <algorithm>

#include "engine/Transcoder.h"

void TTranscoder::SubtitleOutput(TOutputStream& ost, TInputStream& ist, const AVSubtitle& subtitle) {
  if (subtitle.pts == NoPts) {
    FailOrLog("Subtitle packets must have a pts");
    return;
  }
  // Shown from `from` to `to` on the run's time line; a subtitle still on screen at the start point is shown
  // from there on, one gone before it is left out. An end of 0 is not known.
  std::int64_t from = subtitle.pts + static_cast<std::int64_t>(subtitle.start_display_time) * 1000;
  const std::int64_t to = subtitle.pts + static_cast<std::int64_t>(subtitle.end_display_time) * 1000;
  const bool endKnown = subtitle.end_display_time > subtitle.start_display_time;
  if (const std::int64_t start = StartPoint(ist); start != NoPts && from < start) {
    if (!endKnown || to <= start) return;
    from = start;
  }
  AVCodecContext* enc = ost.Enc;
  const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
  if (SubtitleBuffer.size() < static_cast<std::size_t>(SubtitleBufferSize)) SubtitleBuffer.resize(SubtitleBufferSize);
  for (int i = 0; i < (dvb ? 2 : 1); ++i) {
    // The encoder sees the subtitle from its start on: its start display time moves into its timestamp.
    AVSubtitle shown = subtitle;
    shown.pts = from - Options.StartTime;
    shown.end_display_time = endKnown ? static_cast<std::uint32_t>((to - from) / 1000) : 0;
    shown.start_display_time = 0;
    // Nothing is shown past the recording time.
    if (Options.RecordingTime != INT64_MAX) {
      const std::int64_t end = Options.RecordingTime - shown.pts;
      if (end <= 0) return;
      shown.end_display_time = static_cast<std::uint32_t>(std::min<std::int64_t>(shown.end_display_time, end / 1000));
    }
    if (i == 1) shown.num_rects = 0;
    const int size = avcodec_encode_subtitle(enc, SubtitleBuffer.data(), SubtitleBufferSize, &shown);
    if (size < 0) Raise("Subtitle encoding failed");
    AVPacket* pkt = WorkPacket.get();
    av_packet_unref(pkt);
    if (av_new_packet(pkt, size) < 0) Raise("Subtitle encoding failed");
    std::copy_n(SubtitleBuffer.data(), size, pkt->data);
    pkt->pts = pkt->dts = shown.pts;
    pkt->duration = static_cast<std::int64_t>(shown.end_display_time) * 1000;
    if (dvb) {
      // The display times of DVB subtitles count in the packet timestamps: shown at the start, cleared at the end.
      const std::int64_t displayTime = i == 0 ? shown.start_display_time : shown.end_display_time;
      pkt->pts = pkt->dts = shown.pts + displayTime * 1000;
      pkt->duration = 0;
    }
    pkt->flags |= AV_PKT_FLAG_KEY;
    ++ost.Setup->FrameNumber;
    HandOn(ost, pkt, MicrosecondBase, AVMEDIA_TYPE_UNKNOWN);
  }
}
