// The commands "address validate", "track", "fulfillment create" and "api":
// the exact requests they send and what they print.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/fake_service.h"
#include "harness/loopback_listener.h"
#include "harness/service_test.h"
#include "harness/test_world.h"

namespace marvolin::test {
namespace {

// The usage line printed when the "address" word is missing, unknown or written with other
// capitals ("Validate" is refused just like "check").
const std::string kAddressUsage =
    "gebruik: marvolin address validate --postal-code 1234AB --house-number 1 [--addition A]";
// Printed when fewer than three words follow "track"; more than three is no usage error.
const std::string kTrackUsage =
    "gebruik: marvolin track <REFERENTIE> <LAND> <POSTCODE>   bv: marvolin track INV-1234 NL "
    "3316GZ";
const std::string kFulfillmentUsage =
    "gebruik: marvolin fulfillment create --data '<json>' | --data @order.json";
const std::string kAPIUsage =
    "gebruik: marvolin api <GET|POST|DELETE|PUT|PATCH> </pad> [--data JSON|@file] [-o out]";
const std::string kNoMailbox =
    "geen mailbox opgegeven; gebruik --mailbox of 'marvolin config set mailbox <CODE>'";
// Only the prefix is fixed; for data that is no object it is followed by the kind of value found,
// and for text that is no JSON by the JSON reader's own wording.
const std::string kNotJSON = "--data is geen geldige JSON: ";

// The listing of the four global options, as they appear between the own ones.
const std::string kAPIKeyOption = "  -api-key string\n    \tAPI-key voor deze aanroep\n";
const std::string kBaseURLOption = "  -base-url string\n    \talternatieve API-basis-URL\n";
const std::string kJSONOption = "  -json\n    \truwe JSON-uitvoer\n";
const std::string kVerboseOption = "  -verbose\n    \tHTTP-requests tonen\n";

// A loopback server that answers one request with [1] and keeps its head as
// it came. The fake service's HTTP library refuses methods it does not know
// (lower case ones included) before any route sees them; this one does not.
class RawRecorder {
 public:
  // The listening socket exists before the thread starts, so serve's accept always has a socket to
  // wait on.
  RawRecorder() {
    fd_ = listenOnLoopback(1, port_, "raw recorder");
    thread_ = std::thread([this] { serve(); });
  }
  // Each recorder serves exactly one connection; a recorder that never got a request still ends,
  // because the shutdown wakes the waiting accept and serve returns on its negative result.
  ~RawRecorder() {
    ::shutdown(fd_, SHUT_RDWR);  // ends an accept that still waits
    // After head() has already joined, the thread is no longer joinable and is not joined twice.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  RawRecorder(const RawRecorder&) = delete;
  RawRecorder& operator=(const RawRecorder&) = delete;

  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v2"; }

  // The request head up to its blank line; waits until the request is over.
  std::string head() {
    // Joining first means head_ is complete and no longer written by serve when it is read; a
    // second call finds the thread already joined and returns the same text.
    if (thread_.joinable()) thread_.join();
    return head_;
  }

 private:
  void serve() {
    const int connection = ::accept(fd_, nullptr, nullptr);
    if (connection < 0) return;
    char buffer[4096];
    // Reads until the blank line that ends the head has arrived, or the client closes; any body
    // bytes that came in the same read are cut off below.
    while (head_.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(connection, buffer, sizeof buffer);
      if (n <= 0) break;
      head_.append(buffer, static_cast<std::size_t>(n));
    }
    // find returns npos when no blank line arrived, and min then keeps everything that was read
    // instead of resizing to npos.
    head_.resize(std::min(head_.size(), head_.find("\r\n\r\n")));
    // Content-Length 3 matches the three bytes of "[1]", and "Connection: close" tells the client
    // that no second request will be served on this socket.
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 3\r\n"
        "Connection: close\r\n\r\n[1]";
    [[maybe_unused]] const ssize_t written = ::write(connection, answer.data(), answer.size());
    ::close(connection);
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string head_;
};

class ServiceCommands : public ServiceTest {
 protected:
  // Expects a successful run that printed exactly `out` and nothing else.
  void expectPrinted(const RunResult& r, const std::string& out) const {
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }

  // Expects a failed run with exactly this message.
  void expectFailure(const RunResult& r, const std::string& message) const {
    // The message is streamed after each failed check so a looped case shows which one went wrong.
    EXPECT_EQ(r.out, "") << message;
    // Every failure takes the form "fout: " plus the message plus one newline on stderr, with
    // status 1.
    EXPECT_EQ(r.err, "fout: " + message + "\n");
    EXPECT_EQ(r.status, 1) << message;
  }
};

TEST_F(ServiceCommands, UsageErrorsSendNothing) {
  // A mailbox is set so every case fails on its arguments alone and never on the missing mailbox.
  world.setEnv("MARVOLIN_MAILBOX", "BOX");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"address"}, kAddressUsage},
      {{"address", "check", "--postal-code", "1234AB", "--house-number", "1"}, kAddressUsage},
      {{"address", "Validate", "--postal-code", "1234AB", "--house-number", "1"}, kAddressUsage},
      {{"address", "--postal-code", "1234AB", "--house-number", "1"}, kAddressUsage},
      {{"address", "validate"}, "--postal-code en --house-number zijn verplicht"},
      {{"address", "validate", "--postal-code", "1234AB"},
       "--postal-code en --house-number zijn verplicht"},
      {{"address", "validate", "--postal-code", "1234AB", "--house-number", "0"},
       "--postal-code en --house-number zijn verplicht"},
      {{"address", "validate", "--postal-code", "", "--house-number", "7"},
       "--postal-code en --house-number zijn verplicht"},
      {{"track"}, kTrackUsage},
      {{"track", "INV-1234", "NL"}, kTrackUsage},
      {{"fulfillment"}, kFulfillmentUsage},
      {{"fulfillment", "list"}, kFulfillmentUsage},
      {{"fulfillment", "create"}, "--data is verplicht"},
      {{"fulfillment", "create", "--data", ""}, "--data is verplicht"},
      {{"api"}, kAPIUsage},
      {{"api", "GET"}, kAPIUsage},
  };
  // Each case must fail before any network step, so after all of them the fake service has
  // recorded no request at all.
  for (const auto& [args, message] : cases) expectFailure(world.run(args), message);
  EXPECT_TRUE(service.requests().empty());
}

// With -h each command prints its options on stderr with status 2 and sends nothing. The listing
// is in alphabetical order, so the four global options fall between the command's own ones. The
// word "-h" counts even behind the positional words of track and api.
TEST_F(ServiceCommands, OptionListings) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"address", "validate", "-h"},
       "Flags voor 'marvolin address validate':\n"
       "  -addition string\n    \thuisnummer-toevoeging\n" +
           kAPIKeyOption + kBaseURLOption + "  -house-number int\n    \thuisnummer (verplicht)\n" +
           kJSONOption +
           "  -mailbox string\n    \tmailbox-code / customer_code (default uit config)\n"
           "  -postal-code string\n    \tpostcode, bv. 1234AB (verplicht)\n" +
           kVerboseOption},
      {{"track", "A", "B", "C", "-h"},
       "Flags voor 'marvolin track':\n" + kAPIKeyOption + kBaseURLOption + kJSONOption +
           kVerboseOption},
      {{"fulfillment", "create", "-h"},
       "Flags voor 'marvolin fulfillment create':\n" + kAPIKeyOption + kBaseURLOption +
           "  -data string\n    \tJSON-payload of @bestand (verplicht; zie API-docs voor "
           "velden)\n" +
           kJSONOption + kVerboseOption},
      {{"api", "GET", "/x", "-h"},
       "Flags voor 'marvolin api':\n" + kAPIKeyOption + kBaseURLOption +
           "  -data string\n    \tJSON-body of @bestand\n" + kJSONOption +
           "  -o string\n    \tresponse naar bestand schrijven (voor PDF's)\n" + kVerboseOption},
  };
  for (const auto& [args, listing] : cases) {
    const RunResult r = world.run(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, listing);
    // Status 2 marks a help listing, apart from the status 1 of a failed command.
    EXPECT_EQ(r.status, 2);
  }
  EXPECT_TRUE(service.requests().empty());
}

