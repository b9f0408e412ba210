/*
 * Lets a test thread drive a player whose work may call back from other threads. The fixture
 * installs the dispatcher, creates the player and connects the event log; Open then hands the
 * player a display that reduces each picture to its size, time and mean colours. Calls queued for
 * the main thread run only while the test pumps them, so tests wait through WaitUntil instead of
 * plain sleeping. Recorded lists sit behind a mutex and are handed out as copies. A separate
 * helper remuxes a video with encoded bitmap subtitles.
 */
#include "PlayerTestSupport.h"

#include <chrono>
#include <cstring>

#include "ffbind/FFLoader.h"
#include "ffbind/Handles.h"

extern "C" {
#include <libavutil/imgutils.h>
}

// ---- display ------------------------------------------------------------------------------------------------

bool TRecordingDisplay::Attach(TPlayerDisplayEvents* events, std::string& error) {
  std::lock_guard<std::mutex> lock(FLock);
  if (RefuseAttach) {
    error = "the display is gone";
    return false;
  }
  FEvents = events;
  ++FAttached;
  // A new file: what the display got before is forgotten.
  FPictures.clear();
  FModes.clear();
  return true;
}

// Pictures and modes are kept, so a test can still examine them after the player has let go of the
// display; the next successful Attach clears them.
void TRecordingDisplay::Detach() {
  std::lock_guard<std::mutex> lock(FLock);
  FEvents = nullptr;
  ++FDetached;
}

void TRecordingDisplay::ClientSize(int& width, int& height) const {
  std::lock_guard<std::mutex> lock(FLock);
  width = FWidth;
  height = FHeight;
}

bool TRecordingDisplay::SetMode(int width, int height) {
  std::lock_guard<std::mutex> lock(FLock);
  FModes.emplace_back(width, height);
  return true;
}

// Measures the picture before taking FLock, so the lock is held only for the final push and the
// summing never blocks a test that polls the display. Planes 1 and 2 are read at half width and
// half height, the 4:2:0 layout.
void TRecordingDisplay::ShowPicture(const TDisplayPicture& picture, const TDisplayRect& rect) {
  TShownPicture shown;
  shown.Time = picture.Time;
  shown.Width = picture.Width;
  shown.Height = picture.Height;
  shown.Rect = rect;
  double luma = 0, u = 0, v = 0;
  for (int y = 0; y < picture.Height; ++y) {
    const std::uint8_t* row = picture.Planes[0] + static_cast<std::ptrdiff_t>(y) * picture.Pitches[0];
    for (int x = 0; x < picture.Width; ++x) luma += row[x];
    if (KeepLuma) shown.Luma.insert(shown.Luma.end(), row, row + picture.Width);
  }
  for (int y = 0; y < picture.Height / 2; ++y)
    for (int x = 0; x < picture.Width / 2; ++x) {
      u += picture.Planes[1][static_cast<std::ptrdiff_t>(y) * picture.Pitches[1] + x];
      v += picture.Planes[2][static_cast<std::ptrdiff_t>(y) * picture.Pitches[2] + x];
    }
  const double pixels = static_cast<double>(picture.Width) * picture.Height;
  shown.MeanLuma = pixels > 0 ? luma / pixels : 0;
  // One chroma sample covers four pixels: 320x240 has 76800 luma samples and 160x120 = 19200 of
  // each chroma, which is 76800 / 4. An empty picture gives 0 instead of a division by zero.
  shown.MeanU = pixels > 0 ? u / (pixels / 4) : 0;
  shown.MeanV = pixels > 0 ? v / (pixels / 4) : 0;
  if (ClockOf) shown.AudioClock = ClockOf->AudioClock();
  std::lock_guard<std::mutex> lock(FLock);
  FPictures.push_back(std::move(shown));
}

std::vector<TShownPicture> TRecordingDisplay::Pictures() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FPictures;
}

std::size_t TRecordingDisplay::PictureCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FPictures.size();
}

