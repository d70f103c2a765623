// gantrell-publish with Ed25519 keys: keygen, sign, license, rotate from RSA
// and site, each result checked by the client's own code and, where it
// says the most, by the openssl command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/provider.h"
#include "net/signature.h"
#include "support/test_system.h"
#include "tools/publish_tool.h"

namespace gantrell {
namespace {

namespace fs = std::filesystem;

class Ed25519PublishTest : public PublishToolTest {
 protected:
  void MakeEd25519Key(const std::string& key, const std::string& record) const {
    const RunResult r = Run({"keygen", "--type", "ed25519", key, record});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  KeyKind KindOf(const std::string& record_file) const {
    const Bytes record = Read(record_file);
    CProvider provider;
    provider.SetPublicKey(record.data(), static_cast<int>(record.size()));
    return provider.PublicKeyKind();
  }

  // Runs the openssl command line in the test's folder; its exit status.
  int Openssl(const std::string& arguments) const {
    return std::system(("cd " + Quote(dir_.string()) + " && openssl " + arguments +
                        " >/dev/null 2>&1")
                           .c_str());
  }
};

TEST_F(Ed25519PublishTest, KeygenWritesAPkcs8KeyForItsOwnerAndA52ByteRecord) {
  if (const char* why = testing::WithoutOpensslCommand())
    GTEST_SKIP() << why;
  const RunResult r = Run({"keygen", "--type", "ed25519", "ed.pem", "ed.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ed.pem: Ed25519 private key\ned.dat: public key record (52 bytes)\n");
  ExpectOwnerOnly("ed.pem");
  EXPECT_EQ(testing::ReadWholeFile(Path("ed.pem")).rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(KindOf("ed.dat"), KeyKind::kEd25519);

  // openssl reads the file as an Ed25519 key, and its public half is the
  // record's DER.
  ASSERT_EQ(Openssl("pkey -in ed.pem -pubout -outform DER -out ed.der"), 0);
  const Bytes record = Read("ed.dat");
  EXPECT_EQ(Bytes(record.begin() + 8, record.end()), Read("ed.der"));

  // The default stays RSA.
  const RunResult rsa = Run({"keygen", "--bits", "1024", "rsa.pem", "rsa.dat"});
  ASSERT_EQ(rsa.status, 0) << rsa.err;
  EXPECT_EQ(rsa.out, "rsa.pem: 1024-bit RSA private key\nrsa.dat: public key record (148 bytes)\n");
  EXPECT_EQ(KindOf("rsa.dat"), KeyKind::kRsa);
}

TEST_F(Ed25519PublishTest, BadKeyTypesAreUsageErrors) {
  MakeKey("rsa.pem", "site-public.dat");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"keygen", "--type", "dsa", "k.pem"}, "--type must be rsa or ed25519, not 'dsa'"},
      {{"keygen", "--type", "Ed25519", "k.pem"}, "--type must be rsa or ed25519, not 'Ed25519'"},
      {{"keygen", "--type", "ed25519", "--bits", "2048", "k.pem"},
       "--bits applies to RSA keys only; Ed25519 keys have one size"},
      {{"rotate", "--site", ".", "--new-key", "k.pem", "--old-key", "rsa.pem", "--type", "ec"},
       "--type must be rsa or ed25519, not 'ec'"},
  };
  for (const auto& c : cases) {
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args[2];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("k.pem"))) << c.message;
  }
  const RunResult help = Run({"keygen", "--help"});
  EXPECT_NE(help.out.find("Key types: rsa (the default) signs with RSA PKCS#1 v1.5 over SHA-1"),
            std::string::npos)
      << help.out;
}

