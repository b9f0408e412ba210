/*
 * Reads the signed manifest of an update and compares downloads with it. CheckSignedManifest is
 * the way in for received text: it verifies the signature over the raw bytes, parses them, and
 * then demands a newer version. With the manifest it returns, CoversManifest compares the set of
 * places and MatchesManifest the content of one file; neither does the other's work, so a full
 * check needs both. Parsing stops at the first bad line, and no partly read manifest is returned.
 */
#include "upgrade/UpdateManifest.h"

#include <sodium.h>

#include <cmath>
#include <limits>
#include <set>

#include "upgrade/UpdateFile.h"
#include "upgrade/UpdateList.h"

namespace {

constexpr std::string_view VersionKeyword = "version ";

bool Fail(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

// The value 0 to 15, or -1 for any other character, which the parser uses to detect a bad hash.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A place below the program folder: "/"-separated names, none empty, "." or "..", no control characters and no
// "\" (which sha256sum puts first on a line whose name it had to escape).
bool IsPlace(std::string_view path) {
  if (path.empty()) return false;
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') return false;
  std::size_t start = 0;
  // Running while start equals the size gives "data/" a last, empty component, so a trailing slash
  // is refused like a leading or doubled one.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text).push_back('"');
  return quoted;
}

}  // namespace

TSha256 Sha256Of(std::string_view bytes) {
  // Picks the fastest implementation for this processor; safe to call again and from several threads.
  static const bool ready [[maybe_unused]] = sodium_init() >= 0;
  TSha256 hash{};
  crypto_hash_sha256(hash.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return hash;
}

std::string HexOf(const TSha256& hash) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : hash) {
    // The high half comes first: 0x8f gives digit 8, then digit 15, "8f".
    text += Digits[byte >> 4];
    text += Digits[byte & 15];
  }
  return text;
}

// The pointer leads into Files, so it holds only while the manifest lives and Files is not
// changed.
const TManifestFile* TUpdateManifest::Find(std::string_view relativePath) const {
  for (const TManifestFile& file : Files)
    if (file.RelativePath == relativePath) return &file;
  return nullptr;
}

std::optional<TUpdateManifest> ParseUpdateManifest(std::string_view text, std::string* reason) {
  TUpdateManifest manifest;
  bool haveVersion = false;
  // Views into text are enough here because the set does not outlive the call; the manifest itself
  // gets copies.
  std::set<std::string_view> places;
  std::size_t number = 0;
  for (const std::string_view line : SplitLines(text)) {
    // Skipped lines count too, so the number in a message is the line's place in the text,
    // starting at 1.
    ++number;
    const std::string where = "line " + std::to_string(number) + " of the manifest";
    if (line.find('\r') != std::string_view::npos) {
      Fail(reason, where + " ends with a carriage return");
      return std::nullopt;
    }
    if (line.empty() || line.front() == '#') continue;
    if (line.substr(0, VersionKeyword.size()) == VersionKeyword) {
      const std::string_view version = line.substr(VersionKeyword.size());
      // ParseDecimal returns only finite numbers of its own, so NaN as the fallback marks a bad
      // version clearly; 0 could also be a real "version 0".
      const double value = ParseDecimal(version, std::numeric_limits<double>::quiet_NaN());
      if (haveVersion || std::isnan(value)) {
        Fail(reason, haveVersion ? where + " names a second version" : where + " names no version number");
        return std::nullopt;
      }
      haveVersion = true;
      // A parsed number has at least one digit, so both searches find something. For "version
      // 2.01 " the rest is " 2.01 ", first is 1, the last non-blank is at 4, and the 4 characters
      // "2.01" are kept.
      const std::size_t first = version.find_first_not_of(" \t");
      manifest.VersionText = std::string(version.substr(first, version.find_last_not_of(" \t") - first + 1));
      manifest.Version = value;
      continue;
    }
    // "<64 hex digits>" + "  " or " *" + the place.
    constexpr std::size_t hexLength = Sha256Size * 2;
    TManifestFile file;
    // The length test comes first because it guards the indexing after it and in the loop. It asks
    // for more than 66 characters: 64 digits, two separators and at least one character of the
    // place.
    bool hashOk = line.size() > hexLength + 2 && line[hexLength] == ' ' &&
                  (line[hexLength + 1] == ' ' || line[hexLength + 1] == '*');
    for (std::size_t i = 0; hashOk && i < Sha256Size; ++i) {
      const int high = HexDigit(line[2 * i]);
      const int low = HexDigit(line[2 * i + 1]);
      hashOk = high >= 0 && low >= 0;
      // "8f" gives 8 * 16 + 15 = 143. With a bad digit the stored byte means nothing, but hashOk
      // then ends the loop and the line is refused.
      file.Hash[i] = static_cast<unsigned char>(high * 16 + low);
    }
    if (!hashOk) {
      Fail(reason, where + " is neither a version nor a SHA-256 and a file: " + Quoted(line.substr(0, 100)));
      return std::nullopt;
    }
    const std::string_view place = line.substr(hexLength + 2);
    // IsPlace checks only the form of the path; IsUpdatePlace adds the names reserved for the
    // update, as PlanDownloads does for its targets.
    if (!IsPlace(place) || IsUpdatePlace(place)) {
      Fail(reason, where + " names a place outside the program's own files: " + Quoted(place));
      return std::nullopt;
    }
    if (!places.insert(place).second) {
      Fail(reason, where + " names " + std::string(place) + " a second time");
      return std::nullopt;
    }
    file.RelativePath = std::string(place);
    manifest.Files.push_back(std::move(file));
  }
  if (!haveVersion) {
    Fail(reason, "the manifest names no version");
    return std::nullopt;
  }
  if (manifest.Files.empty()) {
    Fail(reason, "the manifest names no file");
    return std::nullopt;
  }
  return manifest;
}

