// INI files: reading with defaults, keeping what the program does not know, and atomic replacement.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/TestSupport.h"
#include "model/IniFile.h"

namespace {
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
std::string ReadText(const std::string& path) {
  std::string text;
  ReadWholeFile(path, text);
  return text;
}
}  // namespace

TEST(IniFile, ReadsValuesAndGivesDefaultsForMissingOrMalformedOnes) {
  TIniFile ini;
  ini.SetText(
      "\xEF\xBB\xBF; settings\r\n"
      "[Setup]\r\n"
      "  OutputDir = /home/u/Videos  \r\n"
      "ThreadMode=abc\r\n"
      "Sound=0\n"
      "Update=2\n"
      "ClipMode=yes\n"
      "Date_count=12x\n"
      "[profiles]\n"
      "Default=7\n"
      "Default=9\n"
      "Frame=29.97\n"
      "Bad=1e5\n"
      "Big=99999999999\n");
  EXPECT_EQ(ini.ReadString("setup", "outputdir", "x"), "/home/u/Videos");  // names ignore case, values trimmed
  EXPECT_EQ(ini.ReadString("Setup", "Missing", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("Setup", "ThreadMode", 3), 3);
  EXPECT_FALSE(ini.ReadBool("Setup", "Sound", true));
  EXPECT_TRUE(ini.ReadBool("Setup", "Update", false));
  EXPECT_TRUE(ini.ReadBool("Setup", "ClipMode", true));
  EXPECT_FALSE(ini.ReadBool("Setup", "ClipMode", false));
  EXPECT_EQ(ini.ReadInteger("Setup", "Date_count", 0), 0);
  EXPECT_EQ(ini.ReadInteger("ProFiles", "Default", 0), 7);  // the first of duplicated keys counts
  EXPECT_DOUBLE_EQ(ini.ReadFloat("ProFiles", "Frame", -1), 29.97);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("ProFiles", "Bad", -1), -1);
  EXPECT_EQ(ini.ReadInteger("ProFiles", "Big", -1), -1);  // does not fit an int
  EXPECT_EQ(ini.ReadInt64("ProFiles", "Big", -1), 99999999999LL);
  EXPECT_TRUE(ini.SectionExists("PROFILES"));
  EXPECT_FALSE(ini.SectionExists("LastClick"));
}

TEST(IniFile, WritingKeepsUnknownLinesAndOrder) {
  const std::string dir = TempDir("ini");
  const std::string path = dir + "/Setup.ini";
  WriteText(path, "; written by hand\n[Setup]\nOutputDir=/a\n; keep me\nOther=1\n\n[Extra]\nX=y\n");
  TIniFile ini(path);
  ini.WriteString("Setup", "OutputDir", "/b");
  ini.WriteInteger("Setup", "ThreadMode", 4);
  ini.WriteBool("LastClick", "Flag", true);
  ini.WriteString("Setup", "Multi", "line1\nline2");
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ReadText(path),
            "; written by hand\n[Setup]\nOutputDir=/b\n; keep me\nOther=1\nThreadMode=4\nMulti=line1 line2\n\n"
            "[Extra]\nX=y\n\n[LastClick]\nFlag=1\n");
  TIniFile again(path);
  EXPECT_EQ(again.ReadInteger("Setup", "ThreadMode", 0), 4);
  EXPECT_EQ(again.ReadString("Extra", "X", ""), "y");
  again.EraseSection("Extra");
  again.DeleteKey("Setup", "Other");
  EXPECT_FALSE(again.SectionExists("Extra"));
  EXPECT_FALSE(again.ValueExists("Setup", "Other"));
}

TEST(IniFile, KeysBelowAnEmptySectionHeaderStayOutOfTheSectionAboveWhenWritten) {
  TIniFile ini;
  ini.SetText("[Setup]\nSound=1\n[]\nThreadMode=5\n");
  EXPECT_EQ(ini.ReadInteger("Setup", "ThreadMode", 3), 3);
  ini.WriteBool("Setup", "Sound", false);
  EXPECT_EQ(ini.Text(), "[Setup]\nSound=0\n\n[]\nThreadMode=5\n");
  TIniFile again;
  again.SetText(ini.Text());
  EXPECT_EQ(again.ReadInteger("Setup", "ThreadMode", 3), 3);
}

TEST(IniFile, BytesOfAByteOrderMarkAtTheStartReadTheSameWhenWrittenBack) {
  // Only the first mark is dropped on reading: the header behind a second one is a plain line, and a key that
  // begins with the mark's bytes keeps them.
  for (const char* text :
       {"\xEF\xBB\xBF\xEF\xBB\xBF[Save_1]\nIndex=3\n", "\xEF\xBB\xBF \xEF\xBB\xBF[Save_1]=1\nIndex=3\n"}) {
    TIniFile ini;
    ini.SetText(text);
    TIniFile again;
    again.SetText(ini.Text());
    EXPECT_FALSE(again.SectionExists("Save_1")) << text;
    EXPECT_EQ(again.ReadInteger("Save_1", "Index", -1), -1) << text;
    EXPECT_EQ(again.Text(), ini.Text()) << text;
  }
}

