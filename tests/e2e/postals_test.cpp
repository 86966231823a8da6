// The "postals" command against the fake service: the query, the table and
// the answers that print as JSON.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "harness/fake_service.h"
#include "harness/service_test.h"
#include "harness/test_world.h"

namespace marvolin::test {
namespace {

// The list endpoint for mailbox ZKWT, which the fixture makes the default.
const std::string kPath = "/api/v2/mailbox/ZKWT/postals";

class Postals : public ServiceTest {
 protected:
  // Each test starts with ZKWT as mailbox through the environment, so kPath is the default target.
  Postals() { world.setEnv("MARVOLIN_MAILBOX", "ZKWT"); }
};

TEST_F(Postals, QueryKeysOnlyWhenSetInKeyOrder) {
  // Query keys appear only for positive numbers or non-empty text and always in the order limit,
  // offset, status, type, whatever the command-line order; "0x10" reads as 16, "1_000" as 1000,
  // and "1 2&3" is form-encoded as "1+2%263".
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"postals"}, kPath},
      {{"postals", "--limit", "0", "--offset", "0", "--status", "", "--type", ""}, kPath},
      {{"postals", "--limit", "-1", "--offset", "-5"}, kPath},
      {{"postals", "--status", "100", "--limit", "10"}, kPath + "?limit=10&status=100"},
      {{"postals", "--type", "outbound_letter", "--offset", "0x10", "--limit", "1_000", "--status",
        "1 2&3"},
       kPath + "?limit=1000&offset=16&status=1+2%263&type=outbound_letter"},
      {{"postals", "--mailbox", "M X/.."}, "/api/v2/mailbox/M%20X%2F../postals"},
      // Options after the first plain word are ignored.
      {{"postals", "word", "--limit", "10"}, kPath},
  };
  // A fresh service per case keeps each recorded request apart.
  for (const auto& [args, target] : cases) {
    FakeService fresh;
    world.setEnv("MARVOLIN_BASE_URL", fresh.baseURL());
    // The route is registered on the path without the query; find returns npos when there is no
    // '?', and substr then keeps the whole target.
    fresh.json("GET", target.substr(0, target.find('?')), "[]");
    const RunResult r = world.run(args);
    EXPECT_EQ(r.status, 0) << target;
    EXPECT_EQ(fresh.onlyRequest().target, target);
  }
}

TEST_F(Postals, Table) {
  // The answer mixes key casings ("UUID", "Reference", "Name"), lacks or nulls "type", adds an
  // unknown field and ends with a null item; the table still lists all five entries.
  service.json("GET", kPath,
               R"([{"uuid":"u-1","reference":"R1","customer_reference":"K1",)"
               R"("type":{"name":"Brief"},"status":{"code":100,"name":"Verzonden"}},)"
               R"({"UUID":"u-22","Reference":"","type":{"id":3,"name":"outbound_letter"},)"
               R"("status":{"code":0,"name":"Concept"},"extra":[1]},)"
               R"({"uuid":"u-3","status":{"code":5,"name":""}},)"
               R"({"uuid":"u-4","status":{"code":-1,"Name":"Fout"},"type":null},)"
               R"(null])");
  // Each column is as wide as its longest header or cell: 4 for "u-22", 10 for the header
  // REFERENTIE, 15 for "outbound_letter", 13 for "100 Verzonden"; the status cell is "<code>
  // <name>", but code 0 shows only the name, and the null item gives a blank row of 45 spaces.
  expectRun({"postals"}, "UUID  REFERENTIE  KLANTREF  TYPE             STATUS\n" + rule(4) + "  " +
                             rule(10) + "  " + rule(8) + "  " + rule(15) + "  " + rule(13) +
                             "\n"
                             "u-1   R1          K1        Brief            100 Verzonden\n"
                             "u-22                        outbound_letter  Concept\n"
                             "u-3                                          5 \n"
                             "u-4                                          -1 Fout\n"
                             "                                             \n"
                             "\n"
                             "5 poststuk(ken) in mailbox ZKWT\n");
}

TEST_F(Postals, EmptyLists) {
  // An empty array and a whitespace-padded null both count as no letters for the mailbox given
  // with --mailbox.
  for (const std::string answer : {"[]", " null\n"}) {
    service.json("GET", "/api/v2/mailbox/M%20X/postals", answer);
    expectRun({"postals", "--mailbox", "M X"}, "geen post gevonden in mailbox M X\n");
  }
}

