#pragma once
// The removal work of the uninstaller, without its window: the desktop registration, then the list's
// entries one by one. A failure of one entry (a file that cannot be deleted, a folder that is not empty) is
// passed over silently; an entry the installation does not own is passed over and reported to the log.
#include <functional>
#include <string>

#include "Installation.h"
#include "UninstallList.h"

class TUninstaller {
public:
  using TLog = std::function<void(const std::string& line)>;

  TUninstaller(const TInstallation& installation, TUninstallList list, TLog log = {});

  const TUninstallList& List() const { return FList; }
  int EntryCount() const { return static_cast<int>(FList.Entries.size()); }
  const TUninstallEntry& Entry(int index) const { return FList.Entries[static_cast<std::size_t>(index)]; }

  // Deletes the program's menu entries and icons (the counterpart of an uninstall registration).
  void RemoveRegistration();
  // Handles one entry: deletes a file, removes a folder if empty, or a folder and its parents while empty.
  void HandleEntry(int index);

private:
  void DeleteFile(const std::string& path);
  void RemoveFolder(const std::string& path);
  void RemoveFolderAndParents(const std::string& path);
  void Skip(const TPathVerdict& verdict);

  const TInstallation& FInstallation;
  TUninstallList FList;
  TLog FLog;
};
