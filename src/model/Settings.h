#pragma once
// Setup.ini: the program's settings and the profile menu's memory. Every value that is missing or does not
// parse yields its default; booleans are stored as "1"/"0". The window writes a key the moment its control
// changes (WriteSetupValue and friends write the one key and save the file at once).
#include <array>
#include <string>

class TIniFile;
struct TProgramPaths;

namespace SetupKeys {
inline constexpr const char* SectionSetup = "Setup";
inline constexpr const char* OutputDir = "OutputDir";
inline constexpr const char* Date = "Date";
inline constexpr const char* Date_count = "Date_count";
inline constexpr const char* Snapshot = "Snapshot";
inline constexpr const char* SoundFile = "SoundFile";
inline constexpr const char* Snapshot_count = "Snapshot_count";
inline constexpr const char* Snapshot_format = "Snapshot_format";
inline constexpr const char* ThreadMode = "ThreadMode";
inline constexpr const char* Sound = "Sound";
inline constexpr const char* ClipMode = "ClipMode";
inline constexpr const char* Update = "Update";
inline constexpr const char* Autoupdate = "Autoupdate";
// The desktop notification when a batch ends while the program is not in front.
inline constexpr const char* Notify = "Notify";

// The profiles are remembered by name (with the category, which tells apart two profiles of the same name):
// positions in the catalogue change with every update of format.dat. The positions are written beside the
// names, as files of earlier versions held only them; they are read only where no name is written.
inline constexpr const char* SectionProfiles = "ProFiles";
inline constexpr const char* Default = "Default";  // position
inline constexpr const char* DefaultName = "DefaultName";
inline constexpr const char* DefaultCategory = "DefaultCategory";
inline constexpr const char* RecentPrefix = "Recent_";  // Recent_1 ... Recent_10: positions
inline constexpr const char* RecentNamePrefix = "RecentName_";  // RecentName_1 ...; empty: a gap
inline constexpr const char* RecentCategoryPrefix = "RecentCategory_";

inline constexpr const char* SectionLastClick = "LastClick";
inline constexpr const char* Root = "Root";
inline constexpr const char* Subitem = "Subitem";  // position in the root's submenu
// The profile of that item: the item shown in the root for that profile is the one drawn as chosen last.
inline constexpr const char* LastClickName = "ProfileName";
inline constexpr const char* LastClickCategory = "ProfileCategory";

// Addresses the program opens: home page, product page, support mail and the update file.
inline constexpr const char* SectionLinks = "Links";
inline constexpr const char* HomePage = "HomePage";
inline constexpr const char* ProductPage = "ProductPage";
inline constexpr const char* SupportMail = "SupportMail";
inline constexpr const char* UpdateURL = "UpdateURL";
// The publisher's public key that update downloads are checked against (base64); empty: the built-in one.
inline constexpr const char* UpdateKey = "UpdateKey";
}  // namespace SetupKeys

inline constexpr int RecentCount = 10;
using TRecentList = std::array<int, RecentCount>;  // Recent_1 first; -1 = empty

// A profile as the settings files name it. Name empty: no name is written (a file of an earlier version, a gap
// in the recent list, a profile without a name); the position stands instead.
struct TProfileRef {
  std::string Name;
  int Category = -1;
  bool Named() const { return !Name.empty(); }
  bool operator==(const TProfileRef&) const = default;
};
using TRecentRefs = std::array<TProfileRef, RecentCount>;

struct TSetupSettings {
  // [Setup]
  std::string OutputDir;       // default: the default output folder (TProgramPaths)
  std::string Date = "2010-02-02";
  int Date_count = 0;
  std::string Snapshot;        // default: the default snapshot folder
  std::string SoundFile;       // default: the completion sound in the data folder
  int Snapshot_count = 0;
  int Snapshot_format = 0;     // 0..5: JPEG, BMP, TGA, TIFF, GIF, PNG
  int ThreadMode = 3;          // 0 "Idle" .. 5 "Highest"
  bool Sound = true;
  bool ClipMode = true;        // true = "Accuracy", false = "Speed"
  bool Update = true;
  int Autoupdate = 1;          // 0 every day, 1 every week, 2 every month
  bool Notify = true;
  // [ProFiles]: positions in the running program's catalogue, and the names they stand for in the file
  int Default = 0;             // CurrentProfile
  TRecentList Recent;
  TProfileRef DefaultRef;
  TRecentRefs RecentRefs;
  // [LastClick]
  std::string Root;            // name of the root item chosen last ("R1")
  int Subitem = -1;            // position of the chosen item in its submenu
  TProfileRef LastClickRef;    // the profile of that item
  int LastClickProfile = -1;   // its position in the running program's catalogue, -1 when not known
  // [Links]
  std::string HomePage;
  std::string ProductPage;
  std::string SupportMail;
  std::string UpdateURL;
  std::string UpdateKey;

  TSetupSettings() { Recent.fill(-1); }
};

// Every key with its default. Values out of their range (an unknown list item, a negative counter) count
// as not parsing and give the default too.
TSetupSettings ReadSetupSettings(const TIniFile& setupIni, const TProgramPaths& paths);
// Writes every key (the caller saves the file).
void WriteSetupSettings(TIniFile& setupIni, const TSetupSettings& settings);

// The profile keys of [ProFiles] and [LastClick], positions and names (the caller saves the file).
void WriteProfileKeys(TIniFile& setupIni, const TSetupSettings& settings);
// Reads the file again, writes the profile keys and saves at once. False when it cannot be read again or written
// (nothing is written over a file that cannot be read).
bool WriteProfileSettings(TIniFile& setupIni, const TSetupSettings& settings, std::string* error = nullptr);
// Whether Setup.ini holds profile positions without their names (a file of an earlier version).
bool ProfilesNamedByPositionOnly(const TIniFile& setupIni);

// Profile positions that lie outside a catalogue of profileCount entries are never used: a Default outside
// becomes 0, a recent entry outside becomes -1.
void DropInvalidProfileRefs(TSetupSettings& settings, int profileCount);

TRecentList ReadRecentList(const TIniFile& setupIni);
TRecentRefs ReadRecentRefs(const TIniFile& setupIni);
// Positions and names together.
void WriteRecentList(TIniFile& setupIni, const TRecentList& recent, const TRecentRefs& refs);
TProfileRef ReadProfileRef(const TIniFile& setupIni, const char* section, const std::string& nameKey,
                           const std::string& categoryKey);
void WriteProfileRef(TIniFile& setupIni, const char* section, const std::string& nameKey,
                     const std::string& categoryKey, const TProfileRef& ref);

// Reads the file again, sets one value and saves at once. False (with a reason) when it cannot be written.
bool WriteSetupValue(TIniFile& setupIni, const char* section, const char* key, const std::string& value,
                     std::string* error = nullptr);
bool WriteSetupValue(TIniFile& setupIni, const char* section, const char* key, long long value,
                     std::string* error = nullptr);
bool WriteSetupBool(TIniFile& setupIni, const char* section, const char* key, bool value,
                    std::string* error = nullptr);
