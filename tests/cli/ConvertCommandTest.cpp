// brenlow-cli convert: the options change the task as the window's boxes and dialogs do, the effects reach
// the pictures through the engine's frame hook, a batch goes on after a failure, wrong arguments stop it first.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "common/TestSupport.h"
#include "engine/TranscodeTestSupport.h"

namespace fs = std::filesystem;

namespace {
std::string Fixture(const std::string& name) { return ShellQuote(FixturePath(name)); }

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

// Converts one fixture into a fresh folder; the output's full path, or "" (with the reason reported).
std::string ConvertOne(const std::string& args, const std::string& fixture) {
  const std::string dir = TempDir("out");
  const TCliResult r = RunConvert(args + " --output-dir " + ShellQuote(dir) + " " + Fixture(fixture), dir);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Lines.size(), 1u) << r.Err;
  if (r.Status != 0 || r.Lines.size() != 1) return "";
  EXPECT_TRUE(fs::exists(r.Lines[0])) << r.Lines[0];
  return r.Lines[0];
}

// The loudest sample of the audio as the ffmpeg tool measures it, in dB.
double MaxVolume(const std::string& file) {
  const std::string out =
      RunCommand("ffmpeg -nostdin -hide_banner -i " + ShellQuote(file) + " -af volumedetect -f null - 2>&1");
  const std::size_t at = out.find("max_volume:");
  return at == std::string::npos ? 0 : std::strtod(out.c_str() + at + 11, nullptr);
}
}  // namespace

