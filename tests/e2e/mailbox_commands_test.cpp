// The "mailboxes", "mailbox", "envelopes" and "envelope" commands against the
// fake service: the exact requests, tables and messages.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "harness/fake_service.h"
#include "harness/service_test.h"
#include "harness/test_world.h"

namespace marvolin::test {
namespace {

// Padding for cells a row leaves empty: an empty cell is written as spaces to its column's width,
// followed by the two-space gap.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

class MailboxCommands : public ServiceTest {};

// Head shared by the tests whose rows set the column widths. Each column is as wide as its longest
// cell or its heading: NAAM is 12 for "Hoofdkantoor", BESCHIKBAAR stays 11 because "€ 1.234,50" is
// only 10, and HUIDIG grows to 10 for "€ 1.000,00".
const std::string kMailboxesHead = "CODE  NAAM          BESCHIKBAAR      HUIDIG  SANDBOX\n" +
                                   rule(4) + "  " + rule(12) + "  " + rule(11) + "  " + rule(10) +
                                   "  " + rule(7) + "\n";

TEST_F(MailboxCommands, MailboxesTable) {
  // Four mailboxes that each test one thing. The second uses differently cased keys but still
  // fills CODE and NAAM, so key lookup ignores case. The first has an unknown "extra" member,
  // which is ignored. The third has a name with a byte that is not UTF-8 and a null balance. The
  // last is an empty object.
  service.json("GET", "/api/v2/mailboxes",
               R"([{"customer_code":"ZKWT","name":"Hoofdkantoor","sandbox":false,)"
               R"("balance":{"current":1000,"available":1234.5},"extra":[1]},)"
               R"({"Customer_Code":"TEST","NAME":"Proef","sandbox":true,)"
               R"("balance":{"current":0.5,"available":-12}},)"
               "{\"name\":\"Caf\xE9\",\"balance\":null},"
               R"({}])");
  // Amounts are printed in Dutch style: euro sign, dot for thousands, comma and two decimals. They
  // are right-aligned in their column. Sandbox true prints "ja" and false prints nothing. The last
  // column gets no padding, so a row without a sandbox ends in the two-space gap.
  expectRun({"mailboxes"}, kMailboxesHead +
                               "ZKWT  Hoofdkantoor   \u20ac 1.234,50  \u20ac 1.000,00  \n"
                               "TEST  Proef            \u20ac -12,00      \u20ac 0,50  ja\n" +
                               blanks(4 + 2) + "Caf\ufffd" + blanks(8 + 2 + 5) +
                               "\u20ac 0,00      \u20ac 0,00  \n" + blanks(4 + 2 + 12 + 2 + 5) +
                               "\u20ac 0,00      \u20ac 0,00  \n"
                               "\n"
                               "4 mailbox(en)\n");
  // A listing sends a GET with an empty body.
  EXPECT_EQ(service.expectOnlyRequest("GET", "/api/v2/mailboxes").body, "");
}

// Bidirectional controls could make a cell read as other text: each shows
// as U+FFFD, one character wide.
TEST_F(MailboxCommands, MailboxesTableShowsBidirectionalControlsHarmlessly) {
  // The code holds U+202E, and the name holds U+2066 and U+2069.
  service.json("GET", "/api/v2/mailboxes",
               R"([{"customer_code":"Z\u202eK","name":"\u2066N\u2069"}])");
  expectRun({"mailboxes"}, "CODE  NAAM  BESCHIKBAAR  HUIDIG  SANDBOX\n" + rule(4) + "  " + rule(4) +
                               "  " + rule(11) + "  " + rule(6) + "  " + rule(7) +
                               "\n"
                               "Z\uFFFDK   \uFFFDN\uFFFD        \u20ac 0,00  \u20ac 0,00  \n"
                               "\n"
                               "1 mailbox(en)\n");
}

TEST_F(MailboxCommands, MailboxesEmptyListStillPrintsTheTable) {
  const std::string head = "CODE  NAAM  BESCHIKBAAR  HUIDIG  SANDBOX\n" + rule(4) + "  " + rule(4) +
                           "  " + rule(11) + "  " + rule(6) + "  " + rule(7) + "\n";
  // A JSON null answer counts as an empty list, like "[]". Both print the head, a blank line and a
  // zero count.
  for (const std::string answer : {"[]", "null"}) {
    service.json("GET", "/api/v2/mailboxes", answer);
    expectRun({"mailboxes"}, head + "\n0 mailbox(en)\n");
  }
}

// Each answer breaks the mailbox shape in one way: a string where a boolean or a number belongs, a
// number too large for a double, an object instead of a list, or text that does not parse. Parsed
// answers are re-indented by two spaces. 1e400 is printed exactly as the service sent it.
// Unparsable text is echoed verbatim plus a newline.
TEST_F(MailboxCommands, MailboxesAnswersThatAreNoListOfMailboxesPrintAsJSON) {
  const std::pair<std::string, std::string> answers[] = {
      {R"([{"customer_code":"A","sandbox":"ja"}])",
       "[\n  {\n    \"customer_code\": \"A\",\n    \"sandbox\": \"ja\"\n  }\n]\n"},
      {R"([{"balance":{"current":"12"}}])",
       "[\n  {\n    \"balance\": {\n      \"current\": \"12\"\n    }\n  }\n]\n"},
      {R"([{"balance":{"available":1e400}}])",
       "[\n  {\n    \"balance\": {\n      \"available\": 1e400\n    }\n  }\n]\n"},
      {R"({"mailboxes":[]})", "{\n  \"mailboxes\": []\n}\n"},
      {R"([{"customer_code":"A"},)", "[{\"customer_code\":\"A\"},\n"},
  };
  for (const auto& [answer, printed] : answers) {
    service.json("GET", "/api/v2/mailboxes", answer);
    expectRun({"mailboxes"}, printed);
  }
}

// With --json the answer is printed as received, plus a newline, with no table. The single-dash
// form "-json" is accepted too.
TEST_F(MailboxCommands, JSONOptionPrintsTheRawAnswer) {
  service.json("GET", "/api/v2/mailboxes", R"([{"customer_code":"A"}])");
  service.json("GET", "/api/v2/mailbox/M/envelopes", "[]");
  expectRun({"mailboxes", "--json"}, "[{\"customer_code\":\"A\"}]\n");
  expectRun({"envelopes", "--mailbox", "M", "-json"}, "[]\n");
}

// Each of these ends with status 1 and a "fout: " message on standard error, and prints nothing on
// standard output. Subcommand names match case-sensitively, so "Get" and "Delete" are unknown. In
// "create naam --name N" the options after the plain word are not read, so the name is reported
// missing.
TEST_F(MailboxCommands, UsageErrorsSendNothing) {
  // No key and no mailbox anywhere: the usage checks come first.
  world.unsetEnv("MARVOLIN_API_KEY");
  // For "envelope create", the name and type checks run before the mailbox lookup. The mailbox
  // message appears only once both are given.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"mailbox"}, "gebruik: marvolin mailbox <get CODE|create --name NAAM>"},
      {{"mailbox", "get"}, "gebruik: marvolin mailbox get <CODE>"},
      {{"mailbox", "Get", "X"}, "onbekend mailbox-subcommando: Get"},
      {{"mailbox", "list"}, "onbekend mailbox-subcommando: list"},
      {{"mailbox", ""}, "onbekend mailbox-subcommando: "},
      {{"mailbox", "create"}, "--name is verplicht"},
      {{"mailbox", "create", "--name="}, "--name is verplicht"},
      {{"mailbox", "create", "naam", "--name", "N"}, "--name is verplicht"},
      {{"envelope"}, "gebruik: marvolin envelope <get|pdf|create|delete> ..."},
      {{"envelope", "get"}, "gebruik: marvolin envelope get <UUID>"},
      {{"envelope", "pdf"}, "gebruik: marvolin envelope pdf <UUID> [-o out.pdf]"},
      {{"envelope", "delete"}, "gebruik: marvolin envelope delete <UUID>"},
      {{"envelope", "Delete", "X"}, "onbekend envelope-subcommando: Delete"},
      {{"envelope", "create"}, "--name en --type zijn verplicht"},
      {{"envelope", "create", "--name", "N"}, "--name en --type zijn verplicht"},
      {{"envelope", "create", "--type", "C5-VL"}, "--name en --type zijn verplicht"},
      {{"envelope", "create", "--name", "N", "--type", "T"},
       "geen mailbox opgegeven; gebruik --mailbox of 'marvolin config set mailbox <CODE>'"},
      {{"envelopes"},
       "geen mailbox opgegeven; gebruik --mailbox of 'marvolin config set mailbox <CODE>'"},
  };
  for (const auto& [args, message] : cases) {
    expectRun(args, "", "fout: " + message + "\n", 1);
  }
  // No case reached the service, even though the key lookup would also have failed.
  EXPECT_TRUE(service.requests().empty());
}

// A help request or an unknown option ends with status 2. The option listing goes to standard
// error, and no request is sent even though a key may be configured.
TEST_F(MailboxCommands, OptionErrorsEndWithStatusTwoBeforeAnyRequest) {
  // Options are listed alphabetically, so command-specific options are placed among the global
  // ones. The envelope create case builds this by splitting the globals at "  -json" to put
  // -design before it.
  const std::string globals =
      "  -api-key string\n    \tAPI-key voor deze aanroep\n"
      "  -base-url string\n    \talternatieve API-basis-URL\n"
      "  -json\n    \truwe JSON-uitvoer\n";
  const std::string mailbox = "  -mailbox string\n    \tmailbox-code (default uit config)\n";
  const std::string verbose = "  -verbose\n    \tHTTP-requests tonen\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"mailboxes", "--help"}, "Flags voor 'marvolin mailboxes':\n" + globals + verbose},
      {{"mailbox", "get", "X", "-h"}, "Flags voor 'marvolin mailbox get':\n" + globals + verbose},
      {{"mailbox", "create", "--help"},
       "Flags voor 'marvolin mailbox create':\n" + globals +
           "  -name string\n    \tnaam van de nieuwe mailbox (verplicht)\n" + verbose},
      {{"envelopes", "--help"}, "Flags voor 'marvolin envelopes':\n" + globals + mailbox + verbose},
      {{"envelope", "pdf", "X", "--help"},
       "Flags voor 'marvolin envelope pdf':\n" + globals +
           "  -o string\n    \tuitvoerbestand (default <uuid>.pdf)\n" + verbose},
      {{"envelope", "create", "--help"},
       "Flags voor 'marvolin envelope create':\n" + globals.substr(0, globals.find("  -json")) +
           "  -design string\n    \tPDF/PNG-bestand met logo-design (alleen voor -LOGO types)\n" +
           globals.substr(globals.find("  -json")) + mailbox +
           "  -name string\n    \tnaam van de envelop (verplicht)\n"
           "  -type string\n    \tenvelop-type, bv. C5-VL-LOGO (verplicht)\n" +
           verbose},
      {{"envelope", "delete", "X", "--force"},
       "flag provided but not defined: -force\nFlags voor 'marvolin envelope delete':\n" + globals +
           verbose},
  };
  for (const auto& [args, err] : cases) expectRun(args, "", err, 2);
  EXPECT_TRUE(service.requests().empty());
}

