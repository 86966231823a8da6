// "postal create" and "postal calculate" against the fake service: the exact
// request bodies, the order of the checks, and the messages.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "harness/fake_service.h"
#include "harness/test_world.h"
#include "text/base64.h"

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;

// The service's answer for both endpoints in every scene.
const std::string kAnswer = R"({"uuid":"p1","status":{"code":1}})";
// kAnswer re-indented by two spaces, as printed without --json.
const std::string kIndented = "{\n  \"uuid\": \"p1\",\n  \"status\": {\n    \"code\": 1\n  }\n}\n";
const std::string kNoMailbox =
    "geen mailbox opgegeven; gebruik --mailbox of 'marvolin config set mailbox <CODE>'";
const std::string kNoKey =
    "geen API-key gevonden; run 'marvolin auth login' of zet $MARVOLIN_API_KEY";

// Bytes that are not text: a NUL and bytes that are not UTF-8.
const std::string kPDF = std::string("%PDF-1.7\n\0\xff\xfe", 12);
// Base64 of kPDF's twelve bytes: sixteen characters with no padding.
const std::string kPDFBase64 = "JVBERi0xLjcKAP/+";

// A fresh service and test world for one run, with the files it needs.
struct Scene {
  // The members are constructed before this body runs, so the service's base URL already exists.
  // The key and mailbox come from the environment. Tests unset them to reach the matching errors.
  Scene() {
    world.setEnv("MARVOLIN_BASE_URL", service.baseURL());
    world.setEnv("MARVOLIN_API_KEY", "k");
    world.setEnv("MARVOLIN_MAILBOX", "ZKWT");
    service.json("POST", "/api/v2/postal", kAnswer);
    service.json("POST", "/api/v2/postal/calculate", kAnswer);
    world.writeFile("brief.pdf", kPDF);
    world.writeFile("docs/a.pdf", "a");
    world.writeFile("b.pdf", "bb");
    world.writeFile("empty.pdf", "");
    world.writeFile("extra.json", R"({"envelope":"E","send":false,"type":"t"})");
  }
  FakeService service;
  TestWorld world;
};

struct bodyCase {
  std::vector<std::string> args;
  std::string body;
};

// Runs each case in a scene of its own and checks the one request it sent.
void expectBodies(const std::string& path, const std::vector<bodyCase>& cases) {
  for (const bodyCase& c : cases) {
    Scene scene;
    const RunResult r = scene.world.run(c.args);
    EXPECT_EQ(r.out, kIndented) << c.body;
    EXPECT_EQ(r.err, "") << c.body;
    EXPECT_EQ(r.status, 0) << c.body;
    const RecordedRequest request = scene.service.expectOnlyRequest("POST", path);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.body, c.body);
  }
}