// Only the first line is held exactly, since the parser may print more after it; the status is 2,
// the same as a help listing.
TEST_F(ServiceCommands, AddressHouseNumberMustBeAnInteger) {
  const RunResult r =
      world.run({"address", "validate", "--postal-code", "1234AB", "--house-number", "1a"});
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("invalid value \"1a\" for flag -house-number: parse error\n"))
      << r.err;
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(ServiceCommands, AddressValidateBodies) {
  service.json("POST", "/api/v2/address", R"({"valid":true,"street":"Dorpsstraat"})");
  world.setEnv("MARVOLIN_MAILBOX", "ENVBOX");
  struct Case {
    std::vector<std::string> args;
    std::string body;
  };
  const Case cases[] = {
      {{"--postal-code", "1234AB", "--house-number", "1"},
       R"({"customer_code":"ENVBOX","house_number":1,"postal_code":"1234AB"})"},
      // Typed exactly as given; an empty addition sends no key.
      {{"--postal-code", "1234 ab", "--house-number", "-3", "--addition", "", "--mailbox", "M&1"},
       R"({"customer_code":"M\u00261","house_number":-3,"postal_code":"1234 ab"})"},
      {{"--postal-code=9999ZZ", "-house-number=0x10", "--addition", "A"},
       R"({"customer_code":"ENVBOX","house_number":16,"house_number_addition":"A","postal_code":"9999ZZ"})"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"address", "validate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Every case gets the same answer, pretty printed with a two-space indent.
    expectPrinted(world.run(args), "{\n  \"valid\": true,\n  \"street\": \"Dorpsstraat\"\n}\n");
  }
  const std::vector<RecordedRequest> requests = service.requests();
  // ASSERT rather than EXPECT, because the loop below indexes cases by the position of each
  // request.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].method, "POST");
    EXPECT_EQ(requests[i].target, "/api/v2/address");
    EXPECT_EQ(requests[i].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[i].header("Authorization"), "Bearer k");
    EXPECT_EQ(requests[i].body, cases[i].body);
  }
}

