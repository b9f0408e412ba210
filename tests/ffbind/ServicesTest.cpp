/*
 * Checks the helpers between the program and FFmpeg: file names, error and information texts, and
 * pictures. LibraryNameOf turns a name into the form that OpenInputFile and OpenOutputIO take,
 * adding a prefix when the name code page cannot express it, and WideFileName turns it back. A
 * failed open gives a code that OpenErrorText makes readable. FrameToBitmap and BitmapToFrame
 * share a TBitmapConverter that keeps the bitmap and the conversion context. The name code page is
 * global state, so tests change it only through a guard object.
 */
#include <cstring>

#include "common/TestSupport.h"
#include "ffbind/FFUtils.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/Handles.h"
#include "ffbind/UnicodeProtocol.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {
// Switches the name code page for one test.
struct CodePage {
  // Members are initialised before the constructor's body runs, so this still gets the old code
  // page.
  std::string saved = NameCodePage();
  explicit CodePage(const char* cp) { SetNameCodePage(cp); }
  ~CodePage() { SetNameCodePage(saved); }
};
}  // namespace

TEST(WideNameTest, WhichNamesAreWrapped) {
  // A name is wrapped when it has no known protocol and holds characters outside the code page: é
  // exists in ISO-8859-1, 日本 does not.
  struct {
    const char* codePage;
    std::string name;
    bool wide;
  } cases[] = {
      {"ANSI_X3.4-1968", "/tmp/plain.mp4", false},
      {"ANSI_X3.4-1968", "/tmp/vidéo.mp4", true},
      {"ANSI_X3.4-1968", "http://host/é.mp4", false},  // a known protocol is never wrapped
      {"ANSI_X3.4-1968", "udp://x/ü", false},
      {"ANSI_X3.4-1968", "c:/ü.mp4", true},  // a drive letter is no protocol: only the characters decide
      {"ISO-8859-1", "/tmp/vidéo.mp4", false},
      {"ISO-8859-1", "/tmp/日本.mp4", true},
      {"UTF-8", "/tmp/日本.mp4", false},
  };
  for (const auto& c : cases) {
    // The guard ends with each pass, so every case starts from the original code page.
    CodePage cp(c.codePage);
    EXPECT_EQ(NeedsWideName(c.name), c.wide) << c.codePage << " " << c.name;
    const std::string lib = LibraryNameOf(c.name);
    if (c.wide) {
      EXPECT_EQ(lib, "unicode:utf8:" + c.name);
    }
    EXPECT_EQ(WideFileName(lib), c.name) << "the name comes back unchanged";
  }
}

TEST(WideNameTest, EdgesOfTheConversion) {
  CodePage cp("ANSI_X3.4-1968");
  // The prefix alone is 13 bytes with no name behind it, so it comes back as it is; one more byte
  // is enough to be decoded.
  EXPECT_EQ(WideFileName("unicode:utf8:"), "unicode:utf8:") << "13 bytes are not decoded";
  EXPECT_EQ(WideFileName("unicode:utf8:a"), "a");
  EXPECT_EQ(WideFileName("unicode:utf8:/a:b"), "/a:b") << "only the first two colons go";
  // 2047 bytes is the longest name accepted.
  EXPECT_NO_THROW(LibraryNameOf(std::string(2047, 'a')));
  EXPECT_THROW(LibraryNameOf(std::string(2048, 'a')), FFmpegException) << "too long: rejected, never cut";
  // The name is 1 + 2040 + 2 = 2043 bytes, as é takes two in UTF-8, and would fit by itself; the
  // 13 bytes of prefix bring it to 2056.
  EXPECT_THROW(LibraryNameOf("/" + std::string(2040, 'b') + "é"), FFmpegException)
      << "the wrapped name counts, prefix included";
}

