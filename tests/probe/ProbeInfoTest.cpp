// What the probe tells about files it opens (or about a context someone else opened).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "ProbeTestSupport.h"
#include "common/TestSupport.h"
#include "ffbind/FFLoader.h"
#include "ffbind/FFUtils.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/Handles.h"
#include "ffbind/MyUtils.h"
#include "ffbind/UnicodeProtocol.h"

namespace {

// Checks what a probe reports about media, either a file it opens itself or a context it is
// handed: stream counts, per-stream and file details, the text description and the last error.
// Most tests open a fixture, query the probe and compare both the structures and the lines of the
// description, since the same facts must agree in both. The helpers here check the closed state
// and cut times and sizes out of the description by fixed offsets, so its wording and spacing are
// part of what is tested. Library loading, the name code page and the time zone are state outside
// the probe.
void ExpectClosed(const TCustomAVProbe& p) {
  EXPECT_FALSE(p.IsOpen());
  // The braces give the whole list one type, which a range-for over an initializer list needs.
  // Without a file each of these is -1, so that 0 keeps its own meaning, such as an open file with
  // no programs.
  for (std::int64_t v : {p.FileSize(), std::int64_t{p.StreamCount()}, std::int64_t{p.ProgramCount()},
                         std::int64_t{p.AudioStreamCount()}, std::int64_t{p.VideoStreamCount()},
                         std::int64_t{p.SubtitleStreamCount()}, std::int64_t{p.FirstAudioStreamIndex()},
                         std::int64_t{p.FirstVideoStreamIndex()}, std::int64_t{p.FirstSubtitleStreamIndex()},
                         std::int64_t{p.AttachedPictureCount()}, std::int64_t{p.FirstRealVideoStreamIndex()}})
    EXPECT_EQ(v, -1);
}

// What the main window takes out of the description: the time with and without milliseconds, the size text.
struct TMainWindowCut {
  // A member stays empty when its marker is not in the text.
  std::string Time, TimeWithMilliseconds, SizeText;
};
// Works by position, not by parsing: "Duration:" is 9 characters and a space follows, so the time
// starts at +10. From "Duration: 00:00:02.000" it takes 8 characters, "00:00:02", and 12
// characters, "00:00:02.000". The first match counts, which is the file's own line because the
// stream lines come after it.
TMainWindowCut CutLikeTheTaskList(const std::string& text) {
  TMainWindowCut cut;
  const std::size_t d = text.find("Duration:");
  if (d != std::string::npos) {
    cut.Time = text.substr(d + 10, 8);
    cut.TimeWithMilliseconds = text.substr(d + 10, 12);
  }
  const std::size_t s = text.find("File Size: ");
  // "File Size: " is 11 characters long, and the value runs up to the carriage return that ends
  // the line. If no carriage return followed, the huge length would be clamped by substr to the
  // rest of the text.
  if (s != std::string::npos) cut.SizeText = text.substr(s + 11, text.find('\r', s) - s - 11);
  return cut;
}

TEST(ProbeInfo, OpensAFileAndReportsItsStreams) {
  const std::string path = FixturePath("h264_aac.mp4");
  TCustomAVProbe probe;
  ExpectClosed(probe);
  ASSERT_TRUE(probe.OpenFile(path)) << probe.LastError();
  // The format name is filled only when the caller forces a reader; a detected format leaves it
  // empty.
  EXPECT_TRUE(probe.FormatName().empty());
  EXPECT_EQ(probe.FileSize(), SizeOfFile(path));
  EXPECT_EQ(probe.StreamCount(), 2);
  EXPECT_EQ(probe.ProgramCount(), 0);
  EXPECT_EQ(probe.VideoStreamCount(), 1);
  EXPECT_EQ(probe.AudioStreamCount(), 1);
  EXPECT_EQ(probe.SubtitleStreamCount(), 0);
  EXPECT_EQ(probe.FirstVideoStreamIndex(), 0);
  EXPECT_EQ(probe.FirstAudioStreamIndex(), 1);
  // With the file open the subtitle count is 0, yet the first index is still -1, because 0 would
  // name a real stream.
  EXPECT_EQ(probe.FirstSubtitleStreamIndex(), -1);

  TFileStreamInfo file;
  ASSERT_TRUE(probe.GetFileStreamInfo(file));
  // Times are in microseconds. The tolerance of 0.05 s is needed because streams need not end
  // exactly on the two-second mark.
  EXPECT_NEAR(file.Duration, 2000000, 50000);
  EXPECT_EQ(file.StartTime, 0);
  EXPECT_GT(file.BitRate, 100000);
  EXPECT_EQ(file.TimeStamp, 0);
  EXPECT_EQ(file.Year, 0);
  EXPECT_EQ(file.Track, 0);
  EXPECT_EQ(file.Title, "");

  TVideoStreamInfo video;
  ASSERT_TRUE(probe.GetVideoStreamInfo(video));
  EXPECT_EQ(video.Width, 320);
  EXPECT_EQ(video.Height, 240);
  EXPECT_EQ(video.FrameRateNum, 25);
  EXPECT_EQ(video.FrameRateDen, 1);
  EXPECT_EQ(video.PixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_NEAR(video.DisplayAspectRatio, 4.0 / 3.0, 1e-5);
  // rfind with position 0 can match only at the very start, so this is a prefix test; what follows
  // the bracket is left open.
  EXPECT_EQ(video.CodecName.rfind("h264(", 0), 0u) << video.CodecName;
  EXPECT_EQ(video.Language, "und");
  EXPECT_EQ(video.StartTime, 0);
  EXPECT_NEAR(video.Duration, 2000000, 50000);
  // The raw value counts time base ticks: 2000000 microseconds * 12800 / 1000000 = 25600 ticks.
  EXPECT_EQ(video.DurationRaw, video.Duration * 12800 / 1000000);  // time base 1/12800
  EXPECT_GT(video.BitRate, 0);

  TAudioStreamInfo audio;
  ASSERT_TRUE(probe.GetAudioStreamInfo(audio));
  EXPECT_EQ(audio.SampleRate, 44100);
  EXPECT_EQ(audio.Channels, 2);
  EXPECT_EQ(audio.SampleFormat, AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(audio.CodecName.rfind("aac(", 0), 0u) << audio.CodecName;
  EXPECT_NEAR(audio.BitRate, 96000, 10000);

  probe.CloseFile();
  ExpectClosed(probe);
  EXPECT_TRUE(probe.FormatName().empty());
}

// Phones store a portrait video sideways with a display matrix: the probe reports the picture as it is shown,
// and the description says how it is turned, on the line after the video stream's.
TEST(ProbeInfo, VideosStoredSidewaysReportTheShownPicture) {
  // The last entry is the control: a clip that is not turned must report 0 and its stored size of
  // 320x240.
  const struct {
    const char* Fixture;
    int Rotation;
  } cases[] = {{"turned90.mp4", 90}, {"turned180.mp4", 180}, {"turned270.mp4", 270}, {"h264_aac.mp4", 0}};
  // One probe serves all the clips, so a rotation left over from the file before would show up in
  // the next one, above all in the unturned clip at the end.
  TCustomAVProbe probe;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    ASSERT_TRUE(probe.OpenFile(FixturePath(c.Fixture))) << probe.LastError();
    TVideoStreamInfo video;
    ASSERT_TRUE(probe.GetVideoStreamInfo(video));
    EXPECT_EQ(video.Rotation, c.Rotation);
    const int width = c.Rotation ? 160 : 320, height = c.Rotation ? 96 : 240;
    EXPECT_EQ(video.Width, width);
    EXPECT_EQ(video.Height, height);
    // The ratio has to follow the turned size as well: 160 / 96 is about 1.667, against 320 / 240,
    // about 1.333, for the control.
    EXPECT_NEAR(video.DisplayAspectRatio, static_cast<double>(width) / height, 1e-5);
    const std::vector<std::string> lines = InfoLines(probe.GetFormatInfoText());
    const auto stream = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return line.find(": Video: ") != std::string::npos; });
    ASSERT_NE(stream, lines.end());
    // The line after the stream's is read below, so the stream line must not be the last one.
    ASSERT_NE(stream + 1, lines.end());
    const std::string rotation = FormatText("  Rotation: %d degrees clockwise, shown as %dx%d", c.Rotation, width, height);
    // One comparison covers both directions: a turned clip must have exactly this line here, and
    // the unturned one must have something else.
    EXPECT_EQ(*(stream + 1) == rotation, c.Rotation != 0) << *(stream + 1);
    // Counted over the whole text, so that the rotation is neither repeated elsewhere nor
    // mentioned for the unturned clip.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("Rotation:") != std::string::npos; }),
              c.Rotation ? 1 : 0);
  }
}

