// The folders a run writes into: a missing one is made with its parents, and a folder that cannot be used says
// why.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/TestSupport.h"
#include "model/Folders.h"

namespace fs = std::filesystem;

TEST(Folders, AMissingFolderIsMadeWithItsParentsAndABlockedOneSaysWhy) {
  const std::string root = TempDir("folders");
  std::ofstream(root + "/a file") << "not a folder";
  fs::create_directories(root + "/there");
  const struct {
    std::string Folder;
    bool Made;
    std::string Reason;
  } cases[] = {
      {root + "/there", true, ""},
      {root + "/new/deeper/still", true, ""},
      {root + "/new//double/", true, ""},
      {root + "/a file", false, root + "/a file is not a folder"},
      {root + "/a file/below", false, root + "/a file is not a folder"},
      {"", false, "no folder is given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    std::string reason;
    EXPECT_EQ(MakeFolder(c.Folder, reason), c.Made);
    EXPECT_EQ(reason, c.Reason);
    if (c.Made) {
      EXPECT_TRUE(fs::is_directory(c.Folder));
    }
  }
  // The system's own reason for a level it refuses (a folder without write permission; root may write anyway).
  fs::create_directories(root + "/locked");
  ::chmod((root + "/locked").c_str(), 0555);
  std::string reason;
  if (::geteuid() != 0) {
    EXPECT_FALSE(MakeFolder(root + "/locked/inside/deeper", reason));
    EXPECT_EQ(reason, "cannot create " + root + "/locked/inside: Permission denied");
    EXPECT_EQ(FolderProblem(root + "/locked"), "the folder " + root + "/locked cannot be written");
  }
  ::chmod((root + "/locked").c_str(), 0755);

  EXPECT_EQ(FolderProblem(root + "/there"), "");
  EXPECT_EQ(FolderProblem(root + "/gone"), "the folder " + root + "/gone does not exist");
  EXPECT_EQ(FolderProblem(root + "/a file"), root + "/a file is not a folder");
}