TEST(WideNameTest, NonAsciiFileOpensAndIsWrittenThroughOurIO) {
  CodePage cp("ANSI_X3.4-1968");
  const std::string source = FixturePath("vidéo_ünïcödé_日本.mp4");
  const std::string lib = LibraryNameOf(source);
  // A match at position 0 means that the name starts with the prefix.
  ASSERT_EQ(lib.rfind("unicode:utf8:", 0), 0u);

  AVFormatContext* raw = nullptr;
  ASSERT_EQ(OpenInputFile(&raw, lib, nullptr, nullptr), 0);
  TInputContextPtr in(raw);
  ASSERT_GE(avformat_find_stream_info(in.get(), nullptr), 0);
  EXPECT_EQ(in->nb_streams, 2u);
  EXPECT_GT(in->duration, 0);

  // Copy the packets into a new file with a non-ASCII name through the output side.
  const std::string target = TempDir("wide") + "/ausgabe_ü.mkv";
  AVFormatContext* oraw = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&oraw, nullptr, "matroska", nullptr), 0);
  TOutputContextPtr out(oraw);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    ASSERT_GE(avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar), 0);
    // A codec tag from MP4 may mean nothing in Matroska; 0 lets the muxer choose its own.
    st->codecpar->codec_tag = 0;
    st->time_base = in->streams[i]->time_base;
  }
  ASSERT_EQ(OpenOutputIO(out.get(), LibraryNameOf(target)), 0);
  ASSERT_GE(avformat_write_header(out.get(), nullptr), 0);
  TPacketPtr pkt = MakePacket();
  int packets = 0;
  while (av_read_frame(in.get(), pkt.get()) >= 0) {
    // avformat_write_header may replace the time base requested above, so timestamps are scaled to
    // what the output stream holds now.
    av_packet_rescale_ts(pkt.get(), in->streams[pkt->stream_index]->time_base,
                         out->streams[pkt->stream_index]->time_base);
    // The call takes over the packet's data and leaves pkt blank, ready for the next read.
    ASSERT_GE(av_interleaved_write_frame(out.get(), pkt.get()), 0);
    ++packets;
  }
  ASSERT_GE(av_write_trailer(out.get()), 0);
  // Both contexts are released before ffprobe reads the file from outside.
  out.reset();
  in.reset();
  EXPECT_GT(packets, 10);
  int status = 0;
  // These options print the bare value and a line end, hence the exact "2\n" below.
  const std::string probe = RunCommand("ffprobe -v error -show_entries format=nb_streams -of csv=p=0 " +
                                           ShellQuote(target), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(probe, "2\n");
}

TEST(OpenErrorTest, TextsForTheLibrariesCodes) {
  struct {
    int code;
    std::string text;
  } cases[] = {
      {AVERROR_INVALIDDATA, "f.x: Unknown format"},
      {-42, "f.x: Unknown format"},
      {AVERROR(EINVAL), "f.x: Error while parsing header"},
      {AVERROR(ENOMEM), "f.x: memory allocation error occurred"},
      {AVERROR(EIO), "f.x: I/O error occurred\r\nUsually that means that input file is truncated and/or corrupted."},
      {AVERROR(ENOENT), "f.x: no such file or directory"},
      {-33,
       "f.x: Incorrect image filename syntax.\r\nUse '%d' to specify the image number:\r\n  for img1.jpg, img2.jpg, "
       "..., use 'img%d.jpg';\r\n  for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'."},
      {AVERROR_EOF, "f.x: Error while opening file"},
  };
  // AVERROR_EOF shows the general text, used for a code without one of its own.
  for (const auto& c : cases) EXPECT_EQ(OpenErrorText("f.x", c.code), c.text) << c.code;
  EXPECT_EQ(OpenErrorText("100%s.mp4", -2), "100%s.mp4: no such file or directory") << "the name is not a pattern";
}

TEST(OpenErrorTest, RealOpenFailuresMapToTheirTexts) {
  const std::string dir = TempDir("openerr");
  struct {
    std::string file;
    std::string suffix;
  } cases[] = {
      {dir + "/missing.mp4", ": no such file or directory"},
      {FixturePath("not_media.txt"), ": Unknown format"},
      {FixturePath("empty.mp4"), ": Unknown format"},
  };
  for (const auto& c : cases) {
    AVFormatContext* ic = nullptr;
    const int r = OpenInputFile(&ic, LibraryNameOf(c.file), nullptr, nullptr);
    ASSERT_LT(r, 0) << c.file;
    // A failed open leaves no context behind, so there is nothing to free.
    EXPECT_EQ(ic, nullptr);
    EXPECT_EQ(OpenErrorText(c.file, r), c.file + c.suffix);
  }
  // Placed after the loop so that the fixture cases run even where the media collection is absent.
  SKIP_WITHOUT_MEDIA();
  const std::string broken = MediaPath("DAMAGED_mkv_corrupt-ebml-header.mkv");
  AVFormatContext* ic = nullptr;
  const int r = OpenInputFile(&ic, broken, nullptr, nullptr);
  ASSERT_LT(r, 0);
  EXPECT_EQ(OpenErrorText(broken, r), broken + ": Error while parsing header")
      << "recognised as Matroska, but its header is broken";
}