TEST(ProbeInfo, DescriptionHasItsFixedShape) {
  const std::string path = FixturePath("h264_aac.mp4");
  TCustomAVProbe probe;
  ASSERT_TRUE(probe.OpenFile(path)) << probe.LastError();
  const std::string text = probe.GetFormatInfoText();
  // Lines are joined with "\r\n": no bare line feed, nothing after the last line.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      // The test for i > 0 comes first, so a line feed at the very start fails without reading
      // before the text.
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
    }
  ASSERT_FALSE(text.ends_with("\r\n"));

  const std::vector<std::string> lines = InfoLines(text);
  ASSERT_GE(lines.size(), 9u) << text;
  EXPECT_EQ(lines[0], "File Name: " + path);
  EXPECT_EQ(lines[1], "Format Name: mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(lines[2], "Format Long Name: QuickTime / MOV");
  EXPECT_EQ(lines[3], "File Size: " + FormatFileSize(SizeOfFile(path)));
  EXPECT_EQ(lines[4], "Duration: 00:00:02.000");
  EXPECT_EQ(lines[5], "StartTime: 0.000000");
  EXPECT_TRUE(Matches(lines[6], "Bit Rate: ~* kb/s")) << lines[6];
  EXPECT_EQ(lines[7], "Metadata:");
  EXPECT_EQ(lines[8], "  major_brand     : isom");

  // The bracketed number is the stream id and 1/12800 is the time base, which appears again as
  // 12800 tbn. The asterisks leave room for details that are not pinned down here.
  const std::string videoLine =
      "Stream #0[0x1](und), 1/12800: Video: h264 (High) *320x240 [SAR 1:1 DAR 4:3]*, 25 fps, 25 tbr, 12800 tbn, "
      "StartTime: 0.000000, Duration: 00:00:02.000";
  const std::string audioLine =
      "Stream #1[0x2](und), 1/44100: Audio: aac (LC) *44100 Hz, stereo, fltp*, StartTime: 0.000000, "
      "Duration: 00:00:02.000";
  int videoAt = -1, audioAt = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (Matches(lines[i], videoLine)) videoAt = i;
    if (Matches(lines[i], audioLine)) audioAt = i;
  }
  EXPECT_GT(videoAt, 8) << text;
  EXPECT_GT(audioAt, videoAt) << text;
  // A stream's tag block is indented by two spaces and its tags by four, which sets it apart from
  // the file's unindented "Metadata:" above.
  EXPECT_EQ(lines[videoAt + 1], "  Metadata:");
  EXPECT_EQ(lines[videoAt + 2], "    handler_name    : VideoHandler");

  const TMainWindowCut cut = CutLikeTheTaskList(text);
  EXPECT_EQ(cut.Time, "00:00:02");
  EXPECT_EQ(cut.TimeWithMilliseconds, "00:00:02.000");
  EXPECT_EQ(cut.SizeText, FormatFileSize(SizeOfFile(path)));
}

