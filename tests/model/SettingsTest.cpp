// Setup.ini: every key with its default, malformed values, and the paths the defaults come from.
#include <cstdlib>
#include <fstream>

#include "common/TestSupport.h"
#include "model/IniFile.h"
#include "model/ProgramPaths.h"
#include "model/Settings.h"

namespace {
// Checks how Setup.ini is read, written and updated, and how the program's folders are chosen.
// Reading takes the ini and a set of paths, because several defaults, such as the output folder,
// are built from those paths; this helper fixes them so that the expected texts are constant.
// Settings that pass through a file are read back with a new ini object, so the file's content is
// tested and not what the writer holds in memory.
TProgramPaths PortablePaths() {
  TProgramPaths p;
  p.ProgramDir = "/opt/brenlow";
  p.DataDir = "/opt/brenlow/data";
  p.SettingsDir = "/opt/brenlow";
  p.Portable = true;
  return p;
}
}  // namespace

TEST(SetupSettings, AbsentFileGivesEveryDefault) {
  TIniFile ini;
  const TSetupSettings s = ReadSetupSettings(ini, PortablePaths());
  EXPECT_EQ(s.OutputDir, "/opt/brenlow/Output");
  EXPECT_EQ(s.Date, "2010-02-02");
  EXPECT_EQ(s.Date_count, 0);
  EXPECT_EQ(s.Snapshot, "/opt/brenlow/Snapshot");
  EXPECT_EQ(s.SoundFile, "/opt/brenlow/data/Complete.wav");
  EXPECT_EQ(s.Snapshot_count, 0);
  EXPECT_EQ(s.Snapshot_format, 0);
  EXPECT_EQ(s.ThreadMode, 3);
  EXPECT_TRUE(s.Sound);
  EXPECT_TRUE(s.ClipMode);
  EXPECT_TRUE(s.Update);
  EXPECT_EQ(s.Autoupdate, 1);
  EXPECT_EQ(s.Default, 0);
  for (int r : s.Recent) EXPECT_EQ(r, -1);
  EXPECT_EQ(s.Root, "");
  EXPECT_EQ(s.Subitem, -1);
}

// A bad value costs only its own key: the others in the section are still read. Limits show up
// against the round trip below, where Snapshot_format 5 and Autoupdate 2 are kept, while 6 and 3
// give the defaults here. Recent_1 fills the first place of the list and Recent_10 the last, and a
// bad entry leaves -1 in its place without moving the rest.
TEST(SetupSettings, MalformedOrOutOfRangeValuesGiveTheDefaults) {
  TIniFile ini;
  ini.SetText(
      "[Setup]\nDate=yesterday\nDate_count=-4\nSnapshot_count=x\nSnapshot_format=6\nThreadMode=-1\n"
      "Sound=maybe\nClipMode=0\nUpdate=\nAutoupdate=3\n"
      "[ProFiles]\nDefault=two\nRecent_1=4\nRecent_2=\nRecent_3=5.5\nRecent_10=8\n"
      "[LastClick]\nRoot=R2\nSubitem=?\n");
  const TSetupSettings s = ReadSetupSettings(ini, PortablePaths());
  EXPECT_EQ(s.Date, "2010-02-02");
  EXPECT_EQ(s.Date_count, 0);
  EXPECT_EQ(s.Snapshot_count, 0);
  EXPECT_EQ(s.Snapshot_format, 0);
  EXPECT_EQ(s.ThreadMode, 3);
  EXPECT_TRUE(s.Sound);
  EXPECT_FALSE(s.ClipMode);  // a well-formed value is taken
  EXPECT_TRUE(s.Update);
  EXPECT_EQ(s.Autoupdate, 1);
  EXPECT_EQ(s.Default, 0);
  EXPECT_EQ(s.Recent, (TRecentList{4, -1, -1, -1, -1, -1, -1, -1, -1, 8}));
  EXPECT_EQ(s.Root, "R2");
  EXPECT_EQ(s.Subitem, -1);
}

