// Every profile of the shipped catalogue converts the fixture clips (a video profile two clips with pictures, one
// of whose pictures start after its sound; a sound-only profile a music file and a clip with pictures), and each
// output holds what the profile promises: container, codecs, picture size and rate, sample rate and channels,
// as ffprobe reads them; GStreamer reads the first output too. Each profile is a test of its own, so the
// profiles convert side by side. Profiles whose encoding is slow (4K, or one more Full HD profile of a
// container and codec already converted in full) convert the first 0.4 s of the first clip only. Last, the
// profiles of today's codecs take the sources their encoders dislike, videos of a variable frame rate and
// recordings of real phones.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "common/TestSupport.h"
#include "engine/TranscodeTestSupport.h"
#include "model/ProfileCatalogue.h"

namespace {
// What a profile writes, as ffprobe names it.
struct TWrites {
  const char* Profile;
  const char* Format;  // the container
  const char* Video;   // nullptr: sound only
  const char* Tag;     // the video's codec tag, where it tells encoders apart ("" not checked)
  int Width, Height;
  double Fps;  // 25: the clips' own rate
  const char* Audio;
  int SampleRate, Channels;
  int Flags = 0;
};
constexpr int Short = 1;        // only the first 0.4 s of the first clip
constexpr int NoGStreamer = 2;  // GStreamer has no reader for the container

const TWrites kCatalogue[] = {
    {"MPEG-1 Video", "mpeg", "mpeg1video", "", 352, 288, 25, "mp2", 44100, 2},
    {"MPEG-2 Video", "mpeg", "mpeg2video", "", 720, 576, 25, "mp2", 48000, 2},
    {"VCD PAL", "mpeg", "mpeg1video", "", 352, 288, 25, "mp2", 44100, 2},
    {"VCD NTSC", "mpeg", "mpeg1video", "", 352, 240, 29.97, "mp2", 44100, 2},
    {"SVCD PAL", "mpeg", "mpeg2video", "", 480, 576, 25, "mp2", 44100, 2},
    {"SVCD NTSC", "mpeg", "mpeg2video", "", 480, 480, 29.97, "mp2", 44100, 2},
    {"DVD PAL (VOB)", "mpeg", "mpeg2video", "", 720, 576, 25, "ac3", 48000, 2},
    {"DVD NTSC (VOB)", "mpeg", "mpeg2video", "", 720, 480, 29.97, "ac3", 48000, 2},
    {"MPEG-2 Transport Stream", "mpegts", "mpeg2video", "", 720, 576, 25, "mp2", 48000, 2},
    {"HD MPEG-2 Video", "mpeg", "mpeg2video", "", 1280, 720, 25, "mp2", 48000, 2},
    {"HD MPEG-TS (H.264)", "mpegts", "h264", "", 1280, 720, 25, "aac", 48000, 2},
    {"HD VOB (MPEG-2)", "mpeg", "mpeg2video", "", 1280, 720, 25, "ac3", 48000, 2},
    {"iPod Video (H.264)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 320, 240, 25, "aac", 44100, 2},
    {"iPod Classic (MPEG-4)", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 320, 240, 25, "aac", 44100, 2},
    {"iPod nano", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 320, 240, 25, "aac", 44100, 2},
    {"iPod nano (Wide)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 376, 240, 25, "aac", 44100, 2},
    {"iPod touch", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 480, 320, 25, "aac", 44100, 2},
    {"iPod touch (MPEG-4)", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 480, 320, 25, "aac", 44100, 2},
    {"iPhone", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 480, 320, 25, "aac", 44100, 2},
    {"Apple TV", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 1280, 720, 25, "aac", 48000, 2},
    {"PSP Video", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 320, 240, 29.97, "aac", 48000, 2},
    {"PSP Video (Wide)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 480, 272, 29.97, "aac", 48000, 2},
    {"PS3 Video", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 720, 480, 25, "aac", 48000, 2},
    {"PS3 HD Video", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 1280, 720, 25, "aac", 48000, 2},
    {"Xbox 360 (AVI)", "avi", "mpeg4", "xvid", 640, 480, 25, "mp3", 48000, 2},
    {"Xbox 360 (WMV)", "asf", "wmv2", "WMV2", 640, 480, 25, "wmav2", 44100, 2},
    {"Zune", "asf", "wmv2", "WMV2", 320, 240, 25, "wmav2", 44100, 2},
    {"Zune HD", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 480, 272, 25, "aac", 44100, 2},
    {"BlackBerry", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 480, 360, 25, "aac", 44100, 2},
    {"Archos", "avi", "mpeg4", "xvid", 720, 480, 25, "mp3", 44100, 2},
    {"iRiver", "avi", "mpeg4", "xvid", 320, 240, 25, "mp3", 44100, 2},
    {"Creative Zen", "asf", "wmv2", "WMV2", 320, 240, 25, "wmav2", 44100, 2},
    {"Sony Walkman", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 320, 240, 25, "aac", 44100, 2},
    {"Palm", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 320, 240, 25, "aac", 44100, 2},
    {"Pocket PC", "asf", "wmv2", "WMV2", 320, 240, 25, "wmav2", 44100, 2},
    {"Dell Axim", "asf", "wmv2", "WMV2", 320, 240, 25, "wmav2", 44100, 2},
    {"HP iPAQ", "asf", "wmv2", "WMV2", 320, 240, 25, "wmav2", 44100, 2},
    {"Mobile Phone (3GP)", "mov,mp4,m4a,3gp,3g2,mj2", "h263", "", 176, 144, 15, "aac", 8000, 1},
    {"Mobile Phone (MP4)", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 320, 240, 25, "aac", 44100, 2},
    {"Android Phone", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 480, 320, 25, "aac", 44100, 2},
    {"AVI (DivX)", "avi", "mpeg4", "DIVX", 640, 480, 25, "mp3", 44100, 2},
    {"AVI (Xvid)", "avi", "mpeg4", "xvid", 640, 480, 25, "mp3", 44100, 2},
    {"HD AVI", "avi", "mpeg4", "xvid", 1280, 720, 25, "ac3", 48000, 2},
    {"WMV", "asf", "wmv2", "WMV2", 640, 480, 25, "wmav2", 44100, 2},
    {"HD WMV", "asf", "wmv2", "WMV2", 1280, 720, 25, "wmav2", 48000, 2},
    {"ASF", "asf", "msmpeg4v3", "MP43", 320, 240, 25, "wmav2", 44100, 2},
    {"HD ASF", "asf", "msmpeg4v3", "MP43", 1280, 720, 25, "wmav2", 48000, 2},
    {"FLV", "flv", "flv1", "", 320, 240, 25, "mp3", 44100, 2},
    {"F4V (H.264)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 640, 360, 25, "aac", 44100, 2},
    {"SWF", "swf", "flv1", "", 320, 240, 25, "mp3", 22050, 2, NoGStreamer},
    {"MOV (QuickTime)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 640, 480, 25, "aac", 44100, 2},
    {"HD MOV", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 1280, 720, 25, "aac", 48000, 2},
    {"MP4 (H.264)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 640, 480, 25, "aac", 44100, 2},
    {"MP4 (MPEG-4)", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 640, 480, 25, "aac", 44100, 2},
    {"HD MP4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 1280, 720, 25, "aac", 48000, 2},
    {"M4V (iTunes)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 640, 480, 25, "aac", 44100, 2},
    {"MKV (Matroska)", "matroska,webm", "h264", "", 640, 480, 25, "vorbis", 44100, 2},
    {"HD MKV", "matroska,webm", "h264", "", 1280, 720, 25, "ac3", 48000, 2},
    {"3GP (MPEG-4)", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 320, 240, 25, "aac", 44100, 2},
    {"3G2", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 176, 144, 15, "aac", 22050, 1},
    {"DV PAL (AVI)", "avi", "dvvideo", "dvsd", 720, 576, 25, "pcm_s16le", 48000, 2},
    {"RealVideo 1.0", "rm", "rv10", "RV10", 320, 240, 25, "ac3", 44100, 2},
    {"RealVideo 2.0", "rm", "rv20", "RV20", 320, 240, 25, "ac3", 44100, 2},
    {"Ogg Theora", "ogg", "theora", "", 640, 480, 25, "vorbis", 44100, 2},
    {"MP3 Audio", "mp3", nullptr, "", 0, 0, 0, "mp3", 44100, 2},
    {"AAC Audio", "aac", nullptr, "", 0, 0, 0, "aac", 44100, 2},
    {"M4A Audio (iTunes)", "mov,mp4,m4a,3gp,3g2,mj2", nullptr, "", 0, 0, 0, "aac", 44100, 2},
    {"AC3 Audio", "ac3", nullptr, "", 0, 0, 0, "ac3", 48000, 2},
    {"WAV Audio", "wav", nullptr, "", 0, 0, 0, "pcm_s16le", 44100, 2},
    {"WMA Audio", "asf", nullptr, "", 0, 0, 0, "wmav2", 44100, 2},
    {"FLAC Audio", "flac", nullptr, "", 0, 0, 0, "flac", 44100, 2},
    {"Ogg Vorbis Audio", "ogg", nullptr, "", 0, 0, 0, "vorbis", 44100, 2},
    {"MKA Audio", "matroska,webm", nullptr, "", 0, 0, 0, "vorbis", 44100, 2},
    {"AIFF Audio", "aiff", nullptr, "", 0, 0, 0, "pcm_s16be", 44100, 2},
    {"MP2 Audio", "mp3", nullptr, "", 0, 0, 0, "mp2", 44100, 2},
    {"HD MP4 1080p", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1", 1920, 1080, 25, "aac", 48000, 2},
    {"4K MP4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1", 3840, 2160, 25, "aac", 48000, 2, Short},
    {"HEVC MP4 1080p", "mov,mp4,m4a,3gp,3g2,mj2", "hevc", "hvc1", 1920, 1080, 25, "aac", 48000, 2, Short},
    {"HEVC MP4 4K", "mov,mp4,m4a,3gp,3g2,mj2", "hevc", "hvc1", 3840, 2160, 25, "aac", 48000, 2, Short},
    {"HEVC MKV 1080p", "matroska,webm", "hevc", "", 1920, 1080, 25, "aac", 48000, 2},
    {"HEVC MKV 4K", "matroska,webm", "hevc", "", 3840, 2160, 25, "aac", 48000, 2, Short},
    {"WebM VP9 720p", "matroska,webm", "vp9", "", 1280, 720, 25, "opus", 48000, 2},
    {"WebM VP9 1080p", "matroska,webm", "vp9", "", 1920, 1080, 25, "opus", 48000, 2, Short},
    {"AV1 MP4", "mov,mp4,m4a,3gp,3g2,mj2", "av1", "av01", 1920, 1080, 25, "aac", 48000, 2},
    {"AV1 MKV", "matroska,webm", "av1", "", 1920, 1080, 25, "opus", 48000, 2},
    {"AV1 WebM", "matroska,webm", "av1", "", 1920, 1080, 25, "opus", 48000, 2},
    {"iPhone (1080p)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1", 1920, 1080, 25, "aac", 48000, 2, Short},
    {"iPad (1080p)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1", 1920, 1080, 25, "aac", 48000, 2, Short},
    {"Android Phone (1080p)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1", 1920, 1080, 25, "aac", 48000, 2, Short},
    {"Android Tablet (1080p)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1", 1920, 1080, 25, "aac", 48000, 2, Short},
    {"Smart TV (1080p)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1", 1920, 1080, 25, "aac", 48000, 2, Short},
    {"Smart TV (4K)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1", 3840, 2160, 25, "aac", 48000, 2, Short},
    {"YouTube 1080p", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1", 1920, 1080, 25, "aac", 48000, 2, Short},
    {"YouTube 4K", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1", 3840, 2160, 25, "aac", 48000, 2, Short},
    {"Vimeo 1080p", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1", 1920, 1080, 25, "aac", 48000, 2, Short},
    {"Vertical Video (1080x1920)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1", 1080, 1920, 25, "aac", 48000, 2, Short},
    {"Opus Audio", "ogg", nullptr, "", 0, 0, 0, "opus", 48000, 2},
    {"M4A Audio (256 kbps AAC)", "mov,mp4,m4a,3gp,3g2,mj2", nullptr, "", 0, 0, 0, "aac", 48000, 2},
};

// What GStreamer's caps say of a codec as ffprobe names it (nullptr: the caps name a variant of the container
// rather than the codec, as for MPEG-4 Part 2, and are not compared).
const char* GStreamerCaps(const std::string& codec) {
  static const std::pair<const char*, const char*> caps[] = {
      {"h264", "video/x-h264"},         {"hevc", "video/x-h265"},          {"vp9", "video/x-vp9"},
      {"av1", "video/x-av1"},           {"mpeg1video", "mpegversion=(int)1"}, {"mpeg2video", "mpegversion=(int)2"},
      {"wmv2", "video/x-wmv"},          {"flv1", "video/x-flash-video"},  {"h263", "video/x-h263"},
      {"theora", "video/x-theora"},     {"aac", "mpegversion=(int)4"},    {"mp3", "layer=(int)3"},
      {"mp2", "layer=(int)2"},          {"vorbis", "audio/x-vorbis"},     {"opus", "audio/x-opus"},
      {"wmav2", "audio/x-wma"},         {"flac", "audio/x-flac"},
  };
  for (const auto& [name, text] : caps)
    if (codec == name) return text;
  return nullptr;
}

const TProfileCatalogue& Shipped() { return ShippedCatalogue(); }

std::vector<int> ProfileIndices() {
  std::vector<int> indices;
  for (int i = 0; i < Shipped().Count(); ++i) indices.push_back(i);
  return indices;
}

const TWrites* WritesOf(const std::string& profile) {
  for (const TWrites& w : kCatalogue)
    if (profile == w.Profile) return &w;
  return nullptr;
}

// "52_MP4_H_264" for profile 52 "MP4 (H.264)".
std::string TestName(const testing::TestParamInfo<int>& info) {
  std::string name = std::to_string(info.param);
  bool gap = true;
  for (const char c : Shipped().Profiles[static_cast<std::size_t>(info.param)].Name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (keep && gap) name += '_';
    if (keep) name += c;
    gap = !keep;
  }
  return name;
}

void ExpectWrites(const std::string& file, const TWrites& w, double duration) {
  SCOPED_TRACE(file);
  const TMediaFacts facts = ProbeMedia(file);
  ASSERT_TRUE(facts.Ok) << facts.Error;
  EXPECT_EQ(facts.Format, w.Format);
  if (!std::isnan(facts.Duration)) {  // a Flash file records none
    EXPECT_NEAR(facts.Duration, duration, 0.2);
  }
  ExpectStreams(facts, {w.Video ? w.Video : "", w.Tag, w.Width, w.Height, w.Fps, w.Audio, w.SampleRate, w.Channels});
}

bool AnyContains(const std::vector<std::string>& texts, const char* part) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

void ExpectGStreamerReads(const std::string& file, const TWrites& w, double duration) {
  SCOPED_TRACE("GStreamer: " + file);
  const TDiscovered found = Discover(file);
  ASSERT_TRUE(found.Ok) << found.Output;
  EXPECT_NEAR(found.Duration, duration, 0.2) << found.Output;
  ASSERT_EQ(found.Video.empty(), w.Video == nullptr) << found.Output;
  ASSERT_FALSE(found.Audio.empty()) << found.Output;
  if (w.Video) {
    EXPECT_EQ(found.Width, w.Width);
    EXPECT_EQ(found.Height, w.Height);
    if (const char* caps = GStreamerCaps(w.Video)) {
      EXPECT_TRUE(AnyContains(found.Video, caps)) << found.Output;
    }
  }
  if (const char* caps = GStreamerCaps(w.Audio)) {
    EXPECT_TRUE(AnyContains(found.Audio, caps)) << found.Output;
  }
}
}  // namespace

class EveryProfile : public testing::TestWithParam<int> {};

TEST_P(EveryProfile, ConvertsTheFixtureClips) {
  const TFormat& profile = Shipped().Profiles[static_cast<std::size_t>(GetParam())];
  const TWrites* writes = WritesOf(profile.Name);
  ASSERT_NE(writes, nullptr) << "the table does not say what \"" << profile.Name << "\" writes";
  using TSources = std::vector<std::pair<std::string, double>>;
  const TSources sources = (writes->Flags & Short)    ? TSources{{"tiny_h264_aac.mp4", 0.4}}
                           : profile.IsVideoProfile() ? TSources{{"tiny_h264_aac.mp4", 1.0}, {"tiny_wmv2_wma.asf", 1.0}}
                                                      : TSources{{"audio.mp3", 3.0}, {"tiny_h264_aac.mp4", 1.0}};
  std::string args = "--profile ";
  args += std::to_string(GetParam());
  if (writes->Flags & Short) args += " --clip 0:0:0,0:0:0.4";
  for (const auto& source : sources) args.append(" ").append(ShellQuote(FixturePath(source.first)));
  const std::string dir = TempDir("profile");
  const TCliResult r = RunConvert(args, dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  ASSERT_EQ(r.Lines.size(), sources.size()) << r.Err;
  for (std::size_t i = 0; i < sources.size(); ++i) ExpectWrites(dir + "/" + r.Lines[i], *writes, sources[i].second);
  if (!(writes->Flags & NoGStreamer)) ExpectGStreamerReads(dir + "/" + r.Lines[0], *writes, sources[0].second);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryProfile, testing::ValuesIn(ProfileIndices()), TestName);

TEST(EveryProfileTable, NamesEachProfileOfTheCatalogueOnce) {
  std::vector<std::string> names;
  for (const TFormat& f : Shipped().Profiles) names.push_back(f.Name);
  for (const TWrites& w : kCatalogue) {
    EXPECT_EQ(std::count(names.begin(), names.end(), w.Profile), 1) << w.Profile;
    const auto at = std::find(names.begin(), names.end(), w.Profile);
    if (at != names.end()) {
      EXPECT_EQ(w.Video != nullptr, Shipped().Profiles[static_cast<std::size_t>(at - names.begin())].IsVideoProfile())
          << w.Profile;
    }
  }
  EXPECT_EQ(std::size(kCatalogue), names.size());
}

namespace {
// One entry of ffprobe's stream section for the first video stream ("pix_fmt", "profile").
std::string VideoEntryOf(const std::string& file, const std::string& entry) {
  std::string value = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=" + entry +
                                 " -of csv=p=0 " + ShellQuote(file) + " 2>&1");
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}
}  // namespace

// Sources that today's encoders dislike: an odd picture size, 4:4:4, 10-bit 4:2:0 from a phone and 10-bit
// 4:2:2 from an editing program become even-sized 8-bit 4:2:0 pictures; 5.1 sound stays 5.1 in AAC and Opus.
TEST(TodaysProfiles, TakeTheSourcesTheirEncodersDislike) {
  const struct {
    const char* Profile;
    const char* Source;
    const char* Options;
    const char* Video;  // nullptr: sound only
    int Width, Height;
    const char* Audio;  // nullptr: the source has none
    int Channels;
  } cases[] = {
      {"AV1 MKV", "odd_321x241_yuv420p.mkv", "--size keep", "av1", 320, 240, nullptr, 0},
      {"HEVC MP4 1080p", "odd_321x241.mp4", "--size keep", "hevc", 320, 240, "aac", 2},  // 4:4:4
      {"HD MP4 1080p", "hevc10_aac.mp4", "--size keep", "h264", 320, 180, "aac", 2},
      {"WebM VP9 720p", "prores422_10.mov", "--size keep", "vp9", 320, 180, "opus", 2},
      {"HEVC MKV 1080p", "surround51.mp4", "--size keep --channels 6", "hevc", 320, 240, "aac", 6},
      {"Opus Audio", "surround51.mp4", "--channels 6", nullptr, 0, 0, "opus", 6},
      {"M4A Audio (256 kbps AAC)", "surround51.mp4", "--channels 6", nullptr, 0, 0, "aac", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Profile) + " from " + c.Source);
    const std::string dir = TempDir("difficult");
    const TCliResult r = RunConvert("--profile " + ShellQuote(c.Profile) + " --clip 0:0:0,0:0:0.5 " + c.Options + " " +
                                        ShellQuote(FixturePath(c.Source)),
                                    dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(r.Lines.size(), 1u) << r.Err;
    const std::string output = dir + "/" + r.Lines[0];
    const TMediaFacts facts = ProbeMedia(output);
    ASSERT_TRUE(facts.Ok) << facts.Error;
    const TStreamFacts* video = facts.First("video");
    ASSERT_EQ(video != nullptr, c.Video != nullptr);
    if (video) {
      EXPECT_EQ(video->Codec, c.Video);
      EXPECT_EQ(video->Width, c.Width);
      EXPECT_EQ(video->Height, c.Height);
      EXPECT_EQ(VideoEntryOf(output, "pix_fmt"), "yuv420p");
    }
    const TStreamFacts* audio = facts.First("audio");
    ASSERT_EQ(audio != nullptr, c.Audio != nullptr);
    if (audio) {
      EXPECT_EQ(audio->Codec, c.Audio);
      EXPECT_EQ(audio->Channels, c.Channels);
      EXPECT_EQ(audio->SampleRate, 48000);
    }
  }
}

namespace {
// The time of the last picture of the first video stream, in seconds; -1 when there is none.
double LastPictureTime(const std::string& file) {
  const std::string times = RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 " +
                                       ShellQuote(file) + " 2>/dev/null");
  double last = -1;
  std::size_t start = 0;
  while (start < times.size()) {
    std::size_t end = times.find('\n', start);
    if (end == std::string::npos) end = times.size();
    const std::string line = times.substr(start, end - start);
    if (!line.empty() && line != "N/A") last = std::max(last, std::atof(line.c_str()));
    start = end + 1;
  }
  return last;
}
}  // namespace

// A phone lowers its frame rate in dim light (the fixture: 30 pictures a second, then 10 from 0.25 s on). The
// pictures stay in time: an MPEG-4 profile writes the source's nominal 30 a second, repeating pictures where
// the phone took fewer; a WebM profile keeps the pictures and their own times. Either way the last picture
// (0.9 s) comes when it did in the source.
TEST(TodaysProfiles, VariableFrameRateVideosStayInTime) {
  const struct {
    const char* Profile;
    const char* Video;
    int Pictures;  // 27 at a constant 30 a second up to 0.9 s; 15 as in the source
  } cases[] = {
      {"Android Phone (1080p)", "h264", 27},
      {"WebM VP9 720p", "vp9", 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Profile);
    const std::string dir = TempDir("vfr");
    const TCliResult r =
        RunConvert("--profile " + ShellQuote(c.Profile) + " --size keep " + ShellQuote(FixturePath("vfr_30_10.mp4")), dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(r.Lines.size(), 1u) << r.Err;
    const std::string output = dir + "/" + r.Lines[0];
    const TMediaFacts facts = ProbeMedia(output, true);
    ASSERT_TRUE(facts.Ok) << facts.Error;
    const TStreamFacts* video = facts.First("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Codec, c.Video);
    EXPECT_NEAR(video->FrameRate, 30, 0.01);
    EXPECT_NEAR(video->Frames, c.Pictures, 1);
    EXPECT_NEAR(LastPictureTime(output), 0.9, 0.07);
    const TStreamFacts* audio = facts.First("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_NEAR(facts.Duration, 1.0, 0.1);
  }
}

// Recordings of real phones into the profiles of today's phones: a 10-bit HDR HEVC video of an iPhone becomes
// 8-bit H.264 (High, not High 10, which phones and televisions do not play), a variable-rate 4K 60 video of an
// Android phone keeps its 60 pictures a second; both upright and padded into the profile's 1920x1080.
TEST(TodaysProfiles, ConvertRealPhoneRecordings) {
  SKIP_WITHOUT_MEDIA();
  const struct {
    const char* Profile;
    const char* Source;
    double Fps;
    int Pictures;
  } cases[] = {
      {"iPhone (1080p)", "mov_iphone14pro_hevc-main10-hlg_aac_rotate90_gps.mov", 30, 4},
      {"Android Phone (1080p)", "mp4_android-phone_h264_4k60_vfr_rotate90_aac.mp4", 60, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Profile) + " from " + c.Source);
    const std::string dir = TempDir("phone");
    const TCliResult r = RunConvert("--profile " + ShellQuote(c.Profile) + " " + ShellQuote(MediaPath(c.Source)), dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(r.Lines.size(), 1u) << r.Err;
    const std::string output = dir + "/" + r.Lines[0];
    const TMediaFacts facts = ProbeMedia(output, true);
    ASSERT_TRUE(facts.Ok) << facts.Error;
    ExpectStreams(facts, {"h264", "avc1", 1920, 1080, c.Fps, "aac", 48000, 2});
    const TStreamFacts* video = facts.First("video");
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(video->Frames, c.Pictures, 1);
    EXPECT_EQ(VideoEntryOf(output, "pix_fmt"), "yuv420p");
    EXPECT_EQ(VideoEntryOf(output, "profile"), "High");
    // Upright: the portrait picture (608 wide) stands between black bands at the left and the right.
    EXPECT_LT(FirstPictureMean(output, 0, 0, 600, 1080).Grey(), 20);
    EXPECT_LT(FirstPictureMean(output, 1320, 0, 1920, 1080).Grey(), 20);
    EXPECT_GT(FirstPictureMean(output, 700, 100, 1220, 980).Grey(), 20);
  }
}
