// The real program against the real marvolin-sandbox process: one whole
// session as a user would run it, and the sandbox's refusals in the service's
// error shape.
#include <gtest/gtest.h>

#include <httplib.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness/process.h"
#include "harness/sandbox_process.h"
#include "harness/test_world.h"
#include "platform/sha256.h"

namespace marvolin::test {
namespace {

const std::string kKey = "sessie-sleutel";
const std::string kEnvelope = "11111111-1111-4111-8111-111111111111";

// A minimal one-page PDF file.
const std::string kLetter =
    "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>\nendobj\n"
    "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

class SandboxSession : public ::testing::Test {
 protected:
  SandboxSession() : service(kKey) {
    world.setEnv("MARVOLIN_BASE_URL", service.baseURL());
    world.setEnv("MARVOLIN_API_KEY", kKey);
    world.setEnv("MARVOLIN_MAILBOX", "ZKWT");
    world.writeFile("brief.pdf", kLetter);
  }

  // Runs the program, expecting success and nothing on standard error.
  std::string ok(const std::vector<std::string>& args) const {
    const RunResult r = world.run(args);
    EXPECT_EQ(r.err, "") << args[0];
    EXPECT_EQ(r.status, 0) << args[0];
    return r.out;
  }

  SandboxProcess service;
  TestWorld world;
};

TEST_F(SandboxSession, PriceSendListProofCancel) {
  ASSERT_FALSE(service.port().empty());
  // 1 page, black, standard shipping: 0.95 + 0.08.
  const auto price = nlohmann::json::parse(
      ok({"postal", "calculate", "--envelope", kEnvelope, "--pages", "1", "--json"}));
  EXPECT_EQ(price["price"], 1.03);
  EXPECT_EQ(nlohmann::json::parse(
                ok({"postal", "calculate", "--envelope", kEnvelope, "--pages", "3", "--shipping",
                    "NL_FAST", "--print", "COLOR", "--amount", "2", "--json"}))["price"],
            4.1);

  const auto letter =
      nlohmann::json::parse(ok({"postal", "create", "--file", "brief.pdf", "--envelope", kEnvelope,
                                "--reference", "factuur-42", "--json"}));
  const std::string uuid = letter["uuid"];
  EXPECT_EQ(letter["status"], (nlohmann::json{{"code", 100}, {"name", "Aangemaakt"}}));
  EXPECT_EQ(letter["price"], price["price"]);

  const std::string row = uuid + "  SB1001      factuur-42  outbound_letter  ";
  const std::string postals = ok({"postals"});
  EXPECT_NE(postals.find(row + "100 Aangemaakt\n"), std::string::npos) << postals;
  EXPECT_NE(postals.find("\n1 poststuk(ken) in mailbox ZKWT\n"), std::string::npos) << postals;

  // The balance of 250.00 went down by the price.
  EXPECT_NE(ok({"mailboxes"}).find("ZKWT  Zandbak           € 248,97    € 248,97  ja\n"),
            std::string::npos);

  const std::string proofLine = ok({"postal", "proof", uuid});
  const std::string proof = world.readFile(uuid + "-proof.pdf");
  EXPECT_EQ(proofLine,
            "geschreven: " + uuid + "-proof.pdf (" + std::to_string(proof.size()) + " bytes)\n");
  EXPECT_EQ(proof.substr(0, 5), "%PDF-");
  ok({"postal", "document", uuid, "-o", "terug.pdf"});
  EXPECT_EQ(world.readFile("terug.pdf"), kLetter);

  const auto cancelled = nlohmann::json::parse(ok({"postal", "cancel", uuid, "--json"}));
  EXPECT_EQ(cancelled["status"]["code"], 910);
  EXPECT_NE(ok({"postals"}).find(row + "910 Geannuleerd\n"), std::string::npos);
  // Cancelling gives the money back; a second cancel is refused.
  EXPECT_NE(ok({"mailboxes"}).find("ZKWT  Zandbak           € 250,00"), std::string::npos);
  EXPECT_EQ(world.run({"postal", "cancel", uuid}).err,
            "fout: HTTP 422: Ongeldige invoer (action: de brief is al geannuleerd)\n");

  ok({"postal", "delete", uuid});
  EXPECT_EQ(ok({"postals"}), "geen post gevonden in mailbox ZKWT\n");
}

// With --state, what one sandbox process did is there for the next one.
TEST_F(SandboxSession, StateFileCarriesLettersToTheNextProcess) {
  const std::string state = (world.root() / "state.json").string();
  std::string uuid;
  {
    SandboxProcess first(kKey, {"--state", state});
    world.setEnv("MARVOLIN_BASE_URL", first.baseURL());
    uuid = nlohmann::json::parse(
        ok({"postal", "create", "--file", "brief.pdf", "--envelope", kEnvelope, "--json"}))["uuid"];
  }
  SandboxProcess second(kKey, {"--state", state});
  world.setEnv("MARVOLIN_BASE_URL", second.baseURL());
  EXPECT_NE(ok({"postals"}).find(uuid + "  SB1001"), std::string::npos);
  EXPECT_NE(ok({"mailboxes"}).find("€ 248,97"), std::string::npos);
  ok({"postal", "document", uuid, "-o", "terug.pdf"});
  EXPECT_EQ(world.readFile("terug.pdf"), kLetter);
  // The next letter gets the next number.
  EXPECT_EQ(nlohmann::json::parse(ok({"postal", "create", "--file", "brief.pdf", "--envelope",
                                      kEnvelope, "--json"}))["reference"],
            "SB1002");
}

// What the program's help suggests is what the sandbox takes: a letter
// without an envelope goes in the mailbox's first one.
TEST_F(SandboxSession, SuggestedValuesAndTheDefaultEnvelopeAreAccepted) {
  const auto letter = nlohmann::json::parse(
      ok({"postal", "create", "--file", "brief.pdf", "--shipping", "NL_REGISTERED", "--paper",
          "A4_90", "--type", "outbound_letter", "--json"}));
  EXPECT_EQ(letter["envelope"], kEnvelope);
  EXPECT_EQ(letter["shipping"], "NL_REGISTERED");
  EXPECT_EQ(letter["paper_type"], "A4_90");
  // 8.95 for registered mail and 0.08 for one black page.
  EXPECT_EQ(letter["price"], 9.03);
  EXPECT_NE(ok({"postals", "--type", "outbound_letter"}).find(letter["uuid"].get<std::string>()),
            std::string::npos);
}

TEST_F(SandboxSession, DraftCostsNothingAndHasNoProof) {
  const auto draft = nlohmann::json::parse(ok(
      {"postal", "create", "--file", "brief.pdf", "--envelope", kEnvelope, "--draft", "--json"}));
  EXPECT_EQ(draft["status"]["name"], "Concept");
  EXPECT_NE(ok({"mailboxes"}).find("€ 250,00    € 250,00  ja\n"), std::string::npos);
  const RunResult r = world.run({"postal", "proof", draft["uuid"]});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("fout: HTTP 404: ", 0), 0u) << r.err;
}

TEST_F(SandboxSession, RefusalsUseTheErrorBody) {
  world.writeFile("tekst.pdf", "geen pdf");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"mailboxes", "--api-key", "fout"},
       "fout: HTTP 401: Niet geauthenticeerd: geef een geldige API-sleutel mee\n"},
      // ADM7 has no envelope to default to.
      {{"postal", "create", "--file", "brief.pdf", "--mailbox", "ADM7"},
       "fout: HTTP 422: Ongeldige invoer (envelope: is verplicht)\n"},
      {{"postal", "create", "--file", "brief.pdf", "--paper", "A3"},
       "fout: HTTP 422: Ongeldige invoer (paper_type: moet een van deze zijn: A4_80, A4_90, "
       "A4_120)\n"},
      {{"postal", "create", "--file", "tekst.pdf", "--envelope", "onbekend"},
       "fout: HTTP 422: Ongeldige invoer (documents.0.content: is geen PDF-bestand | envelope: "
       "onbekende envelop)\n"},
      {{"postal", "create", "--envelope", kEnvelope, "--data", R"({"documents":[]})"},
       "fout: HTTP 422: Ongeldige invoer (documents: minstens één document is verplicht)\n"},
      {{"postal", "create", "--envelope", kEnvelope, "--data",
        R"({"documents":[{"content":"%%%"}]})"},
       "fout: HTTP 422: Ongeldige invoer (documents.0.content: is geen geldige base64)\n"},
      {{"postal", "calculate", "--envelope", kEnvelope, "--pages", "1", "--shipping", "PIGEON"},
       "fout: HTTP 422: Ongeldige invoer (shipping: moet een van deze zijn: INTERNATIONAL, "
       "NL_FAST, NL_REGISTERED, NL_STANDARD)\n"},
      {{"postal", "get", "onbekend"}, "fout: HTTP 404: Brief onbekend niet gevonden\n"},
      {{"mailbox", "get", "NOPE"}, "fout: HTTP 404: Mailbox NOPE niet gevonden\n"},
      {{"api", "GET", "/bestaat/niet"}, "fout: HTTP 404: Pad niet gevonden\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = world.run(c.args);
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.status, 1) << c.args[0];
  }
}

