// The crypto facility of whichever system runs the tests (OpenSSL or CNG):
// digests, random bytes, and key files that must read alike on both: a
// key written by OpenSSL on Linux signs here exactly as it did there.
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/signature.h"

namespace gantrell {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < count; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0f];
  }
  return hex;
}

// A key file written by `openssl genpkey` on Linux (1024-bit RSA), the same
// key in the older "RSA PRIVATE KEY" form, and the signature `openssl dgst
// -sha1 -sign` made with it over kCrossMessage.
const char kCrossRsaPem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIICdgIBADANBgkqhkiG9w0BAQEFAASCAmAwggJcAgEAAoGBAO1opK1aBQnft/T3\n"
    "KN1E+Nmx0S6qWQ+MDoDHHeBDLug332g1PqXZUKjP+q3IZAYmGbUWS/Q/008frFfe\n"
    "E2suR7dhUsZpzcnTv6LlS2lONmOD2B2vPqry+G9E1/Ezi48DWMMelp2457y+tkZf\n"
    "mZPxMalBWBnxosKSYeEGcaGwNpI9AgMBAAECgYEAm+yFc8FS29hOdpo6AZGCK2BJ\n"
    "Ne/1zGs9P0EHkzosvaGsnkGSItUmz6jBSI/7ebpeWfwJ6KJew3HW/GLDuDpOKJPw\n"
    "pSBgofVqUZvFNQwvDwpikwWfbMBhSFn4Msljs52byqVoRIRPMmo7Afj0kJgpPOa6\n"
    "VXJ+OLBI5efnljUnTkECQQD4U1S4T8Y4bCKUPILS+J+hjQP3g3wY2ASC4R3YnjcQ\n"
    "/1O8xJou4DWDmUf5iyU4ZiROby1mR/CBzSQeS68wKRKRAkEA9L7xUMZXEwHDmD1N\n"
    "2nFjdC7RRoXlktVQJZmceswOHK/+fBXQ9TY0yJdBkgX6T/DbjRxAD41/nGqFaVf+\n"
    "wndC7QJAUC9ISgOodAum1sr7S3hww0+vmjrg1XzbaA+c/ZeJHHn15hxt1PkdDpNu\n"
    "REwEBsQksRcBR+eu55sAMLArr5dzoQJAfl3wXxJpdwjcIsjUX8tX3G8n4s/TnyLA\n"
    "hQlxP/4H80vzi8H/5/wa+M8QLgMkIQ5tbch+UwluMCbXx3KFuYa2aQJAbphPVkB9\n"
    "iVuhxCW0SlfoWknJTijks7r9D81xTYyUKbuoVC1gOEHGUwsnQHo+nFkvPSuAcsi+\n"
    "rMQNIhKQ+/hAmQ==\n"
    "-----END PRIVATE KEY-----\n";
