#pragma once
// The work of brenlow-upgrade: puts the files of an update download in place once the program has ended.
//
// The program folder is the upgrade program's own; nothing outside it is ever written. Update.dat there names the
// program to start again and the downloaded files, which wait in the folder UpdateFiles at the places they are meant
// for, each with its signature, beside the update's manifest (UpdateManifest.h). Before anything moves, the manifest
// must carry the publisher's signature and offer a version newer than the installed one; the listed files must be
// exactly the files it names, lie in UpdateFiles, match its SHA-256 and carry the publisher's signature, and have a
// target inside the program folder (also after following the links on the way) in a folder that can be written. Each
// file is read once, through one descriptor: the bytes checked are the bytes written into a private folder of the
// update, and those copies, not the waiting files, move into place by rename, one by one, each file they replace
// kept aside; a failure on the way puts every replaced file back and removes what was new, so the old copy keeps
// working. A copy with an uninstaller list (Uninstall.txt) gets the new files and folders added to it, so removing
// the program removes them too. Update.dat and the downloaded files are gone afterwards, whether or not the update
// could be installed.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "upgrade/UpdateManifest.h"
#include "upgrade/UpdateSignature.h"

inline constexpr std::string_view UninstallListName = "Uninstall.txt";
inline constexpr std::string_view UninstallProgramName = "Uninstall";

class TUpgrader {
public:
  // programDir: the folder of the upgrade program (and of the program it upgrades). installedVersion: the version
  // of the copy there, which the update's must exceed.
  TUpgrader(const std::string& programDir, const TPublicKey& key, const std::string& installedVersion);

  // Installs the update listed in Update.dat. False with a reason when nothing was installed.
  bool Run(std::string& reason);

  // The program to start again: the first line of Update.dat when it names an executable file of the program
  // folder, else empty. Known after Run, whatever its outcome.
  const std::string& Program() const { return FProgram; }
  // The files put in place, in the order of the list.
  const std::vector<std::string>& Installed() const { return FInstalled; }
  // A warning that did not stop the update (the uninstaller's list could not be written).
  const std::string& Warning() const { return FWarning; }

  // Called once every file has been checked, before any is put in place.
  std::function<void()> OnChecked;

private:
  struct TMove {
    std::string Staged;       // the downloaded file
    std::string Relative;     // its place below the program folder
    std::string Target;       // where it goes
    std::string Checked;      // the checked copy of its bytes, in the private folder
    std::string Backup;       // where the file it replaces was put aside; empty when there was none
    bool Moved = false;
  };
  bool CheckProgram(const std::string& line, std::string& reason);
  bool PlanMoves(const std::vector<std::string>& files, std::string& reason);
  bool CheckManifest(std::string& reason);
  bool CheckWritable(std::string& reason);
  bool CheckAndCopy(std::size_t index, std::string& reason);
  bool MoveAll(std::string& reason);
  void Restore();
  void AddToUninstallList();
  void RemoveLeftovers();

  std::string FProgramDir;   // resolved
  std::string FStagingDir;   // FProgramDir + "/UpdateFiles"
  std::string FWorkDir;      // private: the checked copies, and the replaced files while they move
  TPublicKey FKey;
  std::string FInstalledVersion;
  std::optional<TUpdateManifest> FManifest;
  std::string FProgram;
  std::vector<TMove> FMoves;
  std::vector<std::string> FNewFolders;  // made for the update, in the order they were made
  std::vector<std::string> FInstalled;
  std::vector<std::string> FNewFiles;    // installed where no file was before
  std::string FWarning;
};

// The uninstaller's list with files and folders added: files before the uninstaller's own entry (or before the
// first folder entry), folders among the folder entries so that each still comes before its parent. Entries it
// already holds are not added again. A text that is not such a list comes back unchanged.
std::string AddToUninstallList(std::string_view list, const std::string& uninstaller,
                               const std::vector<std::string>& files, const std::vector<std::string>& folders);

// Waits until the process has ended (or is a zombie nobody collected); false when it still runs after timeoutMs.
bool WaitForProcessEnd(int pid, int timeoutMs);
