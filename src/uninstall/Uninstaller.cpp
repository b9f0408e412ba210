#include "Uninstaller.h"

#include <unistd.h>

#include <utility>

TUninstaller::TUninstaller(const TInstallation& installation, TUninstallList list, TLog log)
    : FInstallation(installation), FList(std::move(list)), FLog(std::move(log)) {}

void TUninstaller::Skip(const TPathVerdict& verdict) {
  if (FLog) FLog("skipped " + verdict.Path + ": " + verdict.Reason);
}

void TUninstaller::RemoveRegistration() {
  for (const std::string& file : FInstallation.RegistrationFiles()) DeleteFile(file);
}

void TUninstaller::HandleEntry(int index) {
  if (index < 0 || index >= EntryCount()) return;
  const TUninstallEntry& entry = Entry(index);
  switch (entry.Kind) {
    case TEntryKind::ekFile: DeleteFile(entry.Path); break;
    case TEntryKind::ekDir: RemoveFolder(entry.Path); break;
    case TEntryKind::ekSubDirs: RemoveFolderAndParents(entry.Path); break;
  }
}

void TUninstaller::DeleteFile(const std::string& path) {
  const TPathVerdict verdict = FInstallation.CheckFile(path);
  if (verdict.Check == TPathCheck::pcRefused) return Skip(verdict);
  // Deleted for good, read-only or not; a file that will not go stays, without a word.
  if (verdict.Check == TPathCheck::pcAllowed) ::unlink(verdict.Path.c_str());
}

void TUninstaller::RemoveFolder(const std::string& path) {
  const TPathVerdict verdict = FInstallation.CheckFolder(path);
  if (verdict.Check == TPathCheck::pcRefused) return Skip(verdict);
  if (verdict.Check == TPathCheck::pcAllowed) ::rmdir(verdict.Path.c_str());
}

void TUninstaller::RemoveFolderAndParents(const std::string& path) {
  // The folder, then its parent, and so on: each only when empty. A folder that stays (not empty, not the
  // installation's) keeps all of its parents, so the climb ends there.
  std::string folder = CleanAbsolutePath(path);
  if (folder.empty()) return Skip(FInstallation.CheckFolder(path));
  bool first = true;
  while (folder != "/") {
    const TPathVerdict verdict = FInstallation.CheckFolder(folder);
    if (verdict.Check == TPathCheck::pcRefused) {
      // Above the installation the climb simply ends; only a named folder outside it is worth a report.
      if (first) Skip(verdict);
      return;
    }
    if (verdict.Check == TPathCheck::pcAllowed && ::rmdir(verdict.Path.c_str()) != 0) return;
    folder = ParentOf(folder);
    first = false;
  }
}
