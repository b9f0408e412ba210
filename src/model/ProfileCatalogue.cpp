#include "model/ProfileCatalogue.h"

#include <filesystem>

#include "model/IniFile.h"
#include "model/Task.h"
#include "model/TextValues.h"

namespace {
std::string SectionName(int n) { return "Save_" + std::to_string(n); }

// The keys of a Save_n section in file order, with the text a missing key stands for.
struct TUserKey {
  const char* Key;
  const char* Missing;
};
constexpr TUserKey UserKeys[] = {
    {"Index", "-1"},        {"Name", ""},          {"categoryid", "-1"},    {"Width", "-1"},
    {"Height", "-1"},       {"Video_Bitrate", "-1"}, {"Frame_Rate", "-1"},  {"Sample_Rate", "-1"},
    {"Audio_Bitrate", "-1"}, {"Channels", "-1"},    {"Interpolation", "-1"}, {"ResizeStyle", "-1"},
    {"Zoom", "-1"},         {"AudioEncoder", ""},  {"VideoEncoder", ""},    {"Norm", "-1"},
    {"Formate", "-1"}};
}  // namespace

TUserProfileSection ReadUserProfileSection(const TIniFile& ini, int n) {
  const std::string s = SectionName(n);
  TUserProfileSection u;
  u.Index = ini.ReadInteger(s, "Index", -1);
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

void TProfileCatalogue::LoadUserProfiles(const TIniFile& userIni) {
  for (int n = 1; n <= UserProfileSlots; ++n) {
    const TUserProfileSection u = ReadUserProfileSection(userIni, n);
    if (u.Index == -1) continue;
    // A profile saved from a built-in one takes its extension, icon, description and lists from it; one
    // whose origin is not a built-in profile (a user profile, or a number out of range) starts empty.
    TFormat f;
    if (u.Index >= 0 && u.Index < BuiltInCount) f = Profiles[static_cast<std::size_t>(u.Index)];
    f.Name = u.Name;
    f.categoryid = u.categoryid;
    CopyProfileValues(u, f);
    UserSlots[static_cast<std::size_t>(n - 1)] = static_cast<int>(Profiles.size());
    Profiles.push_back(std::move(f));
  }
}

void TProfileCatalogue::Load(const std::string& formatDatFile, const std::string& userIniFile) {
  LoadBuiltIn(formatDatFile);
  LoadUserProfiles(TIniFile(userIniFile));
}

int TProfileCatalogue::FindProfile(const std::string& indexOrName) const {
  int index = -1;
  if (ParseInteger(indexOrName, index)) return IsValidIndex(index) ? index : -1;
  const std::string_view wanted = TrimText(indexOrName);
  for (std::size_t i = 0; i < Profiles.size(); ++i)
    if (SameText(Profiles[i].Name, wanted)) return static_cast<int>(i);
  return -1;
}

int TProfileCatalogue::SaveUserProfile(const std::string& userIniFile, const TTree& task, const std::string& name,
                                       std::string* error) {
  if (!IsValidIndex(task.ProfileIndex)) {
    if (error) *error = "the task has no profile";
    return -1;
  }
  TIniFile ini(userIniFile);
  // Every key moves one section down as it stands in the file, so values keep their exact spelling; a
  // missing section moves as a free one.
  for (int n = UserProfileSlots - 1; n >= 1; --n) {
    const std::string from = SectionName(n);
    const bool present = ini.SectionExists(from);
    for (const TUserKey& k : UserKeys)
      ini.WriteString(SectionName(n + 1), k.Key, present ? ini.ReadString(from, k.Key, k.Missing) : k.Missing);
  }
  TUserProfileSection u;
  u.Index = task.ProfileIndex;
  u.Name = name;
  u.categoryid = CategoryUserDefined;
  CopyProfileValues(task, u);
  WriteUserProfileSection(ini, 1, u);
  if (!ini.UpdateFile(error)) return -1;

  TFormat f = Profiles[static_cast<std::size_t>(task.ProfileIndex)];
  f.Name = name;
  f.categoryid = CategoryUserDefined;
  CopyProfileValues(task, f);
  const int index = static_cast<int>(Profiles.size());
  Profiles.push_back(std::move(f));
  for (int k = UserProfileSlots - 1; k >= 1; --k) UserSlots[static_cast<std::size_t>(k)] = UserSlots[static_cast<std::size_t>(k - 1)];
  UserSlots[0] = index;
  return index;
}
