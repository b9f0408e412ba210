#pragma once
// What passes from the program to brenlow-upgrade after an update download.
//
// The downloaded files wait in the folder UpdateFiles of the program folder, each at the place it is meant for
// (UpdateFiles/data/format.dat is to become data/format.dat), with its signature beside it (".sig"). The list
// Update.dat beside the program names them: its first line is the program's own file name (the program to start
// again), each following line the full path of one downloaded file, in download order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view UpdateListFileName = "Update.dat";
inline constexpr std::string_view UpdateFilesFolderName = "UpdateFiles";
inline constexpr std::string_view SignatureSuffix = ".sig";
inline constexpr std::string_view UpgradeProgramName = "brenlow-upgrade";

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
