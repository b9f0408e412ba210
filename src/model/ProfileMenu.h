#pragma once
// The profile menu as data: four roots ("Recent", "MPEG Video", "Other Video", "User Defined") with their
// items, named so that a click finds its profile ("C" + index for catalogue entries, "H" + index for the
// recent list, "U" + index for the rebuilt user list). The window draws it and reports clicks back here.
#include <array>
#include <string>
#include <vector>

#include "model/Settings.h"

class TProfileCatalogue;
class TIniFile;

struct TProfileMenuItem {
  std::string Name;     // "C12", "H3", "U60"; also the item's hint text
  std::string Caption;  // the profile's name
  int ProfileIndex = -1;
};

struct TProfileMenuRoot {
  int Category = 0;     // 0, 1, 2 or 14
  std::string Name;     // "R" + category
  std::string Caption;  // "Recent", "MPEG Video", "Other Video", "User Defined"
  std::vector<TProfileMenuItem> Items;
};

struct TProfileMenu {
  std::array<TProfileMenuRoot, 4> Roots;
  // The root named name ("R1"), or nullptr.
  TProfileMenuRoot* FindRoot(const std::string& name);
  const TProfileMenuRoot* FindRoot(const std::string& name) const;
};

// The profiles Setup.ini names, as positions of the catalogue (Default, Recent, LastClickProfile). A name wins
// over a position: a name no profile has any more leaves its place empty (Default 0, a gap in the recent list).
// Where no name is written (a file of an earlier version) the position is taken when it lies in the catalogue.
// The names are set from the positions in turn, so the next write names what the program uses.
void ResolveProfileSettings(TSetupSettings& settings, const TProfileCatalogue& catalogue);
// LastClick's Subitem after the menu was (re)built: the position, in the root LastClick names, of the first item
// for the profile chosen last (-1 when the root lists it no more). A file of an earlier version names only the
// position: the profile is taken from the item there (and named).
void ResolveLastClick(TSetupSettings& settings, const TProfileMenu& menu, const TProfileCatalogue& catalogue);

// The roots in menu order with their category entries; the recent root starts with the recent profiles.
TProfileMenu BuildProfileMenu(const TProfileCatalogue& catalogue, const TRecentList& recent);
// The "Recent" submenu after a choice: only the recent profiles ("H" items).
void RebuildRecentItems(TProfileMenuRoot& recentRoot, const TProfileCatalogue& catalogue, const TRecentList& recent);
// The "User Defined" submenu after a profile was saved: the saved profiles, newest first ("U" items).
void RebuildUserItems(TProfileMenuRoot& userRoot, const TProfileCatalogue& catalogue);

// The profile index of an item name (its text after the first character), or -1 when that is not a number
// or not a position of the catalogue.
int ProfileIndexFromItemName(const std::string& itemName, const TProfileCatalogue& catalogue);

// The recent-list rule: everything moves one place down (the tenth entry is dropped), the place the profile
// held becomes -1, and the profile goes first. [3, 7, 5] + 7 gives [7, 3, -1, 5].
TRecentList PushRecent(const TRecentList& recent, int profileIndex);

// What a click on a profile item changes once the profile was applied to tookCount tasks. With none, nothing
// changes. Otherwise the bar shows the profile, LastClick remembers the item (its root's name and its
// position), and when the profile is new, it becomes the current profile and leads the recent list, whose
// submenu is rebuilt. Every change is written to setupIni and saved.
struct TProfileChoice {
  bool BarChanged = false;      // the profile bar shows BarName / BarCategory
  bool CurrentChanged = false;  // CurrentProfile (Default) changed and the recent list with it
  std::string BarName;
  int BarCategory = 0;
  bool Saved = true;  // false when Setup.ini could not be written
};
TProfileChoice ChooseProfile(TSetupSettings& settings, TIniFile& setupIni, TProfileMenu& menu,
                             const TProfileCatalogue& catalogue, const std::string& rootName, int position,
                             int tookCount);

// Owner-drawn item sizes: a root item is 130 x 25; a profile item 380 wide and
// 17 x (L div 63 - (1 when L mod 63 = 0)) + 44 high, L being the length of the profile's description.
struct TMenuItemSize {
  int Width = 0;
  int Height = 0;
};
TMenuItemSize MeasureRootItem();
TMenuItemSize MeasureProfileItem(const std::string& description);

// A caption as drawn: the accelerator marks "&" removed.
std::string CaptionWithoutAccelerator(const std::string& caption);