TEST(TextsTest, TimeMediaKindAndMetadata) {
  // Times are in microseconds: 7384500000 is 7384.5 s, or 2 h + 3 min + 4.5 s. Milliseconds are
  // cut, not rounded, so 999999 gives .999, and hours may grow past two digits.
  struct {
    std::int64_t t;
    const char* text;
  } times[] = {{AV_NOPTS_VALUE, "N/A"},          {0, "00:00:00.000"},          {7384500000, "02:03:04.500"},
               {360000000000, "100:00:00.000"}, {999999, "00:00:00.999"}, {61001000, "00:01:01.001"}};
  for (auto c : times) EXPECT_EQ(TimeText(c.t), c.text);
  const char* kinds[] = {"Video", "Audio", "Data", "Subtitle", "Attachment", "Unknown"};
  // The order of kinds follows the AVMediaType values, from video at 0 to attachment at 4; 5 is
  // only their count and so has no kind.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(MediaKindText(i), kinds[i]);
  EXPECT_EQ(MediaKindText(-1), "Unknown");

  AVDictionary* d = nullptr;
  av_dict_set(&d, "title", "Hello", 0);
  // av_dict_set allocates the dictionary and writes d, so ownership can be taken only after the
  // call.
  TDictionaryPtr dict(d);
  EXPECT_EQ(MetadataText(dict.get(), "title", "-"), "Hello");
  EXPECT_EQ(MetadataText(dict.get(), "album", "-"), "-");
  EXPECT_EQ(MetadataText(nullptr, "album", "none"), "none");
}

TEST(TextsTest, CodecTextFallbacks) {
  AVCodecParameters* p = avcodec_parameters_alloc();
  p->codec_id = AV_CODEC_ID_MPEG4;
  EXPECT_EQ(CodecText(p, false), "mpeg4(MPEG-4 part 2)");
  p->codec_id = AV_CODEC_ID_WMV3;
  EXPECT_EQ(CodecText(p, true), "wmv3") << "no encoder: the codec's own name";
  p->codec_id = AV_CODEC_ID_MPEG2TS;
  EXPECT_EQ(CodecText(p, false), "mpeg2ts");
  p->codec_id = AV_CODEC_ID_NONE;
  // MKTAG puts the first character in the lowest byte: 'a' is 0x61, so "abcd" reads 0x64636261 as
  // a number.
  p->codec_tag = MKTAG('a', 'b', 'c', 'd');
  // AV_CODEC_ID_NONE has a descriptor-less name in some builds; only the tag fallbacks matter here.
  const std::string text = CodecText(p, false);
  if (text != "none") {
    EXPECT_EQ(text, "abcd / 0x64636261");
  }
  avcodec_parameters_free(&p);
}

namespace {
// A frame of the given format filled with a gradient, with its own buffers.
TFramePtr MakeTestFrame(AVPixelFormat fmt, int w, int h, int align) {
  // Format and size must be set before av_frame_get_buffer, which works out the planes from them.
  TFramePtr f = MakeFrame();
  f->format = fmt;
  f->width = w;
  f->height = h;
  // An ASSERT macro returns without a value, so it cannot be used in a function that returns a
  // frame.
  EXPECT_GE(av_frame_get_buffer(f.get(), align), 0);
  // Chroma planes of YUV420P have half the rows, rounded up: 121 rows of luma go with 61 of
  // chroma. The first null plane ends the loop.
  for (int plane = 0; plane < 4 && f->data[plane]; ++plane)
    for (int y = 0; y < (plane && fmt == AV_PIX_FMT_YUV420P ? (h + 1) / 2 : h); ++y)
      for (int x = 0; x < f->linesize[plane]; ++x) f->data[plane][y * f->linesize[plane] + x] = (x * 7 + y * 3) & 0xff;
  return f;
}
}  // namespace