// An identifier fills one path segment, so its space, '/', '?', ';', ',' and non-UTF-8 bytes are
// percent-encoded. Words after the identifier are ignored, including a later --json, so the answer
// is still indented. A --json in the identifier's own place becomes the identifier.
TEST_F(MailboxCommands, RequestsByIdentifier) {
  struct request {
    std::vector<std::string> args;
    std::string method;
    std::string target;
  };
  const request cases[] = {
      {{"mailbox", "get", "ZKWT"}, "GET", "/api/v2/mailbox/ZKWT"},
      {{"mailbox", "get", "a b/c", "ignored", "--json"}, "GET", "/api/v2/mailbox/a%20b%2Fc"},
      {{"mailbox", "get", "--json"}, "GET", "/api/v2/mailbox/--json"},
      {{"envelope", "get", "u?v;w,x\xE9"}, "GET", "/api/v2/envelope/u%3Fv%3Bw%2Cx%E9"},
      {{"envelope", "delete", "a b/c"}, "DELETE", "/api/v2/envelope/a%20b%2Fc"},
  };
  std::size_t made = 0;
  for (const request& c : cases) {
    // Windows hands a program its arguments as UTF-16: a byte that is no
    // UTF-8 cannot reach a Windows build.
    if (underLauncher() && c.target.ends_with("%E9")) continue;
    ++made;
    // The same answer for every case, so the indented output is the same each time.
    service.on(c.method, c.target, Reply{200, R"({"uuid":"x","ok":true})"});
    expectRun(c.args, "{\n  \"uuid\": \"x\",\n  \"ok\": true\n}\n");
    const RecordedRequest sent = service.requests().back();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.target, c.target);
    EXPECT_EQ(sent.body, "");
    // Requests without a body carry no Content-Type header.
    EXPECT_FALSE(sent.hasHeader("Content-Type")) << c.target;
  }
  // Every case that ran sent exactly one request, and nothing else was sent.
  EXPECT_EQ(service.requests().size(), made);
}

