#include "net/signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/provider.h"
#include "net/sha256_digest.h"
#include "support/test_paths.h"

namespace gantrell {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Vector(const std::string& name) {
  const std::string content = testing::ReadWholeFile(testing::VectorPath(name));
  return Bytes(content.begin(), content.end());
}

Bytes ToBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

const char kAddress[] = "http://updates.example.org/";

// Runs one complete check: key, digest over `message`, verification.
bool Verifies(const Bytes& key, const Bytes& message, const Bytes& signature) {
  CProvider provider;
  provider.SetPublicKey(key.data(), static_cast<int>(key.size()));
  provider.BeginDigest();
  provider.AddToDigest(message.data(), static_cast<int>(message.size()));
  return provider.VerifySignature(signature.data(), static_cast<int>(signature.size()));
}

TEST(SignatureTest, SharedVectorsVerifyOnlyWithTheirKey) {
  const Bytes message = Vector("message.txt");
  ASSERT_FALSE(message.empty());
  struct Case {
    const char* key;
    Bytes message;
    const char* signature;
    bool expected;
  } cases[] = {
      {"key1024.rec", message, "message.key1024.sig", true},
      {"key2048.rec", message, "message.key2048.sig", true},
      {"key2048.rec", message, "message.key1024.sig", false},
      {"key1024.rec", message, "message.key2048.sig", false},
      {"key1024.rec", {}, "empty.key1024.sig", true},
      {"key2048.rec", {}, "empty.key1024.sig", false},
      {"key1024.rec", message, "empty.key1024.sig", false},
      {"key1024.rec", ToBytes(kAddress), "address.key1024.sig", true},
      {"key1024.rec", ToBytes("http://updates.example.org"), "address.key1024.sig", false},
      {"key1024.rec", message, "address.key1024.sig", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Verifies(Vector(c.key), c.message, Vector(c.signature)), c.expected)
        << c.key << " " << c.signature << " over " << c.message.size() << " bytes";
  }
}

TEST(SignatureTest, TextFormAndPiecewiseDigestMatchOneWholeAdd) {
  const std::string message = testing::ReadWholeFile(testing::VectorPath("message.txt"));
  const Bytes key = Vector("key1024.rec");
  const Bytes signature = Vector("message.key1024.sig");
  CProvider provider;
  provider.SetPublicKey(key.data(), static_cast<int>(key.size()));

  provider.BeginDigest();
  for (char c : message)
    provider.AddToDigest(std::string_view(&c, 1));
  provider.AddToDigest(std::string_view());
  provider.AddToDigest(reinterpret_cast<const std::uint8_t*>("x"), 0);
  provider.AddToDigest(reinterpret_cast<const std::uint8_t*>("x"), -5);
  provider.AddToDigest(nullptr, 10);
  EXPECT_TRUE(provider.VerifySignature(signature.data(), static_cast<int>(signature.size())));

  // BeginDigest starts over: bytes added before it do not count.
  provider.BeginDigest();
  provider.AddToDigest("garbage");
  provider.BeginDigest();
  provider.AddToDigest(message);
  EXPECT_TRUE(provider.VerifySignature(signature.data(), static_cast<int>(signature.size())));
}

TEST(SignatureTest, ChangingAnyInterpretedByteBreaksTheCheck) {
  const Bytes key = Vector("key1024.rec");
  const Bytes message = Vector("message.txt");
  const Bytes signature = Vector("message.key1024.sig");
  for (std::size_t i = 0; i < signature.size(); ++i) {
    Bytes changed = signature;
    changed[i] ^= 0x01;
    // Byte 3 is the record's digit, which verification does not interpret.
    EXPECT_EQ(Verifies(key, message, changed), i == 3) << "signature byte " << i;
  }
  for (std::size_t i = 0; i < message.size(); ++i) {
    Bytes changed = message;
    changed[i] ^= 0x20;
    EXPECT_FALSE(Verifies(key, changed, signature)) << "message byte " << i;
  }
  for (std::size_t i = 0; i < key.size(); ++i) {
    Bytes changed = key;
    changed[i] ^= 0x01;
    // Byte 7 is not interpreted; any other change loses or alters the key.
    EXPECT_EQ(Verifies(changed, message, signature), i == 7) << "key byte " << i;
  }
}

TEST(SignatureTest, ShortAndTruncatedSignatureRecords) {
  const Bytes key = Vector("key1024.rec");
  const Bytes message = Vector("message.txt");
  const Bytes signature = Vector("message.key1024.sig");
  struct Case {
    int length;
    bool consumes_digest;
  } cases[] = {{-1, false}, {0, false}, {1, false}, {2, false}, {3, true},
               {4, true},   {5, true},  {67, true}, {131, true}};
  for (const Case& c : cases) {
    CProvider provider;
    provider.SetPublicKey(key.data(), static_cast<int>(key.size()));
    provider.BeginDigest();
    provider.AddToDigest(message.data(), static_cast<int>(message.size()));
    // Copy exactly `length` bytes so that the sanitizers see any over-read.
    Bytes cut(signature.begin(), signature.begin() + std::max(c.length, 0));
    EXPECT_FALSE(provider.VerifySignature(cut.data(), c.length)) << "length " << c.length;
    EXPECT_EQ(provider.VerifySignature(signature.data(), static_cast<int>(signature.size())),
              !c.consumes_digest)
        << "length " << c.length;
  }
  Bytes longer = signature;
  longer.push_back(0);
  EXPECT_FALSE(Verifies(key, message, longer));
}

TEST(SignatureTest, DigestIsConsumedOnlyWhenACheckIsAttempted) {
  const Bytes key = Vector("key1024.rec");
  const Bytes message = Vector("message.txt");
  const Bytes good = Vector("message.key1024.sig");
  const Bytes other = Vector("empty.key1024.sig");
  Bytes not_sig = good;
  not_sig[0] = 'X';

  CProvider provider;
  // No key yet: false at once, digest kept for the check that follows.
  provider.BeginDigest();
  provider.AddToDigest(message.data(), static_cast<int>(message.size()));
  EXPECT_FALSE(provider.VerifySignature(good.data(), static_cast<int>(good.size())));
  provider.SetPublicKey(key.data(), static_cast<int>(key.size()));
  // Not a "SIG" record: false at once, digest kept.
  EXPECT_FALSE(provider.VerifySignature(not_sig.data(), static_cast<int>(not_sig.size())));
  EXPECT_TRUE(provider.VerifySignature(good.data(), static_cast<int>(good.size())));
  // The success consumed it.
  EXPECT_FALSE(provider.VerifySignature(good.data(), static_cast<int>(good.size())));

  // A mismatch consumes it too.
  provider.BeginDigest();
  provider.AddToDigest(message.data(), static_cast<int>(message.size()));
  EXPECT_FALSE(provider.VerifySignature(other.data(), static_cast<int>(other.size())));
  EXPECT_FALSE(provider.VerifySignature(good.data(), static_cast<int>(good.size())));

  // Bytes added with no digest started go nowhere and verify nothing.
  CProvider fresh;
  fresh.SetPublicKey(key.data(), static_cast<int>(key.size()));
  fresh.AddToDigest(message.data(), static_cast<int>(message.size()));
  EXPECT_FALSE(fresh.VerifySignature(good.data(), static_cast<int>(good.size())));
}

TEST(SignatureTest, KeyRecordsThatDoNotDecode) {
  const Bytes key1024 = Vector("key1024.rec");
  const Bytes key2048 = Vector("key2048.rec");
  const Bytes message = Vector("message.txt");
  const Bytes signature = Vector("message.key1024.sig");
  struct Case {
    const char* name;
    Bytes record;
    bool keeps_previous_key;
  } cases[] = {
      {"empty", {}, true},
      {"PUBLKE", ToBytes("PUBLKE"), true},
      {"other tag", ToBytes("PUBLKEZ\0abcdefghijklmnopq"), true},
      {"tag only", ToBytes("PUBLKEY"), false},
      {"8 bytes", ToBytes(std::string_view("PUBLKEY\0", 8)), false},
      {"9 bytes", Bytes(key1024.begin(), key1024.begin() + 9), false},
      {"cut DER", Bytes(key1024.begin(), key1024.end() - 1), false},
      {"not DER", ToBytes("PUBLKEY\0this is not a key at all"), false},
  };
  for (const Case& c : cases) {
    CProvider provider;
    provider.SetPublicKey(key1024.data(), static_cast<int>(key1024.size()));
    provider.SetPublicKey(c.record.data(), static_cast<int>(c.record.size()));
    EXPECT_EQ(provider.HasPublicKey(), c.keeps_previous_key) << c.name;
    provider.BeginDigest();
    provider.AddToDigest(message.data(), static_cast<int>(message.size()));
    EXPECT_EQ(provider.VerifySignature(signature.data(), static_cast<int>(signature.size())),
              c.keeps_previous_key)
        << c.name;
  }
  // A bad record after a good one from another key leaves nothing usable.
  CProvider provider;
  provider.SetPublicKey(key2048.data(), static_cast<int>(key2048.size()));
  provider.SetPublicKey(key1024.data(), 8);
  EXPECT_FALSE(provider.HasPublicKey());
  provider.SetPublicKey(nullptr, 100);
  provider.SetPublicKey(key1024.data(), -3);
  EXPECT_FALSE(provider.HasPublicKey());
  provider.ReleaseCrypto();
  provider.ReleaseCrypto();
}

TEST(SignatureTest, GeneratedKeysSignAndVerifyAtEverySize) {
  const Bytes message = ToBytes("control file text\r\nwith two lines\n");
  for (int bits : {1024, 2048, 4096}) {
    std::string error;
    RsaPrivateKeyPtr key = GenerateRsaKey(bits, &error);
    ASSERT_NE(key, nullptr) << bits << ": " << error;
    EXPECT_EQ(PrivateKeyBits(*key), bits);
    const Bytes record = MakeKeyRecord(*key);
    const Bytes signature = MakeSignatureRecord(*key, '7', message.data(), message.size());
    ASSERT_EQ(signature.size(), 4u + bits / 8) << bits;
    EXPECT_EQ(std::string(signature.begin(), signature.begin() + 4), "SIG7");
    EXPECT_TRUE(Verifies(record, message, signature)) << bits;
    EXPECT_FALSE(Verifies(Vector("key2048.rec"), message, signature)) << bits;
    Bytes other = message;
    other.back() = '\r';
    EXPECT_FALSE(Verifies(record, other, signature)) << bits;
    const Bytes empty_signature = MakeSignatureRecord(*key, '1', nullptr, 0);
    EXPECT_TRUE(Verifies(record, {}, empty_signature)) << bits;
  }
}

TEST(SignatureTest, KeyRecordLayoutMatchesIndependentRecords) {
  std::string error;
  RsaPrivateKeyPtr key = GenerateRsaKey(2048, &error);
  ASSERT_NE(key, nullptr) << error;
  const Bytes record = MakeKeyRecord(*key);
  const Bytes reference = Vector("key2048.rec");
  // Same size and same DER header (RSAPublicKey, not SubjectPublicKeyInfo):
  // only the modulus differs.
  ASSERT_EQ(record.size(), reference.size());
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 17),
            Bytes(reference.begin(), reference.begin() + 17));
  EXPECT_EQ(Bytes(record.end() - 5, record.end()), Bytes(reference.end() - 5, reference.end()));
}

