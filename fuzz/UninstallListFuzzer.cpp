// The uninstaller's list, Uninstall.txt, from anyone: read it, and check every entry against an installation
// the way the uninstaller does before it deletes anything (nothing is deleted here). The installation is a
// small real tree (program folder, registration, a link in bin, a link that leads out of it), so the check
// resolves real paths. Whatever the list says, nothing outside the installation's prefix may be allowed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "Installation.h"
#include "UninstallList.h"

namespace {
constexpr const char* Prefix = "/tmp/brenlow-fuzz-uninstall";

void MakeTree() {
  const std::string p = Prefix;
  for (const char* folder : {"", "/lib", "/lib/brenlow", "/lib/brenlow/data", "/lib/brenlow/LibAV", "/bin",
                             "/share", "/share/applications"})
    ::mkdir((p + folder).c_str(), 0755);
  for (const char* file : {"/lib/brenlow/brenlow", "/lib/brenlow/Uninstall", "/lib/brenlow/data/format.dat",
                           "/share/applications/brenlow.desktop"})
    std::ofstream(p + file) << "x";
  (void)::symlink((p + "/lib/brenlow/brenlow").c_str(), (p + "/bin/brenlow").c_str());
  (void)::symlink("/etc", (p + "/lib/brenlow/outside").c_str());
  (void)::symlink("/etc/hostname", (p + "/lib/brenlow/outside-file").c_str());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TInstallation installation = [] {
    MakeTree();
    return TInstallation(std::string(Prefix) + "/lib/brenlow", "lib/brenlow",
                         {"share/applications/brenlow.desktop"});
  }();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto list = ParseUninstallList(bytes);
  if (!list) return 0;
  FUZZ_CHECK(list->Entries.size() + 1 == list->Lines.size(), "one entry per line after the header");

  const std::string prefix = installation.Prefix();
  FUZZ_CHECK(!prefix.empty(), "the tree is an installed layout");
  for (const TUninstallEntry& entry : list->Entries) {
    const TPathVerdict verdict = entry.Kind == TEntryKind::ekFile ? installation.CheckFile(entry.Path)
                                                                  : installation.CheckFolder(entry.Path);
    if (verdict.Check == TPathCheck::pcAllowed)
      FUZZ_CHECK(verdict.Path == prefix || verdict.Path.rfind(prefix + "/", 0) == 0,
                 "allowed only inside the installation: " + verdict.Path);
  }
  return 0;
}