TEST_F(MailboxCommands, MailboxCreateSendsTheName) {
  service.json("POST", "/api/v2/mailbox", R"({"customer_code":"NEW1"})");
  // The name is passed through unchanged, spaces and symbols included.
  expectRun({"mailbox", "create", "--name", "Jansen & <Zn>", "--json"},
            "{\"customer_code\":\"NEW1\"}\n");
  EXPECT_EQ(service.expectOnlyRequest("POST", "/api/v2/mailbox").body,
            R"({"name":"Jansen \u0026 \u003cZn\u003e"})");
}

TEST_F(MailboxCommands, EnvelopesTableAndEmptyList) {
  // The mailbox comes from the environment here. Its space becomes %20 in the path but stays
  // readable in the summary line.
  world.setEnv("MARVOLIN_MAILBOX", "M 1");
  service.json("GET", "/api/v2/mailbox/M%201/envelopes",
               R"([{"uuid":"e-1","name":"Standaard","type":"C5"},{"uuid":"e-22"}])");
  // Only UUID and NAAM are shown, and the type is dropped. An envelope without a name gets an
  // empty last cell, so "e-22" is followed by just the gap.
  expectRun({"envelopes"}, "UUID  NAAM\n" + rule(4) + "  " + rule(9) +
                               "\n"
                               "e-1   Standaard\n"
                               "e-22  \n"
                               "\n"
                               "2 envelop(pen) in mailbox M 1\n");

  // The option wins over the environment.
  service.json("GET", "/api/v2/mailbox/OPT/envelopes", "[]");
  // An empty list prints a single sentence instead of a table. A null answer is treated the same
  // way.
  expectRun({"envelopes", "--mailbox", "OPT"}, "geen enveloppen in mailbox OPT\n");
  service.json("GET", "/api/v2/mailbox/M%201/envelopes", "null");
  expectRun({"envelopes"}, "geen enveloppen in mailbox M 1\n");
  // A non-string uuid does not fit the envelope shape, so the answer is printed as indented JSON.
  service.json("GET", "/api/v2/mailbox/M%201/envelopes", R"([{"uuid":7}])");
  expectRun({"envelopes"}, "[\n  {\n    \"uuid\": 7\n  }\n]\n");
}