TEST(PostalCreate, BodiesFromOptions) {
  // Single-document entries for "a" ("YQ==") and "bb" ("YmI=").
  const std::string a = R"({"content":"YQ==","filename":"a.pdf"})";
  const std::string b = R"({"content":"YmI=","filename":"b.pdf"})";
  // Body keys come out sorted, and documents use the file's base name. A file given twice is sent
  // twice, in command-line order. --shipping is passed through with its spaces and case. --tag and
  // --product each add one list item per use.
  expectBodies(
      "/api/v2/postal",
      {
          {{"postal", "create", "--file", "brief.pdf", "--shipping", "NL_FAST"},
           R"({"documents":[{"content":")" + kPDFBase64 +
               R"(","filename":"brief.pdf"}],"mailbox":"ZKWT","send":true,"shipping":"NL_FAST"})"},
          // Base names only, in command-line order.
          {{"postal", "create", "--file", "docs/a.pdf", "-file=b.pdf"},
           R"({"documents":[)" + a + "," + b + R"(],"mailbox":"ZKWT","send":true})"},
          {{"postal", "create", "--file", "b.pdf", "--file", "docs/a.pdf", "--file", "b.pdf"},
           R"({"documents":[)" + b + "," + a + "," + b + R"(],"mailbox":"ZKWT","send":true})"},
          {{"postal", "create", "--file", "empty.pdf"},
           R"({"documents":[{"content":"","filename":"empty.pdf"}],"mailbox":"ZKWT","send":true})"},
          // Every option, values as typed; a tag with commas stays one tag.
          {{"postal",
            "create",
            "--mailbox",
            "M 1",
            "--file",
            "b.pdf",
            "--envelope",
            "E",
            "--retour-envelope",
            "R",
            "--shipping",
            " nl_fast ",
            "--print",
            "COLOR",
            "--plex",
            "DUPLEX",
            "--paper",
            "A4_90",
            "--type",
            "outbound_letter",
            "--reference",
            "<ref&>",
            "--webhook",
            "https://h/x?a=1&b=2",
            "--tag",
            "t1,t2",
            "--tag",
            "t3",
            "--product",
            "p",
            "--send"},
           R"({"customer_reference":"\u003cref\u0026\u003e","documents":[)" + b +
               R"(],"envelope":"E","mailbox":"M 1","paper_type":"A4_90","plex":"DUPLEX",)"
               R"("printing":"COLOR","products":["p"],"retour_envelope":"R","send":true,)"
               R"("shipping":" nl_fast ","tags":["t1,t2","t3"],"type":"outbound_letter",)"
               R"("webhook_url":"https://h/x?a=1\u0026b=2"})"},
          // An empty value leaves its key out.
          {{"postal", "create", "--file", "b.pdf", "--reference", "", "--envelope="},
           R"({"documents":[)" + b + R"(],"mailbox":"ZKWT","send":true})"},
          // Options after the first plain word are ignored.
          {{"postal", "create", "--file", "b.pdf", "word", "--shipping", "NL_FAST"},
           R"({"documents":[)" + b + R"(],"mailbox":"ZKWT","send":true})"},
      });
}

// --draft sets send to false whatever --send says. --send=false alone does the same. Only with
// both --draft=false and --send=true is send true.
TEST(PostalCreate, SendIsOnUnlessSwitchedOffOrDraft) {
  const std::string rest =
      R"({"documents":[{"content":"YmI=","filename":"b.pdf"}],"mailbox":"ZKWT",)";
  expectBodies(
      "/api/v2/postal",
      {
          {{"postal", "create", "--file", "b.pdf", "--draft"}, rest + R"("send":false})"},
          {{"postal", "create", "--file", "b.pdf", "--send", "--draft"}, rest + R"("send":false})"},
          {{"postal", "create", "--file", "b.pdf", "--send=false"}, rest + R"("send":false})"},
          {{"postal", "create", "--file", "b.pdf", "--send=false", "--draft=false"},
           rest + R"("send":false})"},
          {{"postal", "create", "--file", "b.pdf", "--draft=false", "--send=true"},
           rest + R"("send":true})"},
      });
}

