/*
 * Lets option tests see the effect of an option in three ways: through recorded calls, through
 * collected log lines and through a real libx264 encode. The options object notes which streams
 * and hook modules parsing asks for. The log capture holds the shared logger's callback from
 * construction to destruction, so two captures must not overlap. The trial encode puts parsed
 * options on an encoder, compresses three small frames and reads the settings text and the level
 * back from the stream; X264Field then picks single values out of that text.
 */
#include "OptionTestSupport.h"

#include <cstring>

#include "engine/OptionValues.h"

extern "C" {
#include <libavutil/opt.h>
}

void TTestOptions::NewOutputStream(AVMediaType kind) {
  // With HasOutput set the base class is skipped, but the request is recorded either way.
  if (!HasOutput) TFFmpegOptions::NewOutputStream(kind);
  NewStreams.push_back(kind);
}

int TTestOptions::AddFrameHookModule(const std::vector<std::string>& words) {
  HookWords = words;
  // Only an empty list reaches the real code; otherwise the test decides the answer through
  // HookResult and no module is loaded.
  return words.empty() ? TFFmpegOptions::AddFrameHookModule(words) : HookResult;
}

// The old level is saved in the initializer, before the body replaces it. The callback keeps a
// pointer to this object, so the object must stay where it is until the destructor detaches it.
TLogCapture::TLogCapture(TLogLevel level) : FOldLevel(Logger().LogLevel()) {
  Logger().SetLogLevel(level);
  Logger().OnLog = [this](const void*, std::uint32_t, TLogLevel level, const std::string& text) {
    Lines.push_back({level, text});
  };
}

TLogCapture::~TLogCapture() {
  Logger().OnLog = nullptr;
  Logger().SetLogLevel(FOldLevel);
}

// Needs the whole line and its level to match, whereas the overload without a level accepts any
// line that has the text somewhere in it.
bool TLogCapture::Contains(const std::string& text, TLogLevel level) const {
  for (const TLine& line : Lines)
    if (line.Level == level && line.Text == text) return true;
  return false;
}

bool TLogCapture::Contains(const std::string& text) const {
  for (const TLine& line : Lines)
    if (line.Text.find(text) != std::string::npos) return true;
  return false;
}

TX264Encode EncodeWithX264(TFFmpegOptions& options) {
  TX264Encode result;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) {
    result.OpenResult = AVERROR_ENCODER_NOT_FOUND;
    return result;
  }
  TCodecContextPtr encoder(avcodec_alloc_context3(codec));
  options.CopyGenericOptions(encoder.get(), options.CodecSet(AVMEDIA_TYPE_VIDEO), 17);
  TDictionaryPtr private_ = options.EncoderOptions(encoder.get());
  // Size, format and rate are set after the options are copied, so option text cannot change the
  // test picture.
  encoder->width = 64;
  encoder->height = 48;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = {1, 25};
  encoder->framerate = {25, 1};
  // avcodec_open2 swaps the dictionary for one with the entries it did not use. Ownership is
  // therefore released first, and whatever comes back is freed by hand.
  AVDictionary* dictionary = private_.release();
  {
    TCNumericLocale numbers;
    result.OpenResult = avcodec_open2(encoder.get(), codec, &dictionary);
  }
  av_dict_free(&dictionary);
  if (result.OpenResult < 0) return result;

  std::string stream;
  TFramePtr frame = MakeFrame();
  frame->width = 64;
  frame->height = 48;
  frame->format = AV_PIX_FMT_YUV420P;
  av_frame_get_buffer(frame.get(), 0);
  TPacketPtr packet = MakePacket();
  // Three frames, then a fourth round that sends null to flush the packets the encoder still
  // holds.
  for (int i = 0; i <= 3; ++i) {
    if (i < 3) {
      // The encoder may still refer to the previous picture's buffer, which must not be
      // overwritten.
      av_frame_make_writable(frame.get());
      for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane ? 24 : 48); ++y)
          std::memset(frame->data[plane] + y * frame->linesize[plane], (y * 4 + i * 16 + plane * 60) & 0xFF,
                      plane ? 32 : 64);
      frame->pts = i;
    }
    avcodec_send_frame(encoder.get(), i < 3 ? frame.get() : nullptr);
    while (avcodec_receive_packet(encoder.get(), packet.get()) >= 0) {
      stream.append(reinterpret_cast<const char*>(packet->data), packet->size);
      av_packet_unref(packet.get());
    }
  }
  // x264 stores its settings as text in the stream, ended by a zero byte; 9 is the length of
  // "options: ".
  const std::size_t start = stream.find("options: ");
  if (start != std::string::npos) {
    const std::size_t end = stream.find('\0', start);
    result.Settings = stream.substr(start + 9, end == std::string::npos ? std::string::npos : end - start - 9);
  }
  // Sequence parameter set: start code, NAL header of type 7, profile, constraint flags, level.
  for (std::size_t i = 0; i + 6 < stream.size(); ++i)
    if (stream.compare(i, 3, std::string("\0\0\1", 3)) == 0 && (stream[i + 3] & 0x1F) == 7) {
      // Counted from the start code at i: three bytes of code, the header at i + 3, profile,
      // constraints, then the level at i + 6.
      result.Level = static_cast<unsigned char>(stream[i + 6]);
      break;
    }
  return result;
}

// The added spaces make the first setting findable and stop "qp" from matching inside a longer
// name. For the last setting find returns npos, and substr then simply runs to the end.
std::string X264Field(const std::string& settings, const std::string& name) {
  const std::string key = " " + name + "=";
  const std::string padded = " " + settings;
  const std::size_t at = padded.find(key);
  if (at == std::string::npos) return {};
  const std::size_t value = at + key.size();
  return padded.substr(value, padded.find(' ', value) - value);
}
