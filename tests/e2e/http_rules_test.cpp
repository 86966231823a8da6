// How every command treats HTTP: redirects, time limits, HTML instead of
// JSON, the protocol version, and the progress line on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/fake_service.h"
#include "harness/service_test.h"
#include "harness/terminal.h"
#include "harness/test_world.h"

namespace marvolin::test {
namespace {

class HTTPRules : public ServiceTest {
 protected:
  // "127.0.0.1:<port>" of a service.
  static std::string hostOf(const FakeService& s) {
    return s.url().substr(std::string("http://").size());
  }
};

// Redirects

TEST_F(HTTPRules, RedirectsChangeMethodAndBodyAsBrowsersDo) {
  const std::string data = R"({"a":1})";
  for (const std::string method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
    service.json(method, "/api/v2/final", "[1]");
  }
  service.json("GET", "/api/v2/final", "[1]");
  for (const int code : {301, 302, 303, 307, 308}) {
    for (const std::string method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
      SCOPED_TRACE(std::to_string(code) + " " + method);
      const std::string from = "/api/v2/r" + std::to_string(code);
      service.on(method, from, Reply::redirect("/api/v2/final", code));
      std::vector<std::string> args{"api", method, "/r" + std::to_string(code)};
      if (method != "GET") args.insert(args.end(), {"--data", data});
      expectRun(args, "[\n  1\n]\n");

      const auto seen = service.requests();
      ASSERT_GE(seen.size(), 2u);
      const RecordedRequest& first = seen[seen.size() - 2];
      const RecordedRequest& last = seen.back();
      EXPECT_EQ(first.target, from);
      EXPECT_EQ(last.target, "/api/v2/final");
      const bool keeps = code == 307 || code == 308;
      const bool withBody = keeps && method != "GET";
      EXPECT_EQ(last.method, keeps ? method : "GET");
      EXPECT_EQ(last.body, withBody ? data : "");
      EXPECT_EQ(last.header("Content-Type"), withBody ? "application/json" : "");
      EXPECT_EQ(last.header("Content-Length"), withBody ? std::to_string(data.size()) : "");
      EXPECT_EQ(last.header("Authorization"), "Bearer k");
    }
  }
}

TEST_F(HTTPRules, AtMostTenRedirectsInARow) {
  // hop0 -> hop1 -> ... -> hop10 (answers), hop11 redirects once more.
  for (int i = 0; i <= 11; ++i) {
    service.on(
        "GET", "/api/v2/hop" + std::to_string(i),
        i == 10 ? Reply{200, "[10]"} : Reply::redirect("/api/v2/hop" + std::to_string(i + 1), 302));
  }
  service.json("GET", "/api/v2/hop12", "[12]");
  expectRun({"api", "GET", "/hop0"}, "[\n  10\n]\n");
  EXPECT_EQ(service.requests().size(), 11u);
  const auto before = service.requests().size();
  service.on("GET", "/api/v2/hop10", Reply::redirect("/api/v2/hop11", 302));
  expectRun({"api", "GET", "/hop0"}, "", "fout: stopped after 10 redirects\n", 1);
  EXPECT_EQ(service.requests().size() - before, 11u) << "the first request and 10 redirects";
}

TEST_F(HTTPRules, KeyWithheldFromAnotherHostIsNamedInA401) {
  FakeService elsewhere;
  service.on("GET", "/api/v2/mailboxes", Reply::redirect(elsewhere.baseURL() + "/mailboxes", 307));
  elsewhere.json("GET", "/api/v2/mailboxes", R"({"message":"Unauthenticated."})", 401);
  expectRun({"mailboxes"}, "",
            "fout: HTTP 401: Unauthenticated. (API-key niet meegestuurd naar " + hostOf(elsewhere) +
                " na doorverwijzing)\n",
            1);
  EXPECT_FALSE(elsewhere.onlyRequest().hasHeader("Authorization"));

  // Another port is another host; the same host keeps the key and the plain message.
  service.on("GET", "/api/v2/home", Reply::redirect("/api/v2/denied", 302));
  service.json("GET", "/api/v2/denied", R"({"message":"Unauthenticated."})", 401);
  expectRun({"api", "GET", "/home"}, "", "fout: HTTP 401: Unauthenticated.\n", 1);
  EXPECT_EQ(service.requests().back().header("Authorization"), "Bearer k");
}

// Time limits

TEST_F(HTTPRules, TimeLimitSetting) {
  for (const std::string value : {"0", "86401", "abc", "1.5", "-3", " 5", "99999999999999999999"}) {
    world.setEnv("MARVOLIN_TIMEOUT", value);
    expectRun({"mailboxes"}, "", "fout: ongeldige MARVOLIN_TIMEOUT: \"" + value + "\"\n", 1);
  }
  EXPECT_TRUE(service.requests().empty());
  service.json("GET", "/api/v2/mailboxes", "[]");
  for (const std::string value : {"", "1", "86400"}) {
    world.setEnv("MARVOLIN_TIMEOUT", value);
    expectRun({"mailboxes", "--json"}, "[]\n");
  }
}

// Ten pieces a quarter of a second apart: two and a half seconds in all,
// never more than a quarter of a second without a byte.
std::vector<std::string> slowPieces(const std::string& last) {
  std::vector<std::string> pieces(9, std::string(" "));
  pieces.push_back(last);
  return pieces;
}

TEST_F(HTTPRules, FileTransfersMayTakeLongerThanTheLimitWhileBytesMove) {
  world.setEnv("MARVOLIN_TIMEOUT", "1");
  service.on("GET", "/api/v2/postal/P1/proof", Reply::trickle(slowPieces("%PDF-1.4"), 250));
  expectRun({"postal", "proof", "P1", "-o", "brief.pdf"}, "geschreven: brief.pdf (17 bytes)\n");
  EXPECT_EQ(world.readFile("brief.pdf"), "         %PDF-1.4");

  service.on("POST", "/api/v2/envelope", Reply::trickle(slowPieces(R"({"id":"E1"})"), 250, false));
  expectRun({"envelope", "create", "--mailbox", "M", "--name", "n", "--type", "C5", "--json"},
            "         {\"id\":\"E1\"}\n");

  // A plain API call keeps its limit on the whole exchange.
  service.on("GET", "/api/v2/mailboxes", Reply::trickle(slowPieces("[]"), 250));
  const RunResult r = world.run({"mailboxes"});
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("fout: Operation timed out after 10")) << r.err;
  EXPECT_EQ(r.status, 1);
}

TEST_F(HTTPRules, AStalledDownloadFails) {
  world.setEnv("MARVOLIN_TIMEOUT", "1");
  service.on("GET", "/api/v2/postal/P1/proof", Reply::trickle({"%PDF", "-1.4"}, 2500));
  world.writeFile("brief.pdf", "oud");
  expectRun({"postal", "proof", "P1", "-o", "brief.pdf"}, "",
            "fout: Operation timed out: no data moved for 1 seconds\n", 1);
  EXPECT_EQ(world.readFile("brief.pdf"), "oud");
}

// Every byte of a whole JSON value arrives, but not the chunk that ends the
// answer: it is no answer, and no download replaces the old file.
TEST_F(HTTPRules, AChunkedAnswerCutBeforeItsLastChunkFails) {
  service.on("GET", "/api/v2/cut", Reply::brokenChunked({R"({"a":)", "1}"}));
  world.writeFile("oud.json", "oud");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"api", "GET", "/cut"}, {"api", "GET", "/cut", "-o", "oud.json"}}) {
    expectRun(args, "", "fout: transfer closed with outstanding read data remaining\n", 1);
  }
  EXPECT_EQ(world.readFile("oud.json"), "oud");
}

