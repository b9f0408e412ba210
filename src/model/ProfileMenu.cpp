#include "model/ProfileMenu.h"

#include "model/IniFile.h"
#include "model/ProfileCatalogue.h"
#include "model/TextValues.h"

namespace {
constexpr struct {
  int Category;
  const char* Caption;
} RootDefinitions[4] = {{CategoryRecent, "Recent"},
                        {CategoryMpegVideo, "MPEG Video"},
                        {CategoryOtherVideo, "Other Video"},
                        {CategoryUserDefined, "User Defined"}};

TProfileMenuItem MakeItem(char letter, int index, const TProfileCatalogue& catalogue) {
  TProfileMenuItem item;
  item.Name = letter + std::to_string(index);
  item.Caption = catalogue.Profiles[static_cast<std::size_t>(index)].Name;
  item.ProfileIndex = index;
  return item;
}

void AddRecentItems(TProfileMenuRoot& root, const TProfileCatalogue& catalogue, const TRecentList& recent) {
  for (int index : recent)
    if (index != -1 && catalogue.IsValidIndex(index)) root.Items.push_back(MakeItem('H', index, catalogue));
}
}  // namespace

TProfileMenuRoot* TProfileMenu::FindRoot(const std::string& name) {
  for (TProfileMenuRoot& r : Roots)
    if (r.Name == name) return &r;
  return nullptr;
}

TProfileMenu BuildProfileMenu(const TProfileCatalogue& catalogue, const TRecentList& recent) {
  TProfileMenu menu;
  for (std::size_t r = 0; r < menu.Roots.size(); ++r) {
    TProfileMenuRoot& root = menu.Roots[r];
    root.Category = RootDefinitions[r].Category;
    root.Name = 'R' + std::to_string(root.Category);
    root.Caption = RootDefinitions[r].Caption;
    int first = 0;
    if (root.Category == CategoryRecent) {
      AddRecentItems(root, catalogue, recent);
      first = 1;
    }
    for (int p = first; p < catalogue.Count(); ++p)
      if (catalogue.Profiles[static_cast<std::size_t>(p)].categoryid == root.Category)
        root.Items.push_back(MakeItem('C', p, catalogue));
  }
  return menu;
}

void RebuildRecentItems(TProfileMenuRoot& recentRoot, const TProfileCatalogue& catalogue, const TRecentList& recent) {
  recentRoot.Items.clear();
  AddRecentItems(recentRoot, catalogue, recent);
}

void RebuildUserItems(TProfileMenuRoot& userRoot, const TProfileCatalogue& catalogue) {
  userRoot.Items.clear();
  for (int index : catalogue.UserSlots)
    if (catalogue.IsValidIndex(index)) userRoot.Items.push_back(MakeItem('U', index, catalogue));
}

int ProfileIndexFromItemName(const std::string& itemName, const TProfileCatalogue& catalogue) {
  int index = -1;
  if (itemName.size() < 2 || !ParseInteger(std::string_view(itemName).substr(1), index)) return -1;
  return catalogue.IsValidIndex(index) ? index : -1;
}

TRecentList PushRecent(const TRecentList& recent, int profileIndex) {
  TRecentList next = recent;
  for (int k = RecentCount - 1; k >= 1; --k) {
    const int moving = recent[static_cast<std::size_t>(k - 1)];
    next[static_cast<std::size_t>(k)] = moving == profileIndex ? -1 : moving;
  }
  next[0] = profileIndex;
  return next;
}

TProfileChoice ChooseProfile(TSetupSettings& settings, TIniFile& setupIni, TProfileMenu& menu,
                             const TProfileCatalogue& catalogue, const std::string& rootName, int position,
                             int tookCount) {
  TProfileChoice choice;
  TProfileMenuRoot* root = menu.FindRoot(rootName);
  if (tookCount <= 0 || !root || position < 0 || position >= static_cast<int>(root->Items.size())) return choice;
  const TProfileMenuItem item = root->Items[static_cast<std::size_t>(position)];
  const int a = item.ProfileIndex;
  if (!catalogue.IsValidIndex(a)) return choice;

  choice.BarChanged = true;
  choice.BarName = CaptionWithoutAccelerator(item.Caption);
  choice.BarCategory = catalogue.Profiles[static_cast<std::size_t>(a)].categoryid;
  setupIni.Reload();
  settings.Root = rootName;
  settings.Subitem = position;
  setupIni.WriteString(SetupKeys::SectionLastClick, SetupKeys::Root, settings.Root);
  setupIni.WriteInteger(SetupKeys::SectionLastClick, SetupKeys::Subitem, settings.Subitem);
  if (a != settings.Default) {
    choice.CurrentChanged = true;
    settings.Default = a;
    settings.Recent = PushRecent(settings.Recent, a);
    setupIni.WriteInteger(SetupKeys::SectionProfiles, SetupKeys::Default, a);
    WriteRecentList(setupIni, settings.Recent);
    if (TProfileMenuRoot* recentRoot = menu.FindRoot("R0")) RebuildRecentItems(*recentRoot, catalogue, settings.Recent);
  }
  choice.Saved = setupIni.UpdateFile();
  return choice;
}

TMenuItemSize MeasureRootItem() { return {130, 25}; }

TMenuItemSize MeasureProfileItem(const std::string& description) {
  const int length = static_cast<int>(CharacterCount(description));
  const int lines = length / 63 - (length % 63 == 0 ? 1 : 0);
  return {380, 17 * lines + 44};
}

std::string CaptionWithoutAccelerator(const std::string& caption) {
  std::string text;
  for (char c : caption)
    if (c != '&') text += c;
  return text;
}