TEST_F(Ed25519PublishTest, SignAndLicenseMakeRecordsThatOpensslVerifies) {
  if (const char* why = testing::WithoutOpensslCommand())
    GTEST_SKIP() << why;
  MakeEd25519Key("ed.pem", "ed.dat");
  Write("7.dat", std::string(100000, 'i'));
  RunResult r = Run({"sign", "--key", "ed.pem", "--out", "7.sig", "7.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "7.sig: signature record SIG2 (68 bytes) over 100000 bytes\n");
  const Bytes signature = Read("7.sig");
  ASSERT_EQ(signature.size(), 68u);
  EXPECT_EQ(std::string(signature.begin(), signature.begin() + 4), "SIG2");
  EXPECT_TRUE(Verifies(Read("ed.dat"), Read("7.dat"), signature));

  // Another verifier: Ed25519 over the SHA-512 digest of the file.
  Write("7.raw", std::string(signature.begin() + 4, signature.end()));
  ASSERT_EQ(Openssl("pkey -in ed.pem -pubout -out ed.pub"), 0);
  ASSERT_EQ(Openssl("dgst -sha512 -binary -out 7.digest 7.dat"), 0);
  EXPECT_EQ(Openssl("pkeyutl -verify -rawin -pubin -inkey ed.pub -sigfile 7.raw -in 7.digest"), 0);
  Write("6.digest", std::string(64, 'x'));
  EXPECT_NE(Openssl("pkeyutl -verify -rawin -pubin -inkey ed.pub -sigfile 7.raw -in 6.digest"), 0);

  // A licence: the authority's digit, Ed25519 over the address.
  const std::string address = "http://updates.example.org/";
  r = Run({"license", "--key", "ed.pem", "--authority", "2", "--out", "license.sig", address});
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes licence = Read("license.sig");
  ASSERT_EQ(licence.size(), 68u);
  EXPECT_EQ(licence[3], '2');
  EXPECT_TRUE(Verifies(Read("ed.dat"), ToBytes(address), licence));
  EXPECT_FALSE(Verifies(Read("ed.dat"), ToBytes("http://updates.example.org"), licence));
}

TEST_F(Ed25519PublishTest, RotateMovesAnRsaSiteToEd25519) {
  fs::create_directory(Path("site"));
  MakeKey("rsa.pem", "site/public.dat");
  const Bytes rsa_record = Read("site/public.dat");

  // An existing key of the other kind is refused, and nothing changes.
  MakeKey("other-rsa.pem", "other-rsa.dat");
  RunResult r = Run({"rotate", "--site", "site", "--old-key", "rsa.pem", "--new-key",
                     "other-rsa.pem", "--type", "ed25519"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'other-rsa.pem' holds a 1024-bit RSA key, not the ed25519 key --type "
                       "asks for"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(Path("site/oldpub1.dat")));

  r = Run({"rotate", "--site", "site", "--old-key", "rsa.pem", "--new-key", "ed.pem", "--type",
           "ed25519"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(testing::SystemSpelling("site/public.dat") +
                       ": new Ed25519 key (private key in ed.pem)\n"),
            std::string::npos)
      << r.out;
  ExpectOwnerOnly("ed.pem");
  EXPECT_EQ(KindOf("site/public.dat"), KeyKind::kEd25519);
  EXPECT_EQ(Read("site/oldpub1.dat"), rsa_record);
  // The old RSA key vouches for the new record, in the RSA form.
  const Bytes link = Read("site/oldpub1.sig");
  EXPECT_TRUE(Verifies(rsa_record, Read("site/public.dat"), link));

  // Ed25519 to Ed25519 signs the link with Ed25519; back to RSA is allowed
  // but warned about.
  r = Run({"rotate", "--site", "site", "--old-key", "ed.pem", "--new-key", "ed2.pem", "--type",
           "ed25519"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("site/oldpub1.sig").size(), 68u);
  EXPECT_TRUE(Verifies(Read("site/oldpub1.dat"), Read("site/public.dat"),
                       Read("site/oldpub1.sig")));
  r = Run({"rotate", "--site", "site", "--old-key", "ed2.pem", "--new-key", "back.pem", "--bits",
           "1024"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: the new key is RSA, the legacy form"), std::string::npos) << r.err;
  EXPECT_EQ(KindOf("site/public.dat"), KeyKind::kRsa);
}

TEST_F(Ed25519PublishTest, SiteSignsEverythingWithTheKeysKind) {
  MakeEd25519Key("ed.pem", "ed.dat");
  Write("tool.exe", "a tool");
  Write("big.bin", std::string(70000, 'b'));
  Write("site.manifest",
        "key = ed.pem\nname = Ed Tools\n[group \"Tools\"]\n[item \"tool.exe\"]\nfile = "
        "tool.exe\nnumber = 1\n[item \"big.bin\"]\nfile = big.bin\nnumber = 2\n");
  RunResult r = Run({"site", "--out", "www", "site.manifest"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes key = Read("www/public.dat");
  EXPECT_EQ(key, Read("ed.dat"));
  for (const std::string number : {"1", "2"}) {
    const Bytes signature = Read("www/" + number + ".sig");
    ASSERT_EQ(signature.size(), 68u) << number;
    EXPECT_EQ(std::string(signature.begin(), signature.begin() + 4), "SIG2") << number;
    EXPECT_TRUE(Verifies(key, Read("www/" + number + ".dat"), signature)) << number;
  }
  const Bytes control_sig = Read("www/control.sig");
  EXPECT_EQ(std::string(control_sig.begin(), control_sig.begin() + 4), "SIG2");
  EXPECT_TRUE(Verifies(key, Read("www/control.txt"), control_sig));

  // A second build finds the Ed25519 items right as they are.
  r = Run({"site", "--out", "www", "site.manifest"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2 items in 1 group (2 unchanged)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace gantrell