TEST(IniFile, AtomicWriteReplacesWholeFileAndLeavesNoTemporaryFiles) {
  const std::string dir = TempDir("atomic");
  const std::string path = dir + "/sub/folder/User.ini";  // the folder is created
  ASSERT_TRUE(WriteFileAtomically(path, "[A]\nk=1\n"));
  ::chmod(path.c_str(), 0600);
  ASSERT_TRUE(WriteFileAtomically(path, "[A]\nk=2\n"));
  EXPECT_EQ(ReadText(path), "[A]\nk=2\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the replaced file's permissions survive
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/sub/folder")) {
    ++files;
    EXPECT_EQ(e.path().filename(), "User.ini");
  }
  EXPECT_EQ(files, 1);

  // A target that cannot be written reports why and leaves the old file as it was.
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(dir + "/sub", "x", &error));  // a folder stands where the file should be
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadText(path), "[A]\nk=2\n");
}

TEST(IniFile, MissingFileReadsEmptyAndIsCreatedByTheFirstSave) {
  const std::string path = TempDir("missing") + "/Setup.ini";
  TIniFile ini(path);
  EXPECT_TRUE(ini.SectionNames().empty());
  EXPECT_EQ(ini.ReadInteger("ProFiles", "Default", 0), 0);
  ini.WriteInteger("ProFiles", "Default", 5);
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ReadText(path), "[ProFiles]\nDefault=5\n");
}

// A settings file that is there but cannot be read goes aside under a name of its own, never over an earlier
// one; one that can be read, or is not there, stays.
TEST(IniFile, AnUnreadableSettingsFileIsSetAsideUnderAFreeName) {
  const struct {
    const char* What;
    std::function<void(const std::string& path)> Make;
    bool Unreadable;
  } cases[] = {
      {"missing", [](const std::string&) {}, false},
      {"readable", [](const std::string& p) { WriteText(p, "[Setup]\nSound=0\n"); }, false},
      {"empty", [](const std::string& p) { WriteText(p, ""); }, false},
      {"a folder", [](const std::string& p) { std::filesystem::create_directories(p + "/inside"); }, true},
      {"zeroed by a crash", [](const std::string& p) { WriteText(p, std::string(64, '\0')); }, true},
      {"a pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string folder = TempDir("aside");
    const std::string path = folder + "/Setup.ini";
    c.Make(path);
    const TSettingsFileCheck check = SetAsideIfUnreadable(path);
    EXPECT_EQ(check.Unreadable, c.Unreadable);
    if (!c.Unreadable) {
      EXPECT_TRUE(check.SetAsideAs.empty());
      continue;
    }
    EXPECT_EQ(check.SetAsideAs, path + ".unreadable") << check.Error;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    // The next one finds that name taken.
    c.Make(path);
    EXPECT_EQ(SetAsideIfUnreadable(path).SetAsideAs, path + ".unreadable-2");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path + ".unreadable")));
  }
  // A file that cannot be moved stays where it is, and the reason is given.
  const std::string locked = TempDir("locked");
  WriteText(locked + "/Setup.ini", std::string(8, '\0'));
  std::filesystem::create_directories(locked + "/Setup.ini.unreadable");  // not over a folder either
  ::chmod(locked.c_str(), 0500);
  const TSettingsFileCheck stuck = SetAsideIfUnreadable(locked + "/Setup.ini");
  ::chmod(locked.c_str(), 0700);
  if (::geteuid() != 0) {  // the folder's permissions do not stop root
    EXPECT_TRUE(stuck.Unreadable);
    EXPECT_TRUE(stuck.SetAsideAs.empty());
    EXPECT_FALSE(stuck.Error.empty());
  }
}

// Reading again fails on a file that cannot be read, and keeps what was read before.
TEST(IniFile, AFailedReloadKeepsTheContent) {
  const std::string path = TempDir("reload") + "/Setup.ini";
  WriteText(path, "[Setup]\nSound=0\n");
  TIniFile ini(path);
  WriteText(path, std::string("[Setup]\nSound=1\n\0", 17));
  EXPECT_FALSE(ini.Reload());
  EXPECT_FALSE(ini.ReadBool("Setup", "Sound", true));
  std::filesystem::remove(path);
  EXPECT_TRUE(ini.Reload());  // gone: every value its default
  EXPECT_TRUE(ini.ReadBool("Setup", "Sound", true));
}