TEST_F(SandboxSession, CataloguesLookupsAndReleaseFeed) {
  EXPECT_EQ(ok({"tags"}).find("UUID"), 0u);
  const auto tag =
      nlohmann::json::parse(ok({"tag", "create", "--name", "nieuw", "--color", "green", "--json"}));
  EXPECT_NE(ok({"tags"}).find(tag["uuid"].get<std::string>() + "  nieuw"), std::string::npos);
  EXPECT_NE(ok({"products"}).find("FOLDER-A5"), std::string::npos);
  EXPECT_NE(ok({"address", "validate", "--postal-code", "3316GZ", "--house-number", "30"})
                .find("\"street\": \"Voorbeeldlaan\""),
            std::string::npos);
  EXPECT_NE(ok({"track", "INV-1234", "NL", "3316GZ"}).find("\"status\": \"Bezorgd\""),
            std::string::npos);
  EXPECT_NE(
      ok({"fulfillment", "create", "--data", R"({"items":[1]})"}).find("\"status\": \"ontvangen\""),
      std::string::npos);
  const auto envelope = nlohmann::json::parse(
      ok({"envelope", "create", "--name", "Eigen", "--type", "C5", "--json"}));
  ok({"envelope", "pdf", envelope["uuid"], "-o", "env.pdf"});
  EXPECT_EQ(world.readFile("env.pdf").substr(0, 5), "%PDF-");
  ok({"envelope", "delete", envelope["uuid"]});
  EXPECT_EQ(world.run({"envelope", "get", envelope["uuid"]}).status, 1);

  const RunResult update =
      world.run({"update", "--check", "--site", "http://127.0.0.1:" + service.port()});
  EXPECT_EQ(update.status, 0) << update.err;
  EXPECT_NE(update.out.find("v0.2.0"), std::string::npos) << update.out;
}

