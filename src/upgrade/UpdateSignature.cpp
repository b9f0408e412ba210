#include "upgrade/UpdateSignature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool Fail(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

bool SodiumReady() {
  // Safe to call again and from several threads; -1 only when the library cannot work at all.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// A whole file mapped read-only: an Ed25519 signature covers the whole message at once.
class TMappedFile {
public:
  explicit TMappedFile(const std::string& name) {
    FDescriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (FDescriptor < 0) {
      FError = errno;
      return;
    }
    struct stat info {};
    if (::fstat(FDescriptor, &info) != 0) {
      FError = errno;
      return;
    }
    if (!S_ISREG(info.st_mode)) {
      FError = EINVAL;
      return;
    }
    FSize = static_cast<std::size_t>(info.st_size);
    if (FSize == 0) {
      FOk = true;
      return;
    }
    void* data = ::mmap(nullptr, FSize, PROT_READ, MAP_PRIVATE, FDescriptor, 0);
    if (data == MAP_FAILED) {
      FError = errno;
      return;
    }
    FData = static_cast<const char*>(data);
    FOk = true;
  }
  ~TMappedFile() {
    if (FData) ::munmap(const_cast<char*>(FData), FSize);
    if (FDescriptor >= 0) ::close(FDescriptor);
  }
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  bool Ok() const { return FOk; }
  std::string Error() const { return std::strerror(FError); }
  std::string_view Bytes() const { return FData ? std::string_view(FData, FSize) : std::string_view(); }

private:
  int FDescriptor = -1;
  const char* FData = nullptr;
  std::size_t FSize = 0;
  bool FOk = false;
  int FError = 0;
};

}  // namespace

std::optional<TPublicKey> DecodePublicKey(std::string_view base64) {
  if (!SodiumReady()) return std::nullopt;
  while (!base64.empty() && (base64.front() == ' ' || base64.front() == '\t')) base64.remove_prefix(1);
  while (!base64.empty() && (base64.back() == ' ' || base64.back() == '\t' || base64.back() == '\n' ||
                             base64.back() == '\r'))
    base64.remove_suffix(1);
  TPublicKey key{};
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(key.data(), key.size(), base64.data(), base64.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != key.size() || end != base64.data() + base64.size())
    return std::nullopt;
  return key;
}

std::optional<TPublicKey> PublisherKey(std::string_view setting) {
  return DecodePublicKey(setting.empty() ? std::string_view(BuiltInPublisherKey) : setting);
}

std::string EncodePublicKey(const TPublicKey& key) {
  char text[sodium_base64_ENCODED_LEN(PublicKeySize, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
  return text;
}

bool SignatureMatches(std::string_view message, std::string_view signature, const TPublicKey& key) {
  if (!SodiumReady() || signature.size() != SignatureSize) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     key.data()) == 0;
}

bool VerifyFileSignature(const std::string& file, const std::string& signatureFile, const TPublicKey& key,
                         std::string* reason) {
  const TMappedFile signature(signatureFile);
  if (!signature.Ok()) return Fail(reason, "cannot read the signature " + signatureFile + ": " + signature.Error());
  if (signature.Bytes().size() != SignatureSize)
    return Fail(reason, signatureFile + " is not a signature (" + std::to_string(signature.Bytes().size()) +
                            " bytes, not " + std::to_string(SignatureSize) + ")");
  const TMappedFile message(file);
  if (!message.Ok()) return Fail(reason, "cannot read " + file + ": " + message.Error());
  if (!SignatureMatches(message.Bytes(), signature.Bytes(), key))
    return Fail(reason, file + " does not carry the publisher's signature");
  return true;
}