TEST(SignatureTest, PemRoundTripKeepsTheKey) {
  std::string error;
  RsaPrivateKeyPtr key = GenerateRsaKey(1024, &error);
  ASSERT_NE(key, nullptr) << error;
  const std::string pem = PrivateKeyToPem(*key);
  EXPECT_EQ(pem.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u) << pem;
  RsaPrivateKeyPtr again = PrivateKeyFromPem(pem, &error);
  ASSERT_NE(again, nullptr) << error;
  EXPECT_EQ(MakeKeyRecord(*again), MakeKeyRecord(*key));

  for (std::string bad :
       {std::string(), std::string("hello"), pem.substr(0, pem.size() / 2),
        std::string("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"),
        std::string("-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIB\n"
                    "-----END ENCRYPTED PRIVATE KEY-----\n")}) {
    error.clear();
    EXPECT_EQ(PrivateKeyFromPem(bad, &error), nullptr) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(SignatureTest, SigningRefusesBadDigitsAndSizes) {
  std::string error;
  EXPECT_EQ(GenerateRsaKey(100, &error), nullptr);
  EXPECT_NE(error.find("100"), std::string::npos) << error;
  RsaPrivateKeyPtr key = GenerateRsaKey(1024, &error);
  ASSERT_NE(key, nullptr) << error;
  for (char digit : {'a', '/', ':', '\0'}) {
    EXPECT_TRUE(MakeSignatureRecord(*key, digit, nullptr, 0).empty()) << int(digit);
  }
}

TEST(Sha256DigestTest, KnownDigestsAndPiecesMatchOneWholeAdd) {
  struct Case {
    std::string bytes;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sha256Hex(c.bytes), c.hex) << '"' << c.bytes << '"';
  const std::string text(100000, 'x');
  Sha256Digest pieces;
  for (std::size_t at = 0; at < text.size(); at += 777)
    pieces.Add(text.data() + at, std::min<std::size_t>(777, text.size() - at));
  const std::string whole = Sha256Hex(text);
  EXPECT_EQ(pieces.FinishHex(), whole);
  EXPECT_EQ(pieces.FinishHex(), whole);  // a second call gives the same
}

}  // namespace
}  // namespace gantrell