TEST(PostalCreate, DataIsMergedAtTheTopLevel) {
  const std::string b = R"({"content":"YmI=","filename":"b.pdf"})";
  // --data is merged last. Its top-level keys replace those built from options, including
  // documents, send and mailbox. An explicit null is kept as null. Nested objects are re-sorted,
  // 1.0 becomes 1 and -0.0 stays -0.
  expectBodies(
      "/api/v2/postal",
      {
          // Data alone is enough, from a file.
          {{"postal", "create", "--data", "@extra.json", "--shipping", "S"},
           R"({"envelope":"E","mailbox":"ZKWT","send":false,"shipping":"S","type":"t"})"},
          // Data keys replace the options' keys, documents included.
          {{"postal", "create", "--file", "b.pdf", "--draft", "--envelope", "X", "--data",
            R"({"documents":[{"filename":"x.pdf","content":""}],"send":true,"mailbox":"O",)"
            R"("envelope":null,"new":{"b":[1.0,-0.0],"a":"<"}})"},
           R"({"documents":[{"content":"","filename":"x.pdf"}],"envelope":null,"mailbox":"O",)"
           R"("new":{"a":"\u003c","b":[1,-0]},"send":true})"},
          // null merges nothing.
          {{"postal", "create", "--file", "b.pdf", "--data", " null "},
           R"({"documents":[)" + b + R"(],"mailbox":"ZKWT","send":true})"},
          {{"postal", "create", "--file", "b.pdf", "--data", ""},
           R"({"documents":[)" + b + R"(],"mailbox":"ZKWT","send":true})"},
          {{"postal", "create", "--file", "b.pdf", "--data", "{}"},
           R"({"documents":[)" + b + R"(],"mailbox":"ZKWT","send":true})"},
          // Numbers: integers exact up to 64 bits, larger ones and fractions as
          // doubles in their shortest form; the last of a repeated key wins.
          {{"postal", "create", "--file", "b.pdf", "--data",
            R"({"price":2.50,"big":12345678901234567890123,"exact":9007199254740993,)"
            R"("neg":-9223372036854775808,"top":18446744073709551615,"x":1,"x":2,)"
            R"("tiny":1e-7,"s":"\u00e9\n"})"},
           R"({"big":1.2345678901234568e+22,"documents":[)" + b +
               R"(],"exact":9007199254740993,"mailbox":"ZKWT","neg":-9223372036854775808,)"
               R"("price":2.5,"s":"é\n","send":true,"tiny":1e-7,"top":18446744073709551615,"x":2})"},
      });
}

// /dev/null reads as empty and keeps its base name "null".
TEST(PostalCreate, AllowsAFileThatIsNotARegularFile) {
  expectBodies(
      "/api/v2/postal",
      {{{"postal", "create", "--file", "/dev/null"},
        R"({"documents":[{"content":"","filename":"null"}],"mailbox":"ZKWT","send":true})"}});
}

// Errors that come before the API key is looked up: none of these runs has a
// key, and none sends anything.
TEST(PostalCreate, FailuresBeforeTheKeyIsLookedUp) {
  // Order of checks for create: subcommand, at least one --file, then each file in order (the
  // first failure is reported), then --data, then the API key. For calculate, a zero --pages
  // counts as missing.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"postal"},
       "gebruik: marvolin postal <get|create|calculate|cancel|proof|document|logs|delete|v1-uuid> "
       "..."},
      {{"postal", "Create", "--file", "b.pdf"}, "onbekend postal-subcommando: Create"},
      {{"postal", ""}, "onbekend postal-subcommando: "},
      {{"postal", "create", "--mailbox", "M"}, "minstens één --file is verplicht"},
      {{"postal", "create", "--file", "missing.pdf"},
       "open missing.pdf: No such file or directory"},
      {{"postal", "create", "--file", "b.pdf", "--file", "docs", "--file", "missing.pdf"},
       "read docs: Is a directory"},
      // Opened, but reading fails.
      {{"postal", "create", "--file", "b.pdf", "--file", "/proc/self/mem"},
       "read /proc/self/mem: Input/output error"},
      {{"postal", "create", "--file", "b.pdf", "--data", "@missing.json"},
       "open missing.json: No such file or directory"},
      {{"postal", "create", "--data", "@"}, "open : No such file or directory"},
      // Files are opened before the data is read.
      {{"postal", "create", "--file", "missing.pdf", "--data", "[]"},
       "open missing.pdf: No such file or directory"},
      {{"postal", "create", "--file", "b.pdf", "--data", "[1]"},
       "--data is geen geldige JSON: geen JSON-object maar een array"},
      {{"postal", "create", "--data", R"("text")"},
       "--data is geen geldige JSON: geen JSON-object maar een string"},
      {{"postal", "create", "--data", "12"},
       "--data is geen geldige JSON: geen JSON-object maar een getal"},
      {{"postal", "create", "--data", "true"},
       "--data is geen geldige JSON: geen JSON-object maar een boolean"},
      {{"postal", "create", "--file", "b.pdf", "--data", R"({"a":)"},
       "--data is geen geldige JSON: parse error at line 1, column 6: syntax error while parsing "
       "value - unexpected end of input; expected '[', '{', or a literal"},
      {{"postal", "create", "--data", R"({"a":1e400})"},
       "--data is geen geldige JSON: number overflow parsing '1e400'"},
      {{"postal", "create", "--file", "b.pdf"}, kNoKey},
      {{"postal", "calculate", "--pages", "2"}, "--envelope en --pages zijn verplicht"},
      {{"postal", "calculate", "--envelope", "E", "--pages", "0"},
       "--envelope en --pages zijn verplicht"},
      {{"postal", "calculate", "--envelope", "E", "--pages", "1"}, kNoKey},
  };
  Scene scene;
  scene.world.unsetEnv("MARVOLIN_API_KEY");
  for (const auto& [args, message] : cases) {
    // /proc is Linux's; Wine's own reading of it fails differently.
    if (underLauncher() && message.find("/proc/") != std::string::npos) continue;
    const RunResult r = scene.world.run(args);
    EXPECT_EQ(r.out, "") << message;
    EXPECT_EQ(r.err, "fout: " + message + "\n");
    EXPECT_EQ(r.status, 1) << message;
  }
  EXPECT_TRUE(scene.service.requests().empty());
}

