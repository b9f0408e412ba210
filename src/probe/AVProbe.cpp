// TAVProbe: seeking and decoding the pictures of a video stream into bitmaps.
#include "probe/AVProbe.h"

#include <strings.h>

#include <cassert>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "ffbind/DisplayRotation.h"
#include "ffbind/FFLoader.h"
#include "ffbind/FFUtils.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/Handles.h"
#include "ffbind/UnicodeProtocol.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

static_assert(sfBackward == AVSEEK_FLAG_BACKWARD && sfByte == AVSEEK_FLAG_BYTE && sfAny == AVSEEK_FLAG_ANY &&
              sfFrame == AVSEEK_FLAG_FRAME);
static_assert(INT64_MIN == AV_NOPTS_VALUE);

struct TAVProbe::TDecoder {
  TCodecContextPtr Codec;  // the opened decoder of Stream
  int Stream = -1;
  bool Draining = false;   // the end of the file was met; the decoder hands out what it still holds
  TFramePtr Received = MakeFrame();
  TFramePtr Picture = MakeFrame();  // the last picture, kept until the next one (or a seek) replaces it
  bool PictureReady = false;
  TPacketPtr Packet = MakePacket();
  // The last packet of the decode stream that was read.
  std::int64_t PacketDts = AV_NOPTS_VALUE;
  std::int64_t PacketPts = AV_NOPTS_VALUE;
  int PacketStream = -1;
  int PacketFlags = 0;
  TBitmapConverter Converter;
  TUprightTurner Upright;  // pictures stored sideways are kept as they are shown
};

TAVProbe::TAVProbe() : FDecoder(std::make_unique<TDecoder>()) {}

TAVProbe::~TAVProbe() { CloseFile(); }

bool TAVProbe::PictureReady() const { return FDecoder->PictureReady; }

void TAVProbe::RefreshInfo() {
  TCustomAVProbe::RefreshInfo();
  const AVFormatContext* ic = Context();
  FSeekStream = -1;
  FSeekStartTime = 0;
  if (!ic) return;
  // Seek on the first video stream, else on the first audio stream. A cover picture counts as a video stream
  // but has no time line to seek on.
  for (unsigned i = 0; i < ic->nb_streams && FSeekStream < 0; ++i) {
    const AVStream* st = ic->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      FSeekStream = static_cast<int>(i);
  }
  if (FSeekStream < 0) FSeekStream = FirstAudioStreamIndex();
  const std::int64_t start = FSeekStream >= 0 ? ic->streams[FSeekStream]->start_time : ic->start_time;
  FSeekStartTime = start == AV_NOPTS_VALUE ? 0 : start;
}

void TAVProbe::CloseFile() {
  FSeekStream = -1;
  FSeekStartTime = 0;
  FDecodeStream = -1;
  FEndOfStream = false;
  FLastPicture = TPictureInfo{};
  CloseDecoder();
  av_frame_unref(FDecoder->Picture.get());
  av_frame_unref(FDecoder->Received.get());
  FDecoder->PictureReady = false;
  ResetBitmapConverter(FDecoder->Converter);
  TCustomAVProbe::CloseFile();
}

bool TAVProbe::CheckSeekable() {
  if (!Context()) {
    Report(llWarning, "file not loaded.");
    return false;
  }
  if (!OwnsContext()) ReportAndThrow(llWarning, "file cannot be seeked, handle is readonly.");
  return true;
}

bool TAVProbe::StillImage() const {
  // One picture in a file: the image-sequence reader, and the readers of single picture formats (their names
  // end in "_pipe": "png_pipe", "bmp_pipe" ...), which the libraries pick for most picture files.
  const AVFormatContext* ic = Context();
  if (!ic || !ic->iformat || !ic->iformat->name) return false;
  const char* name = ic->iformat->name;
  const std::size_t length = std::strlen(name);
  return strcasecmp(name, "image2") == 0 || (length > 5 && strcasecmp(name + length - 5, "_pipe") == 0);
}

void TAVProbe::ResetPicture() {
  FLastPicture.PreviousTime = FLastPicture.Time;
  FLastPicture.PreviousPosition = FLastPicture.Position;
  FDecoder->PictureReady = false;
}

// ---- seeking -----------------------------------------------------------------------------------------------

