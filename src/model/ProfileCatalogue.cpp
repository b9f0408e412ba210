#include "model/ProfileCatalogue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "ffbind/FFLogger.h"
#include "model/IniFile.h"
#include "model/Task.h"
#include "model/TextValues.h"

namespace {
std::string SectionName(int n) { return "Save_" + std::to_string(n); }

// The keys of a Save_n section in file order, with the kind of value each holds.
enum class TKeyKind { Integer, Int64, Decimal, Text };
struct TUserKey {
  const char* Key;
  TKeyKind Kind;
  // What a missing key stands for when a section is copied to the next slot.
  const char* Missing() const { return Kind == TKeyKind::Text ? "" : "-1"; }
};
constexpr TUserKey UserKeys[] = {
    {"Index", TKeyKind::Integer},         {"BaseName", TKeyKind::Text},      {"BaseCategory", TKeyKind::Integer},
    {"Name", TKeyKind::Text},             {"categoryid", TKeyKind::Integer},
    {"Width", TKeyKind::Integer},         {"Height", TKeyKind::Integer},     {"Video_Bitrate", TKeyKind::Int64},
    {"Frame_Rate", TKeyKind::Decimal},    {"Sample_Rate", TKeyKind::Int64},  {"Audio_Bitrate", TKeyKind::Int64},
    {"Channels", TKeyKind::Integer},      {"Interpolation", TKeyKind::Integer}, {"ResizeStyle", TKeyKind::Integer},
    {"Zoom", TKeyKind::Integer},          {"AudioEncoder", TKeyKind::Text},  {"VideoEncoder", TKeyKind::Text},
    {"Norm", TKeyKind::Integer},          {"Formate", TKeyKind::Integer}};

// Why a saved section cannot be loaded ("" when it can): a number that does not parse (someone edited the
// file, or it was cut short). A key that is missing or empty is not damage: it stands for -1.
std::string DamageOf(const TIniFile& ini, int n) {
  const std::string s = SectionName(n);
  for (const TUserKey& k : UserKeys) {
    const std::string text(TrimText(ini.ReadString(s, k.Key, "")));
    if (text.empty()) continue;
    int integer = 0;
    std::int64_t int64 = 0;
    double decimal = 0;
    bool ok = true;
    switch (k.Kind) {
      case TKeyKind::Integer: ok = ParseInteger(text, integer); break;
      case TKeyKind::Int64: ok = ParseInteger(text, int64); break;
      case TKeyKind::Decimal: ok = ParseDecimal(text, decimal); break;
      case TKeyKind::Text: break;
    }
    if (!ok) return std::string(k.Key) + " \"" + text + "\" is not a number";
  }
  return "";
}

bool IsUserKey(const std::string& key) {
  for (const TUserKey& k : UserKeys)
    if (SameText(k.Key, key)) return true;
  return false;
}

// Moves section from to section to as it stands in the file: the known keys in their order (a missing section
// moves as a free one), then the keys of later versions; keys of the old occupant that the moving section
// lacks go.
void MoveSection(TIniFile& ini, const std::string& from, const std::string& to) {
  const bool present = ini.SectionExists(from);
  for (const TUserKey& k : UserKeys)
    ini.WriteString(to, k.Key, present ? ini.ReadString(from, k.Key, k.Missing()) : k.Missing());
  for (const std::string& key : ini.KeyNames(to))
    if (!IsUserKey(key) && !ini.ValueExists(from, key)) ini.DeleteKey(to, key);
  if (present)
    for (const std::string& key : ini.KeyNames(from))
      if (!IsUserKey(key)) ini.WriteString(to, key, ini.ReadString(from, key, ""));
}

// A file without write permission is one the user wants left alone, even where the folder would let it be
// replaced (and for root, whom the permissions do not stop).
bool IsReadOnlyFile(const std::string& fileName) {
  struct stat facts {};
  if (::stat(fileName.c_str(), &facts) != 0) return false;
  return (facts.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(fileName.c_str(), W_OK) != 0;
}
}  // namespace

TUserProfileSection ReadUserProfileSection(const TIniFile& ini, int n) {
  const std::string s = SectionName(n);
  TUserProfileSection u;
  u.Index = ini.ReadInteger(s, "Index", -1);
  u.BaseName = ini.ReadString(s, "BaseName", "");
  u.BaseCategory = ini.ReadInteger(s, "BaseCategory", -1);
  u.Name = ini.ReadString(s, "Name", "");
  u.categoryid = ini.ReadInteger(s, "categoryid", -1);
  u.Width = ini.ReadInteger(s, "Width", -1);
  u.Height = ini.ReadInteger(s, "Height", -1);
  u.Video_Bitrate = ini.ReadInt64(s, "Video_Bitrate", -1);
  u.Frame_Rate = ini.ReadFloat(s, "Frame_Rate", -1.0);
  u.Sample_Rate = ini.ReadInt64(s, "Sample_Rate", -1);
  u.Audio_Bitrate = ini.ReadInt64(s, "Audio_Bitrate", -1);
  u.Channels = ini.ReadInteger(s, "Channels", -1);
  u.Interpolation = ini.ReadInteger(s, "Interpolation", -1);
  u.ResizeStyle = ini.ReadInteger(s, "ResizeStyle", -1);
  u.Zoom = ini.ReadInteger(s, "Zoom", -1);
  u.AudioEncoder = ini.ReadString(s, "AudioEncoder", "");
  u.VideoEncoder = ini.ReadString(s, "VideoEncoder", "");
  u.Norm = ini.ReadInteger(s, "Norm", -1);
  u.Formate = ini.ReadInteger(s, "Formate", -1);
  return u;
}

void WriteUserProfileSection(TIniFile& ini, int n, const TUserProfileSection& u) {
  const std::string s = SectionName(n);
  ini.WriteInteger(s, "Index", u.Index);
  ini.WriteString(s, "BaseName", u.BaseName);
  ini.WriteInteger(s, "BaseCategory", u.BaseName.empty() ? -1 : u.BaseCategory);
  ini.WriteString(s, "Name", u.Name);
  ini.WriteInteger(s, "categoryid", u.categoryid);
  ini.WriteInteger(s, "Width", u.Width);
  ini.WriteInteger(s, "Height", u.Height);
  ini.WriteInteger(s, "Video_Bitrate", u.Video_Bitrate);
  ini.WriteFloat(s, "Frame_Rate", u.Frame_Rate);
  ini.WriteInteger(s, "Sample_Rate", u.Sample_Rate);
  ini.WriteInteger(s, "Audio_Bitrate", u.Audio_Bitrate);
  ini.WriteInteger(s, "Channels", u.Channels);
  ini.WriteInteger(s, "Interpolation", u.Interpolation);
  ini.WriteInteger(s, "ResizeStyle", u.ResizeStyle);
  ini.WriteInteger(s, "Zoom", u.Zoom);
  ini.WriteString(s, "AudioEncoder", u.AudioEncoder);
  ini.WriteString(s, "VideoEncoder", u.VideoEncoder);
  ini.WriteInteger(s, "Norm", u.Norm);
  ini.WriteInteger(s, "Formate", u.Formate);
}

std::vector<std::string> TProfileCatalogue::LoadUserProfiles(const TIniFile& userIni) {
  std::vector<std::string> skipped;
  for (int n = 1; n <= UserProfileSlots; ++n) {
    if (const std::string damage = DamageOf(userIni, n); !damage.empty()) {
      skipped.push_back(SectionName(n) + ": " + damage);
      continue;
    }
    const TUserProfileSection u = ReadUserProfileSection(userIni, n);
    if (u.Index == -1) continue;
    // A profile saved from a built-in one takes its extension, icon, description and lists from it; one
    // whose origin is not a built-in profile (a user profile, a number out of range, a profile no longer in
    // the catalogue) starts empty.
    int base = -1;
    if (!u.BaseName.empty()) {
      base = FindRef({u.BaseName, u.BaseCategory}, 0, BuiltInCount);
      if (base < 0)
        Logger().LogFormat(this, llWarning, "%s \"%s\": its base profile \"%s\" is no longer in the catalogue",
                           SectionName(n).c_str(), u.Name.c_str(), u.BaseName.c_str());
    } else if (u.Index >= 0 && u.Index < BuiltInCount) {
      base = u.Index;
    }
    TFormat f;
    if (base >= 0) f = Profiles[static_cast<std::size_t>(base)];
    f.Name = u.Name;
    f.categoryid = u.categoryid;
    CopyProfileValues(u, f);
    UserSlots[static_cast<std::size_t>(n - 1)] = static_cast<int>(Profiles.size());
    Profiles.push_back(std::move(f));
  }
  return skipped;
}

void TProfileCatalogue::Load(const std::string& formatDatFile, const std::string& userIniFile) {
  LoadBuiltIn(formatDatFile);
  // The saved profiles are the user's own: whatever is wrong with their file, the program starts with the
  // built-in profiles and says in its log what it left out.
  TIniFile userIni(userIniFile);
  if (!userIni.Reload()) {
    Logger().LogFormat(this, llWarning, "%s cannot be read: no saved profiles", userIniFile.c_str());
    return;
  }
  for (const std::string& reason : LoadUserProfiles(userIni))
    Logger().LogFormat(this, llWarning, "%s: saved profile left out: %s", userIniFile.c_str(), reason.c_str());
}

int TProfileCatalogue::FindRef(const TProfileRef& ref, int first, int end) const {
  if (!ref.Named()) return -1;
  if (end < 0 || end > Count()) end = Count();
  const std::string_view wanted = TrimText(ref.Name);
  int best = -1;
  int bestScore = 0;
  for (int i = std::max(first, 0); i < end; ++i) {
    const TFormat& f = Profiles[static_cast<std::size_t>(i)];
    int score = 0;
    if (f.Name == ref.Name)
      score = 4;
    else if (SameText(TrimText(f.Name), wanted))
      score = 2;
    else
      continue;
    if (f.categoryid == ref.Category) ++score;
    if (score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

TProfileRef TProfileCatalogue::RefOf(int index) const {
  if (!IsValidIndex(index)) return {};
  const TFormat& f = Profiles[static_cast<std::size_t>(index)];
  return {f.Name, f.categoryid};
}

TRecentRefs TProfileCatalogue::RefsOf(const TRecentList& recent) const {
  TRecentRefs refs;
  for (std::size_t k = 0; k < refs.size(); ++k) refs[k] = RefOf(recent[k]);
  return refs;
}

int TProfileCatalogue::FindProfile(const std::string& indexOrName) const {
  int index = -1;
  if (ParseInteger(indexOrName, index)) return IsValidIndex(index) ? index : -1;
  const std::string_view wanted = TrimText(indexOrName);
  for (std::size_t i = 0; i < Profiles.size(); ++i)
    if (SameText(Profiles[i].Name, wanted)) return static_cast<int>(i);
  return -1;
}

TProfileCatalogue::TNameCheck TProfileCatalogue::CheckNewProfileName(const std::string& name) const {
  const std::string_view wanted = TrimText(name);
  if (wanted.empty()) return TNameCheck::ncEmpty;
  for (const TFormat& f : Profiles)
    if (SameText(TrimText(f.Name), wanted)) return TNameCheck::ncTaken;
  return TNameCheck::ncOk;
}

int TProfileCatalogue::SaveUserProfile(const std::string& userIniFile, const TTree& task, const std::string& name,
                                       std::string* error) {
  if (!IsValidIndex(task.ProfileIndex)) {
    if (error) *error = "the task has no profile";
    return -1;
  }
  if (IsReadOnlyFile(userIniFile)) {
    if (error) *error = userIniFile + " is read-only";
    return -1;
  }
  TIniFile ini(userIniFile);
  // A file that is there but cannot be read would be replaced by one holding only the new profile.
  if (!ini.Reload()) {
    if (error) *error = "cannot read " + userIniFile;
    return -1;
  }
  // Every key moves one section down as it stands in the file, so values keep their exact spelling.
  for (int n = UserProfileSlots - 1; n >= 1; --n) MoveSection(ini, SectionName(n), SectionName(n + 1));
  for (const std::string& key : ini.KeyNames(SectionName(1)))
    if (!IsUserKey(key)) ini.DeleteKey(SectionName(1), key);
  // The name as the file keeps it: one line, without spaces around it.
  std::string cleanName = name;
  for (char& c : cleanName)
    if (c == '\r' || c == '\n') c = ' ';
  cleanName = std::string(TrimText(cleanName));
  TUserProfileSection u;
  u.Index = task.ProfileIndex;
  const TProfileRef base = RefOf(task.ProfileIndex);
  u.BaseName = base.Name;
  u.BaseCategory = base.Category;
  u.Name = cleanName;
  u.categoryid = CategoryUserDefined;
  CopyProfileValues(task, u);
  WriteUserProfileSection(ini, 1, u);
  if (!ini.UpdateFile(error)) return -1;

  TFormat f = Profiles[static_cast<std::size_t>(task.ProfileIndex)];
  f.Name = cleanName;
  f.categoryid = CategoryUserDefined;
  CopyProfileValues(task, f);
  const int index = static_cast<int>(Profiles.size());
  Profiles.push_back(std::move(f));
  for (int k = UserProfileSlots - 1; k >= 1; --k) UserSlots[static_cast<std::size_t>(k)] = UserSlots[static_cast<std::size_t>(k - 1)];
  UserSlots[0] = index;
  return index;
}

bool TProfileCatalogue::NameUserProfileBases(const std::string& userIniFile, std::string* error) const {
  std::error_code ec;
  if (!std::filesystem::exists(userIniFile, ec) || IsReadOnlyFile(userIniFile)) return true;
  TIniFile ini(userIniFile);
  if (!ini.Reload()) {
    if (error) *error = "cannot read " + userIniFile;
    return false;
  }
  bool named = false;
  for (int n = 1; n <= UserProfileSlots; ++n) {
    const std::string s = SectionName(n);
    if (!DamageOf(ini, n).empty()) continue;
    const TUserProfileSection u = ReadUserProfileSection(ini, n);
    if (u.Index < 0 || u.Index >= BuiltInCount || !u.BaseName.empty()) continue;
    const TProfileRef base = RefOf(u.Index);
    ini.WriteString(s, "BaseName", base.Name);
    ini.WriteInteger(s, "BaseCategory", base.Category);
    named = true;
  }
  return !named || ini.UpdateFile(error);
}
