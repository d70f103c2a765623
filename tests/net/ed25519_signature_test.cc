// Ed25519 key and signature records, checked against records that the
// openssl command line makes, and the rule that the key decides the
// algorithm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "model/provider.h"
#include "net/signature.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/test_system.h"

namespace gantrell {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes Join(std::string_view head, const Bytes& tail) {
  Bytes joined = ToBytes(head);
  joined.insert(joined.end(), tail.begin(), tail.end());
  return joined;
}

Bytes ReadBytes(const std::string& path) {
  return ToBytes(testing::ReadWholeFile(path));
}

bool Verifies(const Bytes& key, const Bytes& message, const Bytes& signature) {
  CProvider provider;
  provider.SetPublicKey(key.data(), static_cast<int>(key.size()));
  provider.BeginDigest();
  provider.AddToDigest(message.data(), static_cast<int>(message.size()));
  return provider.VerifySignature(signature.data(), static_cast<int>(signature.size()));
}

// A key made by the openssl command line, with records made by it too, in
// a temporary folder.
class OpensslSigner {
 public:
  OpensslSigner() {
    ok_ = Run("genpkey -algorithm ed25519 -out " + dir_.File("key.pem")) &&
          Run("pkey -in " + dir_.File("key.pem") + " -pubout -outform DER -out " +
              dir_.File("public.der"));
  }
  bool ok() const { return ok_; }
  std::string pem() const { return testing::ReadWholeFile(dir_.File("key.pem")); }

  // "PUBLKEY", a zero byte and the DER openssl wrote.
  Bytes KeyRecord() const {
    return Join(std::string_view("PUBLKEY\0", 8), ReadBytes(dir_.File("public.der")));
  }

  // "SIG" + digit and the signature `openssl pkeyutl -sign -rawin` makes
  // over the SHA-512 digest of `message` (with `digest`; else over the
  // message itself).
  Bytes Sign(const Bytes& message, char digit, bool digest = true) {
    const std::string in = dir_.WriteFile("message", std::string(message.begin(), message.end()));
    std::string signed_file = in;
    if (digest) {
      signed_file = dir_.File("message.sha512");
      if (!Run("dgst -sha512 -binary -out " + signed_file + " " + in))
        return {};
    }
    if (!Run("pkeyutl -sign -rawin -inkey " + dir_.File("key.pem") + " -in " + signed_file +
             " -out " + dir_.File("signature")))
      return {};
    return Join(std::string("SIG") + digit, ReadBytes(dir_.File("signature")));
  }

 private:
  static bool Run(const std::string& arguments) {
    const std::string command = "openssl " + arguments + " 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    return status == 0;
  }

