#pragma once
// The profile catalogue: the built-in profiles read from format.dat (sorted by category), followed by the
// user's saved profiles from User.ini. A profile is addressed everywhere by its position here.
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/Format.h"
#include "model/Settings.h"

class TIniFile;
struct TTree;

// A format.dat that cannot be used. Line is the 1-based line the problem was found at (0: the whole file).
class TCatalogueError : public std::runtime_error {
public:
  TCatalogueError(int line, const std::string& message);
  int Line;
};

inline constexpr int UserProfileSlots = 20;  // sections Save_1 (newest) to Save_20 (oldest) of User.ini

// The keys of one Save_n section of User.ini, as text where the file's own spelling must survive a copy.
//
// The built-in profile a saved one was made from (its base, which gives it its extension, icon, description and
// lists) is named by BaseName, the base's name as the catalogue shows it, and BaseCategory, its category, which
// only tells apart two built-in profiles of the same name. Index is the base's position in the catalogue at the
// time of the save: it is read only from sections without a BaseName (files of earlier versions), since a
// format.dat with more or fewer profiles moves every position. Index -1 (or a missing section) marks a free slot.
// Keys the program does not know stay with their section when it moves down a slot.
struct TUserProfileSection {
  int Index = -1;
  std::string BaseName;
  int BaseCategory = -1;
  std::string Name;
  int categoryid = -1;
  int Width = -1;
  int Height = -1;
  std::int64_t Video_Bitrate = -1;
  double Frame_Rate = -1.0;
  std::int64_t Sample_Rate = -1;
  std::int64_t Audio_Bitrate = -1;
  int Channels = -1;
  int Interpolation = -1;
  int ResizeStyle = -1;
  int Zoom = -1;
  std::string AudioEncoder;
  std::string VideoEncoder;
  int Norm = -1;
  int Formate = -1;
};
TUserProfileSection ReadUserProfileSection(const TIniFile& userIni, int n);
void WriteUserProfileSection(TIniFile& userIni, int n, const TUserProfileSection& section);

class TProfileCatalogue {
public:
  std::vector<TFormat> Profiles;
  int BuiltInCount = 0;
  // Catalogue position of the profile saved in section Save_(k+1) of User.ini, -1 for a free slot.
  std::array<int, UserProfileSlots> UserSlots;

  TProfileCatalogue() { UserSlots.fill(-1); }

  // Reads format.dat (throws TCatalogueError), sorts it, and sets BuiltInCount. Replaces everything.
  void LoadBuiltIn(const std::string& formatDatFile);
  void ParseBuiltIn(const std::string& text);
  // Appends the saved profiles of User.ini, Save_1 first. A damaged section (a number that does not parse) is
  // left out; the returned texts say which and why.
  std::vector<std::string> LoadUserProfiles(const TIniFile& userIni);
  // format.dat, then User.ini when it exists. A User.ini that cannot be read, and damaged sections, cost only
  // the saved profiles concerned; the log says which.
  void Load(const std::string& formatDatFile, const std::string& userIniFile);

  bool IsValidIndex(int index) const { return index >= 0 && index < static_cast<int>(Profiles.size()); }
  int Count() const { return static_cast<int>(Profiles.size()); }
  // The profile a settings file names, among the positions first to end - 1 (end -1: to the last): of that
  // name (an exact spelling before one that differs in letter case or spaces around it), the one of that
  // category, else the first. -1 when the ref names none.
  int FindRef(const TProfileRef& ref, int first = 0, int end = -1) const;
  // How the settings files name the profile at index (an empty ref for an index outside the catalogue).
  TProfileRef RefOf(int index) const;
  // Names for the positions of a recent list.
  TRecentRefs RefsOf(const TRecentList& recent) const;
  // A profile by its index (decimal text) or by its name (compared without regard to case); -1 if none.
  int FindProfile(const std::string& indexOrName) const;

  // What stands in the way of a name for a new saved profile: nothing, an empty name (spaces only count as
  // empty), or the name of a profile already in the catalogue (compared without regard to case).
  enum class TNameCheck { ncOk, ncEmpty, ncTaken };
  TNameCheck CheckNewProfileName(const std::string& name) const;
  // The saved profile the next save drops from User.ini (the oldest of twenty), or -1 while there is room.
  int ProfileDroppedBySave() const { return UserSlots.back(); }

  // "Save as" of the profile settings: shifts Save_1..Save_19 of User.ini one slot down (Save_20 is
  // dropped), writes the task's settings as Save_1 under the given name, and appends the new profile (a
  // copy of the task's profile with the task's values) to the catalogue. The file is written at once (and
  // atomically: on failure the old file stays as it was). Returns the new profile's index, or -1 (with a
  // reason in error, the catalogue unchanged) when the task has no valid profile or User.ini cannot be read
  // or written.
  int SaveUserProfile(const std::string& userIniFile, const TTree& task, const std::string& name,
                      std::string* error = nullptr);
  // Writes BaseName and BaseCategory into the sections of User.ini that have only an Index (a file of an earlier
  // version), naming the built-in profile at that position. Nothing is written when every section has its
  // names. False (with a reason) when the file cannot be read or written.
  bool NameUserProfileBases(const std::string& userIniFile, std::string* error = nullptr) const;
};

// The stable exchange sort of the built-in profiles by category: repeated passes over neighbouring pairs,
// exchanging a pair only when the second has the smaller category, so equal categories keep file order.
void SortByCategory(std::vector<TFormat>& profiles);