TShownPicture TRecordingDisplay::LastPicture() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FPictures.empty() ? TShownPicture() : FPictures.back();
}

int TRecordingDisplay::AttachCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FAttached;
}

int TRecordingDisplay::DetachCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FDetached;
}

bool TRecordingDisplay::Attached() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FEvents != nullptr;
}

std::vector<std::pair<int, int>> TRecordingDisplay::Modes() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FModes;
}

void TRecordingDisplay::Expose() {
  std::lock_guard<std::mutex> lock(FLock);
  // FLock stays held during the call, so Detach cannot clear FEvents midway. The handler must
  // therefore not call this display's locking methods on the same thread: std::mutex is not
  // recursive.
  if (FEvents) FEvents->DisplayExposed();
}

void TRecordingDisplay::Resize(int width, int height) {
  std::lock_guard<std::mutex> lock(FLock);
  FWidth = width;
  FHeight = height;
  if (FEvents) FEvents->DisplayResized(width, height);
}

// ---- main thread --------------------------------------------------------------------------------------------

void TQueuedDispatcher::RunInMainThread(const std::function<void()>& fn) {
  // The main thread calls fn directly, as queueing it and waiting for itself would never end.
  // Another thread blocks in RunAndWait until the main thread gets to RunPending, so a test must
  // not join such a thread without pumping.
  if (IsMainThread())
    fn();
  else
    FCalls.RunAndWait(fn, nullptr);
}

void TQueuedDispatcher::ProcessPendingMessages() {
  if (IsMainThread()) FCalls.RunPending();
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Pumping comes before the check because done() may depend on a handler that is still queued,
    // and a player thread may be blocked until that handler has run.
    ProcessPendingMessages();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ServeMainThread(int milliseconds) { WaitUntil([] { return false; }, milliseconds); }

// ---- events and log -----------------------------------------------------------------------------------------

void TEventLog::Connect(TCustomPlayer& player) {
  player.OnFileOpen = [this](TCustomPlayer*, std::int64_t duration, int width, int height, int& screenWidth,
                             int& screenHeight) {
    Duration = duration;
    FrameWidth = width;
    FrameHeight = height;
    if (SetScreenWidth > 0) {
      screenWidth = SetScreenWidth;
      screenHeight = SetScreenHeight;
    }
    Add({TPlayerEventRecord::FileOpen, duration, ::IsMainThread()});
  };
  player.OnPosition = [this](TCustomPlayer*, std::int64_t pts) {
    Add({TPlayerEventRecord::Position, pts, ::IsMainThread()});
  };
  player.OnState = [this](TCustomPlayer*, TPlayState state) {
    Add({TPlayerEventRecord::State, state, ::IsMainThread()});
  };
}

void TEventLog::Clear() {
  std::lock_guard<std::mutex> lock(FLock);
  FEvents.clear();
  FrameWidth = FrameHeight = 0;
  Duration = -2;
}

void TEventLog::Add(const TPlayerEventRecord& record) {
  std::lock_guard<std::mutex> lock(FLock);
  FEvents.push_back(record);
}

std::vector<TPlayerEventRecord> TEventLog::Events() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FEvents;
}

std::vector<TPlayState> TEventLog::States() const {
  std::vector<TPlayState> states;
  for (const auto& e : Events())
    if (e.Kind == TPlayerEventRecord::State) states.push_back(static_cast<TPlayState>(e.Value));
  return states;
}

std::vector<std::int64_t> TEventLog::Positions() const {
  std::vector<std::int64_t> positions;
  for (const auto& e : Events())
    if (e.Kind == TPlayerEventRecord::Position) positions.push_back(e.Value);
  return positions;
}

// Looks at the whole record since the last Clear, not at the current state. WaitForState therefore
// returns at once for a state seen earlier; to wait for a new occurrence, clear the log first.
bool TEventLog::HasState(TPlayState state) const {
  for (TPlayState s : States())
    if (s == state) return true;
  return false;
}

