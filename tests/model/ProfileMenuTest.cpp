// The profile menu as data: roots and items, the recent list, a choice remembered in Setup.ini, item sizes.
#include <fstream>

#include "CatalogueFixture.h"
#include "common/TestSupport.h"
#include "model/IniFile.h"
#include "model/ProfileCatalogue.h"
#include "model/ProfileMenu.h"
#include "model/ProgramPaths.h"
#include "model/Task.h"

namespace {
TProfileCatalogue Catalogue() {
  std::string entries;
  const std::pair<const char*, int> rows[] = {{"Zero", 0}, {"Mpeg A", 1}, {"Other A", 2}, {"Hidden", 5},
                                              {"Mpeg B", 1}, {"Other B", 2}, {"Zero B", 0}};
  for (const auto& [name, category] : rows) {
    TEntryText e;
    e.Name = name;
    e.Category = category;
    entries += EntryText(e);
  }
  TProfileCatalogue c;
  c.ParseBuiltIn(CatalogueText(entries));
  // After sorting: 0 Zero, 1 Zero B, 2 Mpeg A, 3 Mpeg B, 4 Other A, 5 Other B, 6 Hidden.
  TIniFile user;
  user.SetText("[Save_1]\nIndex=2\nName=Mine\ncategoryid=14\n");
  c.LoadUserProfiles(user);  // 7 Mine
  return c;
}

std::vector<std::string> ItemNames(const TProfileMenuRoot& root) {
  std::vector<std::string> names;
  for (const auto& i : root.Items) names.push_back(i.Name);
  return names;
}
}  // namespace

TEST(ProfileMenu, RootsListTheirCategoriesAndTheRecentProfiles) {
  const TProfileCatalogue c = Catalogue();
  const TProfileMenu menu = BuildProfileMenu(c, TRecentList{4, -1, 99, 2, -1, -1, -1, -1, -1, -1});
  ASSERT_EQ(menu.Roots.size(), 4u);
  EXPECT_EQ(menu.Roots[0].Name, "R0");
  EXPECT_EQ(menu.Roots[0].Caption, "Recent");
  EXPECT_EQ(menu.Roots[1].Name, "R1");
  EXPECT_EQ(menu.Roots[1].Caption, "MPEG Video");
  EXPECT_EQ(menu.Roots[2].Name, "R2");
  EXPECT_EQ(menu.Roots[2].Caption, "Other Video");
  EXPECT_EQ(menu.Roots[3].Name, "R14");
  EXPECT_EQ(menu.Roots[3].Caption, "User Defined");
  // Recent profiles first (a position outside the catalogue is skipped), then category 0 from position 1 on.
  EXPECT_EQ(ItemNames(menu.Roots[0]), (std::vector<std::string>{"H4", "H2", "C1"}));
  EXPECT_EQ(ItemNames(menu.Roots[1]), (std::vector<std::string>{"C2", "C3"}));
  EXPECT_EQ(ItemNames(menu.Roots[2]), (std::vector<std::string>{"C4", "C5"}));
  EXPECT_EQ(ItemNames(menu.Roots[3]), (std::vector<std::string>{"C7"}));
  EXPECT_EQ(menu.Roots[0].Items[0].Caption, "Other A");
  EXPECT_EQ(menu.Roots[3].Items[0].Caption, "Mine");
  // Category 5 is loaded but listed nowhere.
  for (const auto& root : menu.Roots)
    for (const auto& item : root.Items) EXPECT_NE(item.ProfileIndex, 6) << root.Name;
  EXPECT_EQ(c.Profiles[6].Name, "Hidden");
}

TEST(ProfileMenu, ItemNamesLeadToTheirProfile) {
  const TProfileCatalogue c = Catalogue();
  const std::pair<const char*, int> cases[] = {{"C4", 4}, {"H0", 0}, {"U7", 7}, {"C8", -1}, {"C", -1},
                                               {"Cx", -1}, {"C-1", -1}, {"", -1}};
  for (const auto& [name, index] : cases) EXPECT_EQ(ProfileIndexFromItemName(name, c), index) << name;
}

