// The operations on one letter ("postal get", "logs", "cancel", "delete",
// "proof", "document", "v1-uuid") against the fake service.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness/fake_service.h"
#include "harness/service_test.h"
#include "harness/test_world.h"

namespace marvolin::test {
namespace {

// The message expected whenever the words parse but no API key can be found; the last two usage
// cases below end with it.
const std::string kNoKey =
    "geen API-key gevonden; run 'marvolin auth login' of zet $MARVOLIN_API_KEY";

// All setup comes from ServiceTest; these tests use its `world`, which runs the command, and its
// shared fake `service`.
class PostalOps : public ServiceTest {};

TEST_F(PostalOps, RequestsAndTheirAnswers) {
  // Each case holds the command words, the one request they must produce and the body that request
  // must carry.
  struct requestCase {
    std::vector<std::string> args;
    std::string method;
    std::string target;
    std::optional<std::string> body;  // none: no body and no Content-Type
  };
  // The targets show each identifier percent-encoded as a single path segment: space becomes %20,
  // "/" %2F, "?" %3F and ";" %3B, while "." is left as is.
  const requestCase cases[] = {
      {{"postal", "get", "p1"}, "GET", "/api/v2/postal/p1", std::nullopt},
      // Identifiers are one path segment each; ".." is sent as it is.
      {{"postal", "get", "a b/c?d;e"}, "GET", "/api/v2/postal/a%20b%2Fc%3Fd%3Be", std::nullopt},
      {{"postal", "get", ".."}, "GET", "/api/v2/postal/..", std::nullopt},
      // The word after the subcommand is the UUID, whatever it looks like.
      {{"postal", "get", "--json"}, "GET", "/api/v2/postal/--json", std::nullopt},
      {{"postal", "logs", "p1", "extra", "--json"}, "GET", "/api/v2/postal/p1/logs", std::nullopt},
      {{"postal", "logs", ".."}, "GET", "/api/v2/postal/../logs", std::nullopt},
      {{"postal", "cancel", "p/1"},
       "POST",
       "/api/v2/postal/p%2F1/status",
       R"({"action":"cancel"})"},
      {{"postal", "delete", "p 1"}, "DELETE", "/api/v2/postal/p%201", std::nullopt},
      {{"postal", "v1-uuid", "M X", "12/3"},
       "GET",
       "/api/v2/postal/v1-to-v2-uuid/M%20X/12%2F3",
       std::nullopt},
  };
  // Each case gets its own FakeService, reached through MARVOLIN_BASE_URL, so the request checks
  // see only that case's traffic.
  for (const requestCase& c : cases) {
    FakeService fresh;
    world.setEnv("MARVOLIN_BASE_URL", fresh.baseURL());
    // The reply is compact JSON; the expected output re-indents it with two spaces per level,
    // which shows the default output is pretty-printed.
    fresh.on(c.method, c.target, Reply{200, R"({"ok":[1,{}]})"});
    const RunResult r = world.run(c.args);
    EXPECT_EQ(r.out, "{\n  \"ok\": [\n    1,\n    {}\n  ]\n}\n") << c.target;
    EXPECT_EQ(r.err, "") << c.target;
    EXPECT_EQ(r.status, 0) << c.target;
    // The single recorded request must match the case's method and target; its body and
    // Content-Type are checked next.
    const RecordedRequest request = fresh.expectOnlyRequest(c.method, c.target);
    EXPECT_EQ(request.body, c.body.value_or(""));
    // Content-Type is "application/json" exactly when a body is expected, and empty otherwise.
    EXPECT_EQ(request.header("Content-Type"), c.body ? "application/json" : "") << c.target;
  }
}

// With --json the answer is printed as received plus a newline, not re-indented as in the first
// test.
TEST_F(PostalOps, RawAnswersWithJSON) {
  service.json("POST", "/api/v2/postal/p1/status", R"({"status":"cancelled"})");
  const RunResult r = world.run({"postal", "cancel", "p1", "--json"});
  EXPECT_EQ(r.out, "{\"status\":\"cancelled\"}\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(PostalOps, TheServicesComplaintEndsTheCommand) {
  // A 409 carrying a "message" field: its text goes into the error line, stdout stays empty and
  // the exit status is 1.
  service.json("DELETE", "/api/v2/postal/p1", R"({"message":"Al verzonden"})", 409);
  const RunResult r = world.run({"postal", "delete", "p1"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "fout: HTTP 409: Al verzonden\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(PostalOps, DownloadsWithDefaultAndGivenNames) {
  // Each case holds the command words, the download path that must be requested and the file that
  // must be written.
  struct downloadCase {
    std::vector<std::string> args;
    std::string target;
    std::string file;
  };
  // The default name is "<UUID>-proof.pdf" or "<UUID>-document.pdf"; -o replaces it, and an empty
  // "-o=" falls back to the default; "../a\\b" turns each "/" and "\" into "_" in the name, giving
  // ".._a_b", while the URL encodes them as %2F and %5C.
  const downloadCase cases[] = {
      {{"postal", "proof", "abc"}, "/api/v2/postal/abc/proof", "abc-proof.pdf"},
      {{"postal", "document", "abc", "--json"}, "/api/v2/postal/abc/document", "abc-document.pdf"},
      // A "/" or "\" in the UUID never leads out of the working folder.
      {{"postal", "proof", "../a\\b"}, "/api/v2/postal/..%2Fa%5Cb/proof", ".._a_b-proof.pdf"},
      {{"postal", "document", "a b", "-o", "brief.pdf"},
       "/api/v2/postal/a%20b/document",
       "brief.pdf"},
      {{"postal", "proof", "abc", "-o="}, "/api/v2/postal/abc/proof", "abc-proof.pdf"},
  };
  // The explicit length keeps all six bytes; without it the literal would stop at the NUL after 4
  // bytes, and the NUL and 0xFF make any text handling of the body show in the file comparison.
  const std::string pdf("%PDF\0\xff", 6);
  for (const downloadCase& c : cases) {
    FakeService fresh;
    world.setEnv("MARVOLIN_BASE_URL", fresh.baseURL());
    fresh.on("GET", c.target, Reply{200, pdf, "application/pdf"});
    const RunResult r = world.run(c.args);
    // The report gives the name used and the byte count written, 6 for this body.
    EXPECT_EQ(r.out, "geschreven: " + c.file + " (6 bytes)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(world.readFile(c.file), pdf) << c.file;
    EXPECT_EQ(fresh.onlyRequest().target, c.target);
  }
}

// No route is registered on the shared service, so it answers 404 "geen route"; the failed command
// must leave no proof file behind.
TEST_F(PostalOps, AFailedDownloadCreatesNoFile) {
  const RunResult r = world.run({"postal", "proof", "abc"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "fout: HTTP 404: geen route\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(world.exists("abc-proof.pdf"));
}

// Cases cover missing words, subcommand names matched exactly ("Get" and "get " are unknown), and
// runs whose words parse but then find no key.
TEST_F(PostalOps, UsageErrorsSendNothing) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"postal", "get"}, "gebruik: marvolin postal get <UUID>"},
      {{"postal", "logs"}, "gebruik: marvolin postal logs <UUID>"},
      {{"postal", "cancel"}, "gebruik: marvolin postal cancel <UUID>"},
      {{"postal", "delete"}, "gebruik: marvolin postal delete <UUID>"},
      {{"postal", "proof"}, "gebruik: marvolin postal proof <UUID> [-o out.pdf]"},
      {{"postal", "document"}, "gebruik: marvolin postal document <UUID> [-o out.pdf]"},
      {{"postal", "v1-uuid"}, "gebruik: marvolin postal v1-uuid <MAILBOX_CODE> <LETTER_ID>"},
      {{"postal", "v1-uuid", "ZKWT"},
       "gebruik: marvolin postal v1-uuid <MAILBOX_CODE> <LETTER_ID>"},
      {{"postal", "Get", "p1"}, "onbekend postal-subcommando: Get"},
      {{"postal", "get ", "p1"}, "onbekend postal-subcommando: get "},
      // The key is looked up only after the words are taken.
      {{"postal", "get", "p1", "--api-key="}, kNoKey},
      {{"postal", "proof", "p1", "-o", "x.pdf"}, kNoKey},
  };
  // With the key removed, the usage cases must still report usage text, so the words are checked
  // before the key is looked up.
  world.unsetEnv("MARVOLIN_API_KEY");
  for (const auto& [args, message] : cases) {
    const RunResult r = world.run(args);
    EXPECT_EQ(r.out, "") << message;
    EXPECT_EQ(r.err, "fout: " + message + "\n");
    EXPECT_EQ(r.status, 1) << message;
  }
  // No case may reach the service, and the proof case with -o x.pdf must not create its output
  // file.
  EXPECT_TRUE(service.requests().empty());
  EXPECT_FALSE(world.exists("x.pdf"));
}

// A bare -o at the end fails while parsing flags: the message and the flag list go to stderr and
// the status is 2, not the 1 of other failures.
TEST_F(PostalOps, AnOutputOptionWithoutValueDoesNotParse) {
  const RunResult r = world.run({"postal", "proof", "abc", "-o"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "flag needs an argument: -o\n"
            "Flags voor 'marvolin postal proof':\n"
            "  -api-key string\n    \tAPI-key voor deze aanroep\n"
            "  -base-url string\n    \talternatieve API-basis-URL\n"
            "  -json\n    \truwe JSON-uitvoer\n"
            "  -o string\n    \tuitvoerbestand\n"
            "  -verbose\n    \tHTTP-requests tonen\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace marvolin::test
