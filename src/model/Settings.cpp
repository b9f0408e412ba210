/*
 * Moves the settings between TSetupSettings and an ini object. ReadSetupSettings fills the struct;
 * WriteSetupSettings and WriteProfileKeys only set keys in the object and leave saving to the
 * caller; WriteProfileSettings and the WriteSetupValue family reload the file, set their keys and
 * save. Profile positions are read unchecked, so DropInvalidProfileRefs has to run once the size
 * of the catalogue is known, before they serve as indices.
 */
#include "model/Settings.h"

#include "model/IniFile.h"
#include "model/ProgramPaths.h"

namespace {
using namespace SetupKeys;

// A number outside low..high is replaced by def, not moved to the nearest bound: a ThreadMode of 9
// reads as 3, not 5.
int ReadInRange(const TIniFile& ini, const char* section, const char* key, int def, int low, int high) {
  const int value = ini.ReadInteger(section, key, def);
  return value >= low && value <= high ? value : def;
}

// Tests the shape only: ten characters, dashes at positions 4 and 7, digits elsewhere.
// "2010-02-02" passes and "2010-2-2" fails on its length, which is tested first so that the fixed
// positions exist.
bool LooksLikeDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}
}  // namespace

// Slot k holds key k + 1, so recent[0] comes from Recent_1 and recent[9] from Recent_10. A missing
// key gives -1 and keeps its place, as the slots must stay in step with those of ReadRecentRefs.
TRecentList ReadRecentList(const TIniFile& ini) {
  TRecentList recent;
  for (int k = 0; k < RecentCount; ++k)
    recent[static_cast<std::size_t>(k)] =
        ini.ReadInteger(SectionProfiles, RecentPrefix + std::to_string(k + 1), -1);
  return recent;
}

TRecentRefs ReadRecentRefs(const TIniFile& ini) {
  TRecentRefs refs;
  for (int k = 0; k < RecentCount; ++k)
    refs[static_cast<std::size_t>(k)] = ReadProfileRef(ini, SectionProfiles, RecentNamePrefix + std::to_string(k + 1),
                                                       RecentCategoryPrefix + std::to_string(k + 1));
  return refs;
}

// Writes all ten slots, gaps included, so that a list that has become shorter leaves no old
// entries behind.
void WriteRecentList(TIniFile& ini, const TRecentList& recent, const TRecentRefs& refs) {
  for (int k = 0; k < RecentCount; ++k) {
    const std::string n = std::to_string(k + 1);
    ini.WriteInteger(SectionProfiles, RecentPrefix + n, recent[static_cast<std::size_t>(k)]);
    WriteProfileRef(ini, SectionProfiles, RecentNamePrefix + n, RecentCategoryPrefix + n,
                    refs[static_cast<std::size_t>(k)]);
  }
}

TProfileRef ReadProfileRef(const TIniFile& ini, const char* section, const std::string& nameKey,
                           const std::string& categoryKey) {
  TProfileRef ref;
  ref.Name = ini.ReadString(section, nameKey, "");
  ref.Category = ini.ReadInteger(section, categoryKey, -1);
  return ref;
}

void WriteProfileRef(TIniFile& ini, const char* section, const std::string& nameKey, const std::string& categoryKey,
                     const TProfileRef& ref) {
  ini.WriteString(section, nameKey, ref.Name);
  // A category has meaning only beside a name: a ref with an empty Name and Category 3 is written
  // as "" and -1.
  ini.WriteInteger(section, categoryKey, ref.Named() ? ref.Category : -1);
}

// LastClickProfile is the one field not read here: it is a position in the running catalogue, has
// no key in the file and keeps its -1.
TSetupSettings ReadSetupSettings(const TIniFile& ini, const TProgramPaths& paths) {
  TSetupSettings s;
  s.OutputDir = ini.ReadString(SectionSetup, OutputDir, paths.DefaultOutputDir());
  // The struct's own default serves twice: it is returned for a missing key, and it stays in place
  // when the text does not have the shape of a date.
  const std::string date = ini.ReadString(SectionSetup, Date, s.Date);
  if (LooksLikeDate(date)) s.Date = date;
  s.Date_count = ReadInRange(ini, SectionSetup, Date_count, 0, 0, INT32_MAX);
  s.Snapshot = ini.ReadString(SectionSetup, Snapshot, paths.DefaultSnapshotDir());
  s.SoundFile = ini.ReadString(SectionSetup, SoundFile, paths.DefaultSoundFile());
  s.Snapshot_count = ReadInRange(ini, SectionSetup, Snapshot_count, 0, 0, INT32_MAX);
  s.Snapshot_format = ReadInRange(ini, SectionSetup, Snapshot_format, 0, 0, 5);
  s.ThreadMode = ReadInRange(ini, SectionSetup, ThreadMode, 3, 0, 5);
  s.Sound = ini.ReadBool(SectionSetup, Sound, true);
  s.ClipMode = ini.ReadBool(SectionSetup, ClipMode, true);
  s.Update = ini.ReadBool(SectionSetup, Update, true);
  s.Autoupdate = ReadInRange(ini, SectionSetup, Autoupdate, 1, 0, 2);
  s.Notify = ini.ReadBool(SectionSetup, Notify, true);
  s.Default = ini.ReadInteger(SectionProfiles, Default, 0);
  s.Recent = ReadRecentList(ini);
  s.DefaultRef = ReadProfileRef(ini, SectionProfiles, DefaultName, DefaultCategory);
  s.RecentRefs = ReadRecentRefs(ini);
  s.Root = ini.ReadString(SectionLastClick, Root, "");
  s.Subitem = ini.ReadInteger(SectionLastClick, Subitem, -1);
  s.LastClickRef = ReadProfileRef(ini, SectionLastClick, LastClickName, LastClickCategory);
  s.HomePage = ini.ReadString(SectionLinks, HomePage, "");
  s.ProductPage = ini.ReadString(SectionLinks, ProductPage, "");
  s.SupportMail = ini.ReadString(SectionLinks, SupportMail, "");
  s.UpdateURL = ini.ReadString(SectionLinks, UpdateURL, "");
  s.UpdateKey = ini.ReadString(SectionLinks, UpdateKey, "");
  return s;
}