// With both the key and the mailbox missing, the mailbox message is reported and nothing is sent.
TEST_F(ServiceCommands, AddressNeedsAMailboxBeforeAKey) {
  world.unsetEnv("MARVOLIN_API_KEY");
  expectFailure(
      world.run({"address", "validate", "--postal-code", "1234AB", "--house-number", "1"}),
      kNoMailbox);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(ServiceCommands, AddressErrorAnswer) {
  // A 422 answer turns into a failure whose text carries the service's message; only the prefix
  // and that message are checked.
  service.json("POST", "/api/v2/address", R"({"message":"onbekend adres"})", 422);
  world.setEnv("MARVOLIN_MAILBOX", "B");
  const RunResult r =
      world.run({"address", "validate", "--postal-code", "1234AB", "--house-number", "1"});
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("fout: ")) << r.err;
  EXPECT_NE(r.err.find("onbekend adres"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 1);
}

TEST_F(ServiceCommands, TrackPaths) {
  // The reference forms one path segment and the country and postal code are joined with a dash
  // into another. Characters such as slash, space, question mark, semicolon and hash are
  // percent-escaped, so they cannot split a segment or start a query or fragment.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"INV-1234", "NL", "3316GZ"}, "/api/v2/track/INV-1234/NL-3316GZ"},
      // Each part stays inside its own segment.
      {{"a/b c", "N?L", "12;3#"}, "/api/v2/track/a%2Fb%20c/N%3FL-12%3B3%23"},
      {{"x", "BE", "10 00", "ignored", "--json"}, "/api/v2/track/x/BE-10%2000"},
      // A word with a dash in front of the three is a value too.
      {{"--json", "INV-1234", "NL", "3316GZ"}, "/api/v2/track/--json/INV-1234-NL"},
  };
  for (const auto& [words, target] : cases) {
    // Each case registers its own route before running, since every target differs.
    service.json("GET", target, R"({"status":"onderweg"})");
    std::vector<std::string> args{"track"};
    args.insert(args.end(), words.begin(), words.end());
    expectPrinted(world.run(args), "{\n  \"status\": \"onderweg\"\n}\n");
    // back() is the request of this run, because each run sends exactly one.
    const RecordedRequest request = service.requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, target);
    EXPECT_EQ(request.body, "");
    // A GET without a body carries no Content-Type.
    EXPECT_FALSE(request.hasHeader("Content-Type"));
  }
  EXPECT_EQ(service.requests().size(), std::size(cases));
}

