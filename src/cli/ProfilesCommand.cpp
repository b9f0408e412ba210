// brenlow-cli profiles: the profile catalogue as the window's profile menu offers it, built-in profiles
// first (sorted by category), then the user's saved profiles.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "model/ProfileCatalogue.h"
#include "model/ProgramPaths.h"
#include "model/TextValues.h"

namespace {
// Prints the profile catalogue as a table, one row for each profile. RunProfiles checks the
// arguments, loads the catalogue, measures the widest name and then prints the rows, with Padded
// filling up the names. Padding counts characters, where printf's own width would count bytes, so
// a name with accented letters still lines up.
std::string Padded(const std::string& text, std::size_t width) {
  std::string padded = text;
  for (std::size_t n = CharacterCount(text); n < width; ++n) padded += ' ';
  return padded;
}

int RunProfiles(const std::vector<std::string>& args) {
  // -1 lists all categories; a negative N on the command line does the same.
  int category = -1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Without a number after it, --category itself is reported as the unknown argument.
    if (args[i] == "--category" && i + 1 < args.size() && ParseInteger(args[i + 1], category)) {
      ++i;
      continue;
    }
    std::fprintf(stderr, "brenlow-cli profiles: unknown argument '%s' (see brenlow-cli profiles --help)\n",
                 args[i].c_str());
    return 2;
  }

  const TProgramPaths paths = TProgramPaths::ForExecutable();
  TProfileCatalogue catalogue;
  if (!CliLoadCatalogue(paths, catalogue)) return 1;

  // 4 is the width of the heading "Name", the least the column needs.
  std::size_t nameWidth = 4;
  for (const TFormat& f : catalogue.Profiles) nameWidth = std::max(nameWidth, CharacterCount(f.Name));
  std::printf("Index  Category  %s  Extension\n", Padded("Name", nameWidth).c_str());
  for (int i = 0; i < catalogue.Count(); ++i) {
    const TFormat& f = catalogue.Profiles[static_cast<std::size_t>(i)];
    // Skipped profiles still count, so the index printed is the place in the whole catalogue.
    if (category >= 0 && f.categoryid != category) continue;
    std::printf("%5d  %8d  %s  %s\n", i, f.categoryid, Padded(f.Name, nameWidth).c_str(), f.Extension.c_str());
  }
  return 0;
}

const TCliCommandRegistration registration({
    "profiles",
    "list the profile catalogue (index, category, name, extension)",
    "Usage: brenlow-cli profiles [--category N]\n\n"
    "Lists every profile of the catalogue with its index, category, name and output extension: the built-in\n"
    "profiles (category 1 \"MPEG Video\", 2 \"Other Video\"), then the saved user profiles (category 14).\n"
    "The index is what 'convert --profile' and the settings files use.\n\n"
    "  --category N   list only the profiles of category N\n",
    RunProfiles,
});
}  // namespace