std::int64_t TEventLog::LastPosition() const {
  const auto positions = Positions();
  return positions.empty() ? -1 : positions.back();
}

// Takes over the logger's single OnLog handler, and the destructor leaves it empty rather than
// restoring an earlier one, so captures must not overlap.
TLogCapture::TLogCapture() {
  Logger().TriggerEventInMainThread = false;
  Logger().OnLog = [this](const void*, std::uint32_t, TLogLevel, const std::string& message) {
    std::lock_guard<std::mutex> lock(FLock);
    FLines.push_back(message);
  };
}

TLogCapture::~TLogCapture() { Logger().OnLog = nullptr; }

std::vector<std::string> TLogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLines;
}

bool TLogCapture::Contains(const std::string& text) const {
  for (const std::string& line : Lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// ---- a file with bitmap subtitles ---------------------------------------------------------------------------

bool MakeBitmapSubtitleFile(const std::string& source, const std::string& target, const std::vector<TSubtitleCue>& cues,
                            std::string& error) {
  AVFormatContext* input = nullptr;
  // A failed open leaves input null, and a failed stream search leaves it open;
  // avformat_close_input copes with both. Only after this does inputOwner take over.
  if (avformat_open_input(&input, source.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(input, nullptr) < 0) {
    error = "cannot read " + source;
    avformat_close_input(&input);
    return false;
  }
  TInputContextPtr inputOwner(input);
  const int videoIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex < 0) {
    error = "no video in " + source;
    return false;
  }
  const AVStream* videoIn = input->streams[videoIndex];
  AVFormatContext* output = nullptr;
  avformat_alloc_output_context2(&output, nullptr, "matroska", target.c_str());
  if (!output) {
    error = "no matroska muxer";
    return false;
  }
  // Frees the output on each way out. The file handle is closed first because
  // avformat_free_context does not do it; pb is still null when the function fails before
  // avio_open.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> outputOwner(output, [](AVFormatContext* oc) {
    if (oc->pb) avio_closep(&oc->pb);
    avformat_free_context(oc);
  });
  AVStream* videoOut = avformat_new_stream(output, nullptr);
  avcodec_parameters_copy(videoOut->codecpar, videoIn->codecpar);
  videoOut->codecpar->codec_tag = 0;
  videoOut->time_base = videoIn->time_base;

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
  TCodecContextPtr encoder(avcodec_alloc_context3(codec));
  encoder->width = videoIn->codecpar->width;
  encoder->height = videoIn->codecpar->height;
  encoder->time_base = {1, 1000};
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) {
    error = "cannot open the DVD subtitle encoder";
    return false;
  }
  AVStream* subOut = avformat_new_stream(output, nullptr);
  // Copied after avcodec_open2, because the encoder writes frame size and palette into its
  // extradata while opening and the stream needs them.
  avcodec_parameters_from_context(subOut->codecpar, encoder.get());
  subOut->time_base = {1, 1000};
  // Writing the header may replace the time bases set above, so packet times are converted later,
  // with the values the streams have from here on.
  if (avio_open(&output->pb, target.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(output, nullptr) < 0) {
    error = "cannot write " + target;
    return false;
  }
  std::vector<TPacketPtr> subtitlePackets;
  for (const TSubtitleCue& cue : cues) {
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_BITMAP;
    rect.x = cue.X;
    rect.y = cue.Y;
    rect.w = cue.W;
    rect.h = cue.H;
    rect.nb_colors = 4;
    // Every pixel is palette index 1, opaque white. rect and sub only borrow these local buffers,
    // so avsubtitle_free must not be called on them.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(cue.W) * cue.H, 1);
    std::uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
    rect.data[0] = pixels.data();
    rect.linesize[0] = cue.W;
    rect.data[1] = reinterpret_cast<std::uint8_t*>(palette);
    AVSubtitleRect* rects[1] = {&rect};
    AVSubtitle sub{};
    sub.num_rects = 1;
    sub.rects = rects;
    sub.start_display_time = 0;
    // Display times are milliseconds relative to pts, while pts is in microseconds: a cue from
    // 1000 to 3000 gives end_display_time 2000 and pts 1000000.
    sub.end_display_time = static_cast<std::uint32_t>(cue.EndMs - cue.StartMs);
    sub.pts = static_cast<std::int64_t>(cue.StartMs) * 1000;
    std::vector<std::uint8_t> buffer(1 << 16);
    const int size = avcodec_encode_subtitle(encoder.get(), buffer.data(), static_cast<int>(buffer.size()), &sub);
    if (size <= 0) {
      error = "cannot encode a subtitle";
      return false;
    }
    TPacketPtr packet = MakePacket();
    av_new_packet(packet.get(), size);
    std::memcpy(packet->data, buffer.data(), size);
    packet->stream_index = subOut->index;
    packet->pts = packet->dts = av_rescale_q(cue.StartMs, {1, 1000}, subOut->time_base);
    packet->duration = av_rescale_q(cue.EndMs - cue.StartMs, {1, 1000}, subOut->time_base);
    subtitlePackets.push_back(std::move(packet));
  }
  std::size_t nextSubtitle = 0;
  TPacketPtr packet = MakePacket();
  while (av_read_frame(input, packet.get()) >= 0) {
    if (packet->stream_index != videoIndex) {
      av_packet_unref(packet.get());
      continue;
    }
    const double seconds = packet->dts != AV_NOPTS_VALUE ? packet->dts * av_q2d(videoIn->time_base) : 0;
    // Releases each cue ahead of the first video packet that reaches its start: one at 1000 ms
    // goes out before the first dts of 1.0 s or later. The loop stops at the first cue not yet
    // due, so cues must be sorted by StartMs.
    while (nextSubtitle < subtitlePackets.size() && cues[nextSubtitle].StartMs / 1000.0 <= seconds)
      av_interleaved_write_frame(output, subtitlePackets[nextSubtitle++].get());
    av_packet_rescale_ts(packet.get(), videoIn->time_base, videoOut->time_base);
    packet->stream_index = videoOut->index;
    // Takes over the packet's data and leaves it blank, so the next av_read_frame can reuse it
    // without an unref.
    av_interleaved_write_frame(output, packet.get());
  }
  while (nextSubtitle < subtitlePackets.size()) av_interleaved_write_frame(output, subtitlePackets[nextSubtitle++].get());
  // Flushes packets still held for interleaving and completes the file, so it must come before
  // outputOwner closes it.
  av_write_trailer(output);
  return true;
}

// ---- fixture ------------------------------------------------------------------------------------------------

void PlayerTest::SetUp() {
  InstallMainThreadDispatcher(&Dispatcher);
  Player = std::make_unique<TFFPlayer>();
  ASSERT_TRUE(Player->LibrariesLoaded());
  Log.Connect(*Player);
}

void PlayerTest::TearDown() {
  // The player goes first, while the dispatcher, display and log it may still call are alive.
  Player.reset();
  InstallMainThreadDispatcher(nullptr);
}

bool PlayerTest::OpenFile(const std::string& path, bool startPaused, TPlayerDisplay* display) {
  const bool opened = Player->Open(path, display ? display : &Display, startPaused);
  if (!opened) ADD_FAILURE() << path << ": " << Player->LastError();
  return opened;
}

bool PlayerTest::WaitForPictureAt(std::int64_t time, int timeoutMs) {
  return WaitUntil([&] { return Display.PictureCount() > 0 && Display.LastPicture().Time >= time; }, timeoutMs);
}

bool PlayerTest::WaitForState(TPlayState state, int timeoutMs) {
  return WaitUntil([&] { return Log.HasState(state); }, timeoutMs);
}