// 2000 files against a limit of 64 open descriptors. The files cannot all be open at once, yet the
// body keeps their order.
TEST(PostalCreate, ManyFilesWithFewOpenFilesAllowed) {
  Scene scene;
  std::vector<std::string> args = {"postal", "create"};
  std::string documents;
  // Each file holds "abc", base64 "YWJj". Only the first entry has no leading comma.
  for (int i = 0; i < 2000; ++i) {
    const std::string name = std::to_string(i) + ".pdf";
    scene.world.writeFile("many/" + name, "abc");
    args.insert(args.end(), {"--file", "many/" + name});
    documents +=
        std::string(i == 0 ? "" : ",") + R"({"content":"YWJj","filename":")" + name + R"("})";
  }
  scene.world.limitOpenFiles(64);
  const RunResult r = scene.world.run(args);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kIndented);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(scene.service.onlyRequest().body,
            R"({"documents":[)" + documents + R"(],"mailbox":"ZKWT","send":true})");

  // The files are still all checked before anything is sent.
  args.insert(args.end(), {"--file", "many/missing.pdf"});
  EXPECT_EQ(scene.world.run(args).err, "fout: open many/missing.pdf: No such file or directory\n");
  EXPECT_EQ(scene.service.requests().size(), 1u);
}

// A document larger than the pieces files are read in, with bytes of every
// value.
std::string largeDocument(std::size_t size) {
  // Byte i is i*131 % 251. For example, byte 2 is 262 % 251 = 11.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  return bytes;
}