TEST(ConvertCommand, OptionsChangeTheOutputAsTheSettingBoxesDo) {
  struct TCase {
    std::string Args;
    std::string Ext, Format;
    TExpectedStreams Streams;
    bool Silent;
  };
  const TCase cases[] = {
      {"--profile 'MP4 (H.264)' --size 320x180 --video-bitrate 300 --fps 15 --audio-bitrate 64 "
       "--sample-rate 22050 --channels 1",
       ".mp4", "mov,mp4,m4a,3gp,3g2,mj2", {"h264", "", 320, 180, 15, "aac", 22050, 1}, false},
      // The source's size; other encoders of the profile's lists, given by name.
      {"--profile='AVI (Xvid)' --size keep --video-encoder DivX --audio-encoder ac3 --sample-rate 48000",
       ".avi", "avi", {"mpeg4", "DIVX", 160, 120, 25, "ac3", 48000, 2}, false},
      // A profile by its index; a video source into a sound-only profile; the volume.
      {"--profile " + std::to_string(ShippedProfileIndex("MP3 Audio")) +
           " --sample-rate 22050 --channels 1 --audio-bitrate 64 --volume 0",
       ".mp3", "mp3", {"", "", 0, 0, 0, "mp3", 22050, 1}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    const std::string output = ConvertOne(c.Args, "tiny_h264_aac.mp4");
    if (output.empty()) continue;
    EXPECT_EQ(fs::path(output).extension().string(), c.Ext);
    const TMediaFacts facts = ProbeMedia(output);
    ASSERT_TRUE(facts.Ok) << facts.Error;
    EXPECT_EQ(facts.Format, c.Format);
    EXPECT_NEAR(facts.Duration, 1.0, 0.15);
    ExpectStreams(facts, c.Streams);
    if (c.Silent) {
      EXPECT_LT(MaxVolume(output), -80);
    } else {
      EXPECT_GT(MaxVolume(output), -30);
    }
  }
}

TEST(ConvertCommand, ClipTakesTheStretchInBothModes) {
  for (const char* mode : {"accuracy", "speed"}) {
    SCOPED_TRACE(mode);
    const std::string output = ConvertOne(
        "--profile 'MP4 (H.264)' --size keep --clip 0:0:1,0:0:2.5 --clip-mode " + std::string(mode), "join_5s.mp4");
    if (output.empty()) continue;
    const TMediaFacts facts = ProbeMedia(output);
    ASSERT_TRUE(facts.Ok) << facts.Error;
    EXPECT_NEAR(facts.Duration, 1.5, 0.15);
  }
}

// A crop of a wide stripe into a 4:3 size: the stripe is scaled to the full width and black bands fill the
// picture above and below it.
TEST(ConvertCommand, CropKeepsTheCroppedShapeWithBands) {
  const std::string output = ConvertOne("--profile 'MP4 (H.264)' --size 320x240 --crop 0,0,160,60",
                                        "tiny_h264_aac.mp4");
  ASSERT_FALSE(output.empty());
  const TMediaFacts facts = ProbeMedia(output);
  ASSERT_NE(facts.First("video"), nullptr);
  EXPECT_EQ(facts.First("video")->Width, 320);
  EXPECT_EQ(facts.First("video")->Height, 240);
  EXPECT_LT(FirstPictureMean(output, 0, 0, 320, 56).Grey(), 20);
  EXPECT_LT(FirstPictureMean(output, 0, 184, 320, 240).Grey(), 20);
  EXPECT_GT(FirstPictureMean(output, 0, 64, 320, 176).Grey(), 40);

  const std::string dir = TempDir("out");
  const TCliResult outside =
      RunConvert("--profile 'MP4 (H.264)' --crop 0,0,400,60 " + Fixture("tiny_h264_aac.mp4"), dir);
  EXPECT_EQ(outside.Status, 1);
  EXPECT_NE(outside.Err.find("lies outside the 160x120 picture"), std::string::npos) << outside.Err;
  EXPECT_TRUE(FilesIn(dir).empty());
}

TEST(ConvertCommand, EffectsChangeThePicturesInTheirArea) {
  const std::string plainFile = ConvertOne("--profile 'MP4 (H.264)' --size keep", "tiny_h264_aac.mp4");
  ASSERT_FALSE(plainFile.empty());
  const TPictureMean plain = FirstPictureMean(plainFile);
  ASSERT_GT(plain.Grey(), 30);
  ASSERT_LT(plain.Grey(), 200);

  // Brightness at its top makes white; with an area only there.
  const std::string white =
      ConvertOne("--profile 'MP4 (H.264)' --size keep --effects brightness=255", "tiny_h264_aac.mp4");
  EXPECT_GT(FirstPictureMean(white).Grey(), 245);
  const std::string corner = ConvertOne(
      "--profile 'MP4 (H.264)' --size keep --effects brightness=255 --effect-area 0,0,80,60", "tiny_h264_aac.mp4");
  EXPECT_GT(FirstPictureMean(corner, 4, 4, 76, 56).Grey(), 245);
  EXPECT_NEAR(FirstPictureMean(corner, 84, 64, 160, 120).Grey(), FirstPictureMean(plainFile, 84, 64, 160, 120).Grey(),
              6);

  // Old film fades the colours towards grey (the clip's sepia is laid over it) and darkens with the clip.
  const std::string film =
      ConvertOne("--profile 'MP4 (H.264)' --size keep --effects oldfilm=30", "tiny_h264_aac.mp4");
  const TPictureMean filmMean = FirstPictureMean(film);
  EXPECT_GT(filmMean.Grey(), 0);
  EXPECT_LT(filmMean.Grey(), plain.Grey());
  EXPECT_LT(filmMean.Spread, plain.Spread / 2);

  // Levels beyond the range are limited to it, with a note.
  const std::string dir = TempDir("out");
  const TCliResult limited = RunConvert(
      "--profile 'MP4 (H.264)' --size keep --effects 'Contrast=-999, red=12' " + Fixture("tiny_h264_aac.mp4"), dir);
  EXPECT_EQ(limited.Status, 0) << limited.Err;
  EXPECT_NE(limited.Err.find("contrast=-999 is limited to -255"), std::string::npos) << limited.Err;
}

// One file refused, one that is no media, two converted: the batch goes on, names do not collide, the outputs
// land in the current folder, and the exit status tells that something failed.
// A phone video stored sideways (turned90.mp4: shown upright, 160x96 grey with a red block top left and a
// green one top right) is sized, cropped, padded and given effects as it is shown.
TEST(ConvertCommand, PhoneVideosAreEditedAsTheyAreShown) {
  const auto red = [](const TPictureMean& m) { return m.Red > 150 && m.Green < 100; };
  const auto green = [](const TPictureMean& m) { return m.Green > 150 && m.Red < 100; };
  const auto grey = [](const TPictureMean& m) { return m.Spread < 30 && m.Grey() > 90 && m.Grey() < 170; };
  int width = 0, height = 0;

  const std::string kept = ConvertOne("--profile 'MP4 (H.264)' --size keep", "turned90.mp4");
  ASSERT_FALSE(kept.empty());
  FirstPictureMean(kept, &width, &height);
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 96);
  EXPECT_TRUE(red(FirstPictureMean(kept, 8, 4, 32, 20)));
  EXPECT_TRUE(green(FirstPictureMean(kept, 128, 4, 152, 20)));

  // The top right quarter, enlarged to the source's size.
  const std::string cropped = ConvertOne("--profile 'MP4 (H.264)' --size keep --crop 80,0,160,48", "turned90.mp4");
  ASSERT_FALSE(cropped.empty());
  EXPECT_TRUE(grey(FirstPictureMean(cropped, 8, 8, 64, 40)));
  EXPECT_TRUE(green(FirstPictureMean(cropped, 96, 8, 152, 40)));
  EXPECT_TRUE(grey(FirstPictureMean(cropped, 8, 56, 152, 88)));

  // Effects in the top left quarter only.
  const std::string bright = ConvertOne(
      "--profile 'MP4 (H.264)' --size keep --effects brightness=255 --effect-area 0,0,80,48", "turned90.mp4");
  ASSERT_FALSE(bright.empty());
  EXPECT_GT(FirstPictureMean(bright, 4, 4, 76, 44).Grey(), 245);
  EXPECT_TRUE(green(FirstPictureMean(bright, 128, 4, 152, 20)));

  // Into 320x240 with its 5:3 shape kept: bands above and below, none at the sides.
  const std::string padded = ConvertOne("--profile 'MP4 (H.264)' --size 320x240", "turned90.mp4");
  ASSERT_FALSE(padded.empty());
  FirstPictureMean(padded, &width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  EXPECT_LT(FirstPictureMean(padded, 0, 0, 320, 20).Grey(), 20);
  EXPECT_LT(FirstPictureMean(padded, 0, 220, 320, 240).Grey(), 20);
  EXPECT_TRUE(red(FirstPictureMean(padded, 4, 34, 60, 64)));
  EXPECT_TRUE(green(FirstPictureMean(padded, 260, 34, 316, 64)));
}

TEST(ConvertCommand, BatchGoesOnAfterFailures) {
  const std::string dir = TempDir("batch");
  const TCliResult r = RunConvert("--profile 'MP4 (H.264)' --size keep " + Fixture("audio.mp3") + " " +
                                      Fixture("tiny_h264_aac.mp4") + " " + Fixture("not_media.txt") + " " +
                                      Fixture("tiny_h264_aac.mp4"),
                                  dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Lines, (std::vector<std::string>{"tiny_h264_aac_(new).mp4", "tiny_h264_aac_(new_1).mp4"})) << r.Err;
  EXPECT_NE(r.Err.find("audio.mp3: the file has no video, so the video profile \"MP4 (H.264)\" cannot convert it"),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("not_media.txt: "), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("Current Clip [4/4]: tiny_h264_aac_(new_1).mp4"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("progress: 100%"), std::string::npos) << r.Err;
  for (const std::string& line : r.Lines) EXPECT_TRUE(fs::exists(dir + "/" + line)) << line;
  EXPECT_EQ(FilesIn(dir).size(), 2u);
}

TEST(ConvertCommand, WrongArgumentsStopBeforeAnythingIsConverted) {
  const std::string file = Fixture("tiny_h264_aac.mp4");
  struct TCase {
    std::string Args, Message;
  };
  const TCase cases[] = {
      {"--frobnicate 1 " + file, "unknown option --frobnicate"},
      {"--size 0x10 " + file, "invalid value \"0x10\" for --size"},
      {"--channels 9 " + file, "invalid value \"9\" for --channels"},
      {"--clip 0:0:2,0:0:1 " + file, "invalid value \"0:0:2,0:0:1\" for --clip"},
      {"--clip 0:1,0:2 " + file, "for --clip"},
      {"--crop 10,0,5,20 " + file, "for --crop"},
      {"--effects sparkle=3 " + file, "unknown effect \"sparkle\""},
      {"--effects blur " + file, "the effect \"blur\" needs a whole-number level"},
      {"--effects blur=1,blur=2 " + file, "the effect \"blur\" is given twice"},
      {"--effect-area 0,0,10,10 " + file, "--effect-area needs --effects"},
      {"--video-encoder 'x264;rm' " + file, "for --video-encoder"},
      {"--profile 'MP3 Audio' --size 320x240 " + file, "--size applies to video profiles only"},
      {"--profile 'No Such Profile' " + file, "there is no profile \"No Such Profile\""},
      {"--profile", "option --profile needs a value"},
      {"--size keep", "no file to convert"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    const std::string dir = TempDir("args");
    const TCliResult r = RunConvert(c.Args, dir);
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    EXPECT_TRUE(r.Lines.empty());
    EXPECT_TRUE(FilesIn(dir).empty());
  }
}

TEST(ConvertCommand, AMissingOutputFolderIsMadeWithItsParents) {
  const std::string dir = TempDir("out");
  const std::string nested = dir + "/new/output";
  TCliResult r =
      RunConvert("--profile 'WAV Audio' --output-dir " + ShellQuote(nested) + " " + Fixture("audio.mp3"), dir);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Lines, (std::vector<std::string>{nested + "/audio_(new).wav"}));
  EXPECT_TRUE(fs::is_regular_file(nested + "/audio_(new).wav"));

  // A file where a folder should be: nothing is converted and the reason is given.
  std::ofstream(dir + "/blocker") << "not a folder";
  r = RunConvert("--profile 'WAV Audio' --output-dir " + ShellQuote(dir + "/blocker/output") + " " +
                     Fixture("audio.mp3"),
                 dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find(dir + "/blocker is not a folder"), std::string::npos) << r.Err;
  EXPECT_TRUE(r.Lines.empty());
}

TEST(ConvertCommand, DefaultProfileComesFromTheSettings) {
  const std::string settings = TempDir("settings");
  const int wav = ShippedProfileIndex("WAV Audio");
  ASSERT_GE(wav, 0);
  std::ofstream(settings + "/Setup.ini") << "[ProFiles]\nDefault=" << wav << "\n";
  const std::string dir = TempDir("out");
  const TCliResult r = RunConvert(Fixture("audio.mp3"), dir, settings);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Lines, (std::vector<std::string>{"audio_(new).wav"}));
}

TEST(ConvertCommand, RefusesToStartWithoutTheOldFilmClip) {
  // A program folder with the catalogue but without the effects' data.
  const std::string program = TempDir("program");
  fs::create_directories(program + "/data");
  fs::copy_file(BinDir() + "/brenlow-cli", program + "/brenlow-cli");
  fs::copy_file(BinDir() + "/data/format.dat", program + "/data/format.dat");
  const std::string dir = TempDir("out");
  const TCliResult r = RunConvert("--profile 'WAV Audio' " + Fixture("audio.mp3"), dir, "", program + "/brenlow-cli");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err.rfind("Can not find required files, please reinstall!\n", 0), 0u) << r.Err;
  EXPECT_TRUE(FilesIn(dir).empty());
}