// With --json the answer is printed compactly on one line with a newline after it.
TEST_F(ServiceCommands, TrackRawAnswerWithJSON) {
  service.json("GET", "/api/v2/track/INV-1234/NL-3316GZ", R"({"status":"bezorgd"})");
  expectPrinted(world.run({"track", "INV-1234", "NL", "3316GZ", "--json"}),
                "{\"status\":\"bezorgd\"}\n");
}

// Without an API key the command fails before sending anything.
TEST_F(ServiceCommands, TrackNeedsAKey) {
  world.unsetEnv("MARVOLIN_API_KEY");
  const RunResult r = world.run({"track", "INV-1234", "NL", "3316GZ"});
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("fout: ")) << r.err;
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(ServiceCommands, FulfillmentReencodesTheDataFromAFile) {
  service.json("POST", "/api/v2/fulfillment", R"({"id":7})");
  world.setEnv("MARVOLIN_MAILBOX", "DEF");
  world.writeFile("order.json",
                  "\n{ \"z\": [1.0, 2.50, 9007199254740993, {\"b\": null, \"a\": \"<&>\"}],\n"
                  "  \"a\": 1, \"a\": 2, \"nested\": {\"mailbox\": \"X\"} }\n");
  expectPrinted(world.run({"fulfillment", "create", "--data", "@order.json"}),
                "{\n  \"id\": 7\n}\n");
  const RecordedRequest request = service.expectOnlyRequest("POST", "/api/v2/fulfillment");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.body, R"({"a":2,"mailbox":"DEF","nested":{"mailbox":"X"},)"
                          R"("z":[1,2.5,9007199254740993,{"a":"\u003c\u0026\u003e","b":null}]})");
}

TEST_F(ServiceCommands, FulfillmentMailbox) {
  service.json("POST", "/api/v2/fulfillment", "{}");
  struct Case {
    std::string data;
    std::string defaultMailbox;  // empty: none configured
    std::string body;
  };
  // The default mailbox is added only when the top-level key "mailbox", spelled exactly so, is
  // absent. A present key keeps its value, even null or an empty string, and "Mailbox" with
  // another capital does not count as present.
  const Case cases[] = {
      {R"({"items":[]})", "ENV", R"({"items":[],"mailbox":"ENV"})"},
      {R"({"items":[]})", "", R"({"items":[]})"},
      {R"({"mailbox":"OWN"})", "ENV", R"({"mailbox":"OWN"})"},
      {R"({"mailbox":null})", "ENV", R"({"mailbox":null})"},
      {R"({"mailbox":""})", "ENV", R"({"mailbox":""})"},
      {R"({"Mailbox":"case"})", "ENV", R"({"Mailbox":"case","mailbox":"ENV"})"},
      {"{}", "", "{}"},
  };
  for (const Case& c : cases) {
    // The environment is set anew for every case, so a default from an earlier case cannot leak
    // into one meant to have none.
    if (c.defaultMailbox.empty()) {
      world.unsetEnv("MARVOLIN_MAILBOX");
    } else {
      world.setEnv("MARVOLIN_MAILBOX", c.defaultMailbox);
    }
    // No default and no warning: the service decides.
    expectPrinted(world.run({"fulfillment", "create", "--data", c.data}), "{}\n");
    EXPECT_EQ(service.requests().back().body, c.body) << c.data;
  }
  EXPECT_EQ(service.requests().size(), std::size(cases));
}