TEST(ProbeInfo, LongAndUnknownDurations) {
  // A WAV header announcing 2 h 3 min 4.5 s of 8 kHz 8-bit mono sound; the data is a hole in a sparse file.
  const std::string longWav = TempDir("probe") + "/long.wav";
  {
    // 8000 one-byte samples a second are 8 bytes a millisecond, and 2 h 3 min 4.5 s are 7384500
    // ms, which gives 59076000 bytes. That fits the 32-bit size field of the header.
    const std::uint32_t dataSize = 7384500u * 8u;
    // 0x40, 0x1f is 8000 with the low byte first. It stands there twice, as sample rate and as
    // byte rate, which are equal for one channel of one byte. The zeros at offsets 4 and 40 are
    // the two sizes filled in below.
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                1,   0,   1,   0,   0x40, 0x1f, 0, 0, 0x40, 0x1f, 0, 0, 1, 0, 8, 0,
                                'd', 'a', 't', 'a', 0, 0, 0, 0};
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header less 8 is 36, plus the
    // data.
    const std::uint32_t riffSize = dataSize + 36;
    // Copies the number in the machine's own byte order, which matches the file format on a
    // little-endian machine.
    std::memcpy(header + 4, &riffSize, 4);
    std::memcpy(header + 40, &dataSize, 4);
    const int fd = ::open(longWav.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, header, sizeof header), 44);
    // Stretches the file to the announced length without writing the data, so the size on disk and
    // the header agree while hardly any space is used.
    ASSERT_EQ(::ftruncate(fd, 44 + dataSize), 0);
    ::close(fd);
  }
  TCustomAVProbe probe;
  ASSERT_TRUE(probe.OpenFile(longWav)) << probe.LastError();
  std::string text = probe.GetFormatInfoText();
  // The line break in front matters: stream lines also contain "Duration: ", but in the middle of
  // a line.
  EXPECT_NE(text.find("\r\nDuration: 02:03:04.500\r\n"), std::string::npos) << text;
  TMainWindowCut cut = CutLikeTheTaskList(text);
  EXPECT_EQ(cut.Time, "02:03:04");
  EXPECT_EQ(cut.TimeWithMilliseconds, "02:03:04.500");
  // 59076000 + 44 bytes divided by 1048576 is 56.339, shown with two decimals.
  EXPECT_EQ(cut.SizeText, "56.34 MB");
  TFileStreamInfo file;
  ASSERT_TRUE(probe.GetFileStreamInfo(file));
  EXPECT_EQ(file.Duration, 7384500000LL);

  // A raw H.264 stream has no duration: the cut then yields no time.
  ASSERT_TRUE(probe.OpenFile(FixturePath("noduration.h264"))) << probe.LastError();
  text = probe.GetFormatInfoText();
  EXPECT_NE(text.find("\r\nDuration: N/A\r\n"), std::string::npos) << text;
  cut = CutLikeTheTaskList(text);
  // The cut takes its 8 characters regardless, here "N/A", the line break and the first three
  // characters of the next line. A user of the cut must therefore check its form and not just
  // whether it is empty.
  EXPECT_FALSE(Matches(cut.Time, "~~:~~:~~")) << cut.Time;
  ASSERT_TRUE(probe.GetFileStreamInfo(file));
  // An unknown duration is -1 in the structure and "N/A" in the text.
  EXPECT_EQ(file.Duration, -1);
  // This searches the entire text, so the stream's line must leave out its start time too.
  EXPECT_EQ(text.find("StartTime: "), std::string::npos);  // no file start time either
}

