/*
 * Turns the profile catalogue and the recent list into menu data, and turns a click on that menu
 * back into changed settings. Positions in the catalogue link it all: settings, menu items and
 * recent entries hold them, while name references are kept beside them for the settings file. At
 * load, names have to become positions before the menu is built from the recent list, and only
 * then can the last clicked item be located in it. A later choice updates settings, recent list
 * and submenu together, then writes the settings.
 */
#include "model/ProfileMenu.h"

#include <algorithm>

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

// Reads the catalogue without a range check, so callers pass only an index they have already
// tested.
TProfileMenuItem MakeItem(char letter, int index, const TProfileCatalogue& catalogue) {
  TProfileMenuItem item;
  item.Name = letter + std::to_string(index);
  item.Caption = catalogue.Profiles[static_cast<std::size_t>(index)].Name;
  item.ProfileIndex = index;
  return item;
}

// Gaps are skipped, so an item's position can differ from its place in the list: [7, -1, 3] gives
// two items, with 3 at position 1.
void AddRecentItems(TProfileMenuRoot& root, const TProfileCatalogue& catalogue, const TRecentList& recent) {
  for (int index : recent)
    if (index != -1 && catalogue.IsValidIndex(index)) root.Items.push_back(MakeItem('H', index, catalogue));
}
}  // namespace

TProfileMenuRoot* TProfileMenu::FindRoot(const std::string& name) {
  return const_cast<TProfileMenuRoot*>(static_cast<const TProfileMenu*>(this)->FindRoot(name));
}

const TProfileMenuRoot* TProfileMenu::FindRoot(const std::string& name) const {
  for (const TProfileMenuRoot& r : Roots)
    if (r.Name == name) return &r;
  return nullptr;
}

void ResolveProfileSettings(TSetupSettings& s, const TProfileCatalogue& catalogue) {
  // FindRef gives -1 for a name without a match; max turns that into profile 0.
  if (s.DefaultRef.Named()) s.Default = std::max(catalogue.FindRef(s.DefaultRef), 0);
  for (std::size_t k = 0; k < s.Recent.size(); ++k)
    if (s.RecentRefs[k].Named()) s.Recent[k] = catalogue.FindRef(s.RecentRefs[k]);
  DropInvalidProfileRefs(s, catalogue.Count());
  // LastClickRef is left as read even when nothing matches, so ResolveLastClick can tell a lost
  // name from one never written.
  s.LastClickProfile = s.LastClickRef.Named() ? catalogue.FindRef(s.LastClickRef) : -1;
  s.DefaultRef = catalogue.RefOf(s.Default);
  s.RecentRefs = catalogue.RefsOf(s.Recent);
}

void ResolveLastClick(TSetupSettings& s, const TProfileMenu& menu, const TProfileCatalogue& catalogue) {
  const TProfileMenuRoot* root = menu.FindRoot(s.Root);
  if (!root) return;
  const int count = static_cast<int>(root->Items.size());
  // A name that matched nothing must not fall back to Subitem, which could now point at a
  // different profile.
  if (s.LastClickProfile < 0 && !s.LastClickRef.Named() && s.Subitem >= 0 && s.Subitem < count) {
    s.LastClickProfile = root->Items[static_cast<std::size_t>(s.Subitem)].ProfileIndex;
    s.LastClickRef = catalogue.RefOf(s.LastClickProfile);
  }
  s.Subitem = -1;
  for (int p = 0; p < count && s.Subitem < 0; ++p)
    if (s.LastClickProfile >= 0 && root->Items[static_cast<std::size_t>(p)].ProfileIndex == s.LastClickProfile)
      s.Subitem = p;
}

TProfileMenu BuildProfileMenu(const TProfileCatalogue& catalogue, const TRecentList& recent) {
  TProfileMenu menu;
  for (std::size_t r = 0; r < menu.Roots.size(); ++r) {
    TProfileMenuRoot& root = menu.Roots[r];
    root.Category = RootDefinitions[r].Category;
    root.Name = 'R' + std::to_string(root.Category);
    root.Caption = RootDefinitions[r].Caption;
    int first = 0;
    // Position 0 is not listed by category under the recent root; it appears there only through
    // the recent list.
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

// Items follow the slots rather than catalogue order, so a profile pushed out of the last slot
// disappears here although it stays in the catalogue.
void RebuildUserItems(TProfileMenuRoot& userRoot, const TProfileCatalogue& catalogue) {
  userRoot.Items.clear();
  for (int index : catalogue.UserSlots)
    if (catalogue.IsValidIndex(index)) userRoot.Items.push_back(MakeItem('U', index, catalogue));
}

int ProfileIndexFromItemName(const std::string& itemName, const TProfileCatalogue& catalogue) {
  int index = -1;
  // The length test comes first because substr(1) throws on an empty string.
  if (itemName.size() < 2 || !ParseInteger(std::string_view(itemName).substr(1), index)) return -1;
  return catalogue.IsValidIndex(index) ? index : -1;
}

// Reads from the old list while filling the copy, so no entry is overwritten before it moves. Gaps
// are not closed: [7, 3] with 7 chosen again becomes [7, -1, 3].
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
  settings.Root = rootName;
  settings.Subitem = position;
  settings.LastClickProfile = a;
  settings.LastClickRef = catalogue.RefOf(a);
  // Choosing the current profile again leaves the recent list alone, yet the clicked root and
  // position are still written below.
  if (a != settings.Default) {
    choice.CurrentChanged = true;
    settings.Default = a;
    settings.DefaultRef = catalogue.RefOf(a);
    settings.Recent = PushRecent(settings.Recent, a);
    settings.RecentRefs = catalogue.RefsOf(settings.Recent);
    if (TProfileMenuRoot* recentRoot = menu.FindRoot("R0")) {
      RebuildRecentItems(*recentRoot, catalogue, settings.Recent);
      // The chosen item may have moved in the rebuilt list: the profile stays the one drawn as chosen.
      ResolveLastClick(settings, menu, catalogue);
    }
  }
  choice.Saved = WriteProfileSettings(setupIni, settings);
  return choice;
}

TMenuItemSize MeasureRootItem() { return {130, 25}; }

// Counts the rows beyond the first: 63 characters give 0 and height 44, 64 give 1 and height 61,
// and 126 still give 61.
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