  testing::TempDir dir_;
  bool ok_ = false;
};

TEST(Ed25519SignatureTest, RecordsMadeByTheOpensslCommandLineVerify) {
  if (const char* why = testing::WithoutOpensslCommand())
    GTEST_SKIP() << why;
  OpensslSigner openssl;
  ASSERT_TRUE(openssl.ok());
  const Bytes key = openssl.KeyRecord();
  ASSERT_EQ(key.size(), 52u);
  const Bytes message = ToBytes("Header TCHK 7 ... END END");
  const Bytes large(300000, 'x');
  struct Case {
    const char* name;
    Bytes message;
    Bytes signature;
    Bytes checked;
    bool expected;
  } cases[] = {
      {"item", message, openssl.Sign(message, '2'), message, true},
      {"empty message", {}, openssl.Sign({}, '2'), {}, true},
      {"large message", large, openssl.Sign(large, '2'), large, true},
      // Byte 3 is not part of the signature; the download checks it.
      {"digit 1", message, openssl.Sign(message, '1'), message, true},
      {"other bytes", message, openssl.Sign(message, '2'), ToBytes("Header TCHK 8"), false},
      // What is signed is the digest, not the bytes themselves.
      {"over the bytes, not their digest", message, openssl.Sign(message, '2', false), message,
       false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.signature.size(), 68u) << c.name;
    EXPECT_EQ(Verifies(key, c.checked, c.signature), c.expected) << c.name;
  }
}

TEST(Ed25519SignatureTest, OwnSigningMatchesTheOpensslCommandLineByteForByte) {
  if (const char* why = testing::WithoutOpensslCommand())
    GTEST_SKIP() << why;
  OpensslSigner openssl;
  ASSERT_TRUE(openssl.ok());
  std::string error;
  PrivateKeyPtr key = PrivateKeyFromPem(openssl.pem(), &error);
  ASSERT_NE(key, nullptr) << error;
  EXPECT_EQ(PrivateKeyKind(*key), KeyKind::kEd25519);
  EXPECT_EQ(PrivateKeyBits(*key), 256);
  EXPECT_EQ(MakeKeyRecord(*key), openssl.KeyRecord());
  // Ed25519 signatures are deterministic, so both signers agree exactly.
  for (const std::string text : {"", "a", "http://updates.example.org/"}) {
    const Bytes message = ToBytes(text);
    EXPECT_EQ(MakeSignatureRecord(*key, '2', message.data(), message.size()),
              openssl.Sign(message, '2'))
        << '"' << text << '"';
  }
}

TEST(Ed25519SignatureTest, TheKeyDecidesTheAlgorithm) {
  std::string error;
  PrivateKeyPtr ed = GenerateEd25519Key(&error);
  PrivateKeyPtr rsa = GenerateRsaKey(1024, &error);
  ASSERT_NE(ed, nullptr) << error;
  ASSERT_NE(rsa, nullptr) << error;
  const Bytes ed_key = MakeKeyRecord(*ed);
  const Bytes rsa_key = MakeKeyRecord(*rsa);
  const Bytes message = ToBytes("control file text");
  const Bytes by_ed = MakeSignatureRecord(*ed, '2', message.data(), message.size());
  const Bytes by_rsa = MakeSignatureRecord(*rsa, '1', message.data(), message.size());
  Bytes flipped = by_ed;
  flipped[40] ^= 0x01;
  Bytes longer = by_ed;
  longer.push_back(0);
  const Bytes shorter(by_ed.begin(), by_ed.end() - 1);
  struct Case {
    const char* name;
    const Bytes& key;
    Bytes signature;
    bool expected;
  } cases[] = {
      {"Ed25519 key, Ed25519 signature", ed_key, by_ed, true},
      {"RSA key, RSA signature", rsa_key, by_rsa, true},
      {"Ed25519 key, RSA signature", ed_key, by_rsa, false},
      {"RSA key, Ed25519 signature", rsa_key, by_ed, false},
      {"Ed25519 key, one bit changed", ed_key, flipped, false},
      {"Ed25519 key, a byte added", ed_key, longer, false},
      {"Ed25519 key, a byte missing", ed_key, shorter, false},
      {"Ed25519 key, header only", ed_key, ToBytes("SIG2"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Verifies(c.key, message, c.signature), c.expected) << c.name;

  // A digest started for one kind of key checks nothing with the other.
  CProvider provider;
  provider.SetPublicKey(rsa_key.data(), static_cast<int>(rsa_key.size()));
  provider.BeginDigest();
  provider.AddToDigest(message.data(), static_cast<int>(message.size()));
  provider.SetPublicKey(ed_key.data(), static_cast<int>(ed_key.size()));
  EXPECT_FALSE(provider.VerifySignature(by_ed.data(), static_cast<int>(by_ed.size())));
}

TEST(Ed25519SignatureTest, KeyRecordsSayTheirKind) {
  std::string error;
  PrivateKeyPtr ed = GenerateEd25519Key(&error);
  ASSERT_NE(ed, nullptr) << error;
  const Bytes ed_key = MakeKeyRecord(*ed);
  ASSERT_EQ(ed_key.size(), 52u);
  const std::string rsa_vector = testing::ReadWholeFile(testing::VectorPath("key1024.rec"));
  const std::string rsa2048_vector = testing::ReadWholeFile(testing::VectorPath("key2048.rec"));
  ASSERT_FALSE(rsa_vector.empty());

  Bytes byte7 = ed_key;
  byte7[7] = '2';
  Bytes ed448_oid = ed_key;
  ed448_oid[16] = 0x71;  // 1.3.101.113 is Ed448
  Bytes unused_bits = ed_key;
  unused_bits[19] = 0x07;  // a BIT STRING whose last 7 bits do not count
  Bytes one_more = ed_key;
  one_more.push_back(0);
  const Bytes one_less(ed_key.begin(), ed_key.end() - 1);
  // The right layout around 32 bytes that encode no point: y = 2 has no x
  // on the curve.
  Bytes not_a_point(ed_key.begin(), ed_key.begin() + 20);
  not_a_point.push_back(2);
  not_a_point.resize(52, 0);
  struct Case {
    const char* name;
    Bytes record;
    KeyKind kind;
    int bits;
    std::string text;
  } cases[] = {
      {"Ed25519", ed_key, KeyKind::kEd25519, 256, "Ed25519"},
      {"Ed25519, byte 7 set", byte7, KeyKind::kEd25519, 256, "Ed25519"},
      {"RSA 1024 vector", ToBytes(rsa_vector), KeyKind::kRsa, 1024, "RSA 1024 / SHA-1"},
      {"RSA 2048 vector", ToBytes(rsa2048_vector), KeyKind::kRsa, 2048, "RSA 2048 / SHA-1"},
      {"Ed448 algorithm", ed448_oid, KeyKind::kNone, 0, ""},
      {"bit string with unused bits", unused_bits, KeyKind::kNone, 0, ""},
      {"a byte more", one_more, KeyKind::kNone, 0, ""},
      {"a byte less", one_less, KeyKind::kNone, 0, ""},
      {"not a point", not_a_point, KeyKind::kNone, 0, ""},
      {"header only", ToBytes(std::string_view("PUBLKEY\0", 8)), KeyKind::kNone, 0, ""},
  };
  for (const Case& c : cases) {
    CProvider provider;
    provider.SetPublicKey(c.record.data(), static_cast<int>(c.record.size()));
    EXPECT_EQ(provider.PublicKeyKind(), c.kind) << c.name;
    EXPECT_EQ(provider.HasPublicKey(), c.kind != KeyKind::kNone) << c.name;
    EXPECT_EQ(provider.PublicKeyBits(), c.bits) << c.name;
    EXPECT_EQ(KeyDescription(provider.PublicKeyKind(), provider.PublicKeyBits()), c.text)
        << c.name;
  }
}

TEST(Ed25519SignatureTest, ItemSignatureFormFollowsTheKey) {
  using Form = ItemSignatureForm;
  struct Case {
    KeyKind key;
    std::string record;
    Form expected;
  } cases[] = {
      {KeyKind::kRsa, "SIG1....", Form::kFitsKey},
      {KeyKind::kEd25519, "SIG2....", Form::kFitsKey},
      {KeyKind::kRsa, "SIG2....", Form::kOtherKind},
      {KeyKind::kEd25519, "SIG1....", Form::kOtherKind},
      {KeyKind::kNone, "SIG1....", Form::kFitsKey},
      {KeyKind::kNone, "SIG2....", Form::kFitsKey},
      {KeyKind::kEd25519, "SIG3....", Form::kUnknown},
      {KeyKind::kRsa, "SIG0", Form::kUnknown},
      {KeyKind::kRsa, "SIG", Form::kUnknown},
      {KeyKind::kEd25519, "SI", Form::kNotARecord},
      {KeyKind::kEd25519, "<html>", Form::kNotARecord},
      {KeyKind::kRsa, "", Form::kNotARecord},
  };
  for (const Case& c : cases) {
    const Bytes record = ToBytes(c.record);
    EXPECT_EQ(ClassifyItemSignature(c.key, record.data(), static_cast<int>(record.size())),
              c.expected)
        << '"' << c.record << "\" with key kind " << static_cast<int>(c.key);
  }
  EXPECT_EQ(ItemSignatureDigit(KeyKind::kRsa), '1');
  EXPECT_EQ(ItemSignatureDigit(KeyKind::kEd25519), '2');
}

TEST(Ed25519SignatureTest, PemKeysOfBothKindsRoundTripAndOthersAreRefused) {
  std::string error;
  std::vector<PrivateKeyPtr> keys;
  keys.push_back(GenerateEd25519Key(&error));
  keys.push_back(GenerateRsaKey(1024, &error));
  for (const PrivateKeyPtr& key : keys) {
    ASSERT_NE(key, nullptr);
    const std::string pem = PrivateKeyToPem(*key);
    EXPECT_EQ(pem.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u) << pem;
    PrivateKeyPtr again = PrivateKeyFromPem(pem, &error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(PrivateKeyKind(*again), PrivateKeyKind(*key));
    EXPECT_EQ(MakeKeyRecord(*again), MakeKeyRecord(*key));
  }

  // Made once by `openssl genpkey -algorithm ed448`.
  const std::string ed448 =
      "-----BEGIN PRIVATE KEY-----\n"
      "MEcCAQAwBQYDK2VxBDsEOTjqNx773aWNbiPJxrCeXdmZkTopX/HvCc2watHk6A2J\n"
      "vr7LacX+W+Pkxr8++5J2myo1XKcelDNu4Q==\n"
      "-----END PRIVATE KEY-----\n";
  error.clear();
  EXPECT_EQ(PrivateKeyFromPem(ed448, &error), nullptr);
  EXPECT_EQ(error, "not an RSA or Ed25519 private key");
}

}  // namespace
}  // namespace gantrell