TEST(ProbeInfo, FileTagsYearTrackAndCreationTime) {
  TCustomAVProbe probe;
  ASSERT_TRUE(probe.OpenFile(FixturePath("tagged.mp3"))) << probe.LastError();
  TFileStreamInfo file;
  ASSERT_TRUE(probe.GetFileStreamInfo(file));
  EXPECT_EQ(file.Title, "Test_Title");
  EXPECT_EQ(file.Author, "Test_Author");
  EXPECT_EQ(file.Album, "Test_Album");
  EXPECT_EQ(file.Genre, "Rock");
  EXPECT_EQ(file.Comment, "Test_Comment");
  EXPECT_EQ(file.Copyright, "Test_Copyright");
  EXPECT_EQ(file.Year, 2009);
  EXPECT_EQ(file.Track, 7);
  EXPECT_EQ(file.TimeStamp, 0);
  EXPECT_NE(probe.GetFormatInfoText().find("\r\n  title           : Test_Title"), std::string::npos);

  // The expected text below is a time of day, so the zone is fixed for the rest of the test to
  // keep the result independent of the machine's setting.
  const TTimeZoneScope utc("UTC");
  ASSERT_TRUE(probe.OpenFile(FixturePath("stamped.mov"))) << probe.LastError();
  ASSERT_TRUE(probe.GetFileStreamInfo(file));
  EXPECT_EQ(file.TimeStamp, 1236449109);  // 2009-03-07 18:05:09 UTC
  const std::vector<std::string> lines = InfoLines(probe.GetFormatInfoText());
  ASSERT_GT(lines.size(), 7u);
  // The time stamp takes the place right after the bit rate, where a file whose time stamp is 0
  // goes straight on to "Metadata:".
  EXPECT_EQ(lines[7], "Time Stamp: 2009-03-07 18:05:09");
}

