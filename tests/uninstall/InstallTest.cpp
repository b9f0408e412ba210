// The installation as a user makes it: cmake --install into a folder of the test's own, the installed
// programs run from there, and the installed uninstaller removes it again.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "UninstallTestSupport.h"
#include "common/TestSupport.h"
#include "probe/AVProbe.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int Install(const std::string& prefix) {
  int status = -1;
  RunCommand(ShellQuote(BRENLOW_CMAKE_COMMAND) + " --install " + ShellQuote(BRENLOW_BUILD_DIR) + " --prefix " +
                 ShellQuote(prefix) + " >/dev/null",
             &status);
  return status;
}

// Everything below a folder: files and links, and folders.
void Tree(const std::string& root, std::set<std::string>& files, std::set<std::string>& folders) {
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && !it->is_symlink())
      folders.insert(it->path().string());
    else
      files.insert(it->path().string());
  }
}

std::set<std::string> Everything(const std::string& root) {
  std::set<std::string> files, folders;
  Tree(root, files, folders);
  files.insert(folders.begin(), folders.end());
  return files;
}

bool WaitForFileContaining(const std::string& file, const std::string& text, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (ReadText(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Starts the installed desktop program offscreen, with its settings, log and lock in the test's folders, as a
// file manager's "Open with" does: with a file. Its window is up once it has counted the day of use in
// Setup.ini; the file (no media) then shows in its log as not added. A second start hands its file over.
bool DesktopProgramOpensFiles(const std::string& program, const std::string& work) {
  const std::string settings = work + "/settings-window", runtime = work + "/runtime", cache = work + "/cache";
  fs::create_directories(settings);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const std::string first = work + "/first file.txt", second = work + "/second.txt";
  WriteTestFile(first, "not a video");
  WriteTestFile(second, "not a video either");
  const std::string start = "QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy BRENLOW_SETTINGS_DIR=" +
                            ShellQuote(settings) + " XDG_RUNTIME_DIR=" + ShellQuote(runtime) +
                            " XDG_CACHE_HOME=" + ShellQuote(cache) + " " + ShellQuote(program) + " ";
  const std::string pid =
      RunCommand("cd " + ShellQuote(work) + " && " + start + "'first file.txt' >window.log 2>&1 & echo $!");
  const std::string log = cache + "/brenlow/brenlow.log";
  bool ok = WaitForFileContaining(settings + "/Setup.ini", "Date=", 60000) &&
            WaitForFileContaining(log, "not added: " + first + ":", 10000);
  int status = -1;
  if (ok) RunCommand(start + ShellQuote(second), &status);
  ok = ok && status == 0 && WaitForFileContaining(log, "not added: " + second + ":", 10000);
  RunCommand("kill " + std::to_string(std::stoi(pid)) + " 2>/dev/null");
  if (!ok) ADD_FAILURE() << ReadText(work + "/window.log") << ReadText(log);
  return ok;
}

TEST(Installation, RunsFromThePrefixAndItsUninstallerRemovesEveryTrace) {
  const std::string work = fs::canonical(TempDir("install")).string();
  const std::string prefix = work + "/prefix";  // made by the installation
  const std::string dir = prefix + "/lib/brenlow";
  ASSERT_EQ(Install(prefix), 0);
  ASSERT_EQ(Install(prefix), 0) << "installing again over the installation";

  // The list: the header, every file and link the installation holds (the uninstaller and the list last),
  // then every folder, all of them made by the installation, each before its parent.
  const std::vector<std::string> list = Lines(ReadText(dir + "/Uninstall.txt"));
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front(), "Brenlow Uninstall");
  std::set<std::string> files, folders, listedFiles, listedFolders;
  Tree(prefix, files, folders);
  folders.insert(prefix);
  std::vector<std::string> folderOrder;
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (list[i].rfind("<DIR>", 0) == 0) {
      folderOrder.push_back(list[i].substr(5));
      listedFolders.insert(folderOrder.back());
    } else {
      EXPECT_TRUE(folderOrder.empty()) << "a file after the folders: " << list[i];
      listedFiles.insert(list[i]);
    }
  }
  EXPECT_EQ(listedFiles, files);
  EXPECT_EQ(listedFolders, folders);
  for (std::size_t i = 0; i < folderOrder.size(); ++i)
    for (std::size_t j = i + 1; j < folderOrder.size(); ++j)
      EXPECT_NE(folderOrder[j].rfind(folderOrder[i] + "/", 0), 0u) << folderOrder[i] << " before " << folderOrder[j];
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[listedFiles.size() - 1], dir + "/Uninstall");
  EXPECT_EQ(list[listedFiles.size()], dir + "/Uninstall.txt");
  for (const char* expected : {"/bin/brenlow", "/bin/brenlow-cli", "/lib/brenlow/brenlow", "/lib/brenlow/brenlow-cli",
                               "/lib/brenlow/brenlow-upgrade",
                               "/lib/brenlow/data/format.dat", "/lib/brenlow/data/oldfilm.dat",
                               "/lib/brenlow/hooks/negate.so", "/share/applications/brenlow.desktop",
                               "/share/icons/hicolor/48x48/apps/brenlow.png"})
    EXPECT_TRUE(files.count(prefix + expected)) << expected;
  EXPECT_TRUE(folders.count(dir + "/LibAV"));
  EXPECT_TRUE(folders.count(dir + "/Output"));

  // The menu entry opens the installed program with the files a file manager hands it.
  const std::string entry = ReadText(prefix + "/share/applications/brenlow.desktop");
  EXPECT_NE(entry.find("\nExec=\"" + dir + "/brenlow\" %F\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("video/mp4;"), std::string::npos);

  // The installed command line finds its catalogue and the old-film clip in the installed data folder.
  const std::string out = work + "/out";
  fs::create_directories(out);
  int status = -1;
  const std::string printed =
      RunCommand("cd " + ShellQuote(work) + " && BRENLOW_SETTINGS_DIR=" + ShellQuote(work + "/settings-cli") + " " +
                     ShellQuote(prefix + "/bin/brenlow-cli") +
                     " convert --profile 'MP4 (H.264)' --effects oldfilm=20 --output-dir " + ShellQuote(out) + " " +
                     ShellQuote(FixturePath("tiny_h264_aac.mp4")) + " 2>&1",
                 &status);
  EXPECT_EQ(status, 0) << printed;
  TAVProbe probe;
  EXPECT_TRUE(probe.OpenFile(out + "/tiny_h264_aac_(new).mp4")) << printed;
  TFileStreamInfo facts;
  EXPECT_TRUE(probe.GetFileStreamInfo(facts));
  EXPECT_GT(facts.Duration, 0);

  EXPECT_TRUE(DesktopProgramOpensFiles(prefix + "/bin/brenlow", work));

  // A script removes it on a machine without a display.
  const std::string said =
      RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + ShellQuote(dir + "/Uninstall") + " --yes",
                 &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said, "Brenlow was successfully removed from your computer.\n");
  EXPECT_FALSE(PathExists(prefix)) << "left behind: " << ::testing::PrintToString(Everything(prefix));
  EXPECT_TRUE(PathExists(out + "/tiny_h264_aac_(new).mp4"));
}

TEST(Installation, TheUninstallerLeavesTheUsersFilesAndWhatIsNotTheInstallations) {
  const std::string work = fs::canonical(TempDir("install")).string();
  const std::string prefix = work + "/Brenlow Apps";  // there before, and with a space in its name
  const std::string dir = prefix + "/lib/brenlow";
  fs::create_directories(prefix);
  ASSERT_EQ(Install(prefix), 0);

  int status = -1;
  const std::string validation =
      RunCommand("desktop-file-validate " + ShellQuote(prefix + "/share/applications/brenlow.desktop") + " " +
                     ShellQuote(prefix + "/share/applications/brenlow-uninstall.desktop") + " 2>&1",
                 &status);
  if (status == 127)
    std::fprintf(stderr, "desktop-file-validate is not installed: the menu entries were not checked\n");
  else
    EXPECT_EQ(status, 0) << validation;
  EXPECT_NE(ReadText(prefix + "/share/applications/brenlow-uninstall.desktop")
                .find("\nExec=\"" + dir + "/Uninstall\"\n"),
            std::string::npos);

  // Someone who may not change the installation (an installation for every user, a user's menu) is told
  // so, and nothing is removed.
  const std::set<std::string> installed = Everything(prefix);
  fs::permissions(work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const bool root = ::geteuid() == 0;
  if (!root) fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
  const std::string asSomeoneElse = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string refused = RunCommand(asSomeoneElse + "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                             ShellQuote(dir + "/Uninstall") + " --yes 2>&1",
                                         &status);
  if (!root) fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(status, 1) << refused;
  EXPECT_EQ(refused.rfind("Uninstall error!\nYou may not remove files from " + dir + ".", 0), 0u) << refused;
  EXPECT_EQ(Everything(prefix), installed);

  // The user's files in the program folder; entries that name things outside the installation.
  WriteTestFile(dir + "/Output/converted.mp4");
  WriteTestFile(dir + "/User.ini");
  WriteTestFile(work + "/outside.txt");
  WriteTestFile(work + "/linked.txt");
  MakeLink(work + "/linked.txt", dir + "/link-out");
  {
    std::ofstream list(dir + "/Uninstall.txt", std::ios::app);
    list << work << "/outside.txt\n" << dir << "/../../../outside.txt\n" << dir << "/link-out\n<SDIR>" << work
         << "\n";
  }

  const std::string said =
      RunCommand("QT_QPA_PLATFORM=offscreen " + ShellQuote(dir + "/Uninstall") + " --yes 2>" +
                     ShellQuote(work + "/skipped.txt"),
                 &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said, "Brenlow was successfully removed from your computer.\n");
  EXPECT_EQ(Everything(prefix), (std::set<std::string>{prefix + "/lib", dir, dir + "/Output",
                                                       dir + "/Output/converted.mp4", dir + "/User.ini",
                                                       dir + "/link-out"}));
  EXPECT_TRUE(PathExists(work + "/outside.txt"));
  EXPECT_TRUE(PathExists(work + "/linked.txt"));
  const std::string log = ReadText(work + "/skipped.txt");
  int skipped = 0;
  for (std::size_t at = log.find("Uninstall: skipped "); at != std::string::npos;
       at = log.find("Uninstall: skipped ", at + 1))
    ++skipped;
  EXPECT_EQ(skipped, 4) << log;
}

}  // namespace
