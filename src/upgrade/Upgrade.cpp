/*
 * Installs a downloaded update so that either every listed file is replaced or the old files are
 * put back. Run turns the update list into FMoves, and later steps complete those entries:
 * CheckAndCopy adds the verified copy, MoveAll the backup and the Moved flag, from which Restore
 * undoes a move that failed halfway. The order is fixed: CheckManifest sets the FManifest that
 * CheckAndCopy reads, and CheckWritable makes the FWorkDir that holds copies and backups. The
 * program's own files stay untouched until MoveAll, and each way out of Run passes through
 * RemoveLeftovers. The free functions at the end edit the uninstaller's list as plain text and
 * poll a process until it ends.
 */
#include "upgrade/Upgrade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "upgrade/UpdateList.h"

namespace fs = std::filesystem;

namespace {

// Reads to the end of the stream instead of asking for a size first, which also suits /proc files,
// whose reported size is 0. Unlike ReadWholeFile it follows links.
bool ReadFile(const std::string& name, std::string& content) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// An absolute path without empty, "." or ".." components and without a trailing separator.
bool IsCleanAbsolute(const std::string& path) {
  // The path "/" alone is refused too. For "/opt/a/../b" the loop sees "opt", "a" and then "..",
  // which ends it with false.
  if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// No link anywhere on the way to path (nor path itself when it exists).
bool WithoutLinks(const std::string& path) {
  // weakly_canonical resolves the part that exists and only normalizes the rest, so a target not
  // yet there can be checked. The comparison is by text, so path must already be clean and start
  // from a resolved folder, as FProgramDir normally is.
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  return !ec && resolved.string() == path;
}

// Looks at the name itself, so a dangling link counts as existing. A status that cannot be read
// counts as absent.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Executables keep working when they are replaced: a new file takes the mode of the file it replaces; a file
// new to the installation is executable when it is a program (an ELF file or a script).
mode_t ModeFor(std::string_view bytes, const std::string& target) {
  struct stat info {};
  // The mask 07777 keeps the permission bits together with set-uid, set-gid and sticky, and drops
  // the file type.
  if (::stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
  // The literal is split because "E" is a hex digit and would otherwise be read as part of the \x
  // escape.
  const bool program = bytes.substr(0, 4) == "\x7f" "ELF" || bytes.substr(0, 2) == "#!";
  return program ? 0755 : 0644;
}

std::string ErrorText(int error) { return std::strerror(error); }

// Writes bytes to a new file (never an existing one) with its mode, on the disk before it is put in place: an
// update cut short by a crash must not leave an empty program behind.
bool WriteNewFile(const std::string& fileName, std::string_view bytes, mode_t mode, std::string& reason) {
  // O_EXCL makes the call fail when the name is taken. The file stays private to its owner (0600)
  // until fchmod below sets the final mode, which the umask does not reduce.
  const int descriptor = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    reason = "cannot write " + fileName + ": " + ErrorText(errno);
    return false;
  }
  bool ok = true;
  // write may take only part of the bytes, so the loop goes on from done; an interrupted call is
  // repeated. Empty bytes skip the loop and leave an empty file.
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t count = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    ok = count > 0;
    if (ok) done += static_cast<std::size_t>(count);
  }
  ok = ok && ::fchmod(descriptor, mode) == 0 && ::fsync(descriptor) == 0;
  if (!ok) reason = "cannot write " + fileName + ": " + ErrorText(errno);
  // close stands first in the condition so that the descriptor is released after an earlier
  // failure as well.
  ok = ::close(descriptor) == 0 && ok;
  return ok;
}

// Writes content beside fileName and renames it over it, keeping the old file's mode.
bool ReplaceFile(const std::string& fileName, const std::string& content, std::string& reason) {
  struct stat info {};
  const mode_t mode = ::stat(fileName.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
  // The temporary file lies in the same folder, so the rename stays on one file system and readers
  // see either the old or the new content.
  const std::string temporary = fileName + ".new";
  {
    // The inner block closes the stream before the mode is set and the file renamed. The flush
    // comes before the test because a full disk may only show once buffered data is written.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    out.flush();
    if (!out) {
      reason = "cannot write " + temporary;
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  ::chmod(temporary.c_str(), mode);
  if (::rename(temporary.c_str(), fileName.c_str()) != 0) {
    reason = "cannot replace " + fileName + ": " + ErrorText(errno);
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

// Counts separators: "/opt/b" has depth 2 and "/opt/b/lang" depth 3. This compares levels only and
// does not tell whether one folder lies in the other.
int Depth(std::string_view path) { return static_cast<int>(std::count(path.begin(), path.end(), '/')); }

bool IsFolderEntry(std::string_view line) { return line.rfind("<DIR>", 0) == 0 || line.rfind("<SDIR>", 0) == 0; }

// For "<DIR>/opt/b" the '>' is at 4, so the text from 5 on, "/opt/b", is returned. Meant for lines
// that passed IsFolderEntry.
std::string_view FolderOfEntry(std::string_view line) { return line.substr(line.find('>') + 1); }

}  // namespace

TUpgrader::TUpgrader(const std::string& programDir, const TPublicKey& key, const std::string& installedVersion)
    : FKey(key), FInstalledVersion(installedVersion) {
  std::error_code ec;
  // Links are resolved once here because the later checks compare paths with FProgramDir as text.
  const fs::path resolved = fs::canonical(programDir, ec);
  FProgramDir = ec ? programDir : resolved.string();
  FStagingDir = FProgramDir + "/" + std::string(UpdateFilesFolderName);
}

bool TUpgrader::Run(std::string& reason) {
  FProgram.clear();
  FMoves.clear();
  FNewFolders.clear();
  FInstalled.clear();
  FNewFiles.clear();
  FWarning.clear();
  FManifest.reset();
  const std::string listFile = FProgramDir + "/" + std::string(UpdateListFileName);
  std::string bytes;
  if (!ReadFile(listFile, bytes)) {
    reason = "cannot read " + listFile;
    RemoveLeftovers();
    return false;
  }
  const std::optional<TUpdateList> list = ParseUpdateList(bytes);
  bool ok = list.has_value();
  if (!ok) reason = listFile + " is not an update list";
  // The program is checked first so that Program() is known even when a later check refuses the
  // update. Each step runs only while ok holds, so reason keeps the text of the first failure, and
  // list is not read when parsing failed.
  ok = ok && CheckProgram(list->Program, reason);
  ok = ok && PlanMoves(list->Files, reason);
  ok = ok && CheckManifest(reason);
  ok = ok && CheckWritable(reason);
  // All files are checked and copied before the first one moves, so a bad last file cannot leave a
  // half-installed update.
  for (std::size_t k = 0; ok && k < FMoves.size(); ++k) ok = CheckAndCopy(k, reason);
  if (ok && OnChecked) OnChecked();
  ok = ok && MoveAll(reason);
  if (ok) AddToUninstallList();
  // Deletes the work folder with the backups in it, so it must come after MoveAll has either
  // finished or called Restore.
  RemoveLeftovers();
  return ok;
}

bool TUpgrader::CheckProgram(const std::string& line, std::string& reason) {
  const std::string program = IsCleanAbsolute(line) ? line : "";
  // The program must lie directly in the folder: with "/opt/b", "/opt/b/brenlow" passes and
  // "/opt/b/bin/brenlow" does not. As this runs before any move, it must already exist there and
  // be executable; one that only the update would bring is refused.
  const bool inside = !program.empty() && fs::path(program).parent_path().string() == FProgramDir;
  struct stat info {};
  if (!inside || !WithoutLinks(program) || ::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      ::access(program.c_str(), X_OK) != 0) {
    reason = "the program to start again, \"" + line + "\", is not a program of " + FProgramDir;
    return false;
  }
  FProgram = program;
  return true;
}

bool TUpgrader::PlanMoves(const std::vector<std::string>& files, std::string& reason) {
  if (files.empty()) {
    reason = "the update list names no file";
    return false;
  }
  std::error_code ec;
  // symlink_status does not follow links, so a staging folder that is itself a link is refused.
  if (fs::symlink_status(FStagingDir, ec).type() != fs::file_type::directory) {
    reason = FStagingDir + " is not a folder";
    return false;
  }
  std::set<std::string> targets;
  const std::string stagingPrefix = FStagingDir + "/";
  for (const std::string& staged : files) {
    if (!IsCleanAbsolute(staged) || staged.rfind(stagingPrefix, 0) != 0 || !WithoutLinks(staged)) {
      reason = "\"" + staged + "\" is not a downloaded file of " + FStagingDir;
      return false;
    }
    if (fs::symlink_status(staged, ec).type() != fs::file_type::regular) {
      reason = "the downloaded file " + staged + " is missing";
      return false;
    }
    // With the program in "/opt/b", the staged "/opt/b/UpdateFiles/lang/de.txt" gives the relative
    // path "lang/de.txt", top "lang" and the target "/opt/b/lang/de.txt".
    const std::string relative = staged.substr(stagingPrefix.size());
    const std::string top = relative.substr(0, relative.find('/'));
    const std::string target = FProgramDir + "/" + relative;
    // The staging folder and the update list are no valid targets: RemoveLeftovers deletes both at
    // the end, and a file installed there would go with them.
    if (top == UpdateFilesFolderName || relative == UpdateListFileName || !WithoutLinks(target)) {
      reason = "the target " + target + " lies outside the program's own files";
      return false;
    }
    // Clean staged paths map one to one to targets, so this catches a path listed twice.
    if (!targets.insert(target).second) {
      reason = "two downloaded files are meant for " + target;
      return false;
    }
    FMoves.push_back({staged, relative, target, "", "", false});
  }
  return true;
}

bool TUpgrader::CheckManifest(std::string& reason) {
  const std::string file = FStagingDir + "/" + std::string(ManifestFileName);
  const std::string signatureFile = file + std::string(SignatureSuffix);
  std::string text, signature, why;
  if (!ReadWholeFile(file, text, &why)) {
    reason = "the update's manifest " + file + " cannot be read: " + why;
    return false;
  }
  if (!ReadWholeFile(signatureFile, signature, &why)) {
    reason = "the signature of the update's manifest " + signatureFile + " cannot be read: " + why;
    return false;
  }
  // The manifest is judged from the text and signature already in memory and kept in FManifest,
  // where CheckAndCopy looks up each file.
  FManifest = CheckSignedManifest(text, signature, FKey, FInstalledVersion, &reason);
  if (!FManifest) return false;
  // The update list carries no signature check of its own here; comparing its places with the
  // signed manifest ties it to what was published.
  std::vector<std::string> places;
  for (const TMove& move : FMoves) places.push_back(move.Relative);
  return CoversManifest(*FManifest, places, &reason);
}

bool TUpgrader::CheckWritable(std::string& reason) {
  // A folder that cannot be written (a system-wide installation run by a user) is found before anything moves.
  for (const TMove& move : FMoves) {
    fs::path folder = fs::path(move.Target).parent_path();
    // Climbs to the nearest folder that exists, since MoveAll makes the missing ones: for
    // "/opt/b/lang/x/de.txt" with no "lang" yet, "/opt/b" is tested. The last condition stops at
    // the root, which is its own parent.
    while (!Exists(folder.string()) && folder.has_parent_path() && folder != folder.parent_path())
      folder = folder.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      reason = "cannot write in " + folder.string() + ": it is not a folder";
      return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      reason = "cannot write in " + folder.string() + ": " + ErrorText(errno);
      return false;
    }
  }
  // mkdtemp fills in the X's in place and makes a folder only its owner can enter. It lies inside
  // the program folder so that copies and backups can normally be moved by rename. FWorkDir is set
  // only on success, so cleanup removes nothing that was not made here.
  std::string pattern = FProgramDir + "/.brenlow-upgrade-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    reason = "cannot write in " + FProgramDir + ": " + ErrorText(errno);
    return false;
  }
  FWorkDir = pattern;
  return true;
}

bool TUpgrader::CheckAndCopy(std::size_t index, std::string& reason) {
  TMove& move = FMoves[index];
  // Read once; from here on only these bytes count, whatever becomes of the waiting file.
  std::string bytes, signature, why;
  if (!ReadWholeFile(move.Staged, bytes, &why)) {
    reason = "the downloaded file " + move.Staged + " cannot be read: " + why;
    return false;
  }
  const std::string signatureFile = move.Staged + std::string(SignatureSuffix);
  if (!ReadWholeFile(signatureFile, signature, &why)) {
    reason = "cannot read the signature " + signatureFile + ": " + why;
    return false;
  }
  // The file's own signature does not say where it belongs or to which version; the manifest check
  // ties these bytes to this place in this update.
  if (!MatchesManifest(*FManifest, move.Relative, bytes, &reason)) return false;
  if (!SignatureMatches(bytes, signature, FKey)) {
    reason = move.Staged + " does not carry the publisher's signature";
    return false;
  }
  // Numbered by index, so files with the same name in different folders do not collide in the work
  // folder.
  move.Checked = FWorkDir + "/new-" + std::to_string(index);
  return WriteNewFile(move.Checked, bytes, ModeFor(bytes, move.Target), reason);
}

bool TUpgrader::MoveAll(std::string& reason) {
  for (std::size_t k = 0; k < FMoves.size(); ++k) {
    TMove& move = FMoves[k];
    // The folders on the way, made where missing.
    const std::string relative = move.Target.substr(FProgramDir.size() + 1);
    std::string folder = FProgramDir;
    // Makes the folders from the top down: "lang/x/de.txt" gives "lang" and then "lang/x". Only
    // those made here enter FNewFolders, so Restore leaves older ones alone.
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
      folder = FProgramDir + "/" + relative.substr(0, slash);
      if (Exists(folder)) continue;
      if (::mkdir(folder.c_str(), 0755) != 0) {
        reason = "cannot make the folder " + folder + ": " + ErrorText(errno);
        Restore();
        return false;
      }
      FNewFolders.push_back(folder);
    }
    std::error_code ec;
    // Exists is true for a folder too, and the rename below would then put a whole folder aside as
    // if it were the replaced file.
    if (fs::symlink_status(move.Target, ec).type() == fs::file_type::directory) {
      reason = "cannot put " + move.Target + " in place: a folder of that name is there";
      Restore();
      return false;
    }
    if (Exists(move.Target)) {
      const std::string backup = FWorkDir + "/old-" + std::to_string(k);
      if (::rename(move.Target.c_str(), backup.c_str()) != 0) {
        reason = "cannot replace " + move.Target + ": " + ErrorText(errno);
        Restore();
        return false;
      }
      // Recorded as soon as the old file is aside and before the new one arrives, so that Restore
      // brings it back even if the next rename fails while Moved is still false.
      move.Backup = backup;
    }
    if (::rename(move.Checked.c_str(), move.Target.c_str()) != 0) {
      reason = "cannot put " + move.Target + " in place: " + ErrorText(errno);
      Restore();
      return false;
    }
    move.Moved = true;
  }
  // Filled only after every move succeeded, so Installed() stays empty after a failure. An empty
  // Backup marks a file that replaced none.
  for (const TMove& move : FMoves) {
    FInstalled.push_back(move.Target);
    if (move.Backup.empty()) FNewFiles.push_back(move.Target);
  }
  return true;
}

void TUpgrader::Restore() {
  // Undoes the moves in reverse. A replaced file returns by a rename over the new one; a file
  // without a predecessor is deleted.
  for (auto it = FMoves.rbegin(); it != FMoves.rend(); ++it) {
    if (it->Moved && it->Backup.empty()) ::unlink(it->Target.c_str());
    if (!it->Backup.empty()) ::rename(it->Backup.c_str(), it->Target.c_str());
    it->Moved = false;
    it->Backup.clear();
  }
  // Deepest folders come first, and only after the files are gone, because rmdir removes only
  // empty folders.
  for (auto it = FNewFolders.rbegin(); it != FNewFolders.rend(); ++it) ::rmdir(it->c_str());
  FNewFolders.clear();
}

// Runs once the files are in place, so trouble here becomes a warning and does not undo the
// update.
void TUpgrader::AddToUninstallList() {
  const std::string listFile = FProgramDir + "/" + std::string(UninstallListName);
  std::string list;
  if (FNewFiles.empty() && FNewFolders.empty()) return;
  if (!Exists(listFile)) return;  // not an installation with an uninstaller (a build folder, a package)
  if (!ReadFile(listFile, list)) {
    FWarning = "cannot read " + listFile;
    return;
  }
  // The leading :: picks the free function; the plain name would find this member.
  const std::string amended =
      ::AddToUninstallList(list, FProgramDir + "/" + std::string(UninstallProgramName), FNewFiles, FNewFolders);
  std::string why;
  if (amended != list && !ReplaceFile(listFile, amended, why)) FWarning = why;
}

void TUpgrader::RemoveLeftovers() {
  std::error_code ignored;
  if (!FWorkDir.empty()) fs::remove_all(FWorkDir, ignored);
  FWorkDir.clear();
  fs::remove_all(FStagingDir, ignored);
  fs::remove(FProgramDir + "/" + std::string(UpdateListFileName), ignored);
}

std::string AddToUninstallList(std::string_view list, const std::string& uninstaller,
                               const std::vector<std::string>& files, const std::vector<std::string>& folders) {
  std::vector<std::string> lines;
  for (const std::string_view piece : SplitLines(list)) {
    std::string line(piece);
    // Line ends are taken off so that entries compare equal in either style; the text is joined
    // again below with CRLF if the list had one anywhere, else with LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  if (lines.empty() || lines.front() != "Brenlow Uninstall") return std::string(list);
  const bool crlf = list.find("\r\n") != std::string_view::npos;
  // The heading is left out. A failed insert into this set shows an entry that the list already
  // holds or that was added a moment ago.
  std::set<std::string> present(lines.begin() + 1, lines.end());

  std::vector<std::string> newFiles;
  for (const std::string& file : files)
    if (present.insert(file).second) newFiles.push_back(file);
  // The search starts after the heading. With neither the uninstaller nor a folder entry in the
  // list, the files go to the end.
  auto fileSlot = std::find(lines.begin() + 1, lines.end(), uninstaller);
  if (fileSlot == lines.end()) fileSlot = std::find_if(lines.begin() + 1, lines.end(), IsFolderEntry);
  lines.insert(fileSlot, newFiles.begin(), newFiles.end());

  // With entries for "/opt/b/lang" (depth 3) and "/opt/b" (depth 2), the new "/opt/b/lang/x"
  // (depth 4) goes before both. The slot is searched anew for each folder because insert
  // invalidates the iterators.
  for (const std::string& folder : folders) {
    const std::string entry = "<DIR>" + folder;
    if (!present.insert(entry).second) continue;
    // Before the first folder entry that is not deeper: every folder still comes before its parent.
    auto slot = std::find_if(lines.begin() + 1, lines.end(), [&folder](const std::string& line) {
      return IsFolderEntry(line) && Depth(FolderOfEntry(line)) <= Depth(folder);
    });
    lines.insert(slot, entry);
  }
  std::string text;
  for (const std::string& line : lines) text += line + (crlf ? "\r\n" : "\n");
  return text;
}

bool WaitForProcessEnd(int pid, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Gone, or a zombie: the state is the field after the name in parentheses.
    std::string stat;
    // A stat file that cannot be read is taken as a process that has ended, as is a pid of 0 or
    // less.
    if (pid <= 0 || !ReadFile("/proc/" + std::to_string(pid) + "/stat", stat) || stat.empty()) return true;
    // The name may itself contain ")", so the last one counts: in "4711 (a) b) S 1" the state "S"
    // stands two places after it.
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X'))
      return true;
    // The time is tested after the state, so even a timeout of 0 looks once. The steady clock
    // keeps the limit independent of changes to the system time.
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