const char kCrossRsaTraditionalPem[] =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIICXAIBAAKBgQDtaKStWgUJ37f09yjdRPjZsdEuqlkPjA6Axx3gQy7oN99oNT6l\n"
    "2VCoz/qtyGQGJhm1Fkv0P9NPH6xX3hNrLke3YVLGac3J07+i5UtpTjZjg9gdrz6q\n"
    "8vhvRNfxM4uPA1jDHpaduOe8vrZGX5mT8TGpQVgZ8aLCkmHhBnGhsDaSPQIDAQAB\n"
    "AoGBAJvshXPBUtvYTnaaOgGRgitgSTXv9cxrPT9BB5M6LL2hrJ5BkiLVJs+owUiP\n"
    "+3m6Xln8CeiiXsNx1vxiw7g6TiiT8KUgYKH1alGbxTUMLw8KYpMFn2zAYUhZ+DLJ\n"
    "Y7Odm8qlaESETzJqOwH49JCYKTzmulVyfjiwSOXn55Y1J05BAkEA+FNUuE/GOGwi\n"
    "lDyC0vifoY0D94N8GNgEguEd2J43EP9TvMSaLuA1g5lH+YslOGYkTm8tZkfwgc0k\n"
    "HkuvMCkSkQJBAPS+8VDGVxMBw5g9TdpxY3Qu0UaF5ZLVUCWZnHrMDhyv/nwV0PU2\n"
    "NMiXQZIF+k/w240cQA+Nf5xqhWlX/sJ3Qu0CQFAvSEoDqHQLptbK+0t4cMNPr5o6\n"
    "4NV822gPnP2XiRx59eYcbdT5HQ6TbkRMBAbEJLEXAUfnruebADCwK6+Xc6ECQH5d\n"
    "8F8SaXcI3CLI1F/LV9xvJ+LP058iwIUJcT/+B/NL84vB/+f8GvjPEC4DJCEObW3I\n"
    "flMJbjAm18dyhbmGtmkCQG6YT1ZAfYlbocQltEpX6FpJyU4o5LO6/Q/NcU2MlCm7\n"
    "qFQtYDhBxlMLJ0B6PpxZLz0rgHLIvqzEDSISkPv4QJk=\n"
    "-----END RSA PRIVATE KEY-----\n";
const char kCrossMessage[] = "signed on one system, checked on the other";
const char kCrossRsaSignature[] =
    "2444bd5272452076a680610cbfa5c8228acc1d2e5790801b396c449f3eeb2e48"
    "4c539c4f139a912dc7c824441956538ef4bbeceb6816780d26b305b24b7a1ac7"
    "780ca574eed6fb6f31da334cbe1a01964728774ae516e357908f874d2365d336"
    "d0a694f40824f79ebac01404eecafb13303119cabd48fc627f3576b739eb4ddf";

