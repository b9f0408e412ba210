#pragma once
// A publisher for the tests: a key pair of its own, signatures, manifests, and a prepared update download in a
// program folder (the files in UpdateFiles with their signatures, the signed manifest, and Update.dat), as the
// program leaves it.
#include <string>
#include <utility>
#include <vector>

#include "upgrade/UpdateSignature.h"

class TTestPublisher {
public:
  TTestPublisher();
  const TPublicKey& Key() const { return FPublic; }
  std::string KeyText() const { return EncodePublicKey(FPublic); }
  // The 64 bytes of the signature of content.
  std::string Sign(const std::string& content) const;

private:
  TPublicKey FPublic{};
  unsigned char FSecret[64]{};
};

// Writes a file, making its folders.
void WriteFile(const std::string& fileName, const std::string& content);
std::string ReadFile(const std::string& fileName);

using TReleaseFiles = std::vector<std::pair<std::string, std::string>>;  // place below the program folder, content

// A manifest as a publisher writes it: the version line, then sha256sum's lines.
std::string ManifestText(const std::string& version, const TReleaseFiles& files);

// Stages files in programDir/UpdateFiles with their signatures, beside the manifest of version naming them, all
// signed by publisher, and writes Update.dat naming program first. Returns the staged paths in order.
std::vector<std::string> StageUpdate(const std::string& programDir, const std::string& program,
                                     const TReleaseFiles& files, const TTestPublisher& publisher,
                                     const std::string& version = "2.01");
// Puts a manifest text with its signature by signer in place of the staged one.
void StageManifest(const std::string& programDir, const std::string& text, const TTestPublisher& signer);

// A small "program" for a program folder: a shell script that appends a line to marker each time it starts.
void WriteMarkerProgram(const std::string& fileName, const std::string& marker);
