#pragma once
// A publisher for the tests: a key pair of its own, signatures, and a prepared update download in a program
// folder (the files in UpdateFiles with their signatures, and Update.dat), as the program leaves it.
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

// Stages files (relative path, content) in programDir/UpdateFiles with their signatures and writes Update.dat
// naming program first. Returns the staged paths in order.
std::vector<std::string> StageUpdate(const std::string& programDir, const std::string& program,
                                     const std::vector<std::pair<std::string, std::string>>& files,
                                     const TTestPublisher& publisher);

// A small "program" for a program folder: a shell script that appends a line to marker each time it starts.
void WriteMarkerProgram(const std::string& fileName, const std::string& marker);