TEST(PostalCreate, ARedirectThatKeepsTheBodySendsItAgainFromTheFiles) {
  // 1 MiB plus one byte, larger than one read piece.
  const std::string large = largeDocument((1 << 20) + 1);
  const std::string body = R"({"documents":[{"content":")" + base64(large) +
                           R"(","filename":"groot.pdf"},{"content":")" + kPDFBase64 +
                           R"(","filename":"brief.pdf"},{"content":"YQ==","filename":"a.pdf"}],)"
                           R"("mailbox":"ZKWT","send":true})";
  // 307 and 308 keep the method and body, so the second POST must carry the same body.
  for (int status : {307, 308}) {
    Scene scene;
    scene.world.writeFile("groot.pdf", large);
    scene.service.on("POST", "/api/v2/postal", Reply::redirect("/api/v2/elders", status));
    scene.service.json("POST", "/api/v2/elders", kAnswer);
    // The service's base URL already ends in the API prefix, since the trace prints base +
    // "/postal" while the target is /api/v2/postal.
    const RunResult r = scene.world.run({"postal", "create", "--file", "groot.pdf", "--file",
                                         "brief.pdf", "--file", "docs/a.pdf", "--verbose"});
    EXPECT_EQ(r.out, kIndented);
    // The trace shows the body's start, read from the files as it is sent.
    EXPECT_EQ(r.err, "> POST " + scene.service.baseURL() +
                         "/postal\n> body: " + body.substr(0, 2000) + "\u2026\n< HTTP 200 (" +
                         std::to_string(kAnswer.size()) + " bytes)\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<RecordedRequest> requests = scene.service.requests();
    ASSERT_EQ(requests.size(), 2u) << status;
    for (const RecordedRequest& request : requests) {
      EXPECT_EQ(request.method, "POST");
      // Both requests carry a fixed Content-Length of the whole body, with no chunking and no
      // Expect handshake.
      EXPECT_EQ(request.header("Content-Length"), std::to_string(body.size()));
      EXPECT_FALSE(request.hasHeader("Transfer-Encoding"));
      EXPECT_FALSE(request.hasHeader("Expect"));
      // EXPECT_TRUE instead of EXPECT_EQ keeps a multi-megabyte mismatch out of the test output.
      EXPECT_TRUE(request.body == body) << status << " " << request.target;
    }
  }
}

// A document that changes after it was checked is never sent whole: the
// body's last bytes go out only once every file was read to its end and found
// unchanged. The service changes it while the program sends it (as soon as
// the request's head is in, with most of 16 MiB still to come), or between a
// request and its redirect.
TEST(PostalCreate, AFileThatChangesEndsTheCommandWithoutAWholeBody) {
  const std::size_t size = 16 << 20;
  const auto grow = [](const fs::path& path) { std::ofstream(path, std::ios::app) << "x"; };
  const auto shrink = [size](const fs::path& path) { fs::resize_file(path, size / 2); };
  // A script that regenerates its letter writes it again at the same size.
  const auto rewrite = [](const fs::path& path) { rewriteInPlace(path, "%PDF-nieuw"); };
  struct change {
    std::string what;
    std::function<void(const fs::path&)> act;
    bool beforeRedirect;
    std::size_t wholeRequests;  // received by the service
  };
  // wholeRequests is 1 for the redirect cases because the first request completes before the file
  // changes. The redirected request is then cut off.
  const change cases[] = {
      {"grows while sent", grow, false, 0},
      {"shrinks while sent", shrink, false, 0},
      {"is rewritten at the same size while sent", rewrite, false, 0},
      {"grows before the redirected request", grow, true, 1},
      {"shrinks before the redirected request", shrink, true, 1},
      {"is rewritten at the same size before the redirected request", rewrite, true, 1},
  };
  for (const change& c : cases) {
    Scene scene;
    const fs::path path = scene.world.writeFile("groot.pdf", std::string(size, 'a'));
    Reply reply{200, kAnswer};
    // The redirect cases change the file inside the handler, after the whole first body arrived,
    // then answer 307 to "/api/v2/elders".
    if (c.beforeRedirect) {
      reply.handler = [&c, path](const httplib::Request&, httplib::Response& response) {
        c.act(path);
        response.status = 307;
        response.set_header("Location", "/api/v2/elders");
      };
      scene.service.json("POST", "/api/v2/elders", kAnswer);
    } else {
      // The other cases change the file as soon as the request head is in.
      reply.onHead = [&c, path] { c.act(path); };
    }
    scene.service.on("POST", "/api/v2/postal", std::move(reply));
    const RunResult r =
        scene.world.run({"postal", "create", "--file", "b.pdf", "--file", "groot.pdf"});
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "fout: bestand groot.pdf is veranderd sinds het gecontroleerd werd\n")
        << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(scene.service.requests().size(), c.wholeRequests) << c.what;
  }
}