TEST(ProbeInfo, ProgramsStreamIdsAndLanguageOnlyTags) {
  TCustomAVProbe probe;
  ASSERT_TRUE(probe.OpenFile(FixturePath("lang.ts"))) << probe.LastError();
  EXPECT_EQ(probe.ProgramCount(), 1);
  TAudioStreamInfo audio;
  ASSERT_TRUE(probe.GetAudioStreamInfo(audio));
  EXPECT_EQ(audio.Language, "eng");
  EXPECT_GT(audio.StartTime, 1000000);  // transport streams start at 1.4 s
  // One tick is 1000000 / 90000 = 100 / 9 microseconds. Dividing by 9.0 keeps the fraction so that
  // it can be rounded to the nearest: 126005 ticks are 1400055.56 and give 1400056, where
  // whole-number division would give 1400055.
  EXPECT_EQ(audio.StartTime, std::llround(audio.StartTimeRaw * 100 / 9.0));  // time base 1/90000

  const std::string text = probe.GetFormatInfoText();
  const std::vector<std::string> lines = InfoLines(text);
  // Gives the index of the first line that starts with the prefix, or -1. Leading spaces count, so
  // only unindented lines match the prefixes used here.
  auto at = [&](const std::string& prefix) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  const int program = at("Program 1 FFmpeg@Service01");
  const int video = at("Stream #0[0x100], 1/90000: Video: mpeg2video");
  const int audioLine = at("Stream #1[0x101](eng), 1/90000: Audio: mp2");
  // Fatal, because the index is used to read the line after it.
  ASSERT_GE(program, 0) << text;
  EXPECT_EQ(lines[program + 1], "  Metadata:");
  // The program's heading comes first, followed by its streams.
  EXPECT_GT(video, program);
  EXPECT_GT(audioLine, video);
  EXPECT_TRUE(Matches(lines[audioLine], "*, StartTime: 1.~~~~~~, Duration: 00:00:01.~~~")) << lines[audioLine];
  // The audio stream's only tag is its language: no tag block follows its line.
  EXPECT_EQ(audioLine + 1, static_cast<int>(lines.size())) << text;
  EXPECT_TRUE(Matches(text, "*\r\nStartTime: 1.~~~~~~\r\n*")) << text;
}

TEST(ProbeInfo, ForcedAndUnknownInputFormats) {
  TCustomAVProbe probe;
  // The file itself is fine; an unknown reader name alone makes the open fail, with no fallback to
  // detection.
  EXPECT_FALSE(probe.OpenFile(FixturePath("audio.wav"), "nosuchformat"));
  EXPECT_EQ(probe.LastError(), "Unknown input format: nosuchformat");
  // A failed open leaves the probe in the same state as one that never had a file.
  ExpectClosed(probe);

  // A WAV file read as headerless 16-bit samples: the forced reader is used and remembered.
  ASSERT_TRUE(probe.OpenFile(FixturePath("audio.wav"), "s16le")) << probe.LastError();
  EXPECT_EQ(probe.FormatName(), "s16le");
  EXPECT_EQ(InfoLines(probe.GetFormatInfoText())[1], "Format Name: s16le");
}

