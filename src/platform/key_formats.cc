#include "platform/key_formats.h"

#include <algorithm>
#include <cstring>

#include "platform/der.h"

namespace gantrell::crypto {

namespace {

using der::Bytes;

// 1.2.840.113549.1.1.1 (rsaEncryption) and 1.3.101.112 (Ed25519), as the
// contents of their OBJECT IDENTIFIER.
constexpr std::uint8_t kRsaOid[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01};
constexpr std::uint8_t kEd25519Oid[] = {0x2b, 0x65, 0x70};

// SEQUENCE { SEQUENCE { OID 1.3.101.112 }, BIT STRING (33 bytes, no unused
// bits) }, up to the key bytes.
constexpr std::uint8_t kEd25519KeyInfoPrefix[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                                  0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};

// PEM files larger than this are not keys.
constexpr std::size_t kMaxPemLength = 1024 * 1024;

bool Equal(Bytes a, Bytes b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

ByteVector Copy(Bytes bytes) {
  return ByteVector(bytes.begin(), bytes.end());
}

bool IsOdd(Bytes magnitude) {
  return !magnitude.empty() && (magnitude.back() & 1) != 0;
}

// Above 1, as a magnitude without leading zeros.
bool AboveOne(Bytes magnitude) {
  return magnitude.size() > 1 || (magnitude.size() == 1 && magnitude[0] > 1);
}

bool ValidRsaPublic(Bytes modulus, Bytes exponent) {
  const int bits = der::BitLength(modulus);
  return bits >= kMinRsaBits && bits <= kMaxRsaBits && IsOdd(modulus) && IsOdd(exponent) &&
         AboveOne(exponent) && der::BitLength(exponent) < bits;
}

// Scrubs a buffer that held private key bytes.
void Wipe(ByteVector* bytes) {
  volatile std::uint8_t* p = bytes->data();
  for (std::size_t i = 0; i < bytes->size(); ++i)
    p[i] = 0;
  bytes->clear();
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

// The text between "-----BEGIN <label>-----" and "-----END <label>-----"
// of the first PEM block, and its label. False when there is none.
bool FindPemBlock(std::string_view pem, std::string_view* label, std::string_view* body) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  constexpr std::string_view kDashes = "-----";
  const std::size_t begin = pem.find(kBegin);
  if (begin == std::string_view::npos)
    return false;
  const std::size_t label_at = begin + kBegin.size();
  const std::size_t label_end = pem.find(kDashes, label_at);
  if (label_end == std::string_view::npos)
    return false;
  *label = pem.substr(label_at, label_end - label_at);
  if (label->find('\n') != std::string_view::npos)
    return false;
  const std::size_t body_at = label_end + kDashes.size();
  const std::string end_line = "-----END " + std::string(*label) + "-----";
  const std::size_t end = pem.find(end_line, body_at);
  if (end == std::string_view::npos)
    return false;
  *body = pem.substr(body_at, end - body_at);
  return true;
}

}  // namespace

bool ParseRsaPrivateKey(std::span<const std::uint8_t> der_bytes, RsaPrivateNumbers* key) {
  der::Reader outer(der_bytes);
  der::Reader fields;
  int version = -1;
  Bytes n, e, d, p, q, dp, dq, qinv;
  if (!outer.ReadSequence(&fields) || !outer.AtEnd())
    return false;
  // Version 0: two primes (1 would add more primes, which nothing here makes).
  if (!fields.ReadSmallInteger(&version) || version != 0)
    return false;
  fields.ReadUnsignedInteger(&n);
  fields.ReadUnsignedInteger(&e);
  fields.ReadUnsignedInteger(&d);
  fields.ReadUnsignedInteger(&p);
  fields.ReadUnsignedInteger(&q);
  fields.ReadUnsignedInteger(&dp);
  fields.ReadUnsignedInteger(&dq);
  fields.ReadUnsignedInteger(&qinv);
  if (!fields.AtEnd() || !ValidRsaPublic(n, e))
    return false;
  // The private parts must be present and no longer than the modulus.
  for (Bytes part : {d, p, q, dp, dq, qinv}) {
    if (part.empty() || part.size() > n.size())
      return false;
  }
  *key = RsaPrivateNumbers{Copy(n), Copy(e), Copy(d), Copy(p), Copy(q), Copy(dp), Copy(dq),
                           Copy(qinv)};
  return true;
}

ByteVector EncodeRsaPrivateKey(const RsaPrivateNumbers& key) {
  ByteVector fields;
  der::AppendSmallInteger(&fields, 0);
  for (const ByteVector* part : {&key.modulus, &key.public_exponent, &key.private_exponent,
                                 &key.prime1, &key.prime2, &key.exponent1, &key.exponent2,
                                 &key.coefficient})
    der::AppendUnsignedInteger(&fields, *part);
  ByteVector out;
  der::AppendElement(&out, der::kSequence, fields);
  return out;
}

bool ParseRsaPublicKey(std::span<const std::uint8_t> der_bytes, RsaPublicNumbers* key) {
  der::Reader outer(der_bytes);
  der::Reader fields;
  Bytes modulus, exponent;
  if (!outer.ReadSequence(&fields) || !outer.AtEnd() || !fields.ReadUnsignedInteger(&modulus) ||
      !fields.ReadUnsignedInteger(&exponent) || !fields.AtEnd())
    return false;
  if (!ValidRsaPublic(modulus, exponent))
    return false;
  key->modulus = Copy(modulus);
  key->exponent = Copy(exponent);
  return true;
}

ByteVector EncodeRsaPublicKey(const RsaPublicNumbers& key) {
  ByteVector fields;
  der::AppendUnsignedInteger(&fields, key.modulus);
  der::AppendUnsignedInteger(&fields, key.exponent);
  ByteVector out;
  der::AppendElement(&out, der::kSequence, fields);
  return out;
}

bool ParseEd25519PublicKeyInfo(std::span<const std::uint8_t> der_bytes, Ed25519Key* key) {
  // DER leaves this structure exactly one encoding, so a byte comparison is
  // the whole check.
  if (der_bytes.size() != sizeof kEd25519KeyInfoPrefix + kEd25519KeyLength ||
      std::memcmp(der_bytes.data(), kEd25519KeyInfoPrefix, sizeof kEd25519KeyInfoPrefix) != 0)
    return false;
  std::memcpy(key->data(), der_bytes.data() + sizeof kEd25519KeyInfoPrefix, kEd25519KeyLength);
  return true;
}

ByteVector EncodeEd25519PublicKeyInfo(const Ed25519Key& key) {
  ByteVector out(sizeof kEd25519KeyInfoPrefix + kEd25519KeyLength);
  std::memcpy(out.data(), kEd25519KeyInfoPrefix, sizeof kEd25519KeyInfoPrefix);
  std::memcpy(out.data() + sizeof kEd25519KeyInfoPrefix, key.data(), kEd25519KeyLength);
  return out;
}

bool ParsePrivateKeyInfo(std::span<const std::uint8_t> der_bytes, PrivateKeyNumbers* key,
                         bool* other_algorithm) {
  *other_algorithm = false;
  der::Reader outer(der_bytes);
  der::Reader info;
  der::Reader algorithm;
  int version = -1;
  Bytes oid, private_key;
  if (!outer.ReadSequence(&info) || !outer.AtEnd() || !info.ReadSmallInteger(&version) ||
      (version != 0 && version != 1) || !info.ReadSequence(&algorithm) ||
      !algorithm.Read(der::kObjectIdentifier, &oid))
    return false;
  const bool rsa = Equal(oid, kRsaOid);
  const bool ed25519 = Equal(oid, kEd25519Oid);
  if (rsa) {
    // rsaEncryption takes NULL parameters.
    if (!algorithm.ReadNull() || !algorithm.AtEnd())
      return false;
  } else if (ed25519) {
    if (!algorithm.AtEnd())
      return false;
  }
  if (!info.Read(der::kOctetString, &private_key))
    return false;
  // Then attributes [0] and, from version 1 on, the public key [1]: neither
  // is needed, both are checked for shape only.
  bool present = false;
  Bytes skipped;
  info.ReadOptional(0xa0, &skipped, &present);
  if (version == 1)
    info.ReadOptional(0x81, &skipped, &present);
  if (!info.AtEnd())
    return false;
  if (!rsa && !ed25519) {
    *other_algorithm = true;
    return false;
  }
  if (rsa) {
    key->type = PrivateKeyType::kRsa;
    return ParseRsaPrivateKey(private_key, &key->rsa);
  }
  // An Ed25519 private key is an OCTET STRING of the 32-byte seed.
  Bytes seed;
  if (!der::ReadOnly(private_key, der::kOctetString, &seed) || seed.size() != kEd25519KeyLength)
    return false;
  key->type = PrivateKeyType::kEd25519;
  std::memcpy(key->ed25519_seed.data(), seed.data(), kEd25519KeyLength);
  return true;
}

ByteVector EncodePrivateKeyInfo(const PrivateKeyNumbers& key) {
  ByteVector algorithm;
  ByteVector private_key;
  if (key.type == PrivateKeyType::kRsa) {
    der::AppendElement(&algorithm, der::kObjectIdentifier, kRsaOid);
    der::AppendElement(&algorithm, der::kNull, {});
    private_key = EncodeRsaPrivateKey(key.rsa);
  } else {
    der::AppendElement(&algorithm, der::kObjectIdentifier, kEd25519Oid);
    der::AppendElement(&private_key, der::kOctetString, key.ed25519_seed);
  }
  ByteVector info;
  der::AppendSmallInteger(&info, 0);
  der::AppendElement(&info, der::kSequence, algorithm);
  der::AppendElement(&info, der::kOctetString, private_key);
  Wipe(&private_key);
  ByteVector out;
  der::AppendElement(&out, der::kSequence, info);
  Wipe(&info);
  return out;
}

PemReadResult ReadPrivateKeyPem(std::string_view pem, PrivateKeyNumbers* key) {
  if (pem.size() > kMaxPemLength)
    return PemReadResult::kNotPrivateKey;
  std::string_view label, body;
  if (!FindPemBlock(pem, &label, &body))
    return PemReadResult::kNotPrivateKey;
  const bool pkcs8 = label == "PRIVATE KEY";
  // The older form holds the RSAPrivateKey alone; with "Proc-Type" headers
  // it is encrypted, which base64 decoding refuses below.
  if (!pkcs8 && label != "RSA PRIVATE KEY")
    return PemReadResult::kNotPrivateKey;
  ByteVector der_bytes;
  if (!DecodeBase64(body, &der_bytes))
    return PemReadResult::kNotPrivateKey;
  bool other_algorithm = false;
  bool ok = false;
  if (pkcs8) {
    ok = ParsePrivateKeyInfo(der_bytes, key, &other_algorithm);
  } else {
    key->type = PrivateKeyType::kRsa;
    ok = ParseRsaPrivateKey(der_bytes, &key->rsa);
  }
  Wipe(&der_bytes);
  if (ok)
    return PemReadResult::kOk;
  return other_algorithm ? PemReadResult::kOtherAlgorithm : PemReadResult::kNotPrivateKey;
}

std::string WritePrivateKeyPem(const PrivateKeyNumbers& key) {
  ByteVector der_bytes = EncodePrivateKeyInfo(key);
  const std::string base64 = EncodeBase64(der_bytes);
  Wipe(&der_bytes);
  std::string pem = "-----BEGIN PRIVATE KEY-----\n";
  for (std::size_t at = 0; at < base64.size(); at += 64) {
    pem.append(base64, at, 64);
    pem += '\n';
  }
  pem += "-----END PRIVATE KEY-----\n";
  return pem;
}

bool DecodeBase64(std::string_view text, ByteVector* bytes) {
  bytes->clear();
  std::uint32_t group = 0;
  int count = 0;     // characters in the current group of four
  int padding = 0;   // '=' seen
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t')
      continue;
    if (c == '=') {
      ++padding;
      // "xx==" or "xxx=" only.
      if (count + padding > 4 || count < 2)
        return false;
      continue;
    }
    const int value = Base64Value(c);
    if (value < 0 || padding != 0)
      return false;
    group = (group << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      bytes->push_back(static_cast<std::uint8_t>(group >> 16));
      bytes->push_back(static_cast<std::uint8_t>(group >> 8));
      bytes->push_back(static_cast<std::uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  if (padding == 0)
    return count == 0;
  if (count + padding != 4)
    return false;
  if (count == 2) {
    if ((group & 0x0f) != 0)
      return false;  // bits that no byte holds
    bytes->push_back(static_cast<std::uint8_t>(group >> 4));
  } else {
    if ((group & 0x03) != 0)
      return false;
    bytes->push_back(static_cast<std::uint8_t>(group >> 10));
    bytes->push_back(static_cast<std::uint8_t>(group >> 2));
  }
  return true;
}

std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group = (bytes[at] << 16) | (bytes[at + 1] << 8) | bytes[at + 2];
    for (int shift : {18, 12, 6, 0})
      out += kDigits[(group >> shift) & 0x3f];
  }
  const std::size_t rest = bytes.size() - at;
  if (rest == 1) {
    const std::uint32_t group = bytes[at] << 16;
    out += kDigits[(group >> 18) & 0x3f];
    out += kDigits[(group >> 12) & 0x3f];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t group = (bytes[at] << 16) | (bytes[at + 1] << 8);
    out += kDigits[(group >> 18) & 0x3f];
    out += kDigits[(group >> 12) & 0x3f];
    out += kDigits[(group >> 6) & 0x3f];
    out += '=';
  }
  return out;
}

}  // namespace gantrell::crypto
