/*
 * Turns the bytes of a list into lines, checks the first against the header and sorts the later
 * ones into files, folders and folders with their parents. The result keeps both forms in step:
 * Entries[i] comes from Lines[i + 1]. Paths are not judged here; that happens in TInstallation
 * when an entry is handled.
 */
#include "UninstallList.h"

namespace {
constexpr std::string_view SubDirsMarker = "<SDIR>";
constexpr std::string_view DirMarker = "<DIR>";

std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    // Computed before end is clamped to the size: "a\nb" gives 2 and then 3, which ends the loop.
    const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = next;
  }
  return lines;
}

// A line that is only its marker gives an empty path.
std::string_view DropFront(std::string_view line, std::size_t count) {
  return count < line.size() ? line.substr(count) : std::string_view();
}
}  // namespace

TUninstallEntry ParseUninstallEntry(std::string_view line) {
  TUninstallEntry entry;
  if (line.find(SubDirsMarker) != std::string_view::npos) {
    entry.Kind = TEntryKind::ekSubDirs;
    entry.Path = DropFront(line, SubDirsMarker.size());
  } else if (line.find(DirMarker) != std::string_view::npos) {
    entry.Kind = TEntryKind::ekDir;
    entry.Path = DropFront(line, DirMarker.size());
  } else {
    entry.Kind = TEntryKind::ekFile;
    entry.Path = line;
  }
  return entry;
}

std::optional<TUninstallList> ParseUninstallList(std::string_view bytes) {
  TUninstallList list;
  list.Lines = SplitLines(bytes);
  if (list.Lines.empty() || list.Lines.front() != UninstallListHeader) return std::nullopt;
  // The check above guarantees a first line, so the subtraction cannot wrap.
  list.Entries.reserve(list.Lines.size() - 1);
  for (std::size_t i = 1; i < list.Lines.size(); ++i) list.Entries.push_back(ParseUninstallEntry(list.Lines[i]));
  return list;
}