TEST(ProbeInfo, QueriesWithoutFileOrWithAWrongStream) {
  struct TCase {
    const char* fixture;  // nullptr: nothing open
    bool video;
    int index;
    const char* error;
  };
  // The rows separate the stages of the lookup: nothing open, no stream of the wanted kind, an
  // index out of range, and a valid index of the other kind. Index 2 is the first one past the end
  // of a file with two streams.
  const TCase cases[] = {
      {nullptr, false, -1, "file not loaded."},
      {nullptr, true, 0, "file not loaded."},
      {"still.png", false, -1, "no audio stream."},
      {"audio.mp3", true, -1, "no video stream."},
      {"h264_aac.mp4", true, 99, "stream index #99 is invalid."},
      {"h264_aac.mp4", false, 2, "stream index #2 is invalid."},
      {"h264_aac.mp4", false, 0, "stream #0 is not audio stream."},
      {"h264_aac.mp4", true, 1, "stream #1 is not video stream."},
  };
  TCustomAVProbe probe;
  // The probe is shared, so each row also shows that its message replaces the one from the row
  // before.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.fixture ? c.fixture : "(none)") + " index " + std::to_string(c.index));
    if (c.fixture)
      ASSERT_TRUE(probe.OpenFile(FixturePath(c.fixture))) << probe.LastError();
    else
      probe.CloseFile();
    if (c.video) {
      TVideoStreamInfo info;
      // Old values are planted first: a failed query must reset the structure, numbers to -1 and
      // text to empty, so that a caller who reuses it cannot take the last stream's data for this
      // one's.
      info.Width = 7;
      info.CodecName = "stale";
      EXPECT_FALSE(probe.GetVideoStreamInfoByIndex(c.index, info));
      EXPECT_EQ(info.Width, -1);
      EXPECT_EQ(info.FrameRateNum, -1);
      EXPECT_EQ(info.DisplayAspectRatio, -1.0f);
      EXPECT_EQ(info.CodecName, "");
    } else {
      TAudioStreamInfo info;
      // The same check on the audio side, where the raw start time must be reset as well.
      info.SampleRate = 7;
      EXPECT_FALSE(probe.GetAudioStreamInfoByIndex(c.index, info));
      EXPECT_EQ(info.SampleRate, -1);
      EXPECT_EQ(info.StartTimeRaw, -1);
    }
    EXPECT_EQ(probe.LastError(), c.error);
  }

  // A negative index other than -1 means the first stream of the kind.
  ASSERT_TRUE(probe.OpenFile(FixturePath("h264_aac.mp4")));
  TVideoStreamInfo video;
  EXPECT_TRUE(probe.GetVideoStreamInfoByIndex(-5, video));
  EXPECT_EQ(video.Width, 320);

  probe.CloseFile();
  TFileStreamInfo file;
  // The file query must clear its structure on failure just as the stream queries do.
  file.Title = "stale";
  EXPECT_FALSE(probe.GetFileStreamInfo(file));
  EXPECT_EQ(file.Duration, -1);
  EXPECT_EQ(file.BitRate, -1);
  EXPECT_EQ(file.Title, "");
  EXPECT_EQ(probe.GetFormatInfoText(), "");
  EXPECT_EQ(probe.LastError(), "file not loaded.");
}

// Album art is a video stream of one picture: counted as video, but marked so that a music file with a
// cover is not taken for a video.
TEST(ProbeInfo, CoverPicturesAreToldApartFromMovingVideo) {
  // firstRealVideo is the index of the first video stream that is not a cover, or -1 when there is
  // none.
  struct TCase {
    std::string path;
    int videoStreams, attachedPictures, firstRealVideo;
  };
  // The still image is the telling row: it too is a single picture, but it is the content of the
  // file and not an attachment, so it counts as real video.
  std::vector<TCase> cases = {
      {FixturePath("cover.mp3"), 1, 1, -1},
      {FixturePath("h264_aac.mp4"), 1, 0, 0},
      {FixturePath("audio.mp3"), 0, 0, -1},
      {FixturePath("still.png"), 1, 0, 0},
  };
  // The larger samples are optional; without them the test still runs with the rows above.
  if (!MediaDir().empty()) {
    cases.push_back({MediaPath("audio_flac_picard-tags_2covers.flac"), 2, 2, -1});
    cases.push_back({MediaPath("mkv_h264_vorbis_chapters_attachment_2006.mkv"), 2, 1, 0});
  }
  TCustomAVProbe probe;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(probe.OpenFile(c.path)) << probe.LastError();
    EXPECT_EQ(probe.VideoStreamCount(), c.videoStreams);
    EXPECT_EQ(probe.AttachedPictureCount(), c.attachedPictures);
    EXPECT_EQ(probe.FirstRealVideoStreamIndex(), c.firstRealVideo);
    for (int i = 0; i < probe.StreamCount(); ++i) {
      TVideoStreamInfo info;
      // The query fails for streams that are not video, which have no mark to check.
      if (!probe.GetVideoStreamInfoByIndex(i, info)) continue;
      // Each row has at most one real video stream, so any other video stream must be a cover. For
      // a row with 0, stream 0 must be unmarked and a second video stream marked; for a row with
      // -1, all of its video streams must be marked.
      EXPECT_EQ(info.AttachedPicture, i != c.firstRealVideo || c.firstRealVideo < 0) << "stream " << i;
    }
  }
}

