/*
 * Writes and reads the line-based list of downloaded files, and holds the line splitter and the
 * test for reserved places that the update file and manifest readers also use.
 */
#include "upgrade/UpdateList.h"

std::string FormatUpdateList(const TUpdateList& list) {
  std::string text = list.Program + "\n";
  for (const std::string& file : list.Files) text += file + "\n";
  return text;
}

// The lines are views into text, which must outlive them. "a\n\nb\n" gives "a", "" and "b"; an
// empty text gives no lines.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::optional<TUpdateList> ParseUpdateList(std::string_view bytes) {
  const std::vector<std::string_view> lines = SplitLines(bytes);
  if (lines.empty() || lines.front().empty()) return std::nullopt;
  for (const std::string_view line : lines)
    if (line.find('\r') != std::string_view::npos || line.find('\0') != std::string_view::npos) return std::nullopt;
  TUpdateList list;
  list.Program = std::string(lines.front());
  list.Files.assign(lines.begin() + 1, lines.end());
  return list;
}

// Compares exact spelling, and the first component as a whole: "UpdateFiles" and "UpdateFiles/x"
// match, "UpdateFiles2/x" does not.
bool IsUpdatePlace(std::string_view relativePath) {
  const std::string_view top = relativePath.substr(0, relativePath.find('/'));
  const std::string manifestSignature = std::string(ManifestFileName) + std::string(SignatureSuffix);
  return relativePath == UpdateListFileName || top == UpdateFilesFolderName || relativePath == ManifestFileName ||
         relativePath == manifestSignature;
}