TEST(ProfileMenu, RecentListRule) {
  const TRecentList e = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  struct TCase {
    TRecentList Before;
    int Chosen;
    TRecentList After;
  } cases[] = {
      {{3, 7, 5, -1, -1, -1, -1, -1, -1, -1}, 7, {7, 3, -1, 5, -1, -1, -1, -1, -1, -1}},
      {e, 4, {4, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {{3, 7, 5, -1, -1, -1, -1, -1, -1, -1}, 3, {3, -1, 7, 5, -1, -1, -1, -1, -1, -1}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, {10, 0, 1, 2, 3, 4, 5, 6, 7, 8}},  // the tenth falls off
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 9, {9, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const TCase& c : cases) EXPECT_EQ(PushRecent(c.Before, c.Chosen), c.After) << "chosen " << c.Chosen;
}

TEST(ProfileMenu, ChoosingAProfileUpdatesBarRecentListAndSetupIni) {
  const TProfileCatalogue c = Catalogue();
  const std::string path = TempDir("choose") + "/Setup.ini";
  TIniFile setup(path);
  TSetupSettings s;
  s.Default = 3;
  s.Recent = {3, 5, -1, -1, -1, -1, -1, -1, -1, -1};
  TProfileMenu menu = BuildProfileMenu(c, s.Recent);

  // No task took it: nothing changes, nothing is written.
  TProfileChoice none = ChooseProfile(s, setup, menu, c, "R2", 1, 0);
  EXPECT_FALSE(none.BarChanged);
  EXPECT_FALSE(TIniFile(path).SectionExists("LastClick"));

  // "Other B" (index 5) from "Other Video", position 1.
  TProfileChoice choice = ChooseProfile(s, setup, menu, c, "R2", 1, 2);
  EXPECT_TRUE(choice.BarChanged);
  EXPECT_TRUE(choice.CurrentChanged);
  EXPECT_TRUE(choice.Saved);
  EXPECT_EQ(choice.BarName, "Other B");
  EXPECT_EQ(choice.BarCategory, 2);
  EXPECT_EQ(s.Default, 5);
  EXPECT_EQ(s.Recent, (TRecentList{5, 3, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(ItemNames(menu.Roots[0]), (std::vector<std::string>{"H5", "H3"}));  // rebuilt: recent items only
  const TIniFile saved(path);
  EXPECT_EQ(saved.ReadString("LastClick", "Root", ""), "R2");
  EXPECT_EQ(saved.ReadInteger("LastClick", "Subitem", -1), 1);
  EXPECT_EQ(saved.ReadInteger("ProFiles", "Default", -1), 5);
  EXPECT_EQ(saved.ReadInteger("ProFiles", "Recent_1", 0), 5);
  EXPECT_EQ(saved.ReadInteger("ProFiles", "Recent_2", 0), 3);
  EXPECT_EQ(saved.ReadInteger("ProFiles", "Recent_3", 0), -1);

  // The same profile again, from the recent submenu: the bar and LastClick follow, the list stays.
  TProfileChoice again = ChooseProfile(s, setup, menu, c, "R0", 0, 1);
  EXPECT_TRUE(again.BarChanged);
  EXPECT_FALSE(again.CurrentChanged);
  EXPECT_EQ(s.Recent, (TRecentList{5, 3, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(TIniFile(path).ReadString("LastClick", "Root", ""), "R0");
  EXPECT_EQ(TIniFile(path).ReadInteger("LastClick", "Subitem", -1), 0);
}

TEST(ProfileMenu, UserDefinedRootIsRebuiltFromTheSavedSlots) {
  TProfileCatalogue c = Catalogue();
  TTree task = NewSourceTask(1, "/v/a.avi");
  task.ProfileIndex = 4;
  const std::string path = TempDir("rebuild") + "/User.ini";
  const int first = c.SaveUserProfile(path, task, "First");
  const int second = c.SaveUserProfile(path, task, "Second");
  TProfileMenu menu = BuildProfileMenu(c, TRecentList{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1});
  RebuildUserItems(menu.Roots[3], c);
  ASSERT_EQ(menu.Roots[3].Items.size(), 3u);
  EXPECT_EQ(menu.Roots[3].Items[0].Name, "U" + std::to_string(second));
  EXPECT_EQ(menu.Roots[3].Items[0].Caption, "Second");
  EXPECT_EQ(menu.Roots[3].Items[1].Name, "U" + std::to_string(first));
  EXPECT_EQ(menu.Roots[3].Items[2].Name, "U7");
}

TEST(ProfileMenu, ItemSizes) {
  EXPECT_EQ(MeasureRootItem().Width, 130);
  EXPECT_EQ(MeasureRootItem().Height, 25);
  const std::pair<std::size_t, int> cases[] = {{0, 27}, {1, 44}, {62, 44}, {63, 44}, {64, 61}, {126, 61}, {127, 78}};
  for (const auto& [length, height] : cases) {
    const TMenuItemSize size = MeasureProfileItem(std::string(length, 'x'));
    EXPECT_EQ(size.Width, 380);
    EXPECT_EQ(size.Height, height) << length << " characters";
  }
  // Length counts characters, not bytes.
  std::string accented;
  for (int i = 0; i < 63; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(MeasureProfileItem(accented).Height, 44);
  EXPECT_EQ(CaptionWithoutAccelerator("&Tom && Jerry"), "Tom  Jerry");
}

// Setup.ini names its profiles; positions are read only where no name is written (a file of an earlier version).
TEST(ProfileMenu, SetupIniFindsItsProfilesByNameWhereverTheCatalogueMovedThem) {
  const TProfileCatalogue c = Catalogue();  // 0 Zero, 1 Zero B, 2 Mpeg A, 3 Mpeg B, 4 Other A, 5 Other B, 6 Hidden, 7 Mine
  TIniFile ini;
  ini.SetText(
      "[ProFiles]\nDefault=1\nDefaultName=Other B\nDefaultCategory=2\n"
      // Named (wins over its stale position), a gap, named but gone, a name in other letters, an old position.
      "Recent_1=0\nRecentName_1=Mine\nRecentCategory_1=14\n"
      "Recent_2=-1\nRecentName_2=\nRecentCategory_2=-1\n"
      "Recent_3=4\nRecentName_3=Dropped Player\nRecentCategory_3=2\n"
      "Recent_4=6\nRecentName_4= mpeg a \nRecentCategory_4=1\n"
      "Recent_5=3\n"
      "[LastClick]\nRoot=R2\nSubitem=0\nProfileName=Other B\nProfileCategory=2\n");
  TSetupSettings s = ReadSetupSettings(ini, TProgramPaths{});
  ResolveProfileSettings(s, c);
  EXPECT_EQ(s.Default, 5);
  EXPECT_EQ(s.Recent, (TRecentList{7, -1, -1, 2, 3, -1, -1, -1, -1, -1}));
  EXPECT_EQ(s.DefaultRef, (TProfileRef{"Other B", 2}));
  EXPECT_EQ(s.RecentRefs[4], (TProfileRef{"Mpeg B", 1}));  // the old position is named for the next write
  EXPECT_FALSE(s.RecentRefs[2].Named());
  const TProfileMenu menu = BuildProfileMenu(c, s.Recent);
  ResolveLastClick(s, menu, c);
  EXPECT_EQ(s.Subitem, 1);  // "Other B" is the second item of "Other Video"

  // A name that is gone leaves the current profile at the first; an old file's LastClick keeps its item.
  ini.SetText("[ProFiles]\nDefault=5\nDefaultName=Gone\n[LastClick]\nRoot=R1\nSubitem=1\n");
  s = ReadSetupSettings(ini, TProgramPaths{});
  ResolveProfileSettings(s, c);
  EXPECT_EQ(s.Default, 0);
  ResolveLastClick(s, BuildProfileMenu(c, s.Recent), c);
  EXPECT_EQ(s.LastClickRef, (TProfileRef{"Mpeg B", 1}));
  EXPECT_EQ(s.Subitem, 1);
  EXPECT_EQ(s.LastClickProfile, 3);
}

TEST(ProfileMenu, AProfileNameIsToldApartByItsCategoryOnlyWhenNeeded) {
  TEntryText twin;
  twin.Name = "Twin";
  twin.Category = 1;
  std::string entries = EntryText(twin);
  twin.Category = 2;
  entries += EntryText(twin);
  TProfileCatalogue c;
  c.ParseBuiltIn(CatalogueText(entries));
  EXPECT_EQ(c.FindRef({"Twin", 2}), 1);
  EXPECT_EQ(c.FindRef({"Twin", 1}), 0);
  EXPECT_EQ(c.FindRef({"Twin", 14}), 0);  // no profile of that category: the first of the name
  EXPECT_EQ(c.FindRef({"TWIN", 2}), 1);
  EXPECT_EQ(c.FindRef({"Twins", 1}), -1);
  EXPECT_EQ(c.FindRef({"", 1}), -1);
}

// A Setup.ini that cannot be read again is not replaced by one holding the profile keys alone.
TEST(ProfileMenu, AChoiceWritesNothingOverASetupIniThatCannotBeRead) {
  const TProfileCatalogue c = Catalogue();
  const std::string path = TempDir("unreadable") + "/Setup.ini";
  const std::string damaged("[Setup]\nOutputDir=/films\n\0\0\0\0", 26);
  TIniFile setup(path);
  std::ofstream(path, std::ios::binary) << damaged;
  TSetupSettings s;
  TProfileMenu menu = BuildProfileMenu(c, s.Recent);
  const TProfileChoice choice = ChooseProfile(s, setup, menu, c, "R2", 1, 1);
  EXPECT_TRUE(choice.BarChanged);
  EXPECT_FALSE(choice.Saved);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(path, text));
  EXPECT_EQ(text, damaged);
}