TEST_F(HTTPRules, EveryRequestUsesHTTP11) {
  service.json("GET", "/api/v2/mailboxes", "[]");
  expectRun({"mailboxes", "--json"}, "[]\n");
  EXPECT_EQ(service.onlyRequest().version, "HTTP/1.1");
}

// HTML answers

TEST_F(HTTPRules, HTMLIsNotAnAnswer) {
  const std::string page = "<!DOCTYPE html>\n<html><head><title>Wifi</title></head></html>\n";
  const std::string refused =
      "fout: onverwacht antwoord: HTML in plaats van JSON (HTTP 200 van " + hostOf(service) + ")\n";
  service.on("GET", "/api/v2/mailboxes", Reply{200, page, "text/html"});
  service.on("GET", "/api/v2/envelope/E1", Reply{200, page, "application/json"});
  service.on("POST", "/api/v2/envelope", Reply{200, "  <HTML>hallo</HTML>", "text/plain"});
  expectRun({"mailboxes"}, "", refused, 1);
  expectRun({"envelope", "get", "E1"}, "", refused, 1);
  expectRun({"envelope", "create", "--mailbox", "M", "--name", "n", "--type", "C5"}, "", refused,
            1);
  // The raw call prints whatever came, as it always did.
  service.on("GET", "/api/v2/page", Reply{200, page, "text/html"});
  expectRun({"api", "GET", "/page"}, page + "\n");
}