TEST(ProbeInfo, StreamOfAnUnknownCodecIsDescribedByItsTag) {
  TCustomAVProbe probe;
  ASSERT_TRUE(probe.OpenFile(FixturePath("unknown_fourcc.avi"))) << probe.LastError();
  TVideoStreamInfo video;
  ASSERT_TRUE(probe.GetVideoStreamInfo(video));
  // The tag is read with its first character in the lowest byte: A is 0x41 and D is 0x44, so
  // "ABCD" becomes 0x44434241.
  EXPECT_EQ(video.CodecName, "ABCD / 0x44434241");
  // The size is still reported for a codec that is not known.
  EXPECT_EQ(video.Width, 64);
}

TEST(ProbeInfo, NonAsciiNamesOpenInEveryCodePage) {
  const std::string path = FixturePath("vidéo_ünïcödé_日本.mp4");
  // The code page is set by a free function and not per probe, so the old value is kept here and
  // put back at the end.
  const std::string saved = NameCodePage();
  // The name has accented letters, which ISO-8859-1 can express, and Japanese ones, which it
  // cannot; the second page is plain ASCII and has neither. Opening must work in all three.
  for (const char* codePage : {"UTF-8", "ANSI_X3.4-1968", "ISO-8859-1"}) {
    SCOPED_TRACE(codePage);
    SetNameCodePage(codePage);
    TAVProbe probe;
    ASSERT_TRUE(probe.OpenFile(path)) << probe.LastError();
    EXPECT_EQ(probe.FileSize(), SizeOfFile(path));
    // The description must show the name as the caller gave it, whatever form was used to open the
    // file.
    EXPECT_EQ(InfoLines(probe.GetFormatInfoText())[0], "File Name: " + path);
    ASSERT_TRUE(probe.DecodeNextFrame(-1)) << probe.LastError();
    TBitmap24 bitmap;
    EXPECT_TRUE(probe.GetBitmap(bitmap));
    EXPECT_EQ(bitmap.Width(), 320);
  }
  SetNameCodePage(saved);
}

TEST(ProbeInfo, MissingLibrariesAreAProgrammingError) {
  // Just one library is missing in each round, so the message has to name that one.
  const std::pair<TLibraryKind, const char*> cases[] = {{lkAVCodec, "LibAVCodec not loaded."},
                                                        {lkAVFormat, "LibAVFormat not loaded."},
                                                        {lkAVUtil, "LibAVUtil not loaded."},
                                                        {lkSwScale, "LibSwScale not loaded."}};
  for (const auto& [kind, text] : cases) {
    // The probe is made while everything is still loaded, so it has to notice a library that goes
    // away later.
    TAVProbe probe;
    FFLoader().UnloadLib(kind);
    EXPECT_FALSE(probe.LibrariesLoaded());
    try {
      probe.OpenFile(FixturePath("h264_aac.mp4"));
      // Reached only if OpenFile returns. A missing library must raise an exception, unlike a bad
      // file or format, which gives false and a last error.
      ADD_FAILURE() << "no failure raised for " << text;
    } catch (const FFmpegException& e) {
      EXPECT_STREQ(e.what(), text);
    }
    EXPECT_THROW(probe.AttachContext(nullptr), FFmpegException);
    // Loads the library again before the next round, which expects just its own one to be missing.
    // The open below shows that the probe made before the unloading works again.
    EXPECT_TRUE(probe.LoadLibraries());
    EXPECT_TRUE(probe.LibrariesLoaded());
    EXPECT_TRUE(probe.OpenFile(FixturePath("h264_aac.mp4"))) << probe.LastError();
  }
}