bool TAVProbe::Seek(int flags, std::int64_t target) {
  if (!CheckSeekable()) return false;
  if (StillImage()) {
    Report(llInfo, "\"image2\" format cannot to be seeked.");
    return false;
  }
  AVFormatContext* ic = Context();
  if (ic->pb) Report(llDebug, FormatText("currunt position %lld bytes", static_cast<long long>(avio_tell(ic->pb))));

  std::int64_t t = target < 0 ? 0 : target;
  if (!(flags & sfByte)) {
    if (FSeekStream >= 0) t = av_rescale_q(t, AV_TIME_BASE_Q, ic->streams[FSeekStream]->time_base);
    if (FSeekStartTime > 0) t += FSeekStartTime;
  }

  TDecoder& d = *FDecoder;
  if (d.Codec) avcodec_flush_buffers(d.Codec.get());
  d.Draining = false;
  FEndOfStream = false;
  ResetPicture();

  const TReadDeadline deadline(*this);
  const int lowFlags = flags & 0xF;
  int result;
  if (target > 0) {
    result = av_seek_frame(ic, FSeekStream, t, lowFlags);
  } else {
    result = av_seek_frame(ic, FSeekStream, 0, lowFlags | sfBackward);
    if (result < 0) result = av_seek_frame(ic, FSeekStream, target, lowFlags & ~sfBackward);
  }
  if (result < 0) {
    if (flags & sfByte)
      Report(llError, FormatText("could not seek to position %lld bytes", static_cast<long long>(target)));
    else
      Report(llError, FormatText("could not seek to position %0.3f seconds", static_cast<double>(target) / 1000000.0));
  }
  if (ic->pb) {
    Report(llDebug, FormatText("seek to position %lld bytes", static_cast<long long>(avio_tell(ic->pb))));
    if (avio_feof(ic->pb)) {
      if (result >= 0) Report(llInfo, "stream eof reached.");
      FEndOfStream = true;
      return false;
    }
  }
  return result >= 0;
}

// ---- decoding ----------------------------------------------------------------------------------------------

bool TAVProbe::SelectVideoStream(int index) {
  if (!CheckSeekable()) return false;
  const AVFormatContext* ic = Context();
  int chosen = index;
  if (index < 0) {
    chosen = FDecodeStream >= 0 ? FDecodeStream : FirstVideoStreamIndex();
    if (chosen < 0) {
      Report(llError, "no video stream.");
      return false;
    }
  } else if (index >= StreamCount()) {
    Report(llError, FormatText("stream index #%d is invalid.", index));
    return false;
  } else if (ic->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
    Report(llError, FormatText("stream #%d is not video stream.", index));
    return false;
  }
  if (chosen != FDecodeStream) {
    ResetPicture();
    FDecodeStream = chosen;
    FEndOfStream = false;
  }
  return true;
}

void TAVProbe::CloseDecoder() {
  TDecoder& d = *FDecoder;
  {
    std::lock_guard<std::mutex> lock(CodecLock());
    d.Codec.reset();
  }
  d.Stream = -1;
  d.Draining = false;
  d.Upright.SetRotation(0);
}

bool TAVProbe::OpenDecoder() {
  const AVStream* st = Context()->streams[FDecodeStream];
  const AVCodecParameters* par = st->codecpar;
  assert(par->codec_type == AVMEDIA_TYPE_VIDEO && "only video streams are decoded");
  if (par->width == 0 || par->height == 0) {
    Report(llError, "frame size of codec is invalid.");
    return false;
  }
  TDecoder& d = *FDecoder;
  if (d.Codec && d.Stream == FDecodeStream) return true;
  CloseDecoder();

  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) {
    Report(llError, FormatText("Unsupported codec (id=%d) for input file stream #%d", static_cast<int>(par->codec_id),
                               FDecodeStream));
    return false;
  }
  TCodecContextPtr ctx(avcodec_alloc_context3(codec));
  int result = ctx ? avcodec_parameters_to_context(ctx.get(), par) : AVERROR(ENOMEM);
  if (result >= 0) {
    ctx->pkt_timebase = st->time_base;
    ctx->thread_count = 0;  // as many as the machine has: big pictures decode noticeably faster
    std::lock_guard<std::mutex> lock(CodecLock());
    result = avcodec_open2(ctx.get(), codec, nullptr);
    if (result < 0) ctx.reset();
  }
  if (result < 0) {
    Report(llError, FormatText("Error while opening codec for input file stream #%d", FDecodeStream));
    return false;
  }
  d.Codec = std::move(ctx);
  d.Stream = FDecodeStream;
  d.Draining = false;
  d.Upright.SetRotation(DisplayRotation(st));
  return true;
}

