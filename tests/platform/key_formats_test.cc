// The strict DER, PEM and base64 readers of the key structures: the one
// accepted encoding of each structure, and refusals of everything near it.
#include "platform/key_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/der.h"
#include "support/test_paths.h"

namespace gantrell::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Element(std::uint8_t tag, const Bytes& contents) {
  Bytes out;
  der::AppendElement(&out, tag, contents);
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// An INTEGER with exactly the given content bytes, right or wrong.
Bytes RawInteger(const Bytes& contents) {
  return Element(der::kInteger, contents);
}

Bytes Integer(const Bytes& magnitude) {
  Bytes out;
  der::AppendUnsignedInteger(&out, magnitude);
  return out;
}

TEST(KeyFormatsTest, RsaPublicKeysAreReadInTheirOneEncodingOnly) {
  const std::string record = testing::ReadWholeFile(testing::VectorPath("key1024.rec"));
  ASSERT_EQ(record.size(), 148u);
  const Bytes der(record.begin() + 8, record.end());
  RsaPublicNumbers key;
  ASSERT_TRUE(ParseRsaPublicKey(der, &key));
  EXPECT_EQ(key.modulus.size(), 128u);
  EXPECT_EQ(key.exponent, (Bytes{0x01, 0x00, 0x01}));
  EXPECT_EQ(EncodeRsaPublicKey(key), der);

  const Bytes n = Integer(key.modulus);
  const Bytes e = Integer(key.exponent);
  Bytes n_padded = {0x00, 0x00};  // a redundant zero before the sign byte
  n_padded.insert(n_padded.end(), key.modulus.begin(), key.modulus.end());
  Bytes n_negative = key.modulus;  // without the sign byte: reads negative
  Bytes n_even = key.modulus;
  n_even.back() &= 0xfe;
  Bytes long_form = {0x30, 0x82, 0x00, 0x89};  // length 137 in three bytes
  long_form.insert(long_form.end(), der.begin() + 3, der.end());
  Bytes indefinite = {0x30, 0x80};
  indefinite.insert(indefinite.end(), der.begin() + 3, der.end());
  indefinite.insert(indefinite.end(), {0x00, 0x00});
  const Bytes small_modulus(32, 0xff);  // 256 bits
  struct Case {
    const char* name;
    Bytes der;
  } refused[] = {
      {"a byte after the SEQUENCE", Join({der, Bytes{0x00}})},
      {"a third INTEGER", Element(der::kSequence, Join({n, e, Integer({1})}))},
      {"one INTEGER", Element(der::kSequence, n)},
      {"exponent first", Element(der::kSequence, Join({e, n}))},
      {"a SET, not a SEQUENCE", Element(0x31, Join({n, e}))},
      {"non-shortest length", long_form},
      {"indefinite length", indefinite},
      {"length past the end", Bytes(der.begin(), der.end() - 1)},
      {"redundant leading zero", Element(der::kSequence, Join({RawInteger(n_padded), e}))},
      {"negative modulus", Element(der::kSequence, Join({RawInteger(n_negative), e}))},
      {"even modulus", Element(der::kSequence, Join({Integer(n_even), e}))},
      {"modulus below 512 bits", Element(der::kSequence, Join({Integer(small_modulus), e}))},
      {"exponent 1", Element(der::kSequence, Join({n, Integer({1})}))},
      {"even exponent", Element(der::kSequence, Join({n, Integer({0x01, 0x00, 0x00})}))},
      {"exponent as long as the modulus", Element(der::kSequence, Join({n, n}))},
      {"empty INTEGER", Element(der::kSequence, Join({n, RawInteger({})}))},
      {"nothing", {}},
  };
  for (const Case& c : refused) {
    RsaPublicNumbers out;
    EXPECT_FALSE(ParseRsaPublicKey(c.der, &out)) << c.name;
  }
}

TEST(KeyFormatsTest, DerReaderBoundsAndShortestLengths) {
  struct Case {
    Bytes input;
    bool ok;
    std::size_t length;
  } cases[] = {
      {{0x04, 0x00}, true, 0},
      {{0x04, 0x01, 0xaa}, true, 1},
      {{0x04, 0x81, 0x7f}, false, 0},  // long form below 128
      {{0x04, 0x81}, false, 0},        // cut in the length
      {{0x04, 0x84, 0x00, 0x00, 0x00, 0x01, 0xaa}, false, 0},  // four length bytes
      {{0x04, 0x82, 0x00, 0x80}, false, 0},                   // leading zero length byte
      {{0x04, 0x83, 0xff, 0xff, 0xff}, false, 0},              // past the end
      {{0x04}, false, 0},
      {{0x05, 0x00}, false, 0},  // another tag
  };
  for (const Case& c : cases) {
    der::Bytes contents;
    EXPECT_EQ(der::ReadOnly(c.input, der::kOctetString, &contents), c.ok)
        << "input of " << c.input.size() << " bytes, second byte "
        << (c.input.size() > 1 ? int(c.input[1]) : -1);
    if (c.ok) {
      EXPECT_EQ(contents.size(), c.length);
    }
  }
  Bytes big(300, 0x5a);
  const Bytes element = Element(der::kOctetString, big);
  EXPECT_EQ(Bytes(element.begin(), element.begin() + 4), (Bytes{0x04, 0x82, 0x01, 0x2c}));
  der::Bytes contents;
  EXPECT_TRUE(der::ReadOnly(element, der::kOctetString, &contents));
  EXPECT_EQ(contents.size(), 300u);
}

Bytes PrivateKeyInfo(int version, const Bytes& algorithm, const Bytes& private_key,
                     const Bytes& extra = {}) {
  Bytes fields;
  der::AppendSmallInteger(&fields, version);
  return Element(der::kSequence,
                 Join({fields, Element(der::kSequence, algorithm),
                       Element(der::kOctetString, private_key), extra}));
}

TEST(KeyFormatsTest, PrivateKeyInfoOfEd25519AndOthers) {
  const Bytes ed_oid = {0x06, 0x03, 0x2b, 0x65, 0x70};
  const Bytes ed448_oid = {0x06, 0x03, 0x2b, 0x65, 0x71};
  const Bytes pss_oid = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0a};
  const Bytes rsa_oid = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01};
  const Bytes seed(32, 0x42);
  const Bytes ed_key = Element(der::kOctetString, seed);
  struct Case {
    const char* name;
    Bytes der;
    bool ok;
    bool other_algorithm;
  } cases[] = {
      {"Ed25519", PrivateKeyInfo(0, ed_oid, ed_key), true, false},
      {"version 1 with a public key", PrivateKeyInfo(1, ed_oid, ed_key, Element(0x81, Bytes(33, 0))),
       true, false},
      {"attributes", PrivateKeyInfo(0, ed_oid, ed_key, Element(0xa0, {})), true, false},
      {"a public key in version 0", PrivateKeyInfo(0, ed_oid, ed_key, Element(0x81, Bytes(33, 0))),
       false, false},
      {"version 2", PrivateKeyInfo(2, ed_oid, ed_key), false, false},
      {"31-byte seed", PrivateKeyInfo(0, ed_oid, Element(der::kOctetString, Bytes(31, 1))), false,
       false},
      {"bare seed", PrivateKeyInfo(0, ed_oid, seed), false, false},
      {"Ed25519 with parameters", PrivateKeyInfo(0, Join({ed_oid, Element(der::kNull, {})}), ed_key),
       false, false},
      {"RSA without NULL parameters", PrivateKeyInfo(0, rsa_oid, Bytes{0x30, 0x00}), false, false},
      {"Ed448", PrivateKeyInfo(0, ed448_oid, Element(der::kOctetString, Bytes(57, 1))), false, true},
      {"RSA-PSS", PrivateKeyInfo(0, pss_oid, Bytes{0x30, 0x00}), false, true},
      {"a byte after it", Join({PrivateKeyInfo(0, ed_oid, ed_key), Bytes{0}}), false, false},
  };
  for (const Case& c : cases) {
    PrivateKeyNumbers key;
    bool other = false;
    EXPECT_EQ(ParsePrivateKeyInfo(c.der, &key, &other), c.ok) << c.name;
    EXPECT_EQ(other, c.other_algorithm) << c.name;
    if (c.ok) {
      EXPECT_EQ(key.type, PrivateKeyType::kEd25519) << c.name;
      EXPECT_EQ(Bytes(key.ed25519_seed.begin(), key.ed25519_seed.end()), seed) << c.name;
    }
  }
  PrivateKeyNumbers key;
  key.type = PrivateKeyType::kEd25519;
  std::copy(seed.begin(), seed.end(), key.ed25519_seed.begin());
  EXPECT_EQ(EncodePrivateKeyInfo(key), PrivateKeyInfo(0, ed_oid, ed_key));
}