// A context made by hand: what a demuxer could leave behind that no real file here has.
TEST(ProbeInfo, AttachedContextRepairsTimeBaseAndComputesAspectRatio) {
  TInputContextPtr ic(avformat_alloc_context());
  ASSERT_TRUE(ic);
  // The third column is the time base expected afterwards: a zero denominator takes the value of
  // the numerator, 25/0 becoming 25/25, or 1 when the numerator is zero as well. A valid one stays
  // as it is. For the second row the shape is 320 * 4 / (240 * 3) = 16/9; an unknown pixel shape
  // gives 0.
  const struct {
    AVRational timeBase;
    AVRational sar;
    AVRational repaired;
    float dar;
  } streams[] = {
      {{25, 0}, {0, 1}, {25, 25}, 0.0f},          // unknown aspect ratio
      {{0, 0}, {4, 3}, {0, 1}, 16.0f / 9.0f},     // 4:3 pixels of a 320x240 picture
      {{1, 90000}, {1, 1}, {1, 90000}, 4.0f / 3.0f},
  };
  for (const auto& s : streams) {
    // The context owns its streams, so they are released with it and not one by one.
    AVStream* st = avformat_new_stream(ic.get(), nullptr);
    ASSERT_TRUE(st);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_MPEG4;
    st->codecpar->width = 320;
    st->codecpar->height = 240;
    st->codecpar->sample_aspect_ratio = s.sar;
    st->time_base = s.timeBase;
    // Both are counts of ticks, so they must come back unchanged as raw values even where the time
    // base is repaired.
    st->start_time = 50;
    st->duration = 100;
  }
  TAVProbe probe;
  probe.AttachContext(ic.get());
  EXPECT_EQ(probe.StreamCount(), 3);
  EXPECT_EQ(probe.VideoStreamCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TVideoStreamInfo info;
    ASSERT_TRUE(probe.GetVideoStreamInfoByIndex(i, info)) << probe.LastError();
    // Read from the context itself and not from the probe: the repair is written into the caller's
    // streams.
    EXPECT_EQ(ic->streams[i]->time_base.num, streams[i].repaired.num);
    EXPECT_EQ(ic->streams[i]->time_base.den, streams[i].repaired.den);
    EXPECT_NEAR(info.DisplayAspectRatio, streams[i].dar, 1e-5);
    EXPECT_EQ(info.StartTimeRaw, 50);
    EXPECT_EQ(info.DurationRaw, 100);
    EXPECT_EQ(info.CodecName.rfind("mpeg4(", 0), 0u);
  }
  TVideoStreamInfo first;
  ASSERT_TRUE(probe.GetVideoStreamInfoByIndex(0, first));
  EXPECT_EQ(first.StartTime, 50000000);  // 50 ticks of 25/25 s after the repair
  // The description copes with a context that has no reader and no name.
  const std::string text = probe.GetFormatInfoText();
  EXPECT_EQ(InfoLines(text)[0], "File Name: ");
  // Without a reader there is neither a stream id nor a language between the index and the time
  // base.
  EXPECT_NE(text.find("Stream #2, 1/90000: Video: mpeg4"), std::string::npos) << text;
  // Attaching null detaches the context and leaves the probe closed.
  probe.AttachContext(nullptr);
  EXPECT_FALSE(probe.IsOpen());
}

TEST(ProbeInfo, AttachedContextIsReadOnlyAndStaysOpen) {
  AVFormatContext* raw = nullptr;
  ASSERT_EQ(OpenInputFile(&raw, LibraryNameOf(FixturePath("h264_aac.mp4")), nullptr, nullptr), 0);
  // From here the context belongs to this test and not to the probe, which matters for the end of
  // the test.
  TInputContextPtr ic(raw);
  ASSERT_GE(avformat_find_stream_info(ic.get(), nullptr), 0);

  TAVProbe probe;
  probe.AttachContext(ic.get());
  EXPECT_TRUE(probe.IsOpen());
  EXPECT_EQ(probe.VideoStreamCount(), 1);
  // The probe was given no path, so the size has to come from the attached context.
  EXPECT_EQ(probe.FileSize(), SizeOfFile(FixturePath("h264_aac.mp4")));
  EXPECT_NE(probe.GetFormatInfoText().find("Duration: 00:00:02.000"), std::string::npos);
  // The two rounds try the two calls that would move the owner's reading position: seeking first,
  // then decoding.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (attempt == 0)
        probe.Seek(0, 0);
      else
        probe.DecodeNextFrame(-1);
      ADD_FAILURE() << "no failure raised";
    } catch (const FFmpegException& e) {
      EXPECT_STREQ(e.what(), "file cannot be seeked, handle is readonly.");
    }
    // The message is stored as well as thrown, so code that reads only the last error sees it too.
    EXPECT_EQ(probe.LastError(), "file cannot be seeked, handle is readonly.");
  }
  // For an attached context closing only lets go of it.
  probe.CloseFile();
  EXPECT_FALSE(probe.IsOpen());
  // The owner's context is still whole.
  TPacketPtr packet = MakePacket();
  // Reading a packet needs both the context and its open input, so this would fail if closing the
  // probe had closed either.
  EXPECT_GE(av_read_frame(ic.get(), packet.get()), 0);
}

}  // namespace
