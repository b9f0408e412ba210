/*
 * Prepares real files and links for the tests and keeps one QApplication alive around them. The
 * application's environment registers itself during static initialisation, so no test has to ask
 * for it. Both writers create missing parent folders first, so a test can name a deep path at
 * once.
 */
#include "UninstallTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <QApplication>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
// Widgets need the application object; it is made before the first test and kept to the end.
class TQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // Static, because QApplication refers to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "uninstall_tests";
    static char* argv[] = {name, nullptr};
    FApp = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override { FApp.reset(); }

private:
  std::unique_ptr<QApplication> FApp;
};

const auto* const QtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);
}  // namespace

void WriteTestFile(const std::string& path, const std::string& content, unsigned mode) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
  if (mode) ::chmod(path.c_str(), mode);
}

void MakeLink(const std::string& target, const std::string& link) {
  fs::create_directories(fs::path(link).parent_path());
  fs::create_symlink(target, link);
}

bool PathExists(const std::string& path) {
  // lstat looks at the link itself; stat would follow it and fail on a dangling one.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}