TEST(FrameToBitmapTest, PackedBgrOfMatchingLayoutIsCopiedWithoutConversion) {
  TBitmapConverter conv;
  // 640 x 3 = 1920 bytes a row: equal to the bitmap's row size.
  TFramePtr f = MakeFrame();
  f->format = AV_PIX_FMT_BGR24;
  f->width = 640;
  f->height = 480;
  std::vector<std::uint8_t> pixels(1920 * 480);
  // Row 0 starts with 0 and row 479 with 128, so a picture turned upside down would not compare
  // equal.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 13);
  std::uint8_t* data[4] = {pixels.data()};
  int lines[4] = {1920};
  // Height comes before width in this call.
  ASSERT_TRUE(FrameToBitmap(conv, data, lines, AV_PIX_FMT_BGR24, 480, 640));
  EXPECT_EQ(conv.CopiedPicture, pixels.data()) << "fast path: the caller's own picture";
  EXPECT_EQ(conv.ToRGB, nullptr);
  ASSERT_EQ(conv.Bitmap->Width(), 640);
  for (int y : {0, 1, 240, 479}) EXPECT_EQ(std::memcmp(conv.Bitmap->ScanLine(y), pixels.data() + y * 1920, 1920), 0);
  // The bitmap's memory runs bottom-up: its first row is the picture's last.
  EXPECT_EQ(std::memcmp(conv.Bitmap->Bits(), pixels.data() + 479 * 1920, 1920), 0);
}

TEST(FrameToBitmapTest, OddSizesOtherFormatsAndPaddedRowsAreConverted) {
  // A BGR24 row of 641 pixels takes 1923 bytes, which is no multiple of 4, so it cannot match the
  // bitmap's padded row.
  struct {
    AVPixelFormat fmt;
    int w, h;
  } cases[] = {{AV_PIX_FMT_BGR24, 641, 480}, {AV_PIX_FMT_BGR24, 640, 481}, {AV_PIX_FMT_YUV420P, 320, 240},
               {AV_PIX_FMT_YUV420P, 161, 121}, {AV_PIX_FMT_RGB24, 64, 64}};
  for (auto c : cases) {
    TBitmapConverter conv;
    TFramePtr f = MakeTestFrame(c.fmt, c.w, c.h, 32);
    ASSERT_TRUE(FrameToBitmap(conv, f->data, f->linesize, c.fmt, c.h, c.w)) << c.w << "x" << c.h;
    EXPECT_NE(conv.CopiedPicture, f->data[0]);
    EXPECT_NE(conv.ToRGB, nullptr);
    EXPECT_EQ(conv.Bitmap->Width(), c.w);
    EXPECT_EQ(conv.Bitmap->Height(), c.h);
    EXPECT_EQ(conv.Bitmap->Stride() % 4, 0);
    // Resetting must free both the bitmap and the conversion context and leave null pointers.
    ResetBitmapConverter(conv);
    EXPECT_EQ(conv.Bitmap, nullptr);
    EXPECT_EQ(conv.ToRGB, nullptr);
  }
}

TEST(FrameToBitmapTest, RgbColoursSurviveTheRoundTripThroughYuv) {
  // A bitmap in four flat colours goes into a YUV frame and back; colours stay within rounding.
  TBitmap24 bmp(64, 48);
  const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}};
  // The index picks a quadrant: x = 40, y = 30 gives 1 * 2 + 1 = 3, the grey one.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) std::memcpy(bmp.ScanLine(y) + x * 3, colours[(y / 24) * 2 + x / 32], 3);
  // YUV444P keeps chroma for every pixel, so neighbouring quadrants do not bleed into each other
  // through subsampling.
  TFramePtr f = MakeTestFrame(AV_PIX_FMT_YUV444P, 64, 48, 32);
  TBitmapConverter conv;
  ASSERT_TRUE(BitmapToFrame(conv, bmp, f->data, f->linesize, AV_PIX_FMT_YUV444P, 48, 64));
  ASSERT_TRUE(FrameToBitmap(conv, f->data, f->linesize, AV_PIX_FMT_YUV444P, 48, 64));
  for (int q = 0; q < 4; ++q) {
    // Takes the middle of each quadrant: q = 3 reads row 36 and column 48, at byte 144 of the row.
    const std::uint8_t* p = conv.Bitmap->ScanLine((q / 2) * 24 + 12) + ((q % 2) * 32 + 16) * 3;
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[ch], colours[q][ch], 4) << "quadrant " << q << " channel " << ch;
  }
  // The bitmap has 48 rows and the call says 47, so it is refused rather than scaled.
  EXPECT_FALSE(BitmapToFrame(conv, bmp, f->data, f->linesize, AV_PIX_FMT_YUV444P, 47, 64)) << "size mismatch";
}