bool TAVProbe::DecodeNextFrame(int videoStreamIndex) {
  if (!SelectVideoStream(videoStreamIndex)) return false;
  // A still image gives the same picture for ever.
  if (FDecoder->PictureReady && StillImage()) return true;
  if (FEndOfStream) {
    Report(llInfo, "stream eof reached.");
    return false;
  }
  if (!OpenDecoder()) return false;

  AVFormatContext* ic = Context();
  TDecoder& d = *FDecoder;
  const std::int64_t position = ic->pb ? avio_tell(ic->pb) : -1;
  const TReadDeadline deadline(*this);
  while (true) {
    // First what the decoder already holds: one packet may give several pictures, and a threaded decoder
    // returns its pictures some packets late.
    int result = avcodec_receive_frame(d.Codec.get(), d.Received.get());
    if (result >= 0) {
      StorePicture(position);
      return true;
    }
    if (result == AVERROR_EOF) break;
    if (d.Draining) {
      if (result == AVERROR(EAGAIN)) break;
      // A damaged picture among the held back ones; the next may be fine. A decoder that answers with
      // errors for ever must not hold the caller beyond the time limit.
      if (deadline.Expired()) {
        Report(llError, TimeLimitText(WideFileName(ic->url ? ic->url : "")));
        return false;
      }
      continue;
    }

    result = av_read_frame(ic, d.Packet.get());
    if (result < 0) {
      if (deadline.Expired()) {
        Report(llError, TimeLimitText(WideFileName(ic->url ? ic->url : "")));
        return false;
      }
      if (result == AVERROR(EAGAIN)) {  // the context reads without blocking: nothing there yet
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      // The end of the file (or of what can be read): the pictures the decoder still holds come out too.
      avcodec_send_packet(d.Codec.get(), nullptr);
      d.Draining = true;
      continue;
    }
    if (d.Packet->stream_index == FDecodeStream) {
      d.PacketDts = d.Packet->dts;
      d.PacketPts = d.Packet->pts;
      d.PacketStream = d.Packet->stream_index;
      d.PacketFlags = d.Packet->flags;
      // A packet the decoder refuses is a damaged picture: skip it and go on with the next one.
      avcodec_send_packet(d.Codec.get(), d.Packet.get());
    }
    av_packet_unref(d.Packet.get());
  }
  Report(llInfo, "stream eof reached.");
  FEndOfStream = true;
  return false;
}

void TAVProbe::StorePicture(std::int64_t position) {
  TDecoder& d = *FDecoder;
  AVFrame* frame = d.Received.get();
  const AVStream* st = Context()->streams[FDecodeStream];

  std::int64_t time = frame->pkt_dts;
  if (time == AV_NOPTS_VALUE) time = frame->pts;  // the packet time that travelled through the decoder
  if (time == AV_NOPTS_VALUE) time = d.PacketPts;
  if (time != AV_NOPTS_VALUE) {
    if (st->start_time != AV_NOPTS_VALUE) time -= st->start_time;
    time = av_rescale_q(time, st->time_base, AV_TIME_BASE_Q);
    av_log(nullptr, AV_LOG_DEBUG, "decode PTS: %0.3f\n", static_cast<double>(time) / 1000000.0);
  }

  // The picture is kept as it is shown; when it cannot be turned (the reason is in the log) as it was stored.
  const AVFrame* shown = d.Upright.Turn(frame);
  TFramePtr turned;
  if (shown && shown != frame) {
    turned = MakeFrame();
    if (!turned || av_frame_ref(turned.get(), shown) < 0) turned.reset();
  }

  TPictureInfo& p = FLastPicture;
  const AVFrame* stored = turned ? turned.get() : frame;
  p.PixelFormat = stored->format;
  p.Width = stored->width;
  p.Height = stored->height;
  p.KeyFrame = frame->key_frame != 0;
  p.PictureType = frame->pict_type >= 0 && frame->pict_type <= 7 ? static_cast<int>(frame->pict_type) : 0;
  p.PreviousTime = p.Time;
  p.PreviousPosition = p.Position;
  p.Time = time;
  p.Position = position;

  av_frame_unref(d.Picture.get());
  av_frame_move_ref(d.Picture.get(), turned ? turned.get() : frame);
  av_frame_unref(frame);
  d.PictureReady = true;
  Report(llDebug, FormatText("pkt.st_idx=%d, dts=%lld, pts=%lld, flags=%d, pict_type=%d", d.PacketStream,
                             static_cast<long long>(d.PacketDts), static_cast<long long>(d.PacketPts), d.PacketFlags,
                             p.PictureType));
}

bool TAVProbe::GetBitmap(TBitmap24& bitmap) {
  TDecoder& d = *FDecoder;
  if (!d.PictureReady) {
    Report(llError, "picture not ready, please decode first");
    return false;
  }
  const AVFrame* picture = d.Picture.get();
  if (FrameToBitmap(d.Converter, picture->data, picture->linesize, static_cast<AVPixelFormat>(picture->format),
                    picture->height, picture->width)) {
    bitmap = *d.Converter.Bitmap;
    return true;
  }
  bitmap.SetSize(picture->width, picture->height);
  bitmap.Fill(0, 0, 0);
  av_log(nullptr, AV_LOG_ERROR, "convert picture to bitmap failed\n");
  return false;
}
