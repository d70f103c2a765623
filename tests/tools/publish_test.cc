#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/provider.h"
#include "support/test_paths.h"
#include "support/test_system.h"
#include "tools/publish_tool.h"

namespace gantrell {
namespace {

namespace fs = std::filesystem;

TEST_F(PublishToolTest, KeygenWritesAPrivateKeyForItsOwnerAndAKeyRecord) {
  MakeKey("provider.pem", "public.dat");
  ExpectOwnerOnly("provider.pem");
  const Bytes record = Read("public.dat");
  EXPECT_EQ(record.size(), 148u);  // the size of the independent 1024-bit record
  CProvider provider;
  provider.SetPublicKey(record.data(), static_cast<int>(record.size()));
  EXPECT_TRUE(provider.HasPublicKey());

  // The default record name, in the current folder.
  fs::remove(Path("public.dat"));
  const RunResult r = Run({"keygen", "--bits=1024", "other.pem"});
  EXPECT_EQ(r.status, 0) << r.err;
  const Bytes other = Read("public.dat");
  EXPECT_EQ(other.size(), 148u);
  EXPECT_NE(other, record);
}

TEST_F(PublishToolTest, KeygenNeverReplacesFilesWithoutForce) {
  Write("provider.pem", "precious");
  RunResult r = Run({"keygen", "--bits", "1024", "provider.pem", "public.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'provider.pem' already exists"), std::string::npos) << r.err;
  EXPECT_EQ(testing::ReadWholeFile(Path("provider.pem")), "precious");
  EXPECT_FALSE(fs::exists(Path("public.dat")));

  r = Run({"keygen", "--bits", "1024", "--force", "provider.pem", "public.dat"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(testing::ReadWholeFile(Path("provider.pem")), "precious");

  // A record that cannot be written takes back the new private key.
  r = Run({"keygen", "--bits", "1024", "new.pem", "missing-folder/public.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing-folder/public.dat"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("new.pem")));
}

TEST_F(PublishToolTest, BadUsageExitsWithTwoAndWritesNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"keygen"},
      {"keygen", "--bits", "4096", "k.pem"},
      {"keygen", "--bits", "3921", "k.pem"},
      {"keygen", "--bits", "1023", "k.pem"},
      {"keygen", "--bits", "2k", "k.pem"},
      {"keygen", "--bits"},
      {"keygen", "--force=yes", "k.pem"},
      {"keygen", "--bits", "1024", "--bits", "2048", "k.pem"},
      {"keygen", "k.pem", "k.pem"},
      {"keygen", "--colour", "k.pem"},
      {"sign", "--key", "k.pem", "--text", "x"},
      {"sign", "--key", "k.pem", "--out", "x.sig"},
      {"sign", "--key", "k.pem", "--out", "x.sig", "--text", "x", "file"},
      {"sign", "--key", "k.pem", "--out", "x.sig", "--digit", "10", "--text", "x"},
      {"sign", "--key", "k.pem", "--out", "x.sig", "--digit", "a", "--text", "x"},
      {"sign", "--key", "k.pem", "--out", "file", "file"},
      {"license", "--key", "k.pem", "http://a.example/"},
      {"license", "--key", "k.pem", "--authority", "4", "http://a.example/"},
      {"license", "--key", "k.pem", "--authority", "1"},
      {"rotate", "--site", ".", "--new-key", "n.pem"},
      {"rotate", "--site", ".", "--new-key", "n.pem", "--old-key", "k.pem", "--authority-key",
       "k.pem", "--authority", "1"},
      {"rotate", "--site", ".", "--new-key", "n.pem", "--authority-key", "k.pem"},
      {"rotate", "--site", ".", "--new-key", "n.pem", "--old-key", "k.pem", "--authority", "1"},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& arg : args)
      line += arg + " ";
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 2) << line << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << line;
    EXPECT_FALSE(fs::exists(Path("k.pem"))) << line;
    EXPECT_FALSE(fs::exists(Path("x.sig"))) << line;
  }
}

