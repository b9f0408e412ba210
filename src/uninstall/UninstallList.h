#pragma once
// The list of an installation, Uninstall.txt: the line "Brenlow Uninstall", then one entry a line in the order
// in which the entries are handled. An entry is a file to delete, "<DIR>" + a folder to remove when it is
// empty, or "<SDIR>" + a folder to remove together with each of its parents, each only while empty.
//
// Reading the list touches nothing: it works on the file's bytes, so any byte sequence can be checked here
// without a file system.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view UninstallListFileName = "Uninstall.txt";
inline constexpr std::string_view UninstallListHeader = "Brenlow Uninstall";

enum class TEntryKind { ekFile, ekDir, ekSubDirs };

struct TUninstallEntry {
  TEntryKind Kind = TEntryKind::ekFile;
  std::string Path;  // the line with its marker's length cut off the front (8-bit text, taken as it is)
};

struct TUninstallList {
  std::vector<std::string> Lines;        // every line, the header first, without line ends
  std::vector<TUninstallEntry> Entries;  // the lines after the header, in their order
};

// Splits the bytes into lines (a line ends with LF or CR LF; a last line without an end counts, an end at
// the very end opens no further line). Nothing when the first line is not exactly the header.
std::optional<TUninstallList> ParseUninstallList(std::string_view bytes);

// One entry line. A marker found anywhere in the line makes it a folder entry, and the line's first 6
// ("<SDIR>") or 5 ("<DIR>") characters are dropped: in a well-formed list the marker is what stands there.
TUninstallEntry ParseUninstallEntry(std::string_view line);
