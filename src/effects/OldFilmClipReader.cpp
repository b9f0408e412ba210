#include "effects/OldFilmClipReader.h"

#include <mutex>

#include "ffbind/FFLoader.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/UnicodeProtocol.h"

TOldFilmClipReader::~TOldFilmClipReader() { CloseFile(); }

bool TOldFilmClipReader::Fail(const std::string& text) {
  CloseFile();
  FLastError = text;
  return false;
}

bool TOldFilmClipReader::OpenFile(const std::string& fileName) {
  CloseFile();
  FLastError.clear();
  std::string libraryName;
  try {
    libraryName = LibraryNameOf(fileName);
  } catch (const FFmpegException& e) {
    return Fail(e.what());
  }
  AVFormatContext* ic = nullptr;
  const int r = OpenInputFile(&ic, libraryName, nullptr, nullptr);
  if (r < 0) return Fail(OpenErrorText(fileName, r));
  FInput.reset(ic);
  {
    // Reading the stream information opens decoders inside the library.
    std::lock_guard lock(CodecLock());
    if (avformat_find_stream_info(FInput.get(), nullptr) < 0)
      return Fail(fileName + ": could not find codec parameters");
  }
  for (unsigned i = 0; i < FInput->nb_streams; ++i) {
    if (FInput->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      FStream = static_cast<int>(i);
      break;
    }
  }
  if (FStream < 0) return Fail("no video stream.");
  const AVCodecParameters* par = FInput->streams[FStream]->codecpar;
  if (par->width <= 0 || par->height <= 0) return Fail("frame size of codec is invalid.");
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return Fail(FormatText("Unsupported codec (id=%d) for input file stream #%d", par->codec_id, FStream));
  FDecoder.reset(avcodec_alloc_context3(codec));
  if (!FDecoder || avcodec_parameters_to_context(FDecoder.get(), par) < 0)
    return Fail(FormatText("Error while opening codec for input file stream #%d", FStream));
  {
    std::lock_guard lock(CodecLock());
    if (avcodec_open2(FDecoder.get(), codec, nullptr) < 0)
      return Fail(FormatText("Error while opening codec for input file stream #%d", FStream));
  }
  FFrame = MakeFrame();
  FPacket = MakePacket();
  if (!FFrame || !FPacket) return Fail("out of memory");
  return true;
}

void TOldFilmClipReader::CloseFile() {
  if (FDecoder) {
    std::lock_guard lock(CodecLock());
    FDecoder.reset();
  }
  FInput.reset();
  FFrame.reset();
  FPacket.reset();
  ResetBitmapConverter(FConverter);
  FStream = -1;
  FEndOfStream = false;
  FDraining = false;
  FPictureReady = false;
}

bool TOldFilmClipReader::DecodeNextFrame() {
  if (!FInput || !FDecoder) return false;
  if (FEndOfStream) return false;
  for (;;) {
    av_frame_unref(FFrame.get());
    const int got = avcodec_receive_frame(FDecoder.get(), FFrame.get());
    if (got == 0) {
      FPictureReady = true;
      return true;
    }
    if (got != AVERROR(EAGAIN) || FDraining) {
      // The decoder is empty after the end of the file, or broken: either way no further picture comes.
      FEndOfStream = true;
      FPictureReady = false;
      return false;
    }
    const int read = av_read_frame(FInput.get(), FPacket.get());
    if (read < 0) {
      // The end of the file: the pictures the decoder still holds back are taken too.
      FDraining = true;
      avcodec_send_packet(FDecoder.get(), nullptr);
      continue;
    }
    if (FPacket->stream_index == FStream) avcodec_send_packet(FDecoder.get(), FPacket.get());
    av_packet_unref(FPacket.get());
  }
}

bool TOldFilmClipReader::Rewind() {
  if (!FInput || !FDecoder) return false;
  // Backwards to the first keyframe at or before the start; some demuxers only seek forwards from there.
  int r = av_seek_frame(FInput.get(), FStream, 0, AVSEEK_FLAG_BACKWARD);
  if (r < 0) r = av_seek_frame(FInput.get(), FStream, 0, 0);
  avcodec_flush_buffers(FDecoder.get());
  FEndOfStream = false;
  FDraining = false;
  FPictureReady = false;
  return r >= 0;
}

bool TOldFilmClipReader::GetBitmap(TBitmap24& bitmap) {
  if (!FPictureReady) return false;
  const AVFrame* f = FFrame.get();
  if (!FrameToBitmap(FConverter, f->data, f->linesize, static_cast<AVPixelFormat>(f->format), f->height, f->width))
    return false;
  bitmap = *FConverter.Bitmap;
  return true;
}

std::string OldFilmClipPath(const std::string& programFolder) { return programFolder + "/data/oldfilm.dat"; }
