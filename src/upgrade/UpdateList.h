#pragma once
// What passes from the program to brenlow-upgrade after an update download.
//
// The downloaded files wait in the folder UpdateFiles of the program folder, each at the place it is meant for
// (UpdateFiles/data/format.dat is to become data/format.dat), with its signature beside it (".sig"). The list
// Update.dat beside the program names them: its first line is the program's own file name (the program to start
// again), each following line the full path of one downloaded file, in download order. The update's signed
// manifest (UpdateManifest.h) waits in UpdateFiles too, under a fixed name, with its signature beside it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view UpdateListFileName = "Update.dat";
inline constexpr std::string_view UpdateFilesFolderName = "UpdateFiles";
inline constexpr std::string_view SignatureSuffix = ".sig";
inline constexpr std::string_view UpgradeProgramName = "brenlow-upgrade";
inline constexpr std::string_view ManifestFileName = "Update.manifest";

// Whether a place below the program folder ("data/format.dat") is one the update itself uses, so no downloaded
// file may go there: the list Update.dat, the folder UpdateFiles, and the names the manifest and its signature
// wait under in that folder (a file meant for such a place would be waiting at the same spot).
bool IsUpdatePlace(std::string_view relativePath);

struct TUpdateList {
  std::string Program;             // the program to start again
  std::vector<std::string> Files;  // full paths of the downloaded files
};

// The lines of a text split at line feeds (a carriage return stays part of its line); the text after a final
// line feed opens no further line.
std::vector<std::string_view> SplitLines(std::string_view text);

// The list as text: one line each, every line ended by a line feed.
std::string FormatUpdateList(const TUpdateList& list);
// Nothing when there is no program line or a line holds a carriage return or a NUL. A last line without its
// line feed counts.
std::optional<TUpdateList> ParseUpdateList(std::string_view bytes);
