#pragma once
// The update's manifest: what the publisher vouches for as a whole. A file's own signature only says that its
// bytes come from the publisher; the manifest says which version an update is and which file belongs where, so
// a server cannot offer an older signed release as newer, nor put one signed file in the place of another.
//
// It lies on the server beside the update file, at the update file's address with ".manifest" added to its
// path, with its Ed25519 signature at the same address + ".sig" (the 64 raw bytes, made with the publisher's
// key like every file's). Plain 8-bit text, lines ending with a line feed:
//
//   version 2.01                                                        the version, a decimal number
//   8f2b...e41c  brenlow                                                for each file: its SHA-256 in hex, two
//   03d9...77a0  data/format.dat                                        blanks, and its place below the program
//                                                                       folder ("/" between folders)
//
// The file lines are those of "sha256sum" run in a folder laid out like the program folder (its binary-mode
// marker "*" is taken in place of the second blank). Empty lines and lines starting with "#" are skipped.
// Anything else, a carriage return, a place twice, or a place outside the program folder or of the update's own
// (IsUpdatePlace) makes the text no manifest.
//
// An update is installed only when its manifest carries the publisher's signature, its version is newer than
// the installed one (and, in the program, equal to the version the update file announced), and the downloads
// are exactly the files it names, each at its place with its hash. The program checks this while it
// downloads; brenlow-upgrade checks it again from the copy that waits in UpdateFiles (ManifestFileName).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "upgrade/UpdateSignature.h"

inline constexpr std::string_view ManifestSuffix = ".manifest";
// The manifest is small; a larger answer is not one.
inline constexpr std::size_t ManifestSizeLimit = 1024 * 1024;

inline constexpr std::size_t Sha256Size = 32;
using TSha256 = std::array<unsigned char, Sha256Size>;

TSha256 Sha256Of(std::string_view bytes);
// Lower-case hex, as sha256sum writes it.
std::string HexOf(const TSha256& hash);

struct TManifestFile {
  std::string RelativePath;  // "data/format.dat"
  TSha256 Hash{};
};

struct TUpdateManifest {
  std::string VersionText;  // as it stands in the manifest
  double Version = 0;
  std::vector<TManifestFile> Files;

  // The file meant for a place, or nullptr.
  const TManifestFile* Find(std::string_view relativePath) const;
};

// Reads a manifest. Nothing, with a reason, when the text is not one (see above) or names no file.
std::optional<TUpdateManifest> ParseUpdateManifest(std::string_view text, std::string* reason = nullptr);

// A manifest the publisher signed that offers a version newer than installedVersion ("2.0"; versions compare as
// decimal numbers). Nothing, with a reason, when the signature is not the publisher's, the text is no manifest or
// its version is not newer.
std::optional<TUpdateManifest> CheckSignedManifest(std::string_view text, std::string_view signature,
                                                   const TPublicKey& key, std::string_view installedVersion,
                                                   std::string* reason = nullptr);

// Whether the places of a download are exactly the manifest's files: each named once, none left out. False with
// a reason otherwise.
bool CoversManifest(const TUpdateManifest& manifest, const std::vector<std::string>& relativePaths,
                    std::string* reason = nullptr);

// Whether bytes are what the manifest names for a place: the place is named and the SHA-256 matches. False with
// a reason otherwise.
bool MatchesManifest(const TUpdateManifest& manifest, std::string_view relativePath, std::string_view bytes,
                     std::string* reason = nullptr);
