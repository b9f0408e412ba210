// The catalogue: format.dat by its line layout, sorting, malformed files, and the user profiles of User.ini.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "CatalogueFixture.h"
#include "common/TestSupport.h"
#include "model/IniFile.h"
#include "model/ProfileCatalogue.h"
#include "model/Task.h"

namespace {
// Binary mode keeps the bytes as given, so a test can compare a file with the text it wrote. The
// stream is a temporary, closed at the end of the statement, so the file is complete before the
// next line reads it.
void WriteFile(const std::string& fileName, const std::string& text) {
  std::ofstream(fileName, std::ios::binary) << text;
}

// Drops the result of ReadWholeFile, so a failed read is not reported here. Where the outcome of
// the read matters, a test asserts on ReadWholeFile directly.
std::string ReadTextFile(const std::string& fileName) {
  std::string text;
  ReadWholeFile(fileName, text);
  return text;
}

// Sets only name and category. The rest keeps the defaults of TEntryText, and later tests count on
// them: extension ".mp4", for one, and the size list "320*240,640*480".
TEntryText Named(const std::string& name, int category) {
  TEntryText e;
  e.Name = name;
  e.Category = category;
  return e;
}
}  // namespace

TEST(FormatDat, ReadsEveryFieldByItsLine) {
  TEntryText e;
  e.Number = 42;
  e.Extension = ".mp4";
  // The trailing space is deliberate: attribute text must come through untrimmed.
  e.SubType = "PS3 ";
  e.IconName = "ICONPS3";
  e.Name = "PS3 Video";
  e.Description = "For the console.";
  e.AudioEncoder = "aac";
  TEntryText audio = AudioOnlyEntry("MP3", ".mp3");
  audio.AudioEnclist = nullptr;  // optional lines absent
  audio.AudioEncoder = nullptr;
  audio.Norm = nullptr;
  audio.Formate = nullptr;
  TProfileCatalogue c;
  c.ParseBuiltIn(CatalogueText(EntryText(e) + EntryText(audio)));
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(c.BuiltInCount, 2);
  const TFormat& f = c.Profiles[0];
  EXPECT_EQ(f.Number, 42);
  EXPECT_EQ(f.Extension, ".mp4");
  EXPECT_EQ(f.SubType, "PS3 ");
  EXPECT_EQ(f.IconName, "ICONPS3");
  EXPECT_EQ(f.categoryid, 2);
  EXPECT_EQ(f.Name, "PS3 Video");
  EXPECT_EQ(f.Description, "For the console.");
  EXPECT_EQ(f.SizeList, "320*240,640*480");
  EXPECT_EQ(f.FrameRateList, "25 fps,29.97 fps");
  EXPECT_EQ(f.VideoBitrateList, "768 kbps,1000 kbps");
  EXPECT_EQ(f.AudioBitrateList, "96.5 kbps,128 kbps");
  EXPECT_EQ(f.SampleRateList, "44100 Hz,48000 Hz");
  EXPECT_EQ(f.ChannelList, "1 Channel Mono,2 Channels Stereo");
  EXPECT_EQ(f.AudioEnclist, "aac");
  EXPECT_EQ(f.VideoEnclist, "x264,mpeg4");
  EXPECT_EQ(f.Width, 640);
  EXPECT_EQ(f.Height, 480);
  EXPECT_EQ(f.Video_Bitrate, 1000000);
  EXPECT_DOUBLE_EQ(f.Frame_Rate, 29.97);  // written as the rate x 1000
  EXPECT_EQ(f.Sample_Rate, 44100);
  EXPECT_EQ(f.Audio_Bitrate, 128000);
  EXPECT_EQ(f.Channels, 2);
  EXPECT_EQ(f.Interpolation, 1);
  EXPECT_EQ(f.ResizeStyle, 2);
  EXPECT_EQ(f.Zoom, 3);
  EXPECT_EQ(f.AudioEncoder, "aac");
  EXPECT_EQ(f.VideoEncoder, "x264");
  EXPECT_EQ(f.Norm, 1);
  EXPECT_EQ(f.Formate, 3);
  const TFormat& a = c.Profiles[1];
  EXPECT_EQ(a.Name, "MP3");
  // Absent optional lines read as empty text or 0. This differs from a user profile, where a
  // missing numeric key reads as -1.
  EXPECT_EQ(a.AudioEnclist, "");
  EXPECT_EQ(a.VideoEnclist, "");
  EXPECT_EQ(a.AudioEncoder, "");
  EXPECT_EQ(a.Norm, 0);
  EXPECT_EQ(a.Formate, 0);
  EXPECT_FALSE(a.IsVideoProfile());
}

