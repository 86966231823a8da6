// The real program against the real marvolin-sandbox process: one whole
// session as a user would run it, and the sandbox's refusals in the service's
// error shape.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/test_world.h"

extern char** environ;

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

// The marvolin-sandbox executable running on a free port of 127.0.0.1; it is
// killed when the object goes.
class ServiceProcess {
 public:
  explicit ServiceProcess(const std::string& key, const std::vector<std::string>& extra = {}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = {MARVOLIN_SANDBOX_BINARY, "--port", "0", "--key", key};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int failed =
        posix_spawn(&pid_, MARVOLIN_SANDBOX_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed != 0) {
      ::close(fds[0]);
      throw std::runtime_error("cannot start " MARVOLIN_SANDBOX_BINARY);
    }
    // The sandbox writes its port on standard output once it listens.
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    port_ = line;
  }
  ~ServiceProcess() {
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  std::string baseURL() const { return "http://127.0.0.1:" + port_ + "/api/v2"; }
  const std::string& port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::string port_;
};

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

  ServiceProcess service;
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

  const std::string row = uuid + "  SB1001      factuur-42  Brief  ";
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
    ServiceProcess first(kKey, {"--state", state});
    world.setEnv("MARVOLIN_BASE_URL", first.baseURL());
    uuid = nlohmann::json::parse(
        ok({"postal", "create", "--file", "brief.pdf", "--envelope", kEnvelope, "--json"}))["uuid"];
  }
  ServiceProcess second(kKey, {"--state", state});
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
      {{"postal", "create", "--file", "brief.pdf"},
       "fout: HTTP 422: Ongeldige invoer (envelope: is verplicht)\n"},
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
       "NL_FAST, NL_STANDARD)\n"},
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

}  // namespace
}  // namespace marvolin::test