TEST_F(PublishToolTest, EveryCommandDocumentsItsExitStatus) {
  for (std::string command : {"keygen", "sign", "license", "rotate"}) {
    const RunResult r = Run({command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.out.find("Usage: gantrell-publish " + command), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Exit status: 0 success, 1 failure"), std::string::npos) << command;
  }
  EXPECT_EQ(Run({"--help"}).status, 0);
}

TEST_F(PublishToolTest, SignMakesRecordsClientsVerify) {
  MakeKey("provider.pem", "public.dat");
  const Bytes key = Read("public.dat");
  Write("control.txt", "TCHK 7 \"1 3 2004\" END\r\n");
  Write("empty.dat", "");

  struct Case {
    std::vector<std::string> args;
    Bytes message;
    char digit;
  } cases[] = {
      {{"control.txt"}, ToBytes("TCHK 7 \"1 3 2004\" END\r\n"), '1'},
      {{"--digit", "7", "control.txt"}, ToBytes("TCHK 7 \"1 3 2004\" END\r\n"), '7'},
      {{"--text", "http://updates.example.org/"}, ToBytes("http://updates.example.org/"), '1'},
      {{"--text", ""}, {}, '1'},
      {{"empty.dat", "--digit=0"}, {}, '0'},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"sign", "--key", "provider.pem", "--out", "out.sig"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << c.args.back() << "\n" << r.err;
    const Bytes record = Read("out.sig");
    ASSERT_EQ(record.size(), 132u) << c.args.back();
    EXPECT_EQ(std::string(record.begin(), record.begin() + 4), std::string("SIG") + c.digit);
    EXPECT_TRUE(Verifies(key, c.message, record)) << c.args.back();
    Bytes other = c.message;
    other.push_back('\n');
    EXPECT_FALSE(Verifies(key, other, record)) << c.args.back();
  }
}

TEST_F(PublishToolTest, FailuresNameTheFileAndKeepTheOldOutput) {
  MakeKey("provider.pem", "public.dat");
  Write("old.sig", "keep me");
  Write("not-a-key.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  fs::create_directory(Path("folder"));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"sign", "--key", "absent.pem", "--out", "old.sig", "--text", "x"},
       "cannot read 'absent.pem': " + testing::FaultText(testing::FileFault::kNoSuchFile)},
      {{"sign", "--key", "provider.pem", "--out", "old.sig", "absent.txt"},
       "cannot read 'absent.txt': " + testing::FaultText(testing::FileFault::kNoSuchFile)},
      {{"sign", "--key", "provider.pem", "--out", "old.sig", "folder"},
       "cannot read 'folder': Is a directory"},
      {{"sign", "--key", "not-a-key.pem", "--out", "old.sig", "--text", "x"}, "'not-a-key.pem': "},
      {{"sign", "--key", "public.dat", "--out", "old.sig", "--text", "x"}, "'public.dat': "},
      {{"license", "--key", "absent.pem", "--authority", "1", "--out", "old.sig",
        "http://a.example/"},
       "cannot read 'absent.pem'"},
  };
  for (const Case& c : cases) {
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(testing::ReadWholeFile(Path("old.sig")), "keep me") << c.message;
  }
}

TEST_F(PublishToolTest, LicenseSignsTheAddressWithTheAuthorityDigit) {
  MakeKey("authority.pem", "authority.dat");
  const Bytes key = Read("authority.dat");
  const std::string address = "http://updates.example.org/";
  for (std::string digit : {"1", "2", "0"}) {
    const RunResult r = Run({"license", "--key", "authority.pem", "--authority", digit, address});
    ASSERT_EQ(r.status, 0) << digit << "\n" << r.err;
    EXPECT_EQ(r.err.find("warning") != std::string::npos, digit == "0") << r.err;
    const Bytes record = Read("license.sig");
    EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "SIG" + digit);
    EXPECT_TRUE(Verifies(key, ToBytes(address), record)) << digit;
    EXPECT_FALSE(Verifies(key, ToBytes("http://updates.example.org"), record)) << digit;
  }
  const RunResult r = Run({"license", "--key", "authority.pem", "--authority", "1", "--out",
                           "l.sig", "updates.example.org"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace gantrell
