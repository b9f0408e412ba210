// Presets: lookup in the built-in table, preset files, and their errors.
#include <gtest/gtest.h>

#include <fstream>

#include "OptionTestSupport.h"
#include "common/TestSupport.h"
#include "engine/Presets.h"
#include "ffbind/FFmpegException.h"

namespace {
// Checks how presets change a task's options, by applying them to a TTestOptions and comparing the
// text ErrorOf gives back, which is empty on success. Built-in presets are found by name, partly
// with the help of the codec set before; the others are files that WriteFile puts into a temporary
// folder and that are then applied by path. WriteFile writes in binary mode, so the line ends
// under test reach the disk unchanged.
std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = TempDir("preset") + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}
}  // namespace

TEST(Presets, BuiltInTableHasSixteenNamedPresets) {
  const std::vector<TOptionsPreset>& presets = BuiltInPresets();
  ASSERT_EQ(presets.size(), 16u);
  for (const TOptionsPreset& p : presets) {
    EXPECT_EQ(std::string(p.Name).rfind("libx264-", 0), 0u) << p.Name;
    // Addresses are compared, not names, so two entries sharing a name could not both pass.
    EXPECT_EQ(FindBuiltInPreset(p.Name), &p);
  }
  // Every line of every preset is understood.
  for (const TOptionsPreset& p : presets) {
    TTestOptions t;
    EXPECT_EQ(ErrorOf([&] { t.ApplyPreset("vpre", p.Name); }), "") << p.Name;
  }
  EXPECT_EQ(std::string(FindBuiltInPreset("libx264-fastfirstpass")->Text).back(), '2') << "no final line break";
}

TEST(Presets, LookupByNameThenWithTheCodecOfItsKind) {
  struct TCase {
    const char* Kind;
    const char* Codec;  // video codec name, set first
    const char* Name;
    int ExpectedRefs;   // refs in the video set afterwards (1 = untouched)
    const char* Error;
  } cases[] = {
      {"vpre", "", "LIBX264-HQ", 4, ""},                 // any case
      {"vpre", "libx264", "hq", 4, ""},                  // codec + "-" + name
      {"vpre", "libx264", "Default", 3, ""},
      {"apre", "libx264", "hq", 1, "Preset \"hq\" not found"},  // only the codec of the preset's own kind counts
      {"vpre", "", "hq", 1, "Preset \"hq\" not found"},
      {"fpre", "libx264", "libx264-hq", 1, "Preset \"libx264-hq\" not found"},  // always a file
      {"vpre", "libx264", "C:\\x.ffpreset", 1, "Preset \"C:\\x.ffpreset\" not found"},
  };
  for (const TCase& c : cases) {
    TTestOptions t;
    // The codec has to be set before the preset is applied, because the lookup uses it: with
    // libx264 set, "hq" is found as "libx264-hq".
    if (*c.Codec) t.SetCodecName(AVMEDIA_TYPE_VIDEO, c.Codec);
    EXPECT_EQ(ErrorOf([&] { t.ApplyPreset(c.Kind, c.Name); }), c.Error) << c.Kind << "=" << c.Name;
    // Checked for the failing cases too: a preset that is not found leaves refs at 1.
    EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->refs, c.ExpectedRefs) << c.Kind << "=" << c.Name;
  }
}

TEST(Presets, FilesAreReadWhole) {
  // The text mixes CR LF, LF and a lone CR, blank lines, spaces around a pair and a key in
  // capitals. A reader that split at LF only would take "libx264\rACODEC=copy" as the codec name.
  const std::string path = WriteFile("x.ffpreset", "\r\n  g=77\r\n\r\n  bf=2  \nvcodec=libx264\rACODEC=copy\nqmin=3");
  for (const char* kind : {"vpre", "fpre", "spre"}) {
    TTestOptions t;
    EXPECT_EQ(ErrorOf([&] { t.ApplyPreset(kind, path); }), "") << kind;
    EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->gop_size, 77);
    EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->max_b_frames, 2);
    EXPECT_EQ(t.CodecSet(AVMEDIA_TYPE_VIDEO)->qmin, 3);
    EXPECT_EQ(t.Options.VideoCodecName, "libx264");
    EXPECT_TRUE(t.Options.AudioStreamCopy);
  }
}

TEST(Presets, SyntaxAndOptionErrorsNameThePreset) {
  // A pair needs a name, an equals sign and a value, and lacking one is a syntax error. A complete
  // pair that the options refuse is quoted with both its halves. In the first case the good line
  // before the bad one is not mentioned.
  struct TCase {
    const char* Text;
    const char* Error;  // with %s for the preset's file name
  } cases[] = {
      {"g=10\nqmin\n", "%s: Invalid syntax: \"qmin\""},
      {"=5", "%s: Invalid syntax: \"=5\""},
      {"qmax=", "%s: Invalid syntax: \"qmax=\""},
      {"nosuch=1", "%s: Invalid option or argument: \"nosuch=1\", parsed as \"nosuch\" = \"1\""},
      {"g=abc", "%s: Invalid option or argument: \"g=abc\", parsed as \"g\" = \"abc\""},
      {"flags2=+wpred+bogus", "%s: Invalid option or argument: \"flags2=+wpred+bogus\", parsed as \"flags2\" = \"+wpred+bogus\""},
  };
  for (const TCase& c : cases) {
    const std::string path = WriteFile("bad.ffpreset", c.Text);
    TTestOptions t;
    EXPECT_EQ(ErrorOf([&] { t.ApplyPreset("vpre", path); }), FormatText(c.Error, path.c_str())) << c.Text;
  }
}
