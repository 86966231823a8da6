// scripts/release.sh: the public key it prints is the one its signatures
// verify with, the feed it writes describes the executable exactly, and it
// refuses what would publish a broken release.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness/process.h"
#include "harness/test_world.h"
#include "platform/sha256.h"

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The script of the source tree (named by the build: __FILE__ may be a
// relative or remapped path).
const fs::path kScript = MARVOLIN_RELEASE_SCRIPT;

// Bytes of a made-up executable, with a NUL and bytes above 0x7f in it.
const std::string kProgram =
    "\x7f"
    "ELF marvolin v0.3.0\0\x01\xfe\xff\n"s;

class ReleaseScript : public ::testing::Test {
 protected:
  // Runs the script in the working folder; `path` replaces $PATH.
  RunResult script(const std::vector<std::string>& args, const std::string& path = "") const {
    RunOptions options;
    options.args = {kScript.string()};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.env = world.env();
    if (!path.empty()) options.env["PATH"] = path;
    options.workDir = world.workDir();
    return runProcess("/bin/bash", options);
  }

  RunResult openssl(const std::vector<std::string>& args) const {
    RunOptions options;
    options.args = {"openssl"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.env = world.env();
    options.workDir = world.workDir();
    return runProcess("/usr/bin/env", options);
  }

  // Makes a key in "sleutels" and returns the public key the script printed.
  std::string makeKey() const {
    const RunResult r = script({"key", "sleutels"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string prefix = "publieke sleutel: ";
    if (r.out.rfind(prefix, 0) != 0) {
      ADD_FAILURE() << r.out;
      return "";
    }
    return r.out.substr(prefix.size(), r.out.find('\n') - prefix.size());
  }

  // Whether the base64 `signature` of `program` verifies with the base64
  // public key `publicKey`, checked by openssl alone.
  bool verifies(const std::string& program, const std::string& signature,
                const std::string& publicKey) const {
    world.writeFile("sig.b64", signature);
    world.writeFile("pub.b64", publicKey);
    EXPECT_EQ(openssl({"base64", "-d", "-A", "-in", "sig.b64", "-out", "sig.bin"}).status, 0);
    EXPECT_EQ(openssl({"base64", "-d", "-A", "-in", "pub.b64", "-out", "pub.raw"}).status, 0);
    // The DER form of an Ed25519 public key: a fixed 12-byte header, then the key.
    world.writeFile("pub.der", std::string("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12) +
                                   world.readFile("pub.raw"));
    const RunResult r = openssl({"pkeyutl", "-verify", "-pubin", "-keyform", "DER", "-inkey",
                                 "pub.der", "-rawin", "-in", program, "-sigfile", "sig.bin"});
    EXPECT_TRUE(r.status == 0 || r.out.find("Signature Verification Failure") != std::string::npos)
        << r.out << r.err;
    return r.status == 0;
  }

  TestWorld world;
};

TEST_F(ReleaseScript, KeySignsAFeedThatVerifiesWithThePrintedKey) {
  const std::string publicKey = makeKey();
  ASSERT_EQ(publicKey.size(), 44u);
  EXPECT_EQ(script({"public", "sleutels/release-key.pem"}).out,
            "publieke sleutel: " + publicKey +
                "\nleg hem vast in het programma met:\n"
                "  cmake --preset program -DMARVOLIN_UPDATE_PUBLIC_KEY=" +
                publicKey + " && cmake --build --preset program\n");
  EXPECT_EQ(fs::status(world.workDir() / "sleutels/release-key.pem").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  world.writeFile("marvolin", kProgram);
  const RunResult sign = script({"sign", "-o", "latest.json", "sleutels/release-key.pem",
                                 "marvolin", "v0.3.0", "https://download.example.nl/"});
  ASSERT_EQ(sign.status, 0) << sign.err;
  EXPECT_EQ(sign.out, "");

  const std::string sigFile = world.readFile("marvolin.sig");
  ASSERT_EQ(sigFile.size(), 89u) << sigFile;  // 64 bytes in base64, and a line break
  ASSERT_EQ(sigFile.back(), '\n');
  const std::string signature = sigFile.substr(0, 88);
  const std::string site = "https://download.example.nl";
  EXPECT_EQ(
      nlohmann::json::parse(world.readFile("latest.json")),
      (nlohmann::json{
          {"version", "v0.3.0"},
          {"base_url", site},
          {"downloads", {{"linux-amd64", site + "/downloads/marvolin-cli-v0.3.0-linux-amd64"}}},
          {"sha256", {{"linux-amd64", sha256Hex(kProgram)}}},
          {"signatures", {{"linux-amd64", signature}}}}));

  EXPECT_TRUE(verifies("marvolin", signature, publicKey));
  std::string tampered = kProgram;
  tampered[5] = static_cast<char>(tampered[5] ^ 0x01);
  world.writeFile("tampered", tampered);
  EXPECT_FALSE(verifies("tampered", signature, publicKey));
  // A key made later is another key.
  EXPECT_EQ(script({"key", "ander"}).status, 0);
  const std::string otherKey = script({"public", "ander/release-key.pem"}).out.substr(18, 44);
  EXPECT_FALSE(verifies("marvolin", signature, otherKey));

  // Without -o the feed goes to standard output; a windows download ends in .exe.
  const RunResult windows = script({"sign", "sleutels/release-key.pem", "marvolin", "v0.3.0",
                                    "http://127.0.0.1:8765", "windows-amd64"});
  ASSERT_EQ(windows.status, 0) << windows.err;
  const auto feed = nlohmann::json::parse(windows.out);
  EXPECT_EQ(
      feed["downloads"],
      (nlohmann::json{{"windows-amd64",
                       "http://127.0.0.1:8765/downloads/marvolin-cli-v0.3.0-windows-amd64.exe"}}));
  EXPECT_EQ(feed["signatures"]["windows-amd64"], signature);  // Ed25519 signs deterministically
}

TEST_F(ReleaseScript, RefusesAndWritesNothing) {
  makeKey();
  const std::string key = world.readFile("sleutels/release-key.pem");
  world.writeFile("marvolin", kProgram);
  ASSERT_EQ(openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                     "ec.pem"})
                .status,
            0);
  world.writeFile("kapot.pem", "-----BEGIN PRIVATE KEY-----\nxyz\n-----END PRIVATE KEY-----\n");

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the first line of standard error
  };
  const std::string k = "sleutels/release-key.pem";
  const Case cases[] = {
      {{"key", "sleutels"},
       1,
       "release.sh: sleutels/release-key.pem bestaat al; ik overschrijf geen sleutel"},
      {{"sign", "-o", "out.json", "ec.pem", "marvolin", "v1", "http://x"},
       1,
       "release.sh: ec.pem is geen Ed25519-privésleutel"},
      {{"sign", "-o", "out.json", "kapot.pem", "marvolin", "v1", "http://x"},
       1,
       "release.sh: kapot.pem is geen leesbare privésleutel"},
      {{"sign", "-o", "out.json", "geen.pem", "marvolin", "v1", "http://x"},
       1,
       "release.sh: kan de sleutel geen.pem niet lezen"},
      {{"sign", "-o", "out.json", k, "ontbreekt", "v1", "http://x"},
       1,
       "release.sh: kan het programma ontbreekt niet lezen"},
      {{"sign", "-o", "out.json", k, "marvolin", "v1\"", "http://x"},
       1,
       "release.sh: ongeldige versie: 'v1\"' (letters, cijfers en . _ + - toegestaan, bijv. "
       "v0.2.0)"},
      {{"sign", "-o", "out.json", k, "marvolin", "v1", "ftp://x"},
       1,
       "release.sh: ongeldige site: 'ftp://x' (verwacht http://… of https://…)"},
      {{"sign", "-o", "out.json", k, "marvolin", "v1", "http://x", "Linux"},
       1,
       "release.sh: ongeldige platformsleutel: 'Linux' (bijv. linux-amd64)"},
      {{"sign", "-o", "out.json", k, "marvolin", "v1"},
       2,
       "release.sh: sign verwacht SLEUTEL.pem PROGRAMMA VERSIE SITE [PLATFORM]"},
      {{"publiceer"}, 2, "release.sh: onbekende opdracht: publiceer"},
  };
  for (const Case& c : cases) {
    const RunResult r = script(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(world.readFile("sleutels/release-key.pem"), key);
  EXPECT_FALSE(world.exists("out.json"));
  EXPECT_FALSE(world.exists("marvolin.sig"));

  const RunResult noOpenssl = script({"sign", k, "marvolin", "v1", "http://x"}, "/nonexistent");
  EXPECT_EQ(noOpenssl.status, 1);
  EXPECT_EQ(noOpenssl.err,
            "release.sh: het programma openssl ontbreekt; installeer het (Debian: apt-get install "
            "openssl, of scripts/deps.sh)\n");
}

}  // namespace
}  // namespace marvolin::test