TEST(KeyFormatsTest, PemBlocksAndBase64) {
  PrivateKeyNumbers key;
  key.type = PrivateKeyType::kEd25519;
  key.ed25519_seed.fill(7);
  const std::string pem = WritePrivateKeyPem(key);
  PrivateKeyNumbers out;
  EXPECT_EQ(ReadPrivateKeyPem(pem, &out), PemReadResult::kOk);
  EXPECT_EQ(out.ed25519_seed, key.ed25519_seed);
  // Text around the block and CRLF line ends are fine.
  std::string crlf;
  for (char c : pem) {
    if (c == '\n')
      crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(ReadPrivateKeyPem("a comment\n" + crlf + "more\n", &out), PemReadResult::kOk);

  const std::string body = pem.substr(28, pem.size() - 28 - 26);
  struct Case {
    const char* name;
    std::string pem;
  } refused[] = {
      {"no end line", pem.substr(0, pem.size() - 10)},
      {"other end label", "-----BEGIN PRIVATE KEY-----\n" + body + "-----END PUBLIC KEY-----\n"},
      {"encrypted", "-----BEGIN ENCRYPTED PRIVATE KEY-----\n" + body +
                        "-----END ENCRYPTED PRIVATE KEY-----\n"},
      {"public key", "-----BEGIN PUBLIC KEY-----\n" + body + "-----END PUBLIC KEY-----\n"},
      {"encrypted RSA headers",
       "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\n" +
           body + "-----END RSA PRIVATE KEY-----\n"},
      {"a character that is not base64", "-----BEGIN PRIVATE KEY-----\n*" + body +
                                             "-----END PRIVATE KEY-----\n"},
      {"a base64 character lost", "-----BEGIN PRIVATE KEY-----\n" + body.substr(1) +
                                      "-----END PRIVATE KEY-----\n"},
  };
  for (const Case& c : refused)
    EXPECT_EQ(ReadPrivateKeyPem(c.pem, &out), PemReadResult::kNotPrivateKey) << c.name;

  struct Base64Case {
    std::string text;
    bool ok;
    Bytes bytes;
  } base64[] = {
      {"", true, {}},
      {"YQ==", true, {'a'}},
      {"YWI=", true, {'a', 'b'}},
      {"YWJj", true, {'a', 'b', 'c'}},
      {"YW\nJj\r\n", true, {'a', 'b', 'c'}},
      {"YR==", false, {}},   // bits below the byte set
      {"YWJ=", false, {}},
      {"YQ=", false, {}},
      {"YQ", false, {}},
      {"Y===", false, {}},
      {"YQ==YQ==", false, {}},
      {"YWJj-", false, {}},
  };
  for (const Base64Case& c : base64) {
    Bytes bytes;
    EXPECT_EQ(DecodeBase64(c.text, &bytes), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << '"' << c.text << '"';
      EXPECT_EQ(DecodeBase64(EncodeBase64(bytes), &bytes) && bytes == c.bytes, true) << c.text;
    }
  }
}

}  // namespace
}  // namespace gantrell::crypto