TEST(CryptoTest, DigestsOfKnownTextsAndInPieces) {
  using crypto::HashKind;
  struct Case {
    HashKind kind;
    std::string text;
    const char* hex;
  } cases[] = {
      {HashKind::kSha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {HashKind::kSha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {HashKind::kSha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {HashKind::kSha512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {HashKind::kSha512, "",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
       "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
  };
  for (const Case& c : cases) {
    std::uint8_t out[crypto::kMaxHashLength];
    ASSERT_TRUE(crypto::HashBytes(c.kind, c.text.data(), c.text.size(), out)) << c.hex;
    EXPECT_EQ(Hex(out, crypto::HashLength(c.kind)), c.hex) << '"' << c.text << '"';
  }
  const std::string text(70000, 'y');
  for (HashKind kind : {HashKind::kSha1, HashKind::kSha256, HashKind::kSha512}) {
    crypto::Hash pieces(kind);
    for (std::size_t at = 0; at < text.size(); at += 999)
      ASSERT_TRUE(pieces.Add(text.data() + at, std::min<std::size_t>(999, text.size() - at)));
    ASSERT_TRUE(pieces.Add(nullptr, 0));
    std::uint8_t a[crypto::kMaxHashLength], b[crypto::kMaxHashLength];
    ASSERT_TRUE(pieces.Finish(a));
    ASSERT_TRUE(crypto::HashBytes(kind, text.data(), text.size(), b));
    EXPECT_EQ(Hex(a, crypto::HashLength(kind)), Hex(b, crypto::HashLength(kind)));
    // Used up: neither more bytes nor a second result.
    EXPECT_FALSE(pieces.ok());
    EXPECT_FALSE(pieces.Add("x", 1));
    EXPECT_FALSE(pieces.Finish(a));
  }
}

TEST(CryptoTest, RandomBytesDiffer) {
  std::uint8_t a[32] = {}, b[32] = {};
  ASSERT_TRUE(crypto::RandomBytes(a, sizeof a));
  ASSERT_TRUE(crypto::RandomBytes(b, sizeof b));
  EXPECT_NE(Hex(a, 32), Hex(b, 32));
  EXPECT_TRUE(crypto::RandomBytes(a, 0));
}

Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

TEST(CryptoTest, KeyFilesFromOpensslSignTheSameHere) {
  const Bytes message(std::begin(kCrossMessage), std::end(kCrossMessage) - 1);
  Bytes expected = {'S', 'I', 'G', '1'};
  const Bytes signature = FromHex(kCrossRsaSignature);
  expected.insert(expected.end(), signature.begin(), signature.end());
  Bytes record;
  for (const char* pem : {kCrossRsaPem, kCrossRsaTraditionalPem}) {
    std::string error;
    PrivateKeyPtr key = PrivateKeyFromPem(pem, &error);
    ASSERT_NE(key, nullptr) << error;
    EXPECT_EQ(PrivateKeyBits(*key), 1024);
    // PKCS#1 v1.5 signatures are deterministic.
    EXPECT_EQ(MakeSignatureRecord(*key, '1', message.data(), message.size()), expected);
    // Written back, the key file is the one OpenSSL wrote.
    EXPECT_EQ(PrivateKeyToPem(*key), kCrossRsaPem);
    if (record.empty())
      record = MakeKeyRecord(*key);
    EXPECT_EQ(MakeKeyRecord(*key), record);
  }
  ASSERT_EQ(record.size(), 8u + 140u);

  // The Ed25519 key file of the seed of RFC 8032's first test, as OpenSSL
  // writes it, gives that test's public key.
  const char ed_pem[] =
      "-----BEGIN PRIVATE KEY-----\n"
      "MC4CAQAwBQYDK2VwBCIEIJ1hsZ3v/VpguoRK9JLsLMREScVpezJpGXA7rAMcrn9g\n"
      "-----END PRIVATE KEY-----\n";
  std::string error;
  PrivateKeyPtr ed = PrivateKeyFromPem(ed_pem, &error);
  ASSERT_NE(ed, nullptr) << error;
  EXPECT_EQ(PrivateKeyKind(*ed), KeyKind::kEd25519);
  const Bytes ed_record = MakeKeyRecord(*ed);
  ASSERT_EQ(ed_record.size(), 52u);
  EXPECT_EQ(Hex(ed_record.data() + 20, 32),
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  EXPECT_EQ(PrivateKeyToPem(*ed), ed_pem);
}

TEST(CryptoTest, RsaSignaturesOfAnotherLengthAreRefusedBeforeTheBackend) {
  std::unique_ptr<crypto::RsaPrivateKey> key = crypto::RsaPrivateKey::Generate(1024);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->bits(), 1024);
  const Bytes der = crypto::EncodeRsaPublicKey({key->numbers().modulus, key->numbers().public_exponent});
  std::unique_ptr<crypto::RsaPublicKey> public_key = crypto::RsaPublicKey::FromDer(der);
  ASSERT_NE(public_key, nullptr);
  EXPECT_EQ(public_key->bits(), 1024);
  std::uint8_t sha1[crypto::kSha1Length];
  ASSERT_TRUE(crypto::HashBytes(crypto::HashKind::kSha1, "abc", 3, sha1));
  Bytes signature = key->SignPkcs1Sha1(sha1);
  ASSERT_EQ(signature.size(), 128u);
  EXPECT_TRUE(public_key->VerifyPkcs1Sha1(sha1, signature));
  // A leading zero byte keeps the value but not the length.
  Bytes padded = signature;
  padded.insert(padded.begin(), 0);
  EXPECT_FALSE(public_key->VerifyPkcs1Sha1(sha1, padded));
  EXPECT_FALSE(public_key->VerifyPkcs1Sha1(sha1, Bytes(signature.begin() + 1, signature.end())));
  EXPECT_FALSE(public_key->VerifyPkcs1Sha1(sha1, {}));
  sha1[0] ^= 1;
  EXPECT_FALSE(public_key->VerifyPkcs1Sha1(sha1, signature));
  EXPECT_EQ(crypto::RsaPrivateKey::Generate(256), nullptr);
}

}  // namespace
}  // namespace gantrell
