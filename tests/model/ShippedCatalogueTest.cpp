// The catalogue that ships in data/format.dat: it loads, every profile is consistent with its own lists,
// and every codec and container it leads to exists in the FFmpeg build the program runs on.
#include <algorithm>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "common/TestSupport.h"
#include "model/OptionBuilder.h"
#include "model/OutputSettings.h"
#include "model/ProfileCatalogue.h"
#include "model/Task.h"

namespace {
const TProfileCatalogue& Shipped() {
  static const TProfileCatalogue catalogue = [] {
    TProfileCatalogue c;
    c.LoadBuiltIn(SourceDir() + "/data/format.dat");
    return c;
  }();
  return catalogue;
}

// Legacy codec names the engine resolves to this build's encoders.
std::string BuildEncoderName(const std::string& codec) {
  if (codec == "libfaac") return "aac";
  if (codec == "wmv3") return "wmv2";
  return codec;
}

bool HasEncoder(const std::string& codec) {
  const AVCodec* c = avcodec_find_encoder_by_name(BuildEncoderName(codec).c_str());
  return c != nullptr;
}

std::string LowerCaseText(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

TTree SourceFor(const TFormat& f, int index) {
  TTree t = NewSourceTask(index, f.IsVideoProfile() ? "/v/source.mp4" : "/v/source.wav");
  t.HasAudio = true;
  t.HasVideo = f.IsVideoProfile();
  t.SourceWidth = 320;
  t.SourceHeight = 240;
  t.Duration = 10000000;
  return t;
}
}  // namespace

TEST(ShippedCatalogue, LoadsWithTheExpectedShape) {
  const TProfileCatalogue& c = Shipped();
  EXPECT_GE(c.Count(), 45);
  EXPECT_EQ(c.BuiltInCount, c.Count());
  const std::set<std::string> icons = {
      "ICON3GP",        "ICON3GP2",      "ICONAAC",        "ICONAC3",        "ICONAIFF",       "ICONAPE",
      "ICONAPPLETV",    "ICONARCHOS",    "ICONASF",        "ICONAV",         "ICONAVI",        "ICONBLACKBERRY",
      "ICONDELL",       "ICONDV",        "ICONF4V",        "ICONFLAC",       "ICONFLV",        "ICONGPHONE",
      "ICONHDASF",      "ICONHDAVI",     "ICONHDMOV",      "ICONHDMP4",      "ICONHDMPG",      "ICONHDTS",
      "ICONHDVOB",      "ICONHDWMV",     "ICONHP",         "ICONIPHONE",     "ICONIPODCLASSIC", "ICONIPODNANO",
      "ICONIPODNANOD",  "ICONIPODTOUCH", "ICONIPODTOUCHB", "ICONIPODVIDEO",  "ICONIRIVER",     "ICONM4A",
      "ICONM4V",        "ICONMKA",       "ICONMKV",        "ICONMOBILEPHONE", "ICONMOV",       "ICONMP3",
      "ICONMP4",        "ICONMPEG1",     "ICONMPEG2",      "ICONNDS",        "ICONOGG",        "ICONPALM",
      "ICONPOCKETPC",   "ICONPS3",       "ICONPSP",        "ICONSWF",        "ICONVOB",        "ICONWALKMAN",
      "ICONWAV",        "ICONWMA",       "ICONWMV",        "ICONXBOX",       "ICONZEN",        "ICONZUNE"};
  std::set<std::string> names;
  int previousCategory = 0;
  for (const TFormat& f : c.Profiles) {
    SCOPED_TRACE(f.Name);
    EXPECT_TRUE(names.insert(f.Name).second) << "names are unique";
    EXPECT_TRUE(f.categoryid == 1 || f.categoryid == 2);
    EXPECT_GE(f.categoryid, previousCategory);
    previousCategory = f.categoryid;
    EXPECT_TRUE(icons.count(f.IconName)) << f.IconName;
    EXPECT_EQ(f.Extension.front(), '.');
    EXPECT_EQ(f.Extension, LowerCaseText(f.Extension));
    EXPECT_FALSE(f.Description.empty());
    EXPECT_EQ(f.Description.find('&'), std::string::npos);  // "&" would vanish from the drawn texts
    EXPECT_EQ(f.Width == 0, f.Height == 0);
    EXPECT_GT(f.Sample_Rate, 0);
    EXPECT_GT(f.Audio_Bitrate, 0);
    EXPECT_GT(f.Channels, 0);
  }
}

TEST(ShippedCatalogue, OffersTheProfilesUsersLookFor) {
  const TProfileCatalogue& c = Shipped();
  auto has = [&](auto predicate) { return std::any_of(c.Profiles.begin(), c.Profiles.end(), predicate); };
  auto named = [&](const char* piece) {
    return has([&](const TFormat& f) { return f.Name.find(piece) != std::string::npos && f.IsVideoProfile(); });
  };
  for (const char* device : {"iPod", "iPhone", "Apple TV", "PSP", "PS3", "Xbox 360", "Zune", "BlackBerry", "Archos",
                             "iRiver", "Creative Zen", "Walkman", "Palm", "Pocket PC", "Mobile Phone", "VCD", "SVCD",
                             "DVD", "DivX", "Xvid", "HD"})
    EXPECT_TRUE(named(device)) << device;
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
  TProfileCatalogue c = Shipped();
  for (int i = 0; i < c.Count(); ++i) {
    SCOPED_TRACE(c.Profiles[static_cast<std::size_t>(i)].Name);
    TTree t = SourceFor(c.Profiles[static_cast<std::size_t>(i)], i);
    TSettingBoxes b;
    ASSERT_TRUE(ApplyProfileToTask(t, c, i, &b));
    if (c.Profiles[static_cast<std::size_t>(i)].IsVideoProfile()) {
      EXPECT_EQ(b.Video_size.Text(), std::to_string(t.Width) + "*" + std::to_string(t.Height));
      EXPECT_GE(b.video_quality.ItemIndex, 0);
      if (t.Frame_Rate > 0) {
        EXPECT_GE(b.Video_FrameRate.ItemIndex, 0);
      }
      EXPECT_GE(b.Video_Encoder.ItemIndex, 0);
    }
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
      if (e != "Default") {
        EXPECT_TRUE(HasEncoder(VideoCodecForEncoder(e))) << e;
      }
    }
    for (const std::string& e : SplitValueList(f.AudioEnclist)) {
      if (e != "Default") {
        EXPECT_TRUE(HasEncoder(AudioCodecForEncoder(e))) << e;
      }
    }

    // The profile's own choice: the named codecs, or the container's defaults when none is named.
    TTree t = SourceFor(f, i);
    ASSERT_TRUE(ApplyProfileToTask(t, c, i));
    TRunSettings run;
    run.OutputDir = "/out";
    TOutputOptions o;
    ASSERT_TRUE(BuildOutputOptions(t, run, o));
    const AVOutputFormat* format = o.FileFormat.empty() ? av_guess_format(nullptr, o.FileName.c_str(), nullptr)
                                                        : av_guess_format(o.FileFormat.c_str(), nullptr, nullptr);
    ASSERT_NE(format, nullptr) << o.FileName;
    if (f.IsVideoProfile()) {
      EXPECT_FALSE(o.DisableVideo);
      const bool found = o.VideoCodec.empty() ? avcodec_find_encoder(format->video_codec) != nullptr
                                              : HasEncoder(o.VideoCodec);
      EXPECT_TRUE(found) << format->name << " " << o.VideoCodec;
    } else {
      EXPECT_TRUE(o.DisableVideo);
    }
    const bool found = o.AudioCodec.empty() ? avcodec_find_encoder(format->audio_codec) != nullptr
                                            : HasEncoder(o.AudioCodec);
    EXPECT_TRUE(found) << format->name << " " << o.AudioCodec;
  }
}