TEST(FormatDat, SortByCategoryKeepsFileOrderAmongEqualCategories) {
  TProfileCatalogue c;
  // The categories arrive as 2, 5, 1, 2, 1, 2, so the sort has to move entries while B1, B2 and B3
  // keep their order. Positions after sorting are what a task's ProfileIndex and the Index key of
  // User.ini refer to, so a sort that swaps equals would change which profile they mean.
  c.ParseBuiltIn(CatalogueText(EntryText(Named("B1", 2)) + EntryText(Named("Other", 5)) + EntryText(Named("A1", 1)) +
                               EntryText(Named("B2", 2)) + EntryText(Named("A2", 1)) + EntryText(Named("B3", 2))));
  std::vector<std::string> names;
  for (const TFormat& f : c.Profiles) names.push_back(f.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"A1", "A2", "B1", "B2", "B3", "Other"}));
  EXPECT_EQ(c.BuiltInCount, 6);
}

TEST(FormatDat, MalformedFilesAreReportedWithTheirLineNumber) {
  const std::string good = EntryText(TEntryText{});  // 30 lines
  TEntryText badNumber;
  badNumber.Video_Bitrate = "fast";
  TEntryText badCategory;
  badCategory.Category = 0;
  std::string badCategoryText = EntryText(badCategory);
  // Category is an int and cannot hold "x", so the finished text is patched. The 14 is the length
  // of categoryid="0", and the new text is equally long.
  badCategoryText.replace(badCategoryText.find("categoryid=\"0\""), 14, "categoryid=\"x\"");
  std::string fewQuotes = good;
  // Swaps the entry's first line for one with two quoted attributes. The other 29 lines stay
  // valid, so the error can only come from the header.
  fewQuotes.replace(0, fewQuotes.find('\n'), "<Profile Number=\"1\" Extension=\".mp4\">");
  const std::string truncated = "<Product>\n" + good.substr(0, good.find("  <Width>"));
  struct TCase {
    const char* What;
    std::string Text;
    int Line;
    const char* Words;
  } cases[] = {
      {"empty file", "", 1, "empty"},
      {"no entry", "<Product>\n</Product>\n", 2, "no profile"},
      {"missing </Product>", "<Product>\n" + good, 32, "</Product>"},
      {"number that does not parse", CatalogueText(good + EntryText(badNumber)), 48, "Video_Bitrate \"fast\""},
      {"attribute that does not parse", CatalogueText(badCategoryText), 2, "categoryid"},
      {"too few attributes", CatalogueText(fewQuotes), 2, "five quoted attributes"},
      {"file ends inside an entry", truncated, 15, "ends"},
      {"value line without element", CatalogueText(good.substr(0, good.find("  <Name>")) + "plain text\n" +
                                                   good.substr(good.find("  <Lists>"))),
       3, "Name"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TProfileCatalogue catalogue;
    try {
      catalogue.ParseBuiltIn(c.Text);
      ADD_FAILURE() << "no error";
    } catch (const TCatalogueError& e) {
      EXPECT_EQ(e.Line, c.Line) << e.what();
      EXPECT_NE(std::string(e.what()).find("line " + std::to_string(c.Line) + ":"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.Words), std::string::npos) << e.what();
    }
  }
  // A file that cannot be opened gives the same exception type as a malformed one, so one handler
  // covers both.
  TProfileCatalogue missing;
  EXPECT_THROW(missing.LoadBuiltIn(TempDir("nofile") + "/format.dat"), TCatalogueError);
}

TEST(UserProfiles, LoadFromUserIniAfterTheBuiltInOnes) {
  TEntryText first = Named("MP4 Video", 2);
  first.IconName = "ICONMP4";
  TProfileCatalogue c;
  c.ParseBuiltIn(CatalogueText(EntryText(first) + EntryText(Named("AVI", 2))));
  TIniFile user;
  // Index is the position of the profile this one was saved from. Save_1 points at built-in 0;
  // Save_2 has -1, which marks a free slot even though a name is there; Save_3 points at 2, behind
  // the two built-in profiles; Save_4 does not exist.
  user.SetText(
      "[Save_1]\nIndex=0\nName=My MP4\ncategoryid=14\nWidth=320\nHeight=240\nVideo_Bitrate=500000\n"
      "Frame_Rate=29.97\nSample_Rate=22050\nAudio_Bitrate=64000\nChannels=1\nInterpolation=0\nResizeStyle=0\n"
      "Zoom=0\nAudioEncoder=aac\nVideoEncoder=mpeg4\nNorm=0\nFormate=0\n"
      "[Save_2]\nIndex=-1\nName=free\n"
      "[Save_3]\nIndex=2\nName=Copy of mine\ncategoryid=14\n"
      "[Save_5]\nIndex=-9\nName=Broken origin\ncategoryid=5\n");
  c.LoadUserProfiles(user);
  // Two built-in profiles plus Save_1, Save_3 and Save_5. BuiltInCount stays at 2, so it still
  // marks where the user profiles begin.
  ASSERT_EQ(c.Count(), 5);
  EXPECT_EQ(c.BuiltInCount, 2);
  const TFormat& mine = c.Profiles[2];
  EXPECT_EQ(mine.Name, "My MP4");
  EXPECT_EQ(mine.categoryid, 14);
  EXPECT_EQ(mine.Extension, ".mp4");  // from the built-in profile it was saved from
  EXPECT_EQ(mine.IconName, "ICONMP4");
  EXPECT_EQ(mine.SizeList, "320*240,640*480");
  // The section's own values win over those of the base profile, whose width is 640.
  EXPECT_EQ(mine.Width, 320);
  EXPECT_DOUBLE_EQ(mine.Frame_Rate, 29.97);
  EXPECT_EQ(mine.VideoEncoder, "mpeg4");
  // Saved from a user profile: no extension, lists, icon or description; missing keys are -1.
  const TFormat& copy = c.Profiles[3];
  EXPECT_EQ(copy.Name, "Copy of mine");
  EXPECT_EQ(copy.Extension, "");
  EXPECT_EQ(copy.IconName, "");
  EXPECT_EQ(copy.Description, "");
  EXPECT_EQ(copy.SizeList, "");
  EXPECT_EQ(copy.Width, -1);
  EXPECT_DOUBLE_EQ(copy.Frame_Rate, -1.0);
  EXPECT_EQ(copy.AudioEncoder, "");
  // An origin that is no position at all starts empty too instead of reaching outside the catalogue.
  EXPECT_EQ(c.Profiles[4].Name, "Broken origin");
  EXPECT_EQ(c.Profiles[4].Extension, "");
  // UserSlots is counted from 0, so element n - 1 belongs to section Save_n. It holds the position
  // in Profiles, or -1 for a free slot. The two numberings drift apart after a gap: Save_3 is
  // position 3, but Save_5 is position 4.
  EXPECT_EQ(c.UserSlots[0], 2);
  EXPECT_EQ(c.UserSlots[1], -1);
  EXPECT_EQ(c.UserSlots[2], 3);
  EXPECT_EQ(c.UserSlots[4], 4);
}

TEST(UserProfiles, SaveAsShiftsTheSlotsAndKeepsValuesExactly) {
  TProfileCatalogue c;
  c.ParseBuiltIn(CatalogueText(EntryText(Named("MP4 Video", 2))));
  const std::string path = TempDir("user") + "/User.ini";
  TTree task = NewSourceTask(1, "/v/a.avi");
  task.ProfileIndex = 0;
  task.Width = 480;
  task.Height = 320;
  task.Video_Bitrate = 900000;
  task.Frame_Rate = 29.97;
  task.Sample_Rate = 48000;
  task.Audio_Bitrate = 96500;
  task.Channels = 2;
  task.AudioEncoder = "aac";
  task.VideoEncoder = "x264";
  // One save more than the 20 slots hold, so the last one has to push the oldest out. With one
  // built-in profile at position 0, save n lands at position n.
  for (int n = 1; n <= 21; ++n) {
    task.Frame_Rate = n == 1 ? 29.97 : 25;
    const int index = c.SaveUserProfile(path, task, "Saved " + std::to_string(n));
    ASSERT_EQ(index, n) << "the new profile is appended";
    // The newest profile takes the first slot in the file, although it is the last in the
    // catalogue.
    EXPECT_EQ(c.UserSlots[0], index);
  }
  const TIniFile user(path);
  EXPECT_EQ(user.ReadString("Save_1", "Name", ""), "Saved 21");
  EXPECT_EQ(user.ReadString("Save_20", "Name", ""), "Saved 2");  // "Saved 1" was dropped
  EXPECT_FALSE(user.SectionExists("Save_21"));
  // After 21 saves, Save_k holds "Saved 22-k", so the last slot is "Saved 2". Its position is
  // still 2: "Saved 1" has lost its slot, but the positions behind it have not moved up.
  EXPECT_EQ(c.UserSlots[19], 2);
  // A saved profile is filed under category 14, not under the 2 of its base.
  EXPECT_EQ(user.ReadInteger("Save_1", "categoryid", 0), 14);
  EXPECT_EQ(user.ReadInteger("Save_1", "Index", -1), 0);
  EXPECT_EQ(user.ReadInteger("Save_1", "Audio_Bitrate", 0), 96500);

  // 29.97 keeps its spelling however often it moves down.
  TProfileCatalogue d;
  d.ParseBuiltIn(CatalogueText(EntryText(Named("MP4 Video", 2))));
  const std::string second = TempDir("user2") + "/User.ini";
  task.Frame_Rate = 29.97;
  d.SaveUserProfile(second, task, "Film");
  task.Frame_Rate = 25;
  for (int n = 0; n < 5; ++n) d.SaveUserProfile(second, task, "Later");
  // Read as text on purpose: a rate that was parsed and printed again on each move could end up
  // spelled differently and still pass a comparison of numbers. Six saves put "Film" in Save_6.
  EXPECT_EQ(TIniFile(second).ReadString("Save_6", "Frame_Rate", ""), "29.97");
  TProfileCatalogue reloaded;
  reloaded.ParseBuiltIn(CatalogueText(EntryText(Named("MP4 Video", 2))));
  reloaded.LoadUserProfiles(TIniFile(second));
  ASSERT_EQ(reloaded.Count(), 7);
  // Loading follows the slots, newest first, so "Film" is now at position 6. In the catalogue that
  // saved it, it was at position 1, so positions of user profiles do not carry over from one
  // session to the next.
  EXPECT_EQ(reloaded.Profiles[6].Name, "Film");
  EXPECT_DOUBLE_EQ(reloaded.Profiles[6].Frame_Rate, 29.97);
  EXPECT_EQ(reloaded.Profiles[6].Extension, ".mp4");

  // Without a valid profile nothing is saved.
  TTree none = NewSourceTask(2, "/v/b.avi");
  std::string error;
  // This task was never given a ProfileIndex, so there is no base profile to save from.
  EXPECT_EQ(d.SaveUserProfile(second, none, "x", &error), -1);
  EXPECT_FALSE(error.empty());
}

TEST(UserProfiles, DamagedSectionsAreLeftOutAndSaid) {
  const std::string data = TempDir("cat");
  WriteFile(data + "/format.dat", CatalogueText(EntryText(Named("MP4 Video", 2))));
  const std::string userIni = data + "/User.ini";
  // Save_2 and Save_3 each hold one value that is no number. Save_4 lacks most keys, which is not
  // damage: only a key that is present and does not parse costs the section.
  WriteFile(userIni,
            "[Save_1]\nIndex=0\nName=Good\nWidth=320\nHeight=240\n"
            "[Save_2]\nIndex=0\nName=Typo\nWidth=3z0\n"
            "[Save_3]\nIndex=0\nName=Edited\nFrame_Rate=fast\n"
            "[Save_4]\nIndex=0\nName=Also good\nFrame_Rate=25\n");
  TProfileCatalogue c;
  c.ParseBuiltIn(CatalogueText(EntryText(Named("MP4 Video", 2))));
  // One message for each section left out, naming the section and the key at fault. The other
  // sections still load.
  const std::vector<std::string> skipped = c.LoadUserProfiles(TIniFile(userIni));
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_NE(skipped[0].find("Save_2: Width"), std::string::npos) << skipped[0];
  EXPECT_NE(skipped[1].find("Save_3: Frame_Rate \"fast\""), std::string::npos) << skipped[1];
  ASSERT_EQ(c.Count(), 3);
  EXPECT_EQ(c.Profiles[1].Name, "Good");
  EXPECT_EQ(c.Profiles[2].Name, "Also good");
  EXPECT_EQ(c.UserSlots[0], 1);
  // A section left out leaves its slot at -1, while the profiles behind it close up: Save_4 keeps
  // slot 3 but becomes position 2.
  EXPECT_EQ(c.UserSlots[1], -1);
  EXPECT_EQ(c.UserSlots[3], 2);

  // A User.ini that cannot be read at all costs only the saved profiles.
  TProfileCatalogue unreadable;
  const std::string folderInstead = TempDir("cat2") + "/User.ini";
  // A folder in the file's place is unreadable for root too, whom file permissions would not stop.
  std::filesystem::create_directories(folderInstead);
  EXPECT_NO_THROW(unreadable.Load(data + "/format.dat", folderInstead));
  EXPECT_EQ(unreadable.Count(), 1);
}

// A User.ini that cannot take the new profile: the save fails with a reason, the file stays as it was and the
// catalogue has no new profile.
TEST(UserProfiles, AFailedSaveLeavesTheFileAndTheCatalogueAlone) {
  TTree task = NewSourceTask(1, "/v/a.avi");
  task.ProfileIndex = 0;
  task.Width = 320;
  // 27 bytes long, more than the 16 the full-disk case allows, so that case has to write it before
  // it lowers the limit.
  const std::string before = "[Save_1]\nIndex=0\nName=Kept\n";
  const struct {
    const char* What;
    std::function<std::string(const std::string& folder)> Prepare;  // returns the User.ini to save into
    // Undoes what Prepare changed for the whole process; the cases that touch only their folder
    // leave it empty.
    std::function<void()> After;
    const char* Words;
  } cases[] = {
      {"read-only file",
       [&](const std::string& folder) {
         WriteFile(folder + "/User.ini", before);
         // The folder stays writable, so renaming a new file over this one would succeed. The save
         // is expected to refuse because of the file's own mode.
         std::filesystem::permissions(folder + "/User.ini", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::group_read |
                                                               std::filesystem::perms::others_read);
         return folder + "/User.ini";
       },
       [] {}, "read-only"},
      {"full disk",
       [&](const std::string& folder) {
         WriteFile(folder + "/User.ini", before);
         // No file may grow past a few bytes: writing fails as it does on a full disk.
         std::signal(SIGXFSZ, SIG_IGN);
         rlimit limit{};
         getrlimit(RLIMIT_FSIZE, &limit);
         // Only the soft limit is lowered. A process may raise that again up to its hard limit
         // without privileges, and After relies on it. SIGXFSZ is ignored first, as its default
         // action would end the test program instead of letting the write fail.
         limit.rlim_cur = 16;
         setrlimit(RLIMIT_FSIZE, &limit);
         return folder + "/User.ini";
       },
       [] {
         rlimit limit{};
         getrlimit(RLIMIT_FSIZE, &limit);
         limit.rlim_cur = limit.rlim_max;
         setrlimit(RLIMIT_FSIZE, &limit);
         std::signal(SIGXFSZ, SIG_DFL);
       },
       "cannot write"},
      {"folder in its place",
       [&](const std::string& folder) {
         // The save reads the present User.ini before it writes, so this case fails at the reading
         // step.
         std::filesystem::create_directories(folder + "/User.ini");
         return folder + "/User.ini";
       },
       [] {}, "cannot read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TProfileCatalogue catalogue;
    catalogue.ParseBuiltIn(CatalogueText(EntryText(Named("MP4 Video", 2))));
    const std::string folder = TempDir("save");
    const std::string userIni = c.Prepare(folder);
    std::string error;
    const int index = catalogue.SaveUserProfile(userIni, task, "New", &error);
    // Comes before the expectations, because the size limit holds for every file of the process,
    // including any log the test output goes to.
    c.After();
    EXPECT_EQ(index, -1);
    EXPECT_NE(error.find(c.Words), std::string::npos) << error;
    EXPECT_EQ(catalogue.Count(), 1);
    EXPECT_EQ(catalogue.UserSlots[0], -1);
    // In the last case a folder stands at this path, and there is no text to compare.
    if (std::filesystem::is_regular_file(userIni)) {
      std::string text;
      ASSERT_TRUE(ReadWholeFile(userIni, text));
      EXPECT_EQ(text, before);
    }
    // The one entry is User.ini itself, as a file or as a folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
        << "no temporary file is left behind";
  }
}

TEST(UserProfiles, ANewNameMustNotBeEmptyOrTaken) {
  TProfileCatalogue c;
  c.ParseBuiltIn(CatalogueText(EntryText(Named("MP4 Video", 2))));
  using N = TProfileCatalogue::TNameCheck;
  const struct {
    const char* Name;
    N Check;
  } cases[] = {{"", N::ncEmpty}, {"   ", N::ncEmpty}, {"MP4 Video", N::ncTaken}, {" mp4 VIDEO ", N::ncTaken},
               {"MP4 Video 2", N::ncOk}, {"Mine", N::ncOk}};
  // Names are compared without surrounding spaces and without regard to case, but as a whole: "MP4
  // Video 2" is free although it begins with a taken name.
  for (const auto& k : cases) EXPECT_EQ(c.CheckNewProfileName(k.Name), k.Check) << '"' << k.Name << '"';
}

TEST(Catalogue, FindsProfilesByIndexOrName) {
  TProfileCatalogue c;
  // Sorting puts MPEG-1 (category 1) in front of iPod Video, so the positions below are the
  // reverse of the order written here. A number outside 0 to 1 finds nothing.
  c.ParseBuiltIn(CatalogueText(EntryText(Named("iPod Video", 2)) + EntryText(Named("MPEG-1", 1))));
  EXPECT_EQ(c.FindProfile("0"), 0);
  EXPECT_EQ(c.FindProfile("1"), 1);
  EXPECT_EQ(c.FindProfile("2"), -1);
  EXPECT_EQ(c.FindProfile("-1"), -1);
  EXPECT_EQ(c.FindProfile("IPOD video"), 1);
  EXPECT_EQ(c.FindProfile("mpeg-1"), 0);
  EXPECT_EQ(c.FindProfile("Zune"), -1);
}

// A saved profile names the built-in profile it was made from: a catalogue with more or fewer profiles (an
// update of format.dat) gives it the same one. Index is read only from sections without a name.
TEST(UserProfiles, ASavedProfileFindsItsBaseByName) {
  // Each base gets an extension of its own, so the extension of a loaded profile tells which base
  // it was given.
  TEntryText avi = Named("AVI", 2);
  avi.Extension = ".avi";
  avi.Description = "For AVI players.";
  TEntryText mp4 = Named("MP4 Video", 2);
  mp4.Extension = ".mp4";
  TEntryText added = Named("New Player", 2);
  added.Extension = ".mkv";
  TProfileCatalogue before;
  before.ParseBuiltIn(CatalogueText(EntryText(mp4) + EntryText(avi)));  // 0 MP4 Video, 1 AVI
  const std::string path = TempDir("base") + "/User.ini";
  TTree task = NewSourceTask(1, "/v/a.avi");
  task.ProfileIndex = 1;
  task.Width = 320;
  ASSERT_EQ(before.SaveUserProfile(path, task, "Small AVI"), 2);
  TIniFile user(path);
  EXPECT_EQ(user.ReadString("Save_1", "BaseName", ""), "AVI");
  EXPECT_EQ(user.ReadInteger("Save_1", "BaseCategory", -9), 2);
  EXPECT_EQ(user.ReadInteger("Save_1", "Index", -9), 1);
  // A section of an earlier version (Index alone), and one whose base has gone.
  user.EraseSection("Save_2");
  user.EraseSection("Save_3");
  // Both sections are erased first, so the appended text cannot become a second section of the
  // same name.
  user.SetText(user.Text() + "[Save_2]\nIndex=0\nName=Old MP4\ncategoryid=14\n"
                             "[Save_3]\nIndex=0\nBaseName=Retired\nBaseCategory=2\nName=Orphan\ncategoryid=14\n");
  ASSERT_TRUE(user.UpdateFile());

  // The update puts a profile in front of both.
  TProfileCatalogue after;
  // Now 0 is New Player, 1 MP4 Video and 2 AVI. The Index=1 that was saved for AVI would give MP4
  // Video, so the ".avi" expected below can only come from the name.
  after.ParseBuiltIn(CatalogueText(EntryText(added) + EntryText(mp4) + EntryText(avi)));
  after.LoadUserProfiles(TIniFile(path));
  ASSERT_EQ(after.Count(), 6);
  const TFormat& saved = after.Profiles[3];
  EXPECT_EQ(saved.Name, "Small AVI");
  EXPECT_EQ(saved.Extension, ".avi");
  EXPECT_EQ(saved.Description, "For AVI players.");
  EXPECT_EQ(saved.Width, 320);
  EXPECT_EQ(after.Profiles[4].Extension, ".mkv");  // Index 0 of an old file: the position, as it always was
  EXPECT_EQ(after.Profiles[5].Name, "Orphan");
  EXPECT_EQ(after.Profiles[5].Extension, "");      // its base is gone: it starts empty, like any unknown origin

  // The old section gets its base's name once, from the catalogue of its time.
  ASSERT_TRUE(before.NameUserProfileBases(path));
  const TIniFile named(path);
  EXPECT_EQ(named.ReadString("Save_2", "BaseName", ""), "MP4 Video");
  EXPECT_EQ(named.ReadInteger("Save_2", "BaseCategory", -9), 2);
  // A base name that is already there is kept, even though Index=0 would give "MP4 Video" in this
  // catalogue.
  EXPECT_EQ(named.ReadString("Save_3", "BaseName", ""), "Retired");
  const std::string text = ReadTextFile(path);
  // Having nothing to do counts as success, so the call can be repeated without changing the file.
  ASSERT_TRUE(before.NameUserProfileBases(path));
  EXPECT_EQ(ReadTextFile(path), text) << "nothing more to name";
}

// Keys that a later version keeps beside a saved profile move down with it, and leave the first slot.
TEST(UserProfiles, KeysOfLaterVersionsMoveWithTheirProfile) {
  TProfileCatalogue c;
  c.ParseBuiltIn(CatalogueText(EntryText(Named("MP4 Video", 2))));
  const std::string path = TempDir("later") + "/User.ini";
  // Quality and Speed stand for keys that the program does not know. Each section has a different
  // one, so a key left behind in the wrong slot shows.
  WriteFile(path, "[Save_1]\nIndex=0\nBaseName=MP4 Video\nBaseCategory=2\nName=Tuned\nQuality=23\n"
                  "[Save_2]\nIndex=0\nName=Plain\nSpeed=slow\n");
  TTree task = NewSourceTask(1, "/v/a.avi");
  task.ProfileIndex = 0;
  ASSERT_GE(c.SaveUserProfile(path, task, "Newest"), 0);
  const TIniFile user(path);
  EXPECT_EQ(user.ReadString("Save_1", "Name", ""), "Newest");
  EXPECT_FALSE(user.ValueExists("Save_1", "Quality"));
  EXPECT_EQ(user.ReadString("Save_2", "Name", ""), "Tuned");
  EXPECT_EQ(user.ReadString("Save_2", "Quality", ""), "23");
  EXPECT_EQ(user.ReadString("Save_2", "BaseName", ""), "MP4 Video");
  // The moved section replaces the old content of Save_2 rather than being merged into it;
  // otherwise "Tuned" would pick up the Speed of "Plain".
  EXPECT_FALSE(user.ValueExists("Save_2", "Speed"));
  EXPECT_EQ(user.ReadString("Save_3", "Name", ""), "Plain");
  EXPECT_EQ(user.ReadString("Save_3", "Speed", ""), "slow");
}
