// The update file from the web: read it, then plan its downloads the way the update window does. Whatever the
// file says, a planned download is an http or https address (only https for an update file that came over
// https) whose file lands inside the program folder, away from the update's own places, and no two downloads
// share a place.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "upgrade/UpdateFile.h"
#include "upgrade/UpdateList.h"

namespace {
// The cast matters where char is signed: a byte of 0x80 or more would be negative there, compare
// below 0x20 and make every non-ASCII name count as holding control characters.
bool HasControlCharacters(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// A relative "/"-separated path that stays inside the folder it is relative to. A drive ("C:") can only be
// named by the folder's first component; the file name itself is any name.
void CheckInside(const std::string& path, const std::string& what, bool folder) {
  FUZZ_CHECK(!HasControlCharacters(path), what + " holds no control characters: " + path);
  FUZZ_CHECK(path.empty() || path.front() != '/', what + " is relative: " + path);
  FUZZ_CHECK(path.find('\\') == std::string::npos, what + " uses only \"/\": " + path);
  std::size_t start = 0;
  // The bound is inclusive so that the piece after the last "/" is looked at too. "a/b/" gives "a"
  // at 0, "b" at 2 and an empty piece at 4, then start is 5 and the loop ends. Empty pieces pass,
  // and so does an empty path.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    // Without this the last piece would leave end at npos, end + 1 would wrap to 0 and the loop
    // would start over forever.
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(start, end - start);
    FUZZ_CHECK(part != ".." && part != ".", what + " has no \".\" or \"..\" component: " + path);
    // Only the piece at position 0 is tested, and only for a folder: "C:/x/" fails, "a/C:/"
    // passes.
    FUZZ_CHECK(!folder || start != 0 || part.size() != 2 || part[1] != ':', what + " names no drive: " + path);
    start = end + 1;
  }
}

// The prefix must be given in lower case, since only the text is folded. Setting bit 0x20 turns
// "H" (0x48) into "h" (0x68) and leaves ":" and "/" as they are, because they already have that
// bit.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if ((text[i] | 0x20) != prefix[i]) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TUpdateFile file = ParseUpdateFile(text);
  FUZZ_CHECK(std::isfinite(file.Version), "the version is a finite number");
  FUZZ_CHECK(file.HasDownload || (file.Message.empty() && !file.HasLink && file.Entries.empty()),
             "without the download marker there is nothing to offer");
  FUZZ_CHECK(!file.HasLink || file.Entries.empty(), "a list after a link is not read");
  FUZZ_CHECK(file.Message.size() + file.Link.size() <= size, "the message and link come from the text");
  for (const TUpdateListEntry& entry : file.Entries) {
    FUZZ_CHECK(entry.Address.find('\n') == std::string::npos && entry.TargetLine.find('\n') == std::string::npos,
               "an entry's lines are single lines");
    // Entries are told apart by their address in the vector, so the loop variable has to stay a
    // reference; a copy would never equal the last element.
    FUZZ_CHECK(entry.HasTargetLine || &entry == &file.Entries.back(), "only the last entry may lack its target");
    std::string folder;
    if (TargetFolderOf(entry.TargetLine, folder)) {
      CheckInside(folder, "the target folder", true);
      FUZZ_CHECK(folder.empty() || folder.back() == '/', "a target folder ends with \"/\": " + folder);
    }
  }

  std::vector<TDownloadItem> items;
  std::string reason;
  std::vector<TDownloadItem> secureItems;
  // The stricter plan gets a list of its own, and its result is kept to compare with the plain
  // http plan below: https may refuse more, never less.
  const bool secure = PlanDownloads(file.Entries, true, secureItems, &reason);
  for (const TDownloadItem& item : secureItems)
    FUZZ_CHECK(StartsWithNoCase(item.Address, "https://"), "over https, downloads are https: " + item.Address);
  if (!PlanDownloads(file.Entries, false, items, &reason)) {
    FUZZ_CHECK(items.empty() && !reason.empty(), "a refused list plans nothing and says why");
    FUZZ_CHECK(!secure, "what plain http refuses, https refuses too");
    return 0;
  }
  // An accepted plan may not drop an entry silently; one bad entry has to refuse the whole list.
  FUZZ_CHECK(items.size() == file.Entries.size(), "one download per entry");
  std::set<std::string> places;
  for (const TDownloadItem& item : items) {
    FUZZ_CHECK(StartsWithNoCase(item.Address, "http://") || StartsWithNoCase(item.Address, "https://"),
               "a download is an http or https address: " + item.Address);
    FUZZ_CHECK(!HasControlCharacters(item.Address) && item.Address.find(' ') == std::string::npos,
               "an address holds no blanks or control characters: " + item.Address);
    FUZZ_CHECK(item.SignatureAddress == item.Address + std::string(SignatureSuffix), "the signature lies beside it");
    FUZZ_CHECK(!item.FileName.empty() && item.FileName.find('/') == std::string::npos,
               "a download names one file: " + item.FileName);
    // The size test comes first because the subtraction is unsigned and would wrap for a place
    // shorter than its name, making compare throw. For "data/a.bin" and "a.bin" the comparison
    // starts at 10 - 5 = 5.
    FUZZ_CHECK(item.RelativePath.size() >= item.FileName.size() &&
                   item.RelativePath.compare(item.RelativePath.size() - item.FileName.size(), std::string::npos,
                                             item.FileName) == 0,
               "the place ends with the file name: " + item.RelativePath);
    CheckInside(item.RelativePath.substr(0, item.RelativePath.size() - item.FileName.size()), "the download's folder",
                true);
    CheckInside(item.RelativePath, "the download's place", false);
    // A place without "/" gives npos, so top is the whole place and a plain file named like the
    // update's folder is caught as well.
    const std::string top = item.RelativePath.substr(0, item.RelativePath.find('/'));
    FUZZ_CHECK(item.RelativePath != UpdateListFileName && top != UpdateFilesFolderName &&
                   item.RelativePath != ManifestFileName &&
                   item.RelativePath != std::string(ManifestFileName) + std::string(SignatureSuffix),
               "no download replaces the update's own files: " + item.RelativePath);
    // Places and signature places go into one set, so a download that would land on another one's
    // signature is found too, whichever of them comes first.
    FUZZ_CHECK(places.insert(item.RelativePath).second &&
                   places.insert(item.RelativePath + std::string(SignatureSuffix)).second,
               "no two downloads (or signatures) share a place: " + item.RelativePath);
  }
  return 0;
}
