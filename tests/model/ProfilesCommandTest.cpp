// brenlow-cli profiles: the catalogue with the user's profiles, as a table.
#include <fstream>
#include <sstream>
#include <vector>

#include "common/TestSupport.h"
#include "model/ProfileCatalogue.h"

namespace {
// Runs the command-line program against a temporary settings folder and checks the table it
// prints, line by line. The expected rows come from loading the same format.dat directly, so the
// test follows the shipped catalogue instead of fixed names. User profiles come after the built-in
// ones, and a filter or a wrong option is checked through the same helper.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The arguments go to the shell unquoted, so "--category 14" arrives as two words. Error output is
// merged in, which lets the caller search it for the rejected option.
std::string Profiles(const std::string& settingsDir, const std::string& args, int* status) {
  return RunCommand("BRENLOW_SETTINGS_DIR=" + ShellQuote(settingsDir) + " " + ShellQuote(BinDir() + "/brenlow-cli") +
                        " profiles " + args + " 2>&1",
                    status);
}
}  // namespace

TEST(ProfilesCommand, ListsBuiltInAndUserProfiles) {
  TProfileCatalogue shipped;
  shipped.LoadBuiltIn(BinDir() + "/data/format.dat");
  const std::string dir = TempDir("cli");
  // The slot with Index=-1 is empty and gives no row, hence the shipped count plus two lines: the
  // header and one user profile.
  std::ofstream(dir + "/User.ini") << "[Save_1]\nIndex=0\nName=My Own Profile\ncategoryid=14\nWidth=320\nHeight=240\n"
                                      "[Save_2]\nIndex=-1\n";
  int status = -1;
  const std::vector<std::string> lines = Lines(Profiles(dir, "", &status));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(shipped.Count()) + 2);
  EXPECT_EQ(lines[0].rfind("Index  Category  Name", 0), 0u) << lines[0];
  // Each row: index, category, name, extension.
  std::istringstream first(lines[1]);
  int index = -1, category = -1;
  first >> index >> category;
  EXPECT_EQ(index, 0);
  EXPECT_EQ(category, shipped.Profiles[0].categoryid);
  EXPECT_NE(lines[1].find(shipped.Profiles[0].Name), std::string::npos);
  EXPECT_EQ(lines[1].substr(lines[1].size() - shipped.Profiles[0].Extension.size()), shipped.Profiles[0].Extension);
  const std::string& user = lines.back();
  std::istringstream last(user);
  last >> index >> category;
  EXPECT_EQ(index, shipped.Count());
  EXPECT_EQ(category, 14);
  EXPECT_NE(user.find("My Own Profile"), std::string::npos);
  // The saved slot names no extension; it shows that of built-in profile 0, which its Index points
  // to.
  EXPECT_EQ(user.substr(user.size() - shipped.Profiles[0].Extension.size()), shipped.Profiles[0].Extension);

  const std::vector<std::string> only = Lines(Profiles(dir, "--category 14", &status));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(only.size(), 2u);
  EXPECT_NE(only[1].find("My Own Profile"), std::string::npos);

  const std::string wrong = Profiles(dir, "--frobnicate", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(wrong.find("--frobnicate"), std::string::npos);
}
