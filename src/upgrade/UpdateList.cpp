#include "upgrade/UpdateList.h"

std::string FormatUpdateList(const TUpdateList& list) {
  std::string text = list.Program + "\n";
  for (const std::string& file : list.Files) text += file + "\n";
  return text;
}

std::optional<TUpdateList> ParseUpdateList(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  if (lines.empty() || lines.front().empty()) return std::nullopt;
  for (const std::string& line : lines)
    if (line.find('\r') != std::string::npos || line.find('\0') != std::string::npos) return std::nullopt;
  TUpdateList list;
  list.Program = lines.front();
  list.Files.assign(lines.begin() + 1, lines.end());
  return list;
}
