/*
 * Turns the text of an update file into checked download items in two steps. ParseUpdateFile
 * splits the bytes into version, message, link and raw entries without judging them. PlanDownloads
 * then takes those entries, tests each address, has TargetFolderOf turn the target line into a
 * relative folder, and stops at the first entry that breaks a rule. ParseDecimal also reads the
 * versions for the manifest code, so both sides compare numbers read by one grammar. No state is
 * kept between calls.
 */
#include "upgrade/UpdateFile.h"

#include <charconv>
#include <cmath>
#include <set>

#include "upgrade/UpdateList.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool HasControlCharacters(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

bool Fail(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

double ParseDecimal(std::string_view text, double fallback) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // The grammar is checked here; from_chars alone would take "inf", "nan" and hexadecimal forms.
  std::size_t i = 0;
  const bool plus = i < text.size() && text[i] == '+';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
  // "-" give the fallback.
  if (digits == 0) return fallback;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return fallback;
  }
  if (i != text.size()) return fallback;
  // from_chars takes a minus sign but no plus sign, so "+2.01" is handed over as "2.01".
  if (plus) text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A well-formed number can still be too large for a double: "1e999" passes the grammar and gets
  // the fallback here.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return fallback;
  return value;
}

TUpdateFile ParseUpdateFile(std::string_view text) {
  TUpdateFile file;
  const std::size_t firstEnd = text.find('\n');
  // Without a line feed firstEnd is npos, and substr takes the whole text as the version line.
  file.Version = ParseDecimal(text.substr(0, firstEnd), 0);
  if (firstEnd == std::string_view::npos) return file;
  const std::string_view rest = text.substr(firstEnd + 1);

  const std::size_t marker = rest.find(DownloadMarker);
  if (marker == std::string_view::npos) return file;
  file.HasDownload = true;
  const std::string_view message = rest.substr(0, marker);
  const std::size_t link = message.find(LinkMarker);
  if (link == std::string_view::npos) {
    file.Message = std::string(message);
  } else {
    // The address runs from after the marker to the character before the last one (the line feed that ends
    // it); the message keeps what stands before the marker and that last character.
    file.HasLink = true;
    const std::size_t from = link + LinkMarker.size();
    const std::size_t to = marker == 0 ? 0 : marker - 1;
    if (to > from) file.Link = std::string(message.substr(from, to - from));
    file.Message = std::string(message.substr(0, link));
    if (marker > 0) file.Message += message[marker - 1];
    return file;
  }

  // The marker and the one character after it (its line feed), then the pairs of lines.
  const std::size_t listStart = marker + DownloadMarker.size() + 1;
  // Covers a text that ends with the marker or with its line feed; substr would throw for a start
  // beyond the end.
  if (listStart >= rest.size()) return file;
  const std::vector<std::string_view> lines = SplitLines(rest.substr(listStart));
  for (std::size_t i = 0; i < lines.size() && lines[i] != EndMarker; i += 2) {
    TUpdateListEntry entry;
    entry.Address = std::string(lines[i]);
    if (i + 1 < lines.size() && lines[i + 1] != EndMarker) {
      entry.TargetLine = std::string(lines[i + 1]);
      entry.HasTargetLine = true;
    }
    file.Entries.push_back(std::move(entry));
    // An address without a target line is the last entry. Going on by two would step over an
    // "<end>" that stood in the target's place and read the lines after it as addresses.
    if (!file.Entries.back().HasTargetLine) break;
  }
  return file;
}

// Rebuilds the folder from its components: "{app}   \data\" loses 8 characters, becomes "/data/",
// then "data/", and gives "data/". A line of 8 characters or fewer gives "", the program folder.
// After a false result folder may hold the components accepted so far, so callers must not use it.
bool TargetFolderOf(std::string_view targetLine, std::string& folder, std::string* reason) {
  folder.clear();
  if (HasControlCharacters(targetLine)) return Fail(reason, "the target line holds control characters");
  std::string rest(targetLine.size() > TargetLinePrefixLength ? targetLine.substr(TargetLinePrefixLength) : "");
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  // One leading separator was dropped above, so a second one means the line began with two, as in
  // "\\server\share".
  if (!rest.empty() && rest.front() == '/') return Fail(reason, "the target is an absolute path");
  std::size_t start = 0;
  bool first = true;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    start = end + 1;
    // Empty and "." components are dropped without clearing first, so the drive test still meets
    // the "C:" in ".\C:\x".
    if (part.empty() || part == ".") continue;
    if (part == "..") return Fail(reason, "the target leaves the program folder (\"..\")");
    if (first && part.size() == 2 && part[1] == ':') return Fail(reason, "the target names a drive");
    first = false;
    folder += part + "/";
  }
  return true;
}

bool PlanDownloads(const std::vector<TUpdateListEntry>& entries, bool httpsOnly, std::vector<TDownloadItem>& items,
                   std::string* reason) {
  items.clear();
  if (entries.empty()) return Fail(reason, "the download list is empty");
  // Items are collected here and moved out only after the last entry passes, which leaves the
  // caller's list empty on a failure halfway.
  std::vector<TDownloadItem> planned;
  std::set<std::string> targets;
  for (const TUpdateListEntry& entry : entries) {
    const std::string& address = entry.Address;
    if (!entry.HasTargetLine) return Fail(reason, "the address " + address + " has no target line");
    if (HasControlCharacters(address) || address.find(' ') != std::string::npos)
      return Fail(reason, "the address \"" + address + "\" holds blanks or control characters");
    const bool secure = StartsWithNoCase(address, "https://");
    if (!secure && !StartsWithNoCase(address, "http://"))
      return Fail(reason, "\"" + address + "\" is not an http or https address");
    if (!secure && httpsOnly)
      return Fail(reason, "the update file came over https, but " + address + " is a plain http address");
    const std::size_t host = address.find("://") + 3;
    const std::size_t slash = address.rfind('/');
    TDownloadItem item;
    item.Address = address;
    item.SignatureAddress = address + std::string(SignatureSuffix);
    item.FileName = slash == std::string::npos || slash < host ? "" : address.substr(slash + 1);
    if (item.FileName.empty() || item.FileName == "." || item.FileName == ".." ||
        item.FileName.find('\\') != std::string::npos)
      return Fail(reason, "the address " + address + " names no file");
    std::string folder;
    std::string why;
    if (!TargetFolderOf(entry.TargetLine, folder, &why)) return Fail(reason, address + ": " + why);
    item.RelativePath = folder + item.FileName;
    if (IsUpdatePlace(item.RelativePath))
      return Fail(reason, address + ": the target " + item.RelativePath + " is the update's own");
    // Each file waits with its signature beside it: neither may be another download's.
    const std::string signature = item.RelativePath + std::string(SignatureSuffix);
    // Both names are looked up because the clash can come in either order: after "a.dat", the
    // entry "a.dat.sig" finds its own path taken; after "a.dat.sig", the entry "a.dat" finds its
    // signature's path taken.
    if (targets.count(item.RelativePath) || targets.count(signature))
      return Fail(reason, "two downloads are meant for " + item.RelativePath);
    targets.insert(item.RelativePath);
    targets.insert(signature);
    planned.push_back(std::move(item));
  }
  items = std::move(planned);
  return true;
}
