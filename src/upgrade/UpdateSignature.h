#pragma once
// The origin of downloaded files: each carries a detached Ed25519 signature (RFC 8032), made with the
// publisher's private key over the whole file and published beside it as the 64 raw bytes of "<file>.sig".
// The program holds the publisher's public key: 32 bytes, written in base64 in the settings; a built-in key
// is used while the settings name none.
//
// A publisher signs with any Ed25519 tool, for instance OpenSSL:
//   openssl genpkey -algorithm ed25519 -out publisher.pem
//   openssl pkey -in publisher.pem -pubout -outform DER | tail -c 32 | base64       (the public key)
//   openssl pkeyutl -sign -rawin -inkey publisher.pem -in brenlow -out brenlow.sig
#include <array>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t PublicKeySize = 32;
inline constexpr std::size_t SignatureSize = 64;
using TPublicKey = std::array<unsigned char, PublicKeySize>;

// The publisher's public key that ships with the program (base64).
inline constexpr const char* BuiltInPublisherKey = "NoJK8A9zDzDpdAEV9lhspX9UQmpgXCTP8SRebYvxcww=";

// The key from its base64 text (blanks around it allowed); nothing when it is not 32 bytes of base64.
std::optional<TPublicKey> DecodePublicKey(std::string_view base64);
// The key of the settings, or the built-in one when the setting is empty.
std::optional<TPublicKey> PublisherKey(std::string_view setting);
std::string EncodePublicKey(const TPublicKey& key);

// Whether signature is the publisher's signature of message.
bool SignatureMatches(std::string_view message, std::string_view signature, const TPublicKey& key);

// The whole content of a regular file, read through one descriptor: what is checked is what was read, whatever
// happens to the name afterwards. A link is not followed. False with the reason it cannot be read ("No such
// file or directory", "it is not a plain file").
bool ReadWholeFile(const std::string& name, std::string& bytes, std::string* reason = nullptr);

// Checks a file against its signature file. False with a reason (unreadable, not a signature, does not match).
bool VerifyFileSignature(const std::string& file, const std::string& signatureFile, const TPublicKey& key,
                         std::string* reason = nullptr);
