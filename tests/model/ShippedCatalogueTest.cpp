// The catalogue that ships in data/format.dat: it loads, every profile is consistent with its own lists,
// and every codec and container it leads to exists in the FFmpeg build the program runs on.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "common/TestSupport.h"
#include "engine/CodecNames.h"
#include "model/OptionBuilder.h"
#include "model/OutputSettings.h"
#include "model/ProfileCatalogue.h"
#include "model/Task.h"

namespace {
// The catalogue is read on the first call and then shared by every test, so it is handed out
// const. Tests that pass a catalogue to ApplyProfileToTask work on their own copy.
const TProfileCatalogue& Shipped() {
  static const TProfileCatalogue catalogue = [] {
    TProfileCatalogue c;
    c.LoadBuiltIn(SourceDir() + "/data/format.dat");
    return c;
  }();
  return catalogue;
}

// The encoder the engine opens for a codec name (older and short names resolved), if this build has it and
// it opens without being asked for as experimental.
bool HasEncoder(const std::string& codec) {
  const AVCodec* c = FindEncoderByName(codec);
  // The null test has to come first, because the flags are read through the pointer. An encoder
  // flagged experimental counts as absent: FFmpeg refuses to open it unless the caller relaxes the
  // compliance level.
  return c != nullptr && !(c->capabilities & AV_CODEC_CAP_EXPERIMENTAL);
}

// Changes only the letters A to Z and so does not depend on the locale. The text is taken by
// value, which leaves the caller's string as it was.
std::string LowerCaseText(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

// A made-up source that suits the profile: sound in every case, pictures only for a video profile.
// The fields a probe would fill are set by hand here.
TTree SourceFor(const TFormat& f, int index) {
  TTree t = NewSourceTask(index, f.IsVideoProfile() ? "/v/source.mp4" : "/v/source.wav");
  t.HasAudio = true;
  t.HasVideo = f.IsVideoProfile();
  t.SourceWidth = 320;
  t.SourceHeight = 240;
  t.Duration = 10000000;
  return t;
}

// The codec that a profile's output is written with, as the engine chooses it.
AVCodecID CodecOf(const std::string& named, const AVOutputFormat* format, AVMediaType kind) {
  if (!named.empty()) {
    const AVCodec* c = FindEncoderByName(named);
    // A name that cannot be resolved gives AV_CODEC_ID_NONE instead of falling back to the
    // container's default. A misspelt codec therefore never passes for the default one.
    return c ? c->id : AV_CODEC_ID_NONE;
  }
  return kind == AVMEDIA_TYPE_VIDEO ? format->video_codec : format->audio_codec;
}

// Runs the path from profile to output options: a matching source, the profile applied to it, then
// the options built for the folder /out. Failures are recorded without stopping, so the options
// come back even when a step failed.
TOutputOptions OutputOf(TProfileCatalogue& c, int index) {
  TTree t = SourceFor(c.Profiles[static_cast<std::size_t>(index)], index);
  EXPECT_TRUE(ApplyProfileToTask(t, c, index));
  TRunSettings run;
  run.OutputDir = "/out";
  TOutputOptions o;
  EXPECT_TRUE(BuildOutputOptions(t, run, o));
  return o;
}

// The container named in the options wins; without one, FFmpeg guesses it from the extension of
// the output file. The result is null when nothing matches, so callers test it before use. It
// points to FFmpeg's own static data and is not freed.
const AVOutputFormat* FormatOf(const TOutputOptions& o) {
  return o.FileFormat.empty() ? av_guess_format(nullptr, o.FileName.c_str(), nullptr)
                              : av_guess_format(o.FileFormat.c_str(), nullptr, nullptr);
}
}  // namespace

TEST(ShippedCatalogue, LoadsWithTheExpectedShape) {
  const TProfileCatalogue& c = Shipped();
  EXPECT_GE(c.Count(), 45);
  // Straight after loading, the catalogue holds built-in profiles and nothing else.
  EXPECT_EQ(c.BuiltInCount, c.Count());
  // The icon names a profile may use. A profile with a new icon needs its name added here, or the
  // test fails.
  const std::set<std::string> icons = {
      "ICON3GP",        "ICON3GP2",      "ICONAAC",        "ICONAC3",        "ICONAIFF",       "ICONAPE",
      "ICONAPPLETV",    "ICONARCHOS",    "ICONASF",        "ICONAV",         "ICONAVI",        "ICONBLACKBERRY",
      "ICONDELL",       "ICONDV",        "ICONF4V",        "ICONFLAC",       "ICONFLV",        "ICONGPHONE",
      "ICON4KHEVC",     "ICON4KMP4",     "ICONAV1",        "ICONHEVC",       "ICONIPAD",       "ICONOPUS",
      "ICONSMARTPHONE", "ICONSMARTTV",   "ICONTABLET",     "ICONVERTICAL",   "ICONVIDEOSITE",  "ICONWEBM",
      "ICONHDASF",      "ICONHDAVI",     "ICONHDMOV",      "ICONHDMP4",      "ICONHDMPG",      "ICONHDTS",
      "ICONHDVOB",      "ICONHDWMV",     "ICONHP",         "ICONIPHONE",     "ICONIPODCLASSIC", "ICONIPODNANO",
      "ICONIPODNANOD",  "ICONIPODTOUCH", "ICONIPODTOUCHB", "ICONIPODVIDEO",  "ICONIRIVER",     "ICONM4A",
      "ICONM4V",        "ICONMKA",       "ICONMKV",        "ICONMOBILEPHONE", "ICONMOV",       "ICONMP3",
      "ICONMP4",        "ICONMPEG1",     "ICONMPEG2",      "ICONNDS",        "ICONOGG",        "ICONPALM",
      "ICONPOCKETPC",   "ICONPS3",       "ICONPSP",        "ICONSWF",        "ICONVOB",        "ICONWALKMAN",
      "ICONWAV",        "ICONWMA",       "ICONWMV",        "ICONXBOX",       "ICONZEN",        "ICONZUNE"};
  std::set<std::string> names;
  // Starts below both valid categories, so the first profile passes the order check. Categories
  // may repeat but not fall: 1, 1, 2 passes, while 1, 2, 1 fails at the third profile.
  int previousCategory = 0;
  for (const TFormat& f : c.Profiles) {
    SCOPED_TRACE(f.Name);
    // insert reports false in its second member when the name is already in the set. FixtureTask
    // picks profiles by name, which needs names to be unique.
    EXPECT_TRUE(names.insert(f.Name).second) << "names are unique";
    EXPECT_TRUE(f.categoryid == 1 || f.categoryid == 2);
    EXPECT_GE(f.categoryid, previousCategory);
    previousCategory = f.categoryid;
    EXPECT_TRUE(icons.count(f.IconName)) << f.IconName;
    EXPECT_EQ(f.Extension.front(), '.');
    // The tests below compare extensions exactly, so ".MP4" would not be found as ".mp4".
    EXPECT_EQ(f.Extension, LowerCaseText(f.Extension));
    EXPECT_FALSE(f.Description.empty());
    EXPECT_EQ(f.Description.find('&'), std::string::npos);  // "&" would vanish from the drawn texts
    // Width and height are either both 0 or both set: 0 by 0 passes, 320 by 0 does not.
    EXPECT_EQ(f.Width == 0, f.Height == 0);
    // The sound values must be set for video profiles as well. A frame rate of 0, by contrast, is
    // a valid choice and is not refused here.
    EXPECT_GT(f.Sample_Rate, 0);
    EXPECT_GT(f.Audio_Bitrate, 0);
    EXPECT_GT(f.Channels, 0);
  }
}

TEST(ShippedCatalogue, OffersTheProfilesUsersLookFor) {
  const TProfileCatalogue& c = Shipped();
  auto has = [&](auto predicate) { return std::any_of(c.Profiles.begin(), c.Profiles.end(), predicate); };
  // Finds a piece anywhere in the name of a video profile, case included. "HD" is found in "HD VOB
  // (MPEG-2)", for example. A sound profile with a fitting name does not count.
  auto named = [&](const char* piece) {
    return has([&](const TFormat& f) { return f.Name.find(piece) != std::string::npos && f.IsVideoProfile(); });
  };
  for (const char* device : {"iPod", "iPhone", "Apple TV", "PSP", "PS3", "Xbox 360", "Zune", "BlackBerry", "Archos",
                             "iRiver", "Creative Zen", "Walkman", "Palm", "Pocket PC", "Mobile Phone", "VCD", "SVCD",
                             "DVD", "DivX", "Xvid", "HD"})
    EXPECT_TRUE(named(device)) << device;
  // Without a sub type any profile with the extension will do. With one, the comparison is exact.
  auto video = [&](const char* ext, const char* subType = nullptr) {
    return has([&](const TFormat& f) {
      return f.Extension == ext && f.IsVideoProfile() && (!subType || f.SubType == subType);
    });
  };
  auto audio = [&](const char* ext) {
    return has([&](const TFormat& f) { return f.Extension == ext && !f.IsVideoProfile(); });
  };
  EXPECT_TRUE(video(".mpg", "mpg1"));
  EXPECT_TRUE(video(".mpg", "mpg2"));
  // The sub type is four characters long, so the space at its end is part of the value.
  EXPECT_TRUE(video(".mp4", "PS3 "));
  for (const char* ext : {".vob", ".ts", ".avi", ".wmv", ".asf", ".flv", ".swf", ".mov", ".mp4", ".mkv", ".3gp",
                          ".3g2", ".rm10", ".rm20"})
    EXPECT_TRUE(video(ext)) << ext;
  // DV for editing programs: DV pictures with plain sound, in AVI (a raw DV stream demands sound and pictures in
  // lock step, which ordinary sources do not give).
  EXPECT_TRUE(has([](const TFormat& f) { return f.IsVideoProfile() && f.VideoEncoder == "dvvideo"; }));
  for (const char* ext : {".mp3", ".aac", ".m4a", ".ac3", ".wav", ".wma", ".flac", ".ogg", ".mka", ".aiff", ".mp2"})
    EXPECT_TRUE(audio(ext)) << ext;
  EXPECT_TRUE(has([](const TFormat& f) { return f.VideoEnclist.find("divx") != std::string::npos; }));
}

TEST(ShippedCatalogue, EveryDefaultIsAnItemOfItsOwnLists) {
  // A copy, because the shared catalogue is const and applying a profile is done on a modifiable
  // one.
  TProfileCatalogue c = Shipped();
  for (int i = 0; i < c.Count(); ++i) {
    SCOPED_TRACE(c.Profiles[static_cast<std::size_t>(i)].Name);
    TTree t = SourceFor(c.Profiles[static_cast<std::size_t>(i)], i);
    TSettingBoxes b;
    // With the boxes passed in, applying the profile also fills them and selects its defaults. The
    // test of this profile cannot go on without them, hence ASSERT.
    ASSERT_TRUE(ApplyProfileToTask(t, c, i, &b));
    if (c.Profiles[static_cast<std::size_t>(i)].IsVideoProfile()) {
      // The size is compared as text, built from the size the task ended up with: 320 by 240 must
      // read "320*240".
      EXPECT_EQ(b.Video_size.Text(), std::to_string(t.Width) + "*" + std::to_string(t.Height));
      // An index of 0 or more means that the default was found among the items of the box.
      EXPECT_GE(b.video_quality.ItemIndex, 0);
      // A rate of 0 stands for the source's own rate, so an item has to be selected only for a
      // positive one.
      if (t.Frame_Rate > 0) {
        EXPECT_GE(b.Video_FrameRate.ItemIndex, 0);
      }
      EXPECT_GE(b.Video_Encoder.ItemIndex, 0);
    }
    // These four apply to both kinds of profile, since every source made by SourceFor has sound.
    EXPECT_GE(b.audio_quality.ItemIndex, 0);
    EXPECT_GE(b.Audio_SampleRate.ItemIndex, 0);
    EXPECT_GE(b.Channels.ItemIndex, 0);
    EXPECT_GE(b.Audio_Encoder.ItemIndex, 0);
  }
}

TEST(ShippedCatalogue, EveryProfileLeadsToCodecsAndContainersOfThisBuild) {
  TProfileCatalogue c = Shipped();
  for (int i = 0; i < c.Count(); ++i) {
    const TFormat& f = c.Profiles[static_cast<std::size_t>(i)];
    SCOPED_TRACE(f.Name);
    // Every encoder the lists offer, as the option builder names it.
    for (const std::string& e : SplitValueList(f.VideoEnclist)) {
      // "Default" names no encoder, so there is nothing to look up. What a profile without a named
      // codec leads to is checked below through the container.
      if (e != "Default") {
        EXPECT_TRUE(HasEncoder(VideoCodecForEncoder(e))) << e;
      }
    }
    // Video profiles have their sound encoders checked here too.
    for (const std::string& e : SplitValueList(f.AudioEnclist)) {
      if (e != "Default") {
        EXPECT_TRUE(HasEncoder(AudioCodecForEncoder(e))) << e;
      }
    }

    // The profile's own choice: the named codecs, or the container's defaults when none is named.
    const TOutputOptions o = OutputOf(c, i);
    const AVOutputFormat* format = FormatOf(o);
    // The container is read through this pointer below, so a null must end the test here.
    ASSERT_NE(format, nullptr) << o.FileName;
    if (f.IsVideoProfile()) {
      // An empty codec name leaves the choice to the container, so the encoder is looked up by the
      // container's default id. A given name goes through HasEncoder, which also turns down
      // experimental encoders.
      EXPECT_FALSE(o.DisableVideo);
      const bool found = o.VideoCodec.empty() ? avcodec_find_encoder(format->video_codec) != nullptr
                                              : HasEncoder(o.VideoCodec);
      EXPECT_TRUE(found) << format->name << " " << o.VideoCodec;
    } else {
      // A sound profile has to switch pictures off explicitly, or a container with a default video
      // codec could still be given a video stream.
      EXPECT_TRUE(o.DisableVideo);
    }
    const bool found = o.AudioCodec.empty() ? avcodec_find_encoder(format->audio_codec) != nullptr
                                            : HasEncoder(o.AudioCodec);
    EXPECT_TRUE(found) << format->name << " " << o.AudioCodec;
  }
}

// Settings files and saved profiles address the catalogue by position: the profiles of earlier versions keep
// theirs, and new ones come after them.
TEST(ShippedCatalogue, ProfilesOfEarlierVersionsKeepTheirPositions) {
  // Pairs of position and name, counted from 0. They are samples spread over the catalogue:
  // inserting or removing a profile before one of them shifts it and fails the test.
  const std::pair<int, const char*> anchors[] = {{0, "MPEG-1 Video"},  {11, "HD VOB (MPEG-2)"},
                                                 {12, "iPod Video (H.264)"}, {52, "MP4 (H.264)"},
                                                 {56, "MKV (Matroska)"}, {74, "MP2 Audio"}};
  const TProfileCatalogue& c = Shipped();
  for (const auto& [index, name] : anchors) {
    // Guards the indexing below. The last anchor, 74, needs at least 75 profiles, more than the 45
    // that the shape test asks for.
    ASSERT_LT(index, c.Count());
    EXPECT_EQ(c.Profiles[static_cast<std::size_t>(index)].Name, name) << index;
  }
}

namespace {
// What a profile writes by default: container, codecs and picture height.
struct TWritten {
  // Container is the short name of FFmpeg's muxer, not the file extension: an .mkv file is
  // "matroska" here. It stays empty when no container was found.
  std::string Name, Container;
  // AV_CODEC_ID_NONE stands both for no stream of that kind and for a codec name that could not be
  // resolved.
  AVCodecID Video = AV_CODEC_ID_NONE, Audio = AV_CODEC_ID_NONE;
  // Taken from the profile itself, not from the built options.
  int Height = 0;
  std::string Tag;
};

// Gives one entry per profile in catalogue order. TodaysProfilesKeepTheSourceSizeAndRateOnRequest
// pairs entry i with profile i, so no profile may be skipped or moved.
std::vector<TWritten> WhatTheCatalogueWrites() {
  std::vector<TWritten> all;
  TProfileCatalogue c = Shipped();
  for (int i = 0; i < c.Count(); ++i) {
    const TFormat& f = c.Profiles[static_cast<std::size_t>(i)];
    const TOutputOptions o = OutputOf(c, i);
    const AVOutputFormat* format = FormatOf(o);
    TWritten w;
    w.Name = f.Name;
    // Without a container the entry keeps its empty values but is still added, which keeps the
    // positions in step.
    if (format) {
      w.Container = format->name;
      // Left at AV_CODEC_ID_NONE for sound profiles, even when the container has a default video
      // codec such as cover pictures.
      if (!o.DisableVideo) w.Video = CodecOf(o.VideoCodec, format, AVMEDIA_TYPE_VIDEO);
      w.Audio = CodecOf(o.AudioCodec, format, AVMEDIA_TYPE_AUDIO);
    }
    w.Height = f.Height;
    w.Tag = o.VideoTag;
    all.push_back(w);
  }
  return all;
}
}  // namespace

TEST(ShippedCatalogue, OffersTodaysCodecsScreensAndSites) {
  const std::vector<TWritten> written = WhatTheCatalogueWrites();
  // All parts must match within one profile. A height of 0 means that any height will do.
  auto has = [&](const char* container, AVCodecID video, AVCodecID audio, int height = 0) {
    return std::any_of(written.begin(), written.end(), [&](const TWritten& w) {
      return w.Container == container && w.Video == video && w.Audio == audio && (!height || w.Height == height);
    });
  };
  const AVCodecID h264 = AV_CODEC_ID_H264, hevc = AV_CODEC_ID_HEVC, vp9 = AV_CODEC_ID_VP9, av1 = AV_CODEC_ID_AV1;
  const AVCodecID aac = AV_CODEC_ID_AAC, opus = AV_CODEC_ID_OPUS, none = AV_CODEC_ID_NONE;
  EXPECT_TRUE(has("mp4", h264, aac, 1080));
  EXPECT_TRUE(has("mp4", h264, aac, 2160));
  EXPECT_TRUE(has("mp4", hevc, aac, 1080));
  EXPECT_TRUE(has("mp4", hevc, aac, 2160));
  EXPECT_TRUE(has("matroska", hevc, aac, 1080));
  EXPECT_TRUE(has("matroska", hevc, aac, 2160));
  EXPECT_TRUE(has("webm", vp9, opus, 720));
  EXPECT_TRUE(has("webm", vp9, opus, 1080));
  EXPECT_TRUE(has("mp4", av1, aac));
  EXPECT_TRUE(has("matroska", av1, opus));
  EXPECT_TRUE(has("webm", av1, opus));
  // The one combination without pictures: AV_CODEC_ID_NONE for video requires a sound-only
  // profile.
  EXPECT_TRUE(has("opus", none, opus));
  const TProfileCatalogue& c = Shipped();
  // Sound in M4A at a high bit rate: at least 256000 and exactly 48000 Hz, both in the same
  // profile.
  EXPECT_TRUE(std::any_of(c.Profiles.begin(), c.Profiles.end(), [](const TFormat& f) {
    return f.Extension == ".m4a" && f.Audio_Bitrate >= 256000 && f.Sample_Rate == 48000;
  }));
  // HEVC in MPEG-4 files carries the tag Apple's players ask for.
  for (const TWritten& w : written)
    if (w.Video == hevc && w.Container == "mp4") {
      // Holds for every such profile, not just for one. Matroska files with HEVC are left out of
      // this check.
      EXPECT_EQ(w.Tag, "hvc1") << w.Name;
    }
  // H.264 and AAC for today's phones, tablets, televisions and video sites, in Full HD or better.
  for (const char* target : {"iPhone", "iPad", "Android Phone", "Android Tablet", "Smart TV", "YouTube", "Vimeo",
                             "Vertical"}) {
    // One fitting profile per target is enough, so smaller profiles for the same device may stand
    // beside it. An upright picture of 1080 by 1920 passes with its height of 1920.
    EXPECT_TRUE(std::any_of(written.begin(), written.end(), [&](const TWritten& w) {
      return w.Name.find(target) != std::string::npos && w.Video == h264 && w.Audio == aac && w.Height >= 1080;
    })) << target;
  }
}

// The profiles of today's codecs and screens start their sizes with "Keep Original", offer the frame rates
// of today's cameras and default to 48 kHz sound.
TEST(ShippedCatalogue, TodaysProfilesKeepTheSourceSizeAndRateOnRequest) {
  const TProfileCatalogue& c = Shipped();
  const std::vector<TWritten> written = WhatTheCatalogueWrites();
  int today = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const TWritten& w = written[i];
    const TFormat& f = c.Profiles[i];
    // Judged by what the profile really writes, container defaults included, and not by its name.
    const bool modernCodec = w.Video == AV_CODEC_ID_HEVC || w.Video == AV_CODEC_ID_VP9 || w.Video == AV_CODEC_ID_AV1 ||
                             w.Audio == AV_CODEC_ID_OPUS;
    // Either a modern codec or a height of 1080 brings a profile in: VP9 at 720 is checked, H.264
    // at 720 is passed over.
    if (!modernCodec && f.Height < 1080) continue;
    ++today;
    SCOPED_TRACE(f.Name);
    EXPECT_EQ(f.Sample_Rate, 48000);
    // The list holds texts with their unit while Sample_Rate is a plain number, so the default and
    // the offered item are checked separately.
    const std::vector<std::string> rates = SplitValueList(f.SampleRateList);
    EXPECT_NE(std::find(rates.begin(), rates.end(), "48000 Hz"), rates.end());
    // Sound-only profiles such as Opus end here, as they have no sizes or frame rates to check.
    if (!f.IsVideoProfile()) continue;
    const std::vector<std::string> sizes = SplitValueList(f.SizeList);
    // front() on an empty list would be undefined, so an empty one ends the test.
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.front(), "Keep Original");
    EXPECT_EQ(f.Frame_Rate, 0);  // the source's own rate
    const std::vector<std::string> fps = SplitValueList(f.FrameRateList);
    for (const char* item : {"25 fps", "29.97 fps", "50 fps", "60 fps"}) {
      EXPECT_NE(std::find(fps.begin(), fps.end(), item), fps.end()) << item;
    }
  }
  // Without this count the test would pass with nothing checked if the filter above let no profile
  // through.
  EXPECT_GE(today, 20);
}
