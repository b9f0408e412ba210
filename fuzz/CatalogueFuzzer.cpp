// The profile catalogue from a format.dat and a User.ini of anyone's making. The bytes up to the first NUL
// are the catalogue, the rest the user's profiles. A catalogue the reader refuses must be refused with its
// own error; one it takes must give profiles the program can use.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzLogs.h"
#include "FuzzSupport.h"
#include "model/IniFile.h"
#include "model/ProfileCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\0');
  const std::string formatDat = bytes.substr(0, split);
  const std::string userIni = split == std::string::npos ? std::string() : bytes.substr(split + 1);

  TProfileCatalogue catalogue;
  try {
    catalogue.ParseBuiltIn(formatDat);
  } catch (const TCatalogueError&) {
    return 0;
  }
  FUZZ_CHECK(catalogue.BuiltInCount == catalogue.Count(), "the built-in count is the catalogue's size");
  for (int k = 1; k < catalogue.Count(); ++k)
    FUZZ_CHECK(catalogue.Profiles[k - 1].categoryid <= catalogue.Profiles[k].categoryid, "sorted by category");

  TIniFile user;
  user.SetText(userIni);
  catalogue.LoadUserProfiles(user);
  FUZZ_CHECK(catalogue.Count() <= catalogue.BuiltInCount + UserProfileSlots, "at most 20 user profiles");
  for (int slot : catalogue.UserSlots)
    FUZZ_CHECK(slot == -1 || (slot >= catalogue.BuiltInCount && catalogue.IsValidIndex(slot)), "user slot");
  for (int k = 0; k < catalogue.Count(); ++k) {
    const int found = catalogue.FindProfile(catalogue.Profiles[k].Name);
    FUZZ_CHECK(catalogue.IsValidIndex(found) || found == -1, "FindProfile gives an index or -1");
  }
  (void)catalogue.FindProfile(userIni.substr(0, 64));
  return 0;
}