TEST(PostalCreate, DataThatIsNoJSONQuotesLittleOfIt) {
  Scene scene;
  // 100000 x's in a string that never closes.
  const RunResult r = scene.world.run(
      {"postal", "create", "--file", "b.pdf", "--data", R"({"a":")" + std::string(100000, 'x')});
  // Only the last 80 bytes of what was read are quoted.
  EXPECT_EQ(r.err,
            "fout: --data is geen geldige JSON: parse error at line 1, column 100007: syntax error "
            "while parsing value - invalid string: missing closing quote; last read: '\u2026" +
                std::string(80, 'x') + "'\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(scene.service.requests().empty());
}

TEST(PostalCreate, UnreadableFile) {
  Scene scene;
  scene.world.unsetEnv("MARVOLIN_API_KEY");
  // No permissions at all on the file, and with no key set an open that succeeded would have ended
  // at the key error.
  fs::permissions(scene.world.writeFile("secret.pdf", "x"), fs::perms::none);
  // Permissions do not stop root.
  scene.world.runAsUnprivilegedUser();
  const RunResult r = scene.world.run({"postal", "create", "--file", "secret.pdf"});
  EXPECT_EQ(r.err, "fout: open secret.pdf: Permission denied\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(scene.service.requests().empty());
}

TEST(PostalCreate, TheMailboxIsCheckedFirst) {
  Scene scene;
  scene.world.unsetEnv("MARVOLIN_MAILBOX");
  // With no mailbox, even a run with no --file, or with a missing file, reports the mailbox first.
  const std::vector<std::string> cases[] = {
      {"postal", "create"},
      {"postal", "create", "--file", "missing.pdf"},
  };
  for (const std::vector<std::string>& args : cases) {
    const RunResult r = scene.world.run(args);
    EXPECT_EQ(r.err, "fout: " + kNoMailbox + "\n");
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_TRUE(scene.service.requests().empty());
}

TEST(PostalCreate, TheServicesComplaintEndsTheCommand) {
  Scene scene;
  // A 422 answer with an "errors" map. Each field and its messages are appended in parentheses.
  scene.service.json("POST", "/api/v2/postal", R"({"message":"Ongeldig","errors":{"x":["y"]}})",
                     422);
  const RunResult r = scene.world.run({"postal", "create", "--file", "b.pdf", "--json"});
  // Even with --json, the error body goes to standard error as a message, not to standard output.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "fout: HTTP 422: Ongeldig (x: y)\n");
  EXPECT_EQ(r.status, 1);
}

TEST(PostalCreate, RawAnswerWithJSON) {
  Scene scene;
  const RunResult r = scene.world.run({"postal", "create", "--file", "b.pdf", "--json"});
  // The raw answer plus a newline.
  EXPECT_EQ(r.out, kAnswer + "\n");
  EXPECT_EQ(r.status, 0);
}

TEST(PostalCalculate, Bodies) {
  expectBodies(
      "/api/v2/postal/calculate",
      {
          {{"postal", "calculate", "--envelope", "E", "--pages", "2"},
           R"({"envelope":"E","mailbox":"ZKWT","pages":2})"},
          {{"postal",    "calculate",  "--mailbox",
            "M",         "--envelope", "E",
            "--pages",   "-1",         "--retour-envelope",
            "R",         "--shipping", "S",
            "--print",   "BLACK",      "--plex",
            "SIMPLEX",   "--paper",    "A4",
            "--product", "p1",         "--product",
            "p,2",       "--amount",   "5"},
           R"({"amount":5,"envelope":"E","mailbox":"M","pages":-1,"paper_type":"A4",)"
           R"("plex":"SIMPLEX","printing":"BLACK","products":["p1","p,2"],"retour_envelope":"R",)"
           R"("shipping":"S"})"},
          {{"postal", "calculate", "--envelope", "E", "--pages", "0x10", "--amount", "0"},
           R"({"envelope":"E","mailbox":"ZKWT","pages":16})"},
          {{"postal", "calculate", "--envelope", "E", "--pages", "1", "--amount", "-3",
            "--shipping", ""},
           R"({"envelope":"E","mailbox":"ZKWT","pages":1})"},
      });
}

// Unlike create, calculate does not require a mailbox. With none set, the key is simply left out.
TEST(PostalCalculate, WithoutAnyMailboxTheKeyStaysOut) {
  Scene scene;
  scene.world.unsetEnv("MARVOLIN_MAILBOX");
  const RunResult r = scene.world.run({"postal", "calculate", "--envelope", "E", "--pages", "1"});
  EXPECT_EQ(r.out, kIndented);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(scene.service.onlyRequest().body, R"({"envelope":"E","pages":1})");
}

TEST(PostalCalculate, OptionsThatDoNotParseEndWithStatusTwo) {
  Scene scene;
  // A non-integer --pages value is an option error. It is named first, then the command's listing
  // follows, and the run exits with status 2.
  const RunResult r = scene.world.run({"postal", "calculate", "--envelope", "E", "--pages", "abc"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "invalid value \"abc\" for flag -pages: parse error\n"
            "Flags voor 'marvolin postal calculate':\n"
            "  -amount int\n    \taantal exemplaren\n"
            "  -api-key string\n    \tAPI-key voor deze aanroep\n"
            "  -base-url string\n    \talternatieve API-basis-URL\n"
            "  -envelope string\n    \tenvelop-UUID (verplicht)\n"
            "  -json\n    \truwe JSON-uitvoer\n"
            "  -mailbox string\n    \tmailbox-code (default uit config)\n"
            "  -pages int\n    \taantal pagina's (verplicht)\n"
            "  -paper string\n    \tpapiersoort\n"
            "  -plex string\n    \tSIMPLEX of DUPLEX\n"
            "  -print string\n    \tCOLOR of BLACK\n"
            "  -product value\n    \tproduct-UUID; herhaalbaar\n"
            "  -retour-envelope string\n    \tretour-envelop-UUID\n"
            "  -shipping string\n    \tverzendwijze\n"
            "  -verbose\n    \tHTTP-requests tonen\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(scene.service.requests().empty());
}

TEST(PostalCreate, OptionListing) {
  Scene scene;
  // Also checks that create lists -draft and -send with the default of -send shown.
  const RunResult r = scene.world.run({"postal", "create", "-h"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Flags voor 'marvolin postal create':\n"
            "  -api-key string\n    \tAPI-key voor deze aanroep\n"
            "  -base-url string\n    \talternatieve API-basis-URL\n"
            "  -data string\n    \textra JSON die over de payload heen gemerged wordt (of "
            "@bestand)\n"
            "  -draft\n    \tals concept aanmaken (overschrijft --send)\n"
            "  -envelope string\n    \tenvelop-UUID (verplicht volgens API)\n"
            "  -file value\n    \tPDF-document; herhaalbaar voor meerdere documenten (verplicht)\n"
            "  -json\n    \truwe JSON-uitvoer\n"
            "  -mailbox string\n    \tmailbox-code (default uit config)\n"
            "  -paper string\n    \tpapiersoort, bv. A4_90\n"
            "  -plex string\n    \tSIMPLEX of DUPLEX\n"
            "  -print string\n    \tCOLOR of BLACK\n"
            "  -product value\n    \tproduct-UUID; herhaalbaar\n"
            "  -reference string\n    \teigen kenmerk (customer_reference)\n"
            "  -retour-envelope string\n    \tretour-envelop-UUID\n"
            "  -send\n    \tdirect versturen (send=true) (default true)\n"
            "  -shipping string\n    \tverzendwijze, bv. NL_FAST, NL_REGISTERED\n"
            "  -tag value\n    \ttag-UUID; herhaalbaar\n"
            "  -type string\n    \tpostal-type, bv. outbound_letter\n"
            "  -verbose\n    \tHTTP-requests tonen\n"
            "  -webhook string\n    \twebhook-URL voor statusupdates\n");
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace marvolin::test