// The values differ from the defaults checked above, so a key that was not written or not read
// would come back as its default and fail.
TEST(SetupSettings, RoundTripThroughTheFile) {
  const std::string path = TempDir("setup") + "/Setup.ini";
  TSetupSettings s;
  s.OutputDir = "/media/films out";
  s.Date = "2024-05-06";
  s.Date_count = 6;
  s.Snapshot = "/tmp/snaps";
  s.SoundFile = "/tmp/ding.wav";
  s.Snapshot_count = 12;
  s.Snapshot_format = 5;
  s.ThreadMode = 0;
  s.Sound = false;
  s.ClipMode = false;
  s.Update = false;
  s.Autoupdate = 2;
  s.Default = 17;
  s.Recent = {17, 3, -1, 5, -1, -1, -1, -1, -1, 2};
  s.Root = "R1";
  s.Subitem = 4;
  s.UpdateURL = "https://example.org/update.txt";
  TIniFile out(path);
  WriteSetupSettings(out, s);
  ASSERT_TRUE(out.UpdateFile());
  const TSetupSettings r = ReadSetupSettings(TIniFile(path), PortablePaths());
  EXPECT_EQ(r.OutputDir, s.OutputDir);
  EXPECT_EQ(r.Date, s.Date);
  EXPECT_EQ(r.Date_count, 6);
  EXPECT_EQ(r.Snapshot, s.Snapshot);
  EXPECT_EQ(r.SoundFile, s.SoundFile);
  EXPECT_EQ(r.Snapshot_count, 12);
  EXPECT_EQ(r.Snapshot_format, 5);
  EXPECT_EQ(r.ThreadMode, 0);
  EXPECT_FALSE(r.Sound);
  EXPECT_FALSE(r.ClipMode);
  EXPECT_FALSE(r.Update);
  EXPECT_EQ(r.Autoupdate, 2);
  EXPECT_EQ(r.Default, 17);
  EXPECT_EQ(r.Recent, s.Recent);
  EXPECT_EQ(r.Root, "R1");
  EXPECT_EQ(r.Subitem, 4);
  EXPECT_EQ(r.UpdateURL, s.UpdateURL);
  // Booleans are stored as 1 and 0.
  EXPECT_EQ(TIniFile(path).ReadString("Setup", "Sound", ""), "0");
}

// With 80 profiles the valid positions are 0 to 79, so 79 stays and 80 goes. An invalid current
// profile becomes 0, the first one, while an invalid recent entry becomes -1 where it stands, and
// the list is not closed up.
TEST(SetupSettings, ProfilePositionsOutsideTheCatalogueAreNeverUsed) {
  TSetupSettings s;
  s.Default = 80;
  s.Recent = {3, 80, -1, 79, 0, -7, -1, -1, -1, 1};
  DropInvalidProfileRefs(s, 80);
  EXPECT_EQ(s.Default, 0);
  EXPECT_EQ(s.Recent, (TRecentList{3, -1, -1, 79, 0, -1, -1, -1, -1, 1}));
}

// The ini object was loaded before the other section was appended. The second write must therefore
// take in the file as it is now; saving only what the object held would lose [Other].
TEST(SetupSettings, WritingOneValueKeepsWhatOthersWroteMeanwhile) {
  const std::string path = TempDir("one") + "/Setup.ini";
  TIniFile ini(path);
  ASSERT_TRUE(WriteSetupValue(ini, SetupKeys::SectionSetup, SetupKeys::ThreadMode, 5LL));
  std::ofstream(path, std::ios::app) << "[Other]\nKey=kept\n";  // another writer
  ASSERT_TRUE(WriteSetupBool(ini, SetupKeys::SectionSetup, SetupKeys::Sound, false));
  const TIniFile check(path);
  EXPECT_EQ(check.ReadInteger("Setup", "ThreadMode", 0), 5);
  EXPECT_EQ(check.ReadString("Setup", "Sound", ""), "0");
  EXPECT_EQ(check.ReadString("Other", "Key", ""), "kept");
}

TEST(ProgramPaths, SettingsBesideAWritableProgramElseInTheUsersFolders) {
  const std::string dir = TempDir("prog");
  // The variable overrides the choice of folder, so one inherited from the environment would hide
  // the rule tested here.
  unsetenv("BRENLOW_SETTINGS_DIR");
  const TProgramPaths portable = TProgramPaths::ForProgramDir(dir + "/");
  EXPECT_TRUE(portable.Portable);
  EXPECT_EQ(portable.SettingsDir, dir);
  EXPECT_EQ(portable.SetupIni(), dir + "/Setup.ini");
  EXPECT_EQ(portable.FormatDat(), dir + "/data/format.dat");
  EXPECT_EQ(portable.DefaultOutputDir(), dir + "/Output");
  EXPECT_EQ(portable.MergeDir(), dir + "/Merge/");

  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  setenv("HOME", (dir + "/home").c_str(), 1);
  // A folder that does not exist cannot be written to, so settings, output and merge files move to
  // the user's folders, while format.dat is still looked for beside the program.
  const TProgramPaths installed = TProgramPaths::ForProgramDir("/nonexistent/brenlow/bin");
  EXPECT_FALSE(installed.Portable);
  EXPECT_EQ(installed.UserIni(), dir + "/config/brenlow/User.ini");
  EXPECT_EQ(installed.FormatDat(), "/nonexistent/brenlow/bin/data/format.dat");
  EXPECT_EQ(installed.DefaultOutputDir(), dir + "/home/Videos/Brenlow");
  EXPECT_EQ(installed.MergeDir(), dir + "/cache/brenlow/Merge/");

  // The override wins even for a program folder that is writable, which gave portable settings
  // above.
  setenv("BRENLOW_SETTINGS_DIR", (dir + "/mine").c_str(), 1);
  EXPECT_EQ(TProgramPaths::ForProgramDir(dir).SettingsDir, dir + "/mine");
  unsetenv("BRENLOW_SETTINGS_DIR");
}
