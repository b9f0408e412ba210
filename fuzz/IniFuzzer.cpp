// The INI reader (Setup.ini, User.ini) on any text: every value of every section read in every way, the
// program's settings read from it, and the file written back and read again, which must give the same values
// (the program rewrites these files, keeping the lines it does not know).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzLogs.h"
#include "FuzzSupport.h"
#include "model/IniFile.h"
#include "model/ProgramPaths.h"
#include "model/Settings.h"

namespace {
void ReadEverything(const TIniFile& ini) {
  for (const std::string& section : ini.SectionNames())
    for (const std::string& key : ini.KeyNames(section)) {
      (void)ini.ReadInteger(section, key, -1);
      (void)ini.ReadInt64(section, key, -1);
      (void)ini.ReadBool(section, key, false);
      (void)ini.ReadFloat(section, key, -1.0);
    }
}

// Every value of either file reads the same from the other: none lost, none moved, none gained.
void CheckSameValues(const TIniFile& a, const TIniFile& b) {
  const std::string missing("\x01missing");
  for (const TIniFile* from : {&a, &b})
    for (const std::string& section : from->SectionNames())
      for (const std::string& key : from->KeyNames(section))
        FUZZ_CHECK(a.ReadString(section, key, missing) == b.ReadString(section, key, missing),
                   "[" + section + "] " + key + " reads the same after the file was written back");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QuietLogs();
  const std::string text(reinterpret_cast<const char*>(data), size);
  TIniFile ini;
  ini.SetText(text);
  ReadEverything(ini);

  static const TProgramPaths paths = TProgramPaths::ForProgramDir("/nonexistent/brenlow");
  TSetupSettings settings = ReadSetupSettings(ini, paths);
  DropInvalidProfileRefs(settings, 100);

  TIniFile again;
  again.SetText(ini.Text());
  CheckSameValues(ini, again);

  // A value of the program's own (a folder name may hold any byte) survives writing and reading back.
  const std::string value = text.substr(0, 200);
  ini.WriteString(SetupKeys::SectionSetup, SetupKeys::OutputDir, value);
  WriteSetupSettings(ini, settings);
  ini.WriteString(SetupKeys::SectionSetup, SetupKeys::Snapshot, value);
  TIniFile written;
  written.SetText(ini.Text());
  CheckSameValues(ini, written);
  return 0;
}