TEST_F(MailboxCommands, EnvelopePDFDownloads) {
  // The PDF bytes include a NUL and 0xFF. The write must keep the bytes exactly.
  const char raw[] = "%PDF-1.4\n\x00\xff binary";
  // "sizeof raw - 1" drops only the literal's closing NUL. The length-based constructor keeps the
  // embedded NUL that strlen would stop at.
  const std::string pdf(raw, sizeof raw - 1);
  struct download {
    std::vector<std::string> args;
    std::string target;
    std::string file;
  };
  // The default output name is the identifier plus ".pdf", with '/' and '\' replaced by '_':
  // "a/b\c" becomes "a_b_c.pdf". An empty -o value falls back to that default.
  const download cases[] = {
      {{"envelope", "pdf", "abc"}, "/api/v2/envelope/abc.pdf", "abc.pdf"},
      {{"envelope", "pdf", "a/b\\c"}, "/api/v2/envelope/a%2Fb%5Cc.pdf", "a_b_c.pdf"},
      {{"envelope", "pdf", "abc", "-o", "sub/mijn.pdf"},
       "/api/v2/envelope/abc.pdf",
       "sub/mijn.pdf"},
      {{"envelope", "pdf", "abc", "-o="}, "/api/v2/envelope/abc.pdf", "abc.pdf"},
  };
  // Creates the "sub" folder so that "-o sub/mijn.pdf" has a place to write.
  world.writeFile("sub/.keep", "");
  for (const download& c : cases) {
    service.on("GET", c.target, Reply{200, pdf, "application/pdf"});
    // The success line names the file and its size in bytes. For this PDF that is the 20 bytes of
    // raw minus its closing NUL.
    expectRun(c.args, "geschreven: " + c.file + " (" + std::to_string(pdf.size()) + " bytes)\n");
    EXPECT_EQ(service.requests().back().target, c.target);
    EXPECT_EQ(world.readFile(c.file), pdf);
  }
}