void WriteSetupSettings(TIniFile& ini, const TSetupSettings& s) {
  ini.WriteString(SectionSetup, OutputDir, s.OutputDir);
  ini.WriteString(SectionSetup, Date, s.Date);
  ini.WriteInteger(SectionSetup, Date_count, s.Date_count);
  ini.WriteString(SectionSetup, Snapshot, s.Snapshot);
  ini.WriteString(SectionSetup, SoundFile, s.SoundFile);
  ini.WriteInteger(SectionSetup, Snapshot_count, s.Snapshot_count);
  ini.WriteInteger(SectionSetup, Snapshot_format, s.Snapshot_format);
  ini.WriteInteger(SectionSetup, ThreadMode, s.ThreadMode);
  ini.WriteBool(SectionSetup, Sound, s.Sound);
  ini.WriteBool(SectionSetup, ClipMode, s.ClipMode);
  ini.WriteBool(SectionSetup, Update, s.Update);
  ini.WriteInteger(SectionSetup, Autoupdate, s.Autoupdate);
  ini.WriteBool(SectionSetup, Notify, s.Notify);
  WriteProfileKeys(ini, s);
  ini.WriteString(SectionLinks, HomePage, s.HomePage);
  ini.WriteString(SectionLinks, ProductPage, s.ProductPage);
  ini.WriteString(SectionLinks, SupportMail, s.SupportMail);
  ini.WriteString(SectionLinks, UpdateURL, s.UpdateURL);
  ini.WriteString(SectionLinks, UpdateKey, s.UpdateKey);
}

void WriteProfileKeys(TIniFile& ini, const TSetupSettings& s) {
  ini.WriteInteger(SectionProfiles, Default, s.Default);
  WriteProfileRef(ini, SectionProfiles, DefaultName, DefaultCategory, s.DefaultRef);
  WriteRecentList(ini, s.Recent, s.RecentRefs);
  ini.WriteString(SectionLastClick, Root, s.Root);
  ini.WriteInteger(SectionLastClick, Subitem, s.Subitem);
  WriteProfileRef(ini, SectionLastClick, LastClickName, LastClickCategory, s.LastClickRef);
}

// One group with a position and no name is enough for true. The first recent slot speaks for the
// whole list, because WriteRecentList writes all slots together. WriteProfileKeys sets a name key
// beside each position, even for an unnamed profile.
bool ProfilesNamedByPositionOnly(const TIniFile& ini) {
  return (ini.ValueExists(SectionProfiles, Default) && !ini.ValueExists(SectionProfiles, DefaultName)) ||
         (ini.ValueExists(SectionProfiles, std::string(RecentPrefix) + "1") &&
          !ini.ValueExists(SectionProfiles, std::string(RecentNamePrefix) + "1")) ||
         (ini.ValueExists(SectionLastClick, Subitem) && !ini.ValueExists(SectionLastClick, LastClickName));
}

bool WriteProfileSettings(TIniFile& ini, const TSetupSettings& s, std::string* error) {
  // Someone else may have written the file meanwhile; and a file that cannot be read again is not written
  // over with these keys alone.
  if (!ini.Reload()) {
    if (error) *error = "cannot read " + ini.FileName();
    return false;
  }
  // Set after the reload, so that these keys stand over what the file held.
  WriteProfileKeys(ini, s);
  return ini.UpdateFile(error);
}

// With five profiles, position 4 stays and 5 is dropped. Recent entries become gaps in place and
// nothing moves up, so they still match RecentRefs by index; the names are left alone. With no
// profiles at all Default still becomes 0, so a 0 does not prove that an entry exists.
void DropInvalidProfileRefs(TSetupSettings& s, int profileCount) {
  if (s.Default < 0 || s.Default >= profileCount) s.Default = 0;
  for (int& r : s.Recent)
    if (r < 0 || r >= profileCount) r = -1;
}

bool WriteSetupValue(TIniFile& ini, const char* section, const char* key, const std::string& value,
                     std::string* error) {
  // Another part of the program (or the user) may have written the file since it was read.
  if (!ini.Reload()) {
    if (error) *error = "cannot read " + ini.FileName();
    return false;
  }
  ini.WriteString(section, key, value);
  return ini.UpdateFile(error);
}

// The number goes in as decimal text, so that reloading, saving and reporting failure stay in the
// string version alone.
bool WriteSetupValue(TIniFile& ini, const char* section, const char* key, long long value, std::string* error) {
  return WriteSetupValue(ini, section, key, std::to_string(value), error);
}

bool WriteSetupBool(TIniFile& ini, const char* section, const char* key, bool value, std::string* error) {
  return WriteSetupValue(ini, section, key, std::string(value ? "1" : "0"), error);
}
