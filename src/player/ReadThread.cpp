// The read thread of an open file: opening it, choosing and opening its streams, reading packets into the queues
// (with their limits), end of file, seeking, and at its end closing the streams and the file.
#include <chrono>
#include <limits>

#include "ffbind/DisplayRotation.h"
#include "ffbind/FFLoader.h"
#include "ffbind/FFLogger.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/SoundSystem.h"
#include "ffbind/UnicodeProtocol.h"
#include "player/PlaySession.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/time.h>
}

namespace {
void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test comes first because the subtraction is unsigned: "mp4" against "_pipe" would
  // wrap 3 - 5 to a huge position and compare would throw.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

// Seconds on FFmpeg's relative clock, whose start is arbitrary: only the difference between two
// calls means anything.
double NowSeconds() { return static_cast<double>(av_gettime_relative()) / 1000000.0; }

TPlaySession::TPlaySession(TCustomPlayer& player, TPlayerDisplay* display, std::shared_ptr<TPlayThreadQueue> queue,
                           const std::string& fileName, bool startPaused)
    : Player(player), Display(display), PlayQueue(std::move(queue)), FileName(fileName) {
  if (startPaused) {
    Paused = true;
    StartPausedCount = 1;
  }
}

TPlaySession::~TPlaySession() {
  // When CloseSession has closed the session before, this second Close finds no thread to join and
  // only unreferences frames that are already empty.
  Close();
  FreeSubPictures();
  av_channel_layout_uninit(&FResamplerLayout);
}

bool TPlaySession::StartReading() {
  try {
    FReadThread = std::thread([this] { ReadThreadMain(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void TPlaySession::StartRefresh() { FRefreshThread = std::thread([this] { RefreshThreadMain(); }); }

// libavformat polls this inside its blocking calls, and a result of 1 makes the call give up with
// an error. It is static because the C library takes a plain function pointer; the session arrives
// as opaque.
int TPlaySession::InterruptCallback(void* opaque) {
  return static_cast<const TPlaySession*>(opaque)->AbortRequest.load() ? 1 : 0;
}

// Opens the file, chooses its streams, reads until the close and then runs FinishReading, after a
// failure too. Exceptions are caught here because one leaving a thread function would terminate
// the program.
void TPlaySession::ReadThreadMain() {
  TSdlThreadCleanup sdlCleanup;
  TCustomPlayer::MarkPipelineThread();
  bool failed = false;
  try {
    failed = !OpenInput();
    if (!failed) {
      ChooseStreams();
      // A stream whose decoder or sound device fails leaves its index at -1, so a file with
      // unusable sound still plays its pictures. The open fails only when both are missing; a
      // subtitle stream alone does not count.
      if (VideoIndex < 0 && AudioIndex < 0) {
        LastError = FormatText("%s: could not open codecs, no stream to play.", FileName.c_str());
        failed = true;
      } else {
        // From here on a failure no longer changes FOpenResult. When ReadLoop returns early the
        // thread still waits for AbortRequest, because going on to FinishReading would close the
        // streams while queued packets may still be playing.
        FOpenResult = 1;
        ReadLoop();
        while (!AbortRequest) Sleep(100);
      }
    }
  } catch (const std::exception& e) {
    if (FOpenResult != 1) LastError = e.what();
    Player.LogError(e.what());
    failed = true;
  }
  FinishReading(failed);
}

bool TPlaySession::OpenInput() {
  AVFormatContext* ic = avformat_alloc_context();
  if (!ic) {
    LastError = OpenErrorText(FileName, AVERROR(ENOMEM));
    return false;
  }
  // A blocking read ends as soon as the file is being closed.
  ic->interrupt_callback.callback = InterruptCallback;
  ic->interrupt_callback.opaque = this;
  // What raw picture formats need to know; other demuxers leave these alone.
  AVDictionary* options = nullptr;
  const int frameWidth = Player.FrameWidth(), frameHeight = Player.FrameHeight();
  if (frameWidth > 0 && frameHeight > 0)
    av_dict_set(&options, "video_size", FormatText("%dx%d", frameWidth, frameHeight).c_str(), 0);
  av_dict_set(&options, "framerate", "25", 0);
  std::string libraryName;
  try {
    libraryName = LibraryNameOf(FileName);
  } catch (const std::exception& e) {
    av_dict_free(&options);
    // FContext is not set yet, so FinishReading would not find this context; it has to be freed
    // here.
    avformat_free_context(ic);
    LastError = e.what();
    return false;
  }
  const int opened = OpenInputFile(&ic, libraryName, nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    LastError = OpenErrorText(FileName, opened);
    return false;
  }
  FContext = ic;
  if (avformat_find_stream_info(ic, nullptr) < 0) {
    LastError = FormatText("%s: could not find codec parameters", FileName.c_str());
    return false;
  }
  // Probing a short file may already have reached its end. The mark is cleared because ReadLoop
  // tests for the end before it reads its first packet.
  if (ic->pb) ic->pb->eof_reached = 0;
  const std::string format = ic->iformat->name;
  // Single pictures open as "image2" or as one of the picture pipes ("png_pipe", "jpeg_pipe" ...).
  IsImage = format == "image2" || EndsWith(format, "_pipe");
  IsCaptureDevice = format == "video4linux2,v4l2" || format == "x11grab";
  // Both times are in microseconds. ReportPosition subtracts StartTime from the clocks, so a file
  // whose first timestamp is 1.4 s (1400000) reports 0 at its beginning. An unknown duration
  // becomes 0 for an image and -1 otherwise.
  StartTime = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
  Duration = ic->duration != AV_NOPTS_VALUE ? ic->duration : (IsImage ? 0 : -1);
  return true;
}

void TPlaySession::ChooseStreams() {
  AVFormatContext* ic = FContext;
  // All streams start discarded and OpenStream lifts that for each one it opens, so the demuxer
  // need not deliver packets that no queue takes.
  for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
  int video = -1, audio = -1, subtitle = -1;
  if (!Player.DisableVideo()) {
    video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The cover picture of a music file is no moving picture: such a file plays as sound with its waveform.
    if (video >= 0 && (ic->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      video = -1;
      for (unsigned i = 0; i < ic->nb_streams && video < 0; ++i) {
        const AVStream* st = ic->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            st->codecpar->width > 0)
          video = static_cast<int>(i);
      }
    }
  }
  // Passing the video index makes FFmpeg prefer sound from the same program, which matters in
  // transport streams that carry several. The subtitle search does the same with the sound's
  // index, or the video's when there is no sound.
  if (!Player.DisableAudio()) audio = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
  if (!Player.DisableVideo())
    subtitle = av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, -1, audio >= 0 ? audio : video, nullptr, 0);
  if (audio >= 0) OpenStream(audio);
  if (video >= 0) OpenStream(video);
  if (subtitle >= 0) OpenStream(subtitle);
}

// The decoder and, for sound, the device are opened before the discard flag, queue, index or
// thread is touched. A failure therefore returns -1 with the stream still discarded and its index
// unset, and the other streams go on.
int TPlaySession::OpenStream(int index) {
  AVFormatContext* ic = FContext;
  if (index < 0 || index >= static_cast<int>(ic->nb_streams)) return -1;
  AVStream* st = ic->streams[index];
  const AVCodecParameters* par = st->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  TCodecContextPtr decoder(avcodec_alloc_context3(codec));
  bool opened = false;
  if (codec && decoder && avcodec_parameters_to_context(decoder.get(), par) >= 0) {
    decoder->pkt_timebase = st->time_base;
    decoder->workaround_bugs = FF_BUG_AUTODETECT;
    decoder->err_recognition = AV_EF_CAREFUL;
    decoder->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
    decoder->thread_count = 1;
    std::lock_guard<std::mutex> lock(CodecLock());
    opened = avcodec_open2(decoder.get(), codec, nullptr) >= 0;
  }
  if (!opened) {
    Logger().Log(&Player, llError, "avcodec_open() failed.");
    // The explicit reset frees the decoder under the lock; left to its destructor, it would be
    // freed after the lock is released.
    std::lock_guard<std::mutex> lock(CodecLock());
    decoder.reset();
    return -1;
  }

  if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
    // Mono and stereo are played as they are, everything else mixed down to stereo.
    const int channels = decoder->ch_layout.nb_channels;
    FAudioChannels = channels == 1 || channels == 2 ? channels : 2;
    FAudioRate = decoder->sample_rate;
    SDL_AudioSpec wanted{};
    wanted.freq = FAudioRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(FAudioChannels);
    wanted.silence = 0;
    wanted.samples = AudioSamplesPerBuffer;
    wanted.callback = AudioCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    std::string error = "no sound system";
    TSoundSystem* sound = SoundSystem();
    if (FAudioRate > 0 && sound) FAudioDevice = sound->OpenDevice(wanted, &obtained, error);
    if (FAudioRate <= 0) error = "invalid sample rate";
    // A device of 0 covers an invalid rate, a missing sound system and a device that would not
    // open; error says which.
    if (FAudioDevice == 0) {
      Logger().Log(&Player, llError, "SDL_OpenAudio() failed: " + error);
      std::lock_guard<std::mutex> lock(CodecLock());
      decoder.reset();
      return -1;
    }
  }

  st->discard = AVDISCARD_DEFAULT;
  switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
      // The decoder, the timing values and the initialised queue must be in place before the
      // thread starts at the end of this case, since it may use them at once.
      FVideoStream = st;
      FVideoDecoder = std::move(decoder);
      const AVRational rate = av_guess_frame_rate(ic, st, nullptr);
      // Seconds per picture: a rate of 25/1 gives 0.04, 30000/1001 about 0.0334. An unknown rate
      // counts as 25 pictures a second.
      FFrameDuration = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
      Rotation = DisplayRotation(st);
      const TDisplayedSize shown = DisplayedSize(par->width, par->height, par->sample_aspect_ratio, Rotation);
      FrameWidth = shown.Width;
      FrameHeight = shown.Height;
      FVideoQueue.Init();
      VideoIndex = index;
      FVideoThread = std::thread([this] { VideoThreadMain(); });
      break;
    }
    case AVMEDIA_TYPE_AUDIO: {
      FAudioStream = st;
      FAudioDecoder = std::move(decoder);
      // In microseconds: 441000 samples in a time base of 1/44100 become 10000000. ReportPosition
      // compares the sound's position with it to recognise sound that ends before the file does.
      AudioDuration = st->duration != AV_NOPTS_VALUE ? av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q) : -1;
      {
        std::lock_guard<std::mutex> lock(FAudioClockLock);
        FAudioBufSize = FAudioBufIndex = 0;
      }
      FAudioQueue.Init();
      AudioIndex = index;
      // SDL opens a device paused. Starting it last means the callback first runs when the
      // decoder, the buffer indexes and the queue are ready.
      SDL_PauseAudioDevice(FAudioDevice, 0);
      break;
    }
    case AVMEDIA_TYPE_SUBTITLE: {
      FSubtitleStream = st;
      FSubtitleDecoder = std::move(decoder);
      FSubtitleQueue.Init();
      SubtitleIndex = index;
      FSubtitleThread = std::thread([this] { SubtitleThreadMain(); });
      break;
    }
    default:
      break;
  }
  return 0;
}

// Each kind of stream follows one order: abort the queue to release a waiting consumer, let that
// consumer end, empty the queue, and free the decoder last. Freeing it earlier would take it from
// a running thread. This runs on the read thread after ReadLoop, so no packet is being queued
// meanwhile.
void TPlaySession::CloseStream(int index) {
  if (index < 0 || !FContext || index >= static_cast<int>(FContext->nb_streams)) return;
  TCodecContextPtr* decoder = nullptr;
  if (index == VideoIndex) {
    FVideoQueue.Abort();
    {
      // The video thread may be waiting for a picture slot instead of a packet. Notifying under
      // the lock keeps the wake-up from falling between its test and its wait.
      std::lock_guard<std::mutex> lock(FPictLock);
      FPictChanged.notify_all();
    }
    if (FVideoThread.joinable()) FVideoThread.join();
    FVideoQueue.End();
    decoder = &FVideoDecoder;
    VideoIndex = -1;
    FVideoStream = nullptr;
  } else if (index == AudioIndex) {
    FAudioQueue.Abort();
    // Sound has no thread to join here; closing the device ends its callback, so it must come
    // before the queue, resampler and decoder go.
    if (TSoundSystem* sound = SoundSystem()) sound->CloseDevice(FAudioDevice);
    FAudioDevice = 0;
    FAudioQueue.End();
    FResampler.reset();
    decoder = &FAudioDecoder;
    AudioIndex = -1;
    AudioDuration = -1;
    FAudioStream = nullptr;
  } else if (index == SubtitleIndex) {
    FSubtitleQueue.Abort();
    {
      std::lock_guard<std::mutex> lock(FSubLock);
      FSubStreamChanged = true;
      FSubChanged.notify_all();
    }
    if (FSubtitleThread.joinable()) FSubtitleThread.join();
    FSubtitleQueue.End();
    decoder = &FSubtitleDecoder;
    SubtitleIndex = -1;
    FSubtitleStream = nullptr;
  } else {
    return;
  }
  FContext->streams[index]->discard = AVDISCARD_ALL;
  std::lock_guard<std::mutex> lock(CodecLock());
  decoder->reset();
}

// Above MaxQueueBytes for all queues together, reading stops regardless. Below it, one open stream
// that is short of data keeps reading going, even if the others have plenty. A stream that is not
// open never asks for more.
bool TPlaySession::QueuesFull() const {
  const std::int64_t audio = FAudioQueue.ByteSize(), video = FVideoQueue.ByteSize(),
                     subtitle = FSubtitleQueue.ByteSize();
  if (audio + video + subtitle > MaxQueueBytes) return true;
  const bool audioWants = AudioIndex >= 0 && audio <= MaxAudioQueueBytes;
  const bool videoWants = VideoIndex >= 0 && FVideoQueue.Count() <= MinFrames;
  const bool subtitleWants = SubtitleIndex >= 0 && FSubtitleQueue.Count() <= MinFrames;
  return !(audioWants || videoWants || subtitleWants);
}

// A seek is served before the queue limits are tested, since a paused file keeps its queues full
// and would otherwise never reach it. End of file does not leave the loop, because a seek can
// bring reading back.
void TPlaySession::ReadLoop() {
  AVFormatContext* ic = FContext;
  TPacketPtr packet = MakePacket();
  while (!AbortRequest) {
    const bool paused = Paused;
    if (paused != LastPaused) {
      LastPaused = paused;
      if (paused)
        ReadPauseResult = av_read_pause(ic);
      else
        av_read_play(ic);
    }
    bool seekPending;
    {
      std::lock_guard<std::mutex> lock(FSeekLock);
      seekPending = FSeekRequest;
    }
    if (seekPending) DoSeek();
    if (QueuesFull()) {
      Sleep(10);
      continue;
    }
    if ((ic->pb && avio_feof(ic->pb)) || FEof) {
      // The byte reader may hit the end inside a last, partial packet that the demuxer still hands out: the end
      // is reported here then.
      if (!IsImage && !FEndMessageReported) {
        FEndMessageReported = true;
        Logger().LogFormat(&Player, llInfo, "reach end of file: %s", FileName.c_str());
      }
      // The decoder gives back the pictures it still holds when it gets empty packets.
      if (VideoIndex >= 0) {
        FVideoQueue.PutEndOfFile();
        Player.FPictureDecoded.Set();
      }
      Sleep(10);
      // The queues run empty only after their consumers have taken what was read. ReportPosition
      // raises psEnd only when EndOfQueues is set.
      if (FAudioQueue.ByteSize() + FVideoQueue.ByteSize() + FSubtitleQueue.ByteSize() == 0) EndOfQueues = true;
      continue;
    }
    ReadingInProgress = true;
    const int result = av_read_frame(ic, packet.get());
    ReadingInProgress = false;
    // During a close the interrupt callback makes the read fail; leaving here keeps that from
    // being logged as a read error.
    if (AbortRequest) break;
    if (result < 0) {
      // No packet is available just now, which is neither an error nor the end.
      if (result == AVERROR(EAGAIN)) {
        Sleep(10);
        continue;
      }
      // No further picture may come, so a waiter for FPictureDecoded is released.
      if (VideoIndex >= 0) Player.FPictureDecoded.Set();
      if (!IsImage && !FEndMessageReported) {
        FEndMessageReported = true;
        if (result == AVERROR_EOF)
          Logger().LogFormat(&Player, llInfo, "reach end of file: %s", FileName.c_str());
        else
          Logger().LogFormat(&Player, llError, "error #%d while reading file: %s", result, FileName.c_str());
      }
      if (result == AVERROR_EOF) FEof = true;
      // An I/O error of the byte reader ends the loop; after other failures it tries again in 100
      // ms.
      if (ic->pb && ic->pb->error) break;
      Sleep(100);
      continue;
    }
    if (packet->stream_index == AudioIndex)
      FAudioQueue.Put(packet.get());
    else if (packet->stream_index == VideoIndex)
      FVideoQueue.Put(packet.get());
    else if (packet->stream_index == SubtitleIndex)
      FSubtitleQueue.Put(packet.get());
    av_packet_unref(packet.get());
  }
}

// Only stores the request; DoSeek carries it out on the read thread, because a demuxer must not be
// used by two threads at once. FReady is reset here and DoSeek sets it even after a failed seek,
// so its waiters are not left hanging.
void TPlaySession::RequestSeek(std::int64_t target, std::int64_t relative, int flags) {
  std::lock_guard<std::mutex> lock(FSeekLock);
  if (FSeekRequest) return;
  PausedAtSeek = Paused.load();
  FSeekTarget = target;
  FSeekRelative = relative;
  // The four bits kept have the values of FFmpeg's own AVSEEK_FLAG constants, so they pass through
  // unchanged.
  FSeekFlags = flags & 15;
  Player.FReady.Reset();
  FSeekRequest = true;
}

void TPlaySession::DoSeek() {
  std::int64_t target, relative;
  int flags;
  {
    std::lock_guard<std::mutex> lock(FSeekLock);
    target = FSeekTarget;
    relative = FSeekRelative;
    flags = FSeekFlags;
  }
  // The range keeps a relative seek from landing back where it began. Moving 10 s forward to
  // target 30000000 gives a lowest position of 20000002; moving 10 s back to 10000000 gives a
  // highest of 19999998. With relative 0 both sides are open.
  const std::int64_t lowest = relative > 0 ? target - relative + 2 : std::numeric_limits<std::int64_t>::min();
  const std::int64_t highest = relative < 0 ? target - relative - 2 : std::numeric_limits<std::int64_t>::max();
  int result = avformat_seek_file(FContext, -1, lowest, target, highest, flags);
  // Some demuxers cannot meet a range. The second try drops it, and the third also turns the
  // search direction round, for instance when no key frame lies before the target.
  if (result < 0) result = av_seek_frame(FContext, -1, target, flags);
  if (result < 0) result = av_seek_frame(FContext, -1, target, flags ^ AVSEEK_FLAG_BACKWARD);
  if (result < 0) {
    Logger().LogFormat(&Player, llError, "%s: error while seeking", FileName.c_str());
    if (VideoIndex >= 0) Player.FPictureDecoded.Set();
  } else {
    // Demuxers that only move their index leave the byte reader's end-of-file mark from before the seek.
    if (FContext->pb) FContext->pb->eof_reached = 0;
    // Only a successful seek empties the queues; after a failed one playing goes on with the
    // packets already there. The flush marker enters the emptied queue ahead of the first packet
    // from the new place.
    if (AudioIndex >= 0) {
      FAudioQueue.Flush();
      FAudioQueue.PutFlush();
    }
    if (SubtitleIndex >= 0) {
      FSubtitleQueue.Flush();
      FSubtitleQueue.PutFlush();
    }
    if (VideoIndex >= 0) {
      Flushed = false;
      FVideoQueue.Flush();
      FVideoQueue.PutFlush();
      // Otherwise the signal could still be set from a picture decoded before the seek.
      Player.FPictureDecoded.Reset();
    }
  }
  FEndMessageReported = false;
  // The end can be reached again after the seek, so its marks are cleared.
  EndOfQueues = false;
  {
    std::lock_guard<std::mutex> lock(FSeekLock);
    FSeekRequest = false;
  }
  AfterSeek = true;
  Player.FReady.Set();
  FEof = false;
}

void TPlaySession::FinishReading(bool failed) {
  // A failed open passes through two values: -1 while the streams and the file are still being
  // closed, -2 when that is done. A file that did open keeps 1.
  if (FOpenResult != 1) FOpenResult = -1;
  CloseStream(AudioIndex);
  CloseStream(VideoIndex);
  CloseStream(SubtitleIndex);
  CloseInputFile(FContext);
  // An opened file whose reading failed ends its playing as well.
  if (failed && PlayQueue) PlayQueue->Push({peQuit});
  if (FOpenResult == -1) FOpenResult = -2;
}

void TPlaySession::Close() {
  // This comes first because the loops of the read thread and the interrupt callback end on it;
  // joining before would wait for ever. The read thread joins the video and subtitle threads on
  // its way out.
  AbortRequest = true;
  // A thread cannot join itself, hence the comparison of ids.
  if (FReadThread.joinable() && FReadThread.get_id() != std::this_thread::get_id()) FReadThread.join();
  if (FRefreshThread.joinable()) FRefreshThread.join();
  // The pictures are released after the joins, when the threads that fill and show them have
  // ended.
  std::lock_guard<std::mutex> lock(FPictLock);
  for (TPictureSlot& slot : FPictures) {
    av_frame_unref(slot.Picture.get());
    slot.Allocated = false;
  }
  av_frame_unref(FShownPicture.get());
}