// Only a 2xx answer is refused for being a page: a 3xx answer that is not
// followed (no Location, or 304) is printed as it came, as it always was.
TEST_F(HTTPRules, HTMLIsRefusedInA2xxAnswerOnly) {
  const std::string page = "<!DOCTYPE html>\n<html><head><title>Verhuisd</title></head></html>\n";
  for (const int status : {300, 302}) {
    SCOPED_TRACE(status);
    service.on("GET", "/api/v2/mailboxes", Reply{status, page, "text/html"});
    expectRun({"mailboxes"}, page + "\n");
    expectRun({"api", "GET", "/mailboxes"}, page + "\n");
  }
  service.on("GET", "/api/v2/mailboxes", Reply{304, "", "text/html"});
  expectRun({"mailboxes"}, "\n");
  expectRun({"api", "GET", "/mailboxes"}, "\n");
}

TEST_F(HTTPRules, HTMLErrorPagesShowTheirTitle) {
  struct Case {
    std::string body, contentType, message;
  };
  const Case cases[] = {
      {"<html><head><title>502 Bad\n   Gateway</title></head><body><h1>502</h1></body></html>",
       "text/html", "HTTP 502: 502 Bad Gateway"},
      {"<html>\n<body>\n  <h1>Fout   bij proxy</h1>\n</body>\n</html>\n",
       "text/html; charset=utf-8",
       "HTTP 502: <html> <body> <h1>Fout   bij proxy</h1> </body> </html>"},
      {"\n<!doctype HTML><title> Onderhoud </title>", "text/plain", "HTTP 502: Onderhoud"},
  };
  for (const Case& c : cases) {
    service.on("GET", "/api/v2/mailboxes", Reply{502, c.body, c.contentType});
    expectRun({"mailboxes"}, "", "fout: " + c.message + "\n", 1);
  }
}

// Progress

TEST_F(HTTPRules, ProgressOnATerminalOnly) {
  service.on("GET", "/api/v2/postal/P1/proof", Reply::trickle(slowPieces("%PDF-1.4"), 250));
  const TerminalRun t = runOnTerminal(world, {"postal", "proof", "P1", "-o", "brief.pdf"}, "", "");
  EXPECT_EQ(t.out, "geschreven: brief.pdf (17 bytes)\n");
  EXPECT_EQ(t.status, 0);
  EXPECT_TRUE(t.screen.starts_with("\rontvangen ")) << t.screen;
  EXPECT_NE(t.screen.find(" B van 17 B ("), std::string::npos) << t.screen;
  EXPECT_TRUE(t.screen.ends_with("\r\x1b[K")) << t.screen;

  service.on("POST", "/api/v2/envelope", Reply::trickle(slowPieces("{}"), 250));
  const TerminalRun up = runOnTerminal(
      world, {"envelope", "create", "--mailbox", "M", "--name", "n", "--type", "C5", "--json"}, "",
      "");
  EXPECT_EQ(up.out, "         {}\n");
  EXPECT_TRUE(up.screen.starts_with("\rverzonden ")) << up.screen;
  EXPECT_TRUE(up.screen.ends_with("\r\x1b[K")) << up.screen;

  // Through a pipe: not a byte more than before.
  expectRun({"postal", "proof", "P1", "-o", "brief.pdf"}, "geschreven: brief.pdf (17 bytes)\n");
}

// Ctrl-C while the line is shown: the line goes as at a normal end, before
// the program ends as the interrupt would have ended it.
TEST_F(HTTPRules, AnInterruptErasesTheProgressLine) {
  // A byte now and then, for longer than any test waits.
  service.on("GET", "/api/v2/postal/P1/proof",
             Reply::trickle(std::vector<std::string>(100000, "x"), 50));
  const TerminalRun t =
      runOnTerminal(world, {"postal", "proof", "P1", "-o", "brief.pdf"}, "ontvangen ", "\x03");
  ASSERT_TRUE(t.typed) << t.screen;
  EXPECT_EQ(t.status, 128 + 2);  // SIGINT
  EXPECT_EQ(t.out, "");
  EXPECT_TRUE(t.screen.starts_with("\rontvangen ")) << t.screen;
  EXPECT_TRUE(t.screen.ends_with("\r\x1b[K")) << t.screen;
  EXPECT_FALSE(world.exists("brief.pdf"));
}

}  // namespace
}  // namespace marvolin::test