TEST_F(Postals, AnswersThatAreNoListOfLettersPrintAsJSON) {
  // Answers that are not a list of letters with string uuid and type and an integer status code
  // are printed re-indented; a body that is not valid JSON is printed as received plus a newline.
  const std::pair<std::string, std::string> answers[] = {
      {R"({"data":[{"uuid":"u-1"}]})",
       "{\n  \"data\": [\n    {\n      \"uuid\": \"u-1\"\n    }\n  ]\n}\n"},
      {R"([{"uuid":"u-1","type":"brief"}])",
       "[\n  {\n    \"uuid\": \"u-1\",\n    \"type\": \"brief\"\n  }\n]\n"},
      {R"([{"status":{"code":"100"}}])",
       "[\n  {\n    \"status\": {\n      \"code\": \"100\"\n    }\n  }\n]\n"},
      {R"([{"status":{"code":1.5}}])",
       "[\n  {\n    \"status\": {\n      \"code\": 1.5\n    }\n  }\n]\n"},
      // A letter that cannot be shown after one that can: no table at all.
      {R"([{"uuid":"u-1"},{"uuid":2}])",
       "[\n  {\n    \"uuid\": \"u-1\"\n  },\n  {\n    \"uuid\": 2\n  }\n]\n"},
      {R"("geen lijst")", "\"geen lijst\"\n"},
      {R"([{"uuid":"u-1")", "[{\"uuid\":\"u-1\"\n"},
  };
  for (const auto& [answer, out] : answers) {
    service.json("GET", kPath, answer);
    expectRun({"postals"}, out);
  }
}

TEST_F(Postals, RawListWithJSON) {
  for (const std::string answer : {R"([{"uuid":"u-1"}])", "[]"}) {
    service.json("GET", kPath, answer);
    expectRun({"postals", "--json"}, answer + "\n");
  }
}

TEST_F(Postals, ControlCharactersFromTheServiceAreShownHarmlessly) {
  // C0 controls appear in caret notation (ESC ^[, BEL ^G, LF ^J, CR ^M) and C1 controls such as
  // U+0085 and U+009B as U+FFFD.
  const std::string answer =
      R"([{"uuid":"\u001b[31mRED","reference":"R\u0007","status":{"code":1,"name":"a\nb"}},)"
      R"({"uuid":"u-2","reference":"\u0085x","status":{"code":2,"name":"x"}}])";
  service.json("GET", kPath, answer);
  // Widths count what is shown: "^[" is two characters, U+FFFD one.
  const auto blanks = [](std::size_t n) { return std::string(n, ' '); };
  expectRun({"postals"}, "UUID" + blanks(5 + 2) + "REFERENTIE  KLANTREF  TYPE  STATUS\n" + rule(9) +
                             "  " + rule(10) + "  " + rule(8) + "  " + rule(4) + "  " + rule(6) +
                             "\n^[[31mRED  R^G" + blanks(7 + 2 + 8 + 2 + 4 + 2) + "1 a^Jb\nu-2" +
                             blanks(6 + 2) + "\uFFFDx" + blanks(8 + 2 + 8 + 2 + 4 + 2) +
                             "2 x\n\n2 poststuk(ken) in mailbox ZKWT\n");

  // JSON, raw or re-indented, stays exactly as the service sent it.
  expectRun({"postals", "--json"}, answer + "\n");
  service.json("GET", kPath, R"([{"uuid":"\u001b[2J","type":"\u009b"}])");
  expectRun({"postals"},
            "[\n  {\n    \"uuid\": \"\\u001b[2J\",\n    \"type\": \"\\u009b\"\n  }\n]\n");

  // The message of an error answer; its status decides the outcome as before.
  service.json("GET", kPath, R"({"message":"Onbekend\u001b[2J\r\nmailbox\u009b"})", 404);
  expectRun({"postals"}, "", "fout: HTTP 404: Onbekend^[[2J^M^Jmailbox\uFFFD\n", 1);
}

TEST_F(Postals, Failures) {
  const std::pair<std::string, std::string> cases[] = {
      {"MARVOLIN_MAILBOX",
       "geen mailbox opgegeven; gebruik --mailbox of 'marvolin config set mailbox <CODE>'"},
      {"MARVOLIN_API_KEY",
       "geen API-key gevonden; run 'marvolin auth login' of zet $MARVOLIN_API_KEY"},
  };
  for (const auto& [variable, message] : cases) {
    // Each variable is removed for one run and restored after it, so the next case fails only for
    // its own reason; at() requires the fixture to have set both.
    const std::string value = world.env().at(variable);
    world.unsetEnv(variable);
    const RunResult r = world.run({"postals"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fout: " + message + "\n");
    EXPECT_EQ(r.status, 1);
    world.setEnv(variable, value);
  }
  // Neither missing setting lets a request reach the service.
  EXPECT_TRUE(service.requests().empty());

  // With both settings restored, a service error is reported with its status and message.
  service.json("GET", kPath, R"({"message":"Onbekende mailbox"})", 404);
  const RunResult r = world.run({"postals"});
  EXPECT_EQ(r.err, "fout: HTTP 404: Onbekende mailbox\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace marvolin::test