std::optional<TUpdateManifest> CheckSignedManifest(std::string_view text, std::string_view signature,
                                                   const TPublicKey& key, std::string_view installedVersion,
                                                   std::string* reason) {
  // The signature covers the text byte for byte and is checked before parsing, so text that fails
  // it never reaches the parser.
  if (!SignatureMatches(text, signature, key)) {
    Fail(reason, "the update's manifest does not carry the publisher's signature");
    return std::nullopt;
  }
  std::optional<TUpdateManifest> manifest = ParseUpdateManifest(text, reason);
  if (!manifest) return std::nullopt;
  // An equal version is refused as well. As decimal numbers 2.10 equals 2.1 and is older than 2.9.
  // An installed version that is no number counts as 0.
  if (!(manifest->Version > ParseDecimal(installedVersion, 0))) {
    Fail(reason, "the update's manifest is for version " + manifest->VersionText + ", which is not newer than " +
                     std::string(installedVersion));
    return std::nullopt;
  }
  return manifest;
}

// Compares in both directions: the first loop refuses unknown and repeated paths, the second finds
// manifest files that no path named. With files a and b, the list a, a fails as a repeat and the
// list a as leaving out b.
bool CoversManifest(const TUpdateManifest& manifest, const std::vector<std::string>& relativePaths,
                    std::string* reason) {
  std::set<std::string> seen;
  for (const std::string& path : relativePaths) {
    if (!manifest.Find(path)) return Fail(reason, path + " is not a file of the update's manifest");
    if (!seen.insert(path).second) return Fail(reason, path + " comes twice");
  }
  for (const TManifestFile& file : manifest.Files)
    if (!seen.count(file.RelativePath))
      return Fail(reason, "the update leaves out " + file.RelativePath + ", a file of its manifest");
  return true;
}

bool MatchesManifest(const TUpdateManifest& manifest, std::string_view relativePath, std::string_view bytes,
                     std::string* reason) {
  const TManifestFile* file = manifest.Find(relativePath);
  if (!file) return Fail(reason, std::string(relativePath) + " is not a file of the update's manifest");
  // The hash is computed a second time only on a mismatch, for the message.
  if (Sha256Of(bytes) != file->Hash)
    return Fail(reason, std::string(relativePath) + " is not the file the update's manifest names (SHA-256 " +
                            HexOf(Sha256Of(bytes)) + ", not " + HexOf(file->Hash) + ")");
  return true;
}
