// The "products", "product", "tags", "tag" and "papertypes" commands against
// the fake service: the exact requests, tables and messages.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "harness/fake_service.h"
#include "harness/service_test.h"
#include "harness/test_world.h"

namespace marvolin::test {
namespace {

// Makes a run of n spaces, used in the paper-types table to pad each cell and the two-space gap
// between columns.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

const std::string kNoMailbox =
    "fout: geen mailbox opgegeven; gebruik --mailbox of 'marvolin config set mailbox <CODE>'\n";
const std::string kGlobalListing =
    "  -api-key string\n    \tAPI-key voor deze aanroep\n"
    "  -base-url string\n    \talternatieve API-basis-URL\n"
    "  -json\n    \truwe JSON-uitvoer\n";
const std::string kVerboseListing = "  -verbose\n    \tHTTP-requests tonen\n";

class CatalogueCommands : public ServiceTest {
 protected:
  // Every test starts with mailbox ZKWT from the environment, so commands without --mailbox build
  // their paths with ZKWT.
  CatalogueCommands() { world.setEnv("MARVOLIN_MAILBOX", "ZKWT"); }
};

TEST_F(CatalogueCommands, ProductsTable) {
  // The second product spells its keys as "UUID" and "Description" and has no reference, yet still
  // fills the UUID and OMSCHRIJVING columns, with an empty REFERENTIE cell; the price field is not
  // shown.
  service.json("GET", "/api/v2/products/ZKWT",
               R"([{"uuid":"p-1","reference":"BRF-A4","description":"Brief A4","price":1.2},)"
               R"({"UUID":"p-22","Description":"Kaart"}])");
  // Each column is as wide as its longest cell or header, e.g. UUID is 4 because "p-22" and "UUID"
  // both have 4 characters, and columns are two spaces apart.
  expectRun({"products"}, "UUID  REFERENTIE  OMSCHRIJVING\n" + rule(4) + "  " + rule(10) + "  " +
                              rule(12) +
                              "\n"
                              "p-1   BRF-A4      Brief A4\n"
                              "p-22              Kaart\n"
                              "\n"
                              "2 product(en) in mailbox ZKWT\n");
  service.expectOnlyRequest("GET", "/api/v2/products/ZKWT");
}

TEST_F(CatalogueCommands, TagsTableWithTheMailboxOption) {
  // The mailbox "a b/c" is percent-escaped as one path segment, so the slash cannot start a new
  // path level.
  service.json("GET", "/api/v2/tags/a%20b%2Fc",
               "[{\"uuid\":\"t-1\",\"name\":\"Spoed\",\"color\":\"red\"},"
               "{\"uuid\":\"t-2\",\"name\":\"Caf\xE9\",\"color\":null}]");
  // The footer shows the mailbox unescaped, and a null color leaves an empty last cell while the
  // padding of the NAAM column stays.
  expectRun({"tags", "--mailbox", "a b/c"}, "UUID  NAAM   KLEUR\n" + rule(4) + "  " + rule(5) +
                                                "  " + rule(5) +
                                                "\n"
                                                "t-1   Spoed  red\n"
                                                "t-2   Caf\ufffd   \n"
                                                "\n"
                                                "2 tag(s) in mailbox a b/c\n");
}

TEST_F(CatalogueCommands, MailboxListsOtherAnswers) {
  struct answer {
    std::vector<std::string> args;
    std::string path;
    std::string body;
    std::string out;
  };
  // An empty list and null both give the "none" line; --json prints the body as received; a body
  // that is not a list of records, or has a field of the wrong type, is printed as indented JSON;
  // a body that is not JSON is printed as is.
  const answer cases[] = {
      {{"products"}, "/api/v2/products/ZKWT", "[]", "geen producten in mailbox ZKWT\n"},
      {{"products"}, "/api/v2/products/ZKWT", "null", "geen producten in mailbox ZKWT\n"},
      {{"tags"}, "/api/v2/tags/ZKWT", "[]", "geen tags in mailbox ZKWT\n"},
      {{"products", "--json"}, "/api/v2/products/ZKWT", "[]", "[]\n"},
      {{"tags", "--json"}, "/api/v2/tags/ZKWT", R"([{"uuid":"t-1"}])", "[{\"uuid\":\"t-1\"}]\n"},
      {{"products"},
       "/api/v2/products/ZKWT",
       R"({"products":[{"uuid":"p-1"}]})",
       "{\n  \"products\": [\n    {\n      \"uuid\": \"p-1\"\n    }\n  ]\n}\n"},
      {{"tags"},
       "/api/v2/tags/ZKWT",
       R"([{"uuid":"t-1","color":3}])",
       "[\n  {\n    \"uuid\": \"t-1\",\n    \"color\": 3\n  }\n]\n"},
      {{"products"}, "/api/v2/products/ZKWT", "niet json", "niet json\n"},
  };
  for (const answer& c : cases) {
    // Registering the route again replaces the previous answer, so each case sees only its own
    // body.
    service.json("GET", c.path, c.body);
    expectRun(c.args, c.out);
  }
}

TEST_F(CatalogueCommands, ErrorAnswersAreReturnedUnchanged) {
  service.json("GET", "/api/v2/products/ZKWT", R"({"message":"geen toegang"})", 403);
  // On an error status nothing goes to stdout, the service's message follows "HTTP 403:", and the
  // exit code is 1.
  expectRun({"products"}, "", "fout: HTTP 403: geen toegang\n", 1);
  service.json("POST", "/api/v2/tag", R"({"message":"ongeldig","errors":{"color":["onbekend"]}})",
               422);
  // Field errors are added in parentheses as "field: message" after the top-level message.
  expectRun({"tag", "create", "--color", "roze"}, "",
            "fout: HTTP 422: ongeldig (color: onbekend)\n", 1);
}

TEST_F(CatalogueCommands, MailboxIsResolvedBeforeTheKey) {
  world.unsetEnv("MARVOLIN_MAILBOX");
  world.unsetEnv("MARVOLIN_API_KEY");
  // With neither mailbox nor key set, the missing mailbox is reported, and the same happens for
  // tag create, so the mailbox check comes first.
  for (const char* command : {"products", "tags"}) expectRun({command}, "", kNoMailbox, 1);
  expectRun({"tag", "create", "--name", "N"}, "", kNoMailbox, 1);
  // None of the refused commands reached the service.
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(CatalogueCommands, PaperTypesTable) {
  service.json("GET", "/api/v2/paper_types",
               R"([{"code":"A4-80","description":"A4 80 grams","size":{"width":210,"height":297},)"
               R"("weight":4.5},)"
               R"({"code":"ZWAAR","size":{"width":0.5,"height":1e6},"weight":1e6},)"
               R"({"code":"LEEG"}])");
  // Widths: CODE 5, OMSCHRIJVING 12, FORMAAT (mm) 12, GEWICHT (g) 11 (right-aligned).
  expectRun({"papertypes"}, "CODE   OMSCHRIJVING  FORMAAT (mm)  GEWICHT (g)\n" + rule(5) + "  " +
                                rule(12) + "  " + rule(12) + "  " + rule(11) + "\n" +
                                "A4-80  A4 80 grams   210 \u00d7 297" + blanks(3 + 2 + 8) +
                                "4.5\n" + "ZWAAR" + blanks(2 + 12 + 2) + "0.5 \u00d7 1e+06" +
                                blanks(1 + 2 + 6) + "1e+06\n" + "LEEG" + blanks(1 + 2 + 12 + 2) +
                                "0 \u00d7 0" + blanks(7 + 2 + 10) +
                                "0\n"
                                "\n"
                                "3 papiersoort(en)\n");
  service.expectOnlyRequest("GET", "/api/v2/paper_types");
}

TEST_F(CatalogueCommands, PaperTypesOtherAnswers) {
  // Any paper type whose weight is not a number, whose width is out of range, or whose size is not
  // an object turns the whole answer into indented JSON instead of a table; the 1e400 stays as
  // written.
  const std::pair<std::string, std::string> answers[] = {
      {"[]", "geen papiersoorten beschikbaar\n"},
      {"null", "geen papiersoorten beschikbaar\n"},
      {R"([{"weight":"80"}])", "[\n  {\n    \"weight\": \"80\"\n  }\n]\n"},
      {R"([{"size":{"width":1e400}}])",
       "[\n  {\n    \"size\": {\n      \"width\": 1e400\n    }\n  }\n]\n"},
      {R"([{"size":[210,297]}])",
       "[\n  {\n    \"size\": [\n      210,\n      297\n    ]\n  }\n]\n"},
  };
  for (const auto& [answer, printed] : answers) {
    service.json("GET", "/api/v2/paper_types", answer);
    expectRun({"papertypes"}, printed);
  }
  service.json("GET", "/api/v2/paper_types", R"([{"code":"A"}])");
  // The alias "paper-types" takes the same --json flag as "papertypes".
  expectRun({"paper-types", "--json"}, "[{\"code\":\"A\"}]\n");
}

TEST_F(CatalogueCommands, PaperTypesAliasHasTheSameOptionSet) {
  for (const char* word : {"papertypes", "paper-types"}) {
    // Both names print the usage under the name "papertypes" on stderr and exit with code 2.
    expectRun({word, "--help"}, "",
              "Flags voor 'marvolin papertypes':\n" + kGlobalListing + kVerboseListing, 2);
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(CatalogueCommands, OptionListings) {
  const std::string mailbox = "  -mailbox string\n    \tmailbox-code (default uit config)\n";
  // Flags are listed alphabetically, which puts tag create's -color between -base-url and -json
  // and -mailbox and -name before -verbose; -h and --help both print the listing, flags after an
  // identifier are still parsed, and product has no -mailbox flag.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"products", "-h"},
       "Flags voor 'marvolin products':\n" + kGlobalListing + mailbox + kVerboseListing},
      {{"tags", "--help"},
       "Flags voor 'marvolin tags':\n" + kGlobalListing + mailbox + kVerboseListing},
      {{"tag", "create", "--help"},
       "Flags voor 'marvolin tag create':\n" +
           kGlobalListing.substr(0, kGlobalListing.find("  -json")) +
           "  -color string\n    \tkleur: "
           "primary|yellow|light-orange|orange|purple|blue|red|green\n" +
           kGlobalListing.substr(kGlobalListing.find("  -json")) + mailbox +
           "  -name string\n    \ttagnaam\n" + kVerboseListing},
      {{"tag", "get", "X", "--help"},
       "Flags voor 'marvolin tag get':\n" + kGlobalListing + kVerboseListing},
      {{"product", "X", "--mailbox", "M"},
       "flag provided but not defined: -mailbox\nFlags voor 'marvolin product':\n" +
           kGlobalListing + kVerboseListing},
  };
  // Every listing goes to stderr, stdout stays empty and the exit code is 2.
  for (const auto& [args, err] : cases) expectRun(args, "", err, 2);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(CatalogueCommands, UsageErrorsSendNothing) {
  // The API key is removed, so these messages show that usage is checked before the key is needed.
  world.unsetEnv("MARVOLIN_API_KEY");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"product"}, "gebruik: marvolin product <UUID>"},
      {{"tag"}, "gebruik: marvolin tag <get UUID|create --name N --color C>"},
      {{"tag", "get"}, "gebruik: marvolin tag get <UUID>"},
      {{"tag", "Get", "X"}, "onbekend tag-subcommando: Get"},
      {{"tag", "delete", "X"}, "onbekend tag-subcommando: delete"},
  };
  for (const auto& [args, message] : cases) expectRun(args, "", "fout: " + message + "\n", 1);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(CatalogueCommands, GetByIdentifier) {
  // The first word after the command is always the identifier, even "--json" or "-x"; flag parsing
  // of the rest stops at "extra", so the later --json there is not applied and the answer is
  // printed indented.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"product", "p-1"}, "/api/v2/product/p-1"},
      {{"product", "a b/c", "extra", "--json"}, "/api/v2/product/a%20b%2Fc"},
      {{"product", "--json"}, "/api/v2/product/--json"},
      {{"tag", "get", "a b/c"}, "/api/v2/tag/a%20b%2Fc"},
      {{"tag", "get", "-x"}, "/api/v2/tag/-x"},
  };
  for (const auto& [args, target] : cases) {
    service.json("GET", target, R"({"uuid":"x","tags":[]})");
    expectRun(args, "{\n  \"uuid\": \"x\",\n  \"tags\": []\n}\n");
    // Only the last recorded request is checked, and the size check after the loop confirms one
    // request per case.
    const RecordedRequest sent = service.requests().back();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, target);
  }
  EXPECT_EQ(service.requests().size(), std::size(cases));
  // --json after the identifier prints the raw answer.
  expectRun({"tag", "get", "a b/c", "--json"}, "{\"uuid\":\"x\",\"tags\":[]}\n");
}

TEST_F(CatalogueCommands, TagCreateBodies) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"tag", "create"}, R"({"mailbox":"ZKWT"})"},
      {{"tag", "create", "--name", "", "--color="}, R"({"mailbox":"ZKWT"})"},
      {{"tag", "create", "--name", "Spoed & zo", "--color", "roze", "--mailbox", "OPT"},
       R"({"color":"roze","mailbox":"OPT","name":"Spoed \u0026 zo"})"},
      {{"tag", "create", "-color", "red"}, R"({"color":"red","mailbox":"ZKWT"})"},
  };
  // One registered answer serves all four cases, since the route is the same.
  service.json("POST", "/api/v2/tag", R"({"uuid":"t-9"})");
  for (const auto& [args, body] : cases) {
    expectRun(args, "{\n  \"uuid\": \"t-9\"\n}\n");
    const RecordedRequest sent = service.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/v2/tag");
    EXPECT_EQ(sent.body, body);
  }
}

}  // namespace
}  // namespace marvolin::test