// Runs scripts/release.sh with these words in the world's working folder.
RunResult releaseScript(const TestWorld& world, const std::vector<std::string>& args) {
  const std::filesystem::path script = MARVOLIN_RELEASE_SCRIPT;
  RunOptions options;
  options.args = {script.string()};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = world.env();
  options.workDir = world.workDir();
  return runProcess("/bin/bash", options);
}

// The feed a sandbox on `port` serves for a release file with this hash and,
// unless empty, this signature.
nlohmann::json releaseFeed(const std::string& port, const std::string& hash,
                           const std::string& signature) {
  const std::string site = "http://127.0.0.1:" + port;
  nlohmann::json feed = {{"version", "v0.3.0"}, {"base_url", site}};
  for (const std::string platform :
       {"linux-amd64", "linux-arm64", "darwin-amd64", "darwin-arm64", "windows-amd64"}) {
    feed["downloads"][platform] = site + "/downloads/marvolin-cli-v0.3.0-" + platform +
                                  (platform == "windows-amd64" ? ".exe" : "");
    feed["sha256"][platform] = hash;
    if (!signature.empty()) feed["signatures"][platform] = signature;
  }
  return feed;
}

// A release signed by scripts/release.sh: the feed announces its SHA-256 and
// signature for every platform, and every download name serves its bytes.
TEST_F(SandboxSession, ServesASignedRelease) {
  const std::string program = std::string("nieuw programma\0\xff", 17);
  const std::string file = world.writeFile("marvolin", program).string();
  ASSERT_EQ(releaseScript(world, {"key", "sleutels"}).status, 0);
  const RunResult sign =
      releaseScript(world, {"sign", "-o", "latest.json", "sleutels/release-key.pem", "marvolin",
                            "v0.3.0", "http://127.0.0.1"});
  ASSERT_EQ(sign.status, 0) << sign.err;
  std::string signature = world.readFile("marvolin.sig");
  ASSERT_EQ(signature.size(), 89u);
  signature.pop_back();  // the line break

  SandboxProcess signedRelease(kKey, {"--release-version", "v0.3.0", "--release-file", file,
                                      "--release-signature", file + ".sig"});
  ASSERT_FALSE(signedRelease.port().empty());
  httplib::Client client("127.0.0.1", std::stoi(signedRelease.port()));
  const auto feed = client.Get("/latest.json");
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->status, 200);
  EXPECT_EQ(nlohmann::json::parse(feed->body),
            releaseFeed(signedRelease.port(), sha256Hex(program), signature));
  for (const char* name : {"/downloads/marvolin-cli-v0.3.0-linux-amd64",
                           "/downloads/marvolin-cli-v0.3.0-windows-amd64.exe"}) {
    const auto download = client.Get(name);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    EXPECT_EQ(download->body, program) << name;
  }

  // Without a signature the feed still gives the hash.
  SandboxProcess unsignedRelease(kKey, {"--release-version", "v0.3.0", "--release-file", file});
  ASSERT_FALSE(unsignedRelease.port().empty());
  const auto plainFeed =
      httplib::Client("127.0.0.1", std::stoi(unsignedRelease.port())).Get("/latest.json");
  ASSERT_TRUE(plainFeed);
  EXPECT_EQ(nlohmann::json::parse(plainFeed->body),
            releaseFeed(unsignedRelease.port(), sha256Hex(program), ""));
}

// What cannot be announced as a release is refused before the sandbox listens.
TEST_F(SandboxSession, RefusesABrokenRelease) {
  const std::string file = world.writeFile("marvolin", "programma").string();
  const std::string pem =
      world
          .writeFile("sleutel.pem", "-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----\n")
          .string();
  const std::string raw = world.writeFile("raw.sig", std::string(64, '\xff')).string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the first line of standard error
  };
  const Case cases[] = {
      {{"--release-signature", raw},
       2,
       "marvolin-sandbox: --release-signature heeft --release-file nodig"},
      {{"--release-file", file, "--release-signature", pem},
       1,
       "marvolin-sandbox: " + pem + " bevat geen base64-handtekening op één regel"},
      {{"--release-file", file, "--release-signature", raw},
       1,
       "marvolin-sandbox: " + raw + " bevat geen base64-handtekening op één regel"},
      {{"--release-file", file + ".ontbreekt"},
       1,
       "marvolin-sandbox: kan " + file + ".ontbreekt niet lezen"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.args = {"--port", "0"};
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    options.env = world.env();
    const RunResult r = runProcess(MARVOLIN_SANDBOX_BINARY, options);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace marvolin::test
