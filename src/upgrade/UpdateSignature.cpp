/*
 * Checks Ed25519 signatures with libsodium and converts the publisher's key to and from base64.
 * VerifyFileSignature reads the signature file and then the signed file through ReadWholeFile and
 * passes both to SignatureMatches, which also serves callers that already hold the bytes. Decoding
 * and verifying first make sure that the library is initialised, and fail if it is not.
 */
#include "upgrade/UpdateSignature.h"

#include <fcntl.h>
#include <sodium.h>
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
  // Given an end pointer, libsodium reports where it stopped instead of failing on trailing
  // characters, so end must be compared. The length test refuses a valid text that decodes to
  // fewer bytes than a key.
  if (sodium_base642bin(key.data(), key.size(), base64.data(), base64.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != key.size() || end != base64.data() + base64.size())
    return std::nullopt;
  return key;
}

// Only an empty setting selects the built-in key; one that does not decode gives nothing rather
// than falling back.
std::optional<TPublicKey> PublisherKey(std::string_view setting) {
  return DecodePublicKey(setting.empty() ? std::string_view(BuiltInPublisherKey) : setting);
}

std::string EncodePublicKey(const TPublicKey& key) {
  // The encoded length includes the closing NUL, which the return relies on to build the string.
  char text[sodium_base64_ENCODED_LEN(PublicKeySize, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
  return text;
}

bool SignatureMatches(std::string_view message, std::string_view signature, const TPublicKey& key) {
  // The verify call takes no signature length and reads a fixed number of bytes, so a shorter
  // signature must be turned away first.
  if (!SodiumReady() || signature.size() != SignatureSize) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     key.data()) == 0;
}

bool ReadWholeFile(const std::string& name, std::string& bytes, std::string* reason) {
  bytes.clear();
  // O_NOFOLLOW makes a symbolic link as the last component fail, O_NONBLOCK keeps the open from
  // waiting on a pipe without a writer, and O_CLOEXEC keeps the descriptor out of programs started
  // later.
  const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) return Fail(reason, std::strerror(errno));
  struct stat info {};
  // Asks the open descriptor, not the name, so the type tested is that of the very file being
  // read.
  bool ok = ::fstat(descriptor, &info) == 0;
  std::string why = ok ? "" : std::strerror(errno);
  if (ok && !S_ISREG(info.st_mode)) {
    ok = false;
    why = "it is not a plain file";
  }
  if (ok) {
    // The size only saves reallocations; the loop reads until the end of the file, even if its
    // length has changed since.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char block[65536];
    for (;;) {
      const ssize_t count = ::read(descriptor, block, sizeof block);
      if (count == 0) break;
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        ok = false;
        why = std::strerror(errno);
        break;
      }
      bytes.append(block, static_cast<std::size_t>(count));
    }
  }
  ::close(descriptor);
  if (!ok) {
    // A read error can come after some blocks were appended; the caller gets no partial content.
    bytes.clear();
    return Fail(reason, why);
  }
  return true;
}

bool VerifyFileSignature(const std::string& file, const std::string& signatureFile, const TPublicKey& key,
                         std::string* reason) {
  std::string signature, message, why;
  if (!ReadWholeFile(signatureFile, signature, &why))
    return Fail(reason, "cannot read the signature " + signatureFile + ": " + why);
  // A wrong size is reported before the signed file is read, with a clearer reason than a failed
  // match.
  if (signature.size() != SignatureSize)
    return Fail(reason, signatureFile + " is not a signature (" + std::to_string(signature.size()) + " bytes, not " +
                            std::to_string(SignatureSize) + ")");
  if (!ReadWholeFile(file, message, &why)) return Fail(reason, "cannot read " + file + ": " + why);
  if (!SignatureMatches(message, signature, key))
    return Fail(reason, file + " does not carry the publisher's signature");
  return true;
}