TEST_F(MailboxCommands, EnvelopePDFErrorAnswerWritesNoFile) {
  // The error text comes from the "message" member of the JSON error answer.
  service.json("GET", "/api/v2/envelope/gone.pdf", R"({"message":"niet gevonden"})", 404);
  expectRun({"envelope", "pdf", "gone"}, "", "fout: HTTP 404: niet gevonden\n", 1);
  // No partial or empty PDF is left behind.
  EXPECT_FALSE(world.exists("gone.pdf"));
}

// Body keys come out in alphabetical order, and the mailbox comes from the option or else from the
// environment. "hello" becomes its base64 "aGVsbG8=". An empty design file still sends
// "design":"". An empty -design value leaves the key out.
TEST_F(MailboxCommands, EnvelopeCreateBodies) {
  world.setEnv("MARVOLIN_MAILBOX", "ENV");
  world.writeFile("logo.png", "hello");
  world.writeFile("empty.png", "");
  struct create {
    std::vector<std::string> args;
    std::string body;
  };
  const create cases[] = {
      {{"envelope", "create", "--name", "Logo", "--type", "C5-VL-LOGO", "--design", "logo.png"},
       R"({"design":"aGVsbG8=","mailbox":"ENV","name":"Logo","type":"C5-VL-LOGO"})"},
      {{"envelope", "create", "--name", "Leeg", "--type", "T", "--design", "empty.png", "--mailbox",
        "OPT"},
       R"({"design":"","mailbox":"OPT","name":"Leeg","type":"T"})"},
      {{"envelope", "create", "-name=Zonder", "-type=C5", "-design="},
       R"({"mailbox":"ENV","name":"Zonder","type":"C5"})"},
  };
  // One answer serves all three cases. Each case looks only at the last recorded request.
  service.json("POST", "/api/v2/envelope", R"({"uuid":"new"})");
  for (const create& c : cases) {
    expectRun(c.args, "{\n  \"uuid\": \"new\"\n}\n");
    const RecordedRequest sent = service.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/v2/envelope");
    EXPECT_EQ(sent.body, c.body);
  }
}

// A design rewritten at the same size while it is sent ends the command, and
// the service never gets the whole body.
TEST_F(MailboxCommands, EnvelopeCreateWithADesignThatChangesWhileSent) {
  world.setEnv("MARVOLIN_MAILBOX", "ENV");
  // 16 MiB of 'a' keeps the upload in progress when the request head reaches the service.
  const std::filesystem::path design = world.writeFile("logo.png", std::string(16 << 20, 'a'));
  Reply reply{200, R"({"uuid":"new"})"};
  // Runs when the request head arrives and rewrites the file in place at the same size, so only
  // its content differs from what was checked.
  reply.onHead = [design] { rewriteInPlace(design, "\x89PNG"); };
  service.on("POST", "/api/v2/envelope", std::move(reply));
  expectRun(
      {"envelope", "create", "--name", "Logo", "--type", "C5-VL-LOGO", "--design", "logo.png"}, "",
      "fout: bestand logo.png is veranderd sinds het gecontroleerd werd\n", 1);
  // The service records only requests it received whole, and none arrived.
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(MailboxCommands, EnvelopeCreateWithUnreadableDesignSendsNothing) {
  world.setEnv("MARVOLIN_MAILBOX", "ENV");
  // Creates "folder" as a directory. Opening it works but reading it fails, which gives the second
  // message.
  world.writeFile("folder/.keep", "");
  const std::pair<std::string, std::string> cases[] = {
      {"missing.png", "fout: open missing.png: No such file or directory\n"},
      {"folder", "fout: read folder: Is a directory\n"},
  };
  for (const auto& [design, err] : cases) {
    // The file is read before any request, so both cases end with status 1 and an empty request
    // list.
    expectRun({"envelope", "create", "--name", "N", "--type", "T", "--design", design}, "", err, 1);
  }
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace marvolin::test