TEST_F(ServiceCommands, FulfillmentMailboxFromTheSettingsFile) {
  service.json("POST", "/api/v2/fulfillment", "{}");
  // Without a mailbox in the environment the default comes from the settings file.
  world.writeSettings("{\"mailbox\":\"FILE\",\"last_update_check\":4102444800}");
  expectPrinted(world.run({"fulfillment", "create", "--data", "{\"n\":1}"}), "{}\n");
  EXPECT_EQ(service.onlyRequest().body, R"({"mailbox":"FILE","n":1})");
}

TEST_F(ServiceCommands, FulfillmentRefusesDataThatIsNoObject) {
  world.setEnv("MARVOLIN_MAILBOX", "DEF");
  world.writeFile("empty.json", "");
  world.writeFile("null.json", " null\n");
  // Valid JSON that is no object is refused, whether it comes from the argument or from a file.
  // The message names the kind of value found, and the surrounding whitespace in null.json makes
  // no difference.
  const std::pair<std::string, std::string> cases[] = {
      {"null", "geen JSON-object maar null"},
      {"@null.json", "geen JSON-object maar null"},
      {"[1,2]", "geen JSON-object maar een array"},
      {"\"order\"", "geen JSON-object maar een string"},
      {"12", "geen JSON-object maar een getal"},
      {"true", "geen JSON-object maar een boolean"},
  };
  for (const auto& [data, reason] : cases) {
    expectFailure(world.run({"fulfillment", "create", "--data", data}), kNotJSON + reason);
  }
  // The reader's own wording follows the prefix for text that is no JSON.
  for (const std::string data : {"{\"a\":1", "{} x", "@empty.json", "{\"a\":1e400}", "{'a':1}"}) {
    const RunResult r = world.run({"fulfillment", "create", "--data", data});
    EXPECT_EQ(r.out, "") << data;
    EXPECT_TRUE(r.err.starts_with("fout: " + kNotJSON)) << r.err;
    // Longer than the prefix plus newline, so the reader's own wording is not empty.
    EXPECT_GT(r.err.size(), ("fout: " + kNotJSON + "\n").size()) << data;
    // The whole message is one line: its only newline is the final one.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.status, 1) << data;
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(ServiceCommands, FulfillmentDataFileErrors) {
  // A bare "@" opens a file with an empty name, so the path in the message is empty.
  expectFailure(world.run({"fulfillment", "create", "--data", "@"}),
                "open : No such file or directory");
  expectFailure(world.run({"fulfillment", "create", "--data", "@missing.json"}),
                "open missing.json: No such file or directory");
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(ServiceCommands, APIMethodsPathsAndBodies) {
  struct Case {
    std::vector<std::string> args;
    std::string method;
    std::string target;
    std::optional<std::string> body;  // none: no body and no Content-Type
  };
  world.writeFile("body.json", "{\"raw\" :\n true}");
  world.writeFile("empty.json", "");
  // An empty method means GET. The path is put behind the base path without any normalising, query
  // and escapes included. --data is sent byte for byte, even text that is no JSON. An empty data
  // file still sends a body, with a Content-Type and a length of 0. OPTIONS is accepted as well.
  const Case cases[] = {
      {{"GET", "/mailboxes"}, "GET", "/api/v2/mailboxes", std::nullopt},
      {{"", "/mailboxes"}, "GET", "/api/v2/mailboxes", std::nullopt},
      // The path goes out as typed, its own query and escapes included.
      {{"GET", "/postals?limit=5&x=a%2Fb"}, "GET", "/api/v2/postals?limit=5&x=a%2Fb", std::nullopt},
      {{"GET", "/../mailbox/./A"}, "GET", "/api/v2/../mailbox/./A", std::nullopt},
      {{"POST", "/tag", "--data", "{\"name\": \"x\"}"}, "POST", "/api/v2/tag", "{\"name\": \"x\"}"},
      {{"PUT", "/tag/1", "--data", "@body.json"}, "PUT", "/api/v2/tag/1", "{\"raw\" :\n true}"},
      {{"PATCH", "/tag/1", "--data", "not json"}, "PATCH", "/api/v2/tag/1", "not json"},
      {{"POST", "/tag", "--data", "@empty.json"}, "POST", "/api/v2/tag", ""},
      {{"DELETE", "/envelope/E1"}, "DELETE", "/api/v2/envelope/E1", std::nullopt},
      {{"OPTIONS", "/x"}, "OPTIONS", "/api/v2/x", std::nullopt},
  };
  for (const Case& c : cases) {
    // The fake service routes on the path without its query. When there is no '?', find gives npos
    // and substr keeps the whole target.
    service.json(c.method, c.target.substr(0, c.target.find('?')), "[1]");
    std::vector<std::string> args{"api"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    expectPrinted(world.run(args), "[\n  1\n]\n");
    const RecordedRequest request = service.requests().back();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.body, c.body.value_or(""));
    EXPECT_EQ(request.hasHeader("Content-Type"), c.body.has_value()) << c.target;
    if (c.body) {
      EXPECT_EQ(request.header("Content-Type"), "application/json");
      // Content-Length equals the body's size in bytes; for empty.json that is "0".
      EXPECT_EQ(request.header("Content-Length"), std::to_string(c.body->size()));
    }
  }
  EXPECT_EQ(service.requests().size(), std::size(cases));
}

TEST_F(ServiceCommands, APIEscapesOnlyWhatCannotGoOutAsTyped) {
  struct Case {
    std::string path;
    std::string target;
  };
  // Only what could not go out as typed is escaped. Spaces and non-ASCII bytes become %XX, and #
  // becomes %23 so it does not start a fragment. A % not followed by two hex digits becomes %25,
  // while a valid escape in either hex case is kept. Dot segments and square brackets stay, but
  // braces and the pipe are escaped. In the query only the space is escaped.
  const Case cases[] = {
      {"/a b", "/api/v2/a%20b"},
      {"/caf\xC3\xA9", "/api/v2/caf%C3%A9"},
      {"/x%2Fy%2fz", "/api/v2/x%2Fy%2fz"},
      {"/a/../b/./c/..", "/api/v2/a/../b/./c/.."},
      {"/tag#1", "/api/v2/tag%231"},
      {"/korting/100%", "/api/v2/korting/100%25"},
      {"/%zz", "/api/v2/%25zz"},
      {"/zoek?q=a b&r=[1]", "/api/v2/zoek?q=a%20b&r=[1]"},
      {"/[v6]/{x}|y", "/api/v2/[v6]/%7Bx%7D%7Cy"},
  };
  for (const Case& c : cases) {
    // As in the test above, the route is registered without the query part.
    service.json("GET", c.target.substr(0, c.target.find('?')), "[1]");
    expectPrinted(world.run({"api", "GET", c.path}), "[\n  1\n]\n");
    EXPECT_EQ(service.requests().back().target, c.target) << c.path;
  }
  EXPECT_EQ(service.requests().size(), std::size(cases));

  // A download takes the same path.
  service.on("GET", "/api/v2/brief%20%C3%A9%23", Reply{200, "%PDF", "application/pdf"});
  expectPrinted(world.run({"api", "GET", "/brief \xC3\xA9#", "-o", "out.pdf"}),
                "geschreven: out.pdf (4 bytes)\n");
  EXPECT_EQ(service.requests().back().target, "/api/v2/brief%20%C3%A9%23");
  EXPECT_EQ(world.readFile("out.pdf"), "%PDF");
}

TEST_F(ServiceCommands, APISendsAnyMethodTokenAsTyped) {
  // These method tokens are not ones the fake service would accept, so each goes to a fresh
  // RawRecorder. A recorder answers one request only, and MARVOLIN_BASE_URL points the run at it.
  for (const std::string method : {"get", "PURGE", "Report"}) {
    RawRecorder raw;
    world.setEnv("MARVOLIN_BASE_URL", raw.baseURL());
    expectPrinted(world.run({"api", method, "/x?y=%2F"}), "[\n  1\n]\n");
    const std::string head = raw.head();
    // The request line keeps the method's capitals and the query as typed.
    EXPECT_EQ(head.substr(0, head.find("\r\n")), method + " /api/v2/x?y=%2F HTTP/1.1");
    // No --data means no Content-Type header at all.
    EXPECT_EQ(head.find("Content-Type"), std::string::npos) << head;
  }
}

TEST_F(ServiceCommands, APIOutput) {
  service.json("GET", "/api/v2/raw", R"({"a":[1,{}],"b":"\u00e9"})");
  service.on("GET", "/api/v2/text", Reply{200, "gewone tekst", "text/plain"});
  service.on("DELETE", "/api/v2/empty", Reply{204, "", "text/plain"});
  expectPrinted(world.run({"api", "GET", "/raw"}),
                "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": \"\\u00e9\"\n}\n");
  expectPrinted(world.run({"api", "GET", "/raw", "--json"}), "{\"a\":[1,{}],\"b\":\"\\u00e9\"}\n");
  expectPrinted(world.run({"api", "GET", "/text"}), "gewone tekst\n");
  expectPrinted(world.run({"api", "DELETE", "/empty"}), "\n");
}

TEST_F(ServiceCommands, AnnouncedLengthsReserveNoMemory) {
  // Answers that announce far more than they send before the connection
  // closes end as a broken transfer.
  for (const std::size_t announced :
       {std::size_t{50'000'000'000}, std::size_t{999'999'999'999'999}}) {
    // The body sent is {"a":1}, seven bytes, so an answer that announces 50'000'000'000 leaves
    // 49'999'999'993 bytes unread. The run must fail with that count instead of trying to reserve
    // the announced size.
    service.on("GET", "/api/v2/huge", Reply::broken(R"({"a":1})", announced));
    expectFailure(
        world.run({"api", "GET", "/huge"}),
        "transfer closed with " + std::to_string(announced - 7) + " bytes remaining to read");
  }
}

TEST_F(ServiceCommands, APIErrorAnswer) {
  // A 404 answer fails with status 1 and passes on the service's message.
  service.json("GET", "/api/v2/missing", R"({"message":"niet gevonden"})", 404);
  const RunResult r = world.run({"api", "GET", "/missing"});
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("niet gevonden"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 1);
}

TEST_F(ServiceCommands, APIRefusesBeforeSending) {
  // A method token with a space in it is refused before any connection is made.
  expectFailure(world.run({"api", "GE T", "/mailboxes"}), "invalid method \"GE T\"");
  // A missing data file is reported before anything goes out.
  expectFailure(world.run({"api", "POST", "/tag", "--data", "@missing.json"}),
                "open missing.json: No such file or directory");
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(ServiceCommands, APIDownloadIsAlwaysAGet) {
  // The length 19 is given because the text holds a NUL byte, which would end a plain C-string
  // constructor early. The NUL and the 0xff byte check that the file is written byte for byte.
  const std::string pdf = std::string("%PDF-1.4\n\0\xff binary", 19);
  service.on("GET", "/api/v2/postal", Reply{200, pdf, "application/pdf"});
  // The data file does not exist: it is never opened; --json changes nothing.
  expectPrinted(
      world.run({"api", "POST", "/postal", "-o", "out.pdf", "--data", "@x.json", "--json"}),
      "geschreven: out.pdf (19 bytes)\n");
  EXPECT_EQ(world.readFile("out.pdf"), pdf);
  // expectOnlyRequest also shows that exactly one request was sent.
  EXPECT_EQ(service.expectOnlyRequest("GET", "/api/v2/postal").body, "");
}

}  // namespace
}  // namespace marvolin::test
