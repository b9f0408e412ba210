#include "UpgradeTestSupport.h"

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "upgrade/UpdateList.h"
#include "upgrade/UpdateManifest.h"

namespace fs = std::filesystem;

TTestPublisher::TTestPublisher() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  crypto_sign_keypair(FPublic.data(), FSecret);
}

std::string TTestPublisher::Sign(const std::string& content) const {
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                       FSecret);
  return std::string(reinterpret_cast<const char*>(signature), sizeof signature);
}

void WriteFile(const std::string& fileName, const std::string& content) {
  fs::create_directories(fs::path(fileName).parent_path());
  std::ofstream(fileName, std::ios::binary | std::ios::trunc) << content;
}

std::string ReadFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ManifestText(const std::string& version, const TReleaseFiles& files) {
  std::string text = "version " + version + "\n";
  for (const auto& [relative, content] : files) text += HexOf(Sha256Of(content)) + "  " + relative + "\n";
  return text;
}

void StageManifest(const std::string& programDir, const std::string& text, const TTestPublisher& signer) {
  const std::string file = programDir + "/" + std::string(UpdateFilesFolderName) + "/" + std::string(ManifestFileName);
  WriteFile(file, text);
  WriteFile(file + std::string(SignatureSuffix), signer.Sign(text));
}

std::vector<std::string> StageUpdate(const std::string& programDir, const std::string& program,
                                     const TReleaseFiles& files, const TTestPublisher& publisher,
                                     const std::string& version) {
  StageManifest(programDir, ManifestText(version, files), publisher);
  TUpdateList list;
  list.Program = program;
  for (const auto& [relative, content] : files) {
    const std::string staged = programDir + "/" + std::string(UpdateFilesFolderName) + "/" + relative;
    WriteFile(staged, content);
    WriteFile(staged + std::string(SignatureSuffix), publisher.Sign(content));
    list.Files.push_back(staged);
  }
  WriteFile(programDir + "/" + std::string(UpdateListFileName), FormatUpdateList(list));
  return list.Files;
}

void WriteMarkerProgram(const std::string& fileName, const std::string& marker) {
  WriteFile(fileName, "#!/bin/sh\necho started >> '" + marker + "'\n");
  fs::permissions(fileName, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
}
