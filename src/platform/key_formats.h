// The DER and PEM forms of the keys the crypto facility handles, read and
// written here in portable code so that every backend gets the same
// (strict, bounded) parsing and a key file written on one system reads on
// the other:
//   RSAPublicKey (PKCS#1):        SEQUENCE { modulus, publicExponent }
//   SubjectPublicKeyInfo, Ed25519: the 12 fixed bytes and the 32 key bytes
//   PrivateKeyInfo (PKCS#8) of an RSAPrivateKey or an Ed25519 seed, in PEM
//   ("-----BEGIN PRIVATE KEY-----"); the older "RSA PRIVATE KEY" PEM is read
//   too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gantrell::crypto {

using ByteVector = std::vector<std::uint8_t>;

// Big-endian magnitudes without leading zero bytes.
struct RsaPublicNumbers {
  ByteVector modulus;
  ByteVector exponent;
};

struct RsaPrivateNumbers {
  ByteVector modulus;
  ByteVector public_exponent;
  ByteVector private_exponent;
  ByteVector prime1;
  ByteVector prime2;
  ByteVector exponent1;  // d mod (p-1)
  ByteVector exponent2;  // d mod (q-1)
  ByteVector coefficient;  // q^-1 mod p
};

inline constexpr std::size_t kEd25519KeyLength = 32;
inline constexpr std::size_t kEd25519SignatureLength = 64;
using Ed25519Key = std::array<std::uint8_t, kEd25519KeyLength>;

// The sizes of RSA modulus read or made, in bits.
inline constexpr int kMinRsaBits = 512;
inline constexpr int kMaxRsaBits = 16384;

// The DER of an RSAPublicKey, exactly: one SEQUENCE of two positive
// INTEGERs and nothing after it. The modulus must be odd and of
// kMinRsaBits to kMaxRsaBits, the exponent odd, above 1 and shorter than
// the modulus: no real key is otherwise, and every backend can take it.
bool ParseRsaPublicKey(std::span<const std::uint8_t> der, RsaPublicNumbers* key);
ByteVector EncodeRsaPublicKey(const RsaPublicNumbers& key);

// The SubjectPublicKeyInfo of an Ed25519 key: exactly the fixed prefix
// (algorithm 1.3.101.112, no parameters, a 33-byte BIT STRING) and 32 bytes.
bool ParseEd25519PublicKeyInfo(std::span<const std::uint8_t> der, Ed25519Key* key);
ByteVector EncodeEd25519PublicKeyInfo(const Ed25519Key& key);

enum class PrivateKeyType { kRsa, kEd25519 };

struct PrivateKeyNumbers {
  PrivateKeyType type = PrivateKeyType::kRsa;
  RsaPrivateNumbers rsa;   // for kRsa
  Ed25519Key ed25519_seed{};  // for kEd25519: the 32-byte private key
};

enum class PemReadResult {
  kOk,
  kNotPrivateKey,   // no unencrypted PEM private key, or one that does not decode
  kOtherAlgorithm,  // a well-formed private key of another algorithm
};

// Reads the first PEM private key block of `pem`.
PemReadResult ReadPrivateKeyPem(std::string_view pem, PrivateKeyNumbers* key);
// The key as "-----BEGIN PRIVATE KEY-----" PEM (PKCS#8, 64 characters a
// line), as `openssl genpkey` writes it.
std::string WritePrivateKeyPem(const PrivateKeyNumbers& key);

// The DER of an RSAPrivateKey (PKCS#1, two primes).
bool ParseRsaPrivateKey(std::span<const std::uint8_t> der, RsaPrivateNumbers* key);
ByteVector EncodeRsaPrivateKey(const RsaPrivateNumbers& key);

// The DER of the PrivateKeyInfo, for the two functions above and tests.
bool ParsePrivateKeyInfo(std::span<const std::uint8_t> der, PrivateKeyNumbers* key,
                         bool* other_algorithm);
ByteVector EncodePrivateKeyInfo(const PrivateKeyNumbers& key);

// Base64 as PEM holds it: line breaks and blanks between groups are
// skipped, padding only at the end. False on any other character.
bool DecodeBase64(std::string_view text, ByteVector* bytes);
std::string EncodeBase64(std::span<const std::uint8_t> bytes);

}  // namespace gantrell::crypto
