// One set of JSON rules for every reader: the settings file, error bodies,
// the release feed, list answers, --data and the "auth status" count, each
// given the same awkward documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/fake_service.h"
#include "harness/service_test.h"
#include "harness/test_world.h"

namespace marvolin::test {
namespace {

const std::string kBOM = "\xEF\xBB\xBF";
const std::string kNUL(1, '\0');
const std::string kReplacement = "\uFFFD";

struct Case {
  std::string document;
  std::string expected;
};

// The rest of the line of `out` that starts with `label`.
std::string valueAfter(const std::string& out, const std::string& label) {
  const auto at = out.find(label);
  if (at == std::string::npos) return "(no line " + label + ") " + out;
  const auto start = at + label.size();
  return out.substr(start, out.find('\n', start) - start);
}

class JSONRules : public ServiceTest {
 protected:
  // The mailbox that "config show" reads from a settings file of these bytes;
  // "-" when the file is unreadable.
  std::string settingsMailbox(const std::string& bytes) {
    world.writeSettings(bytes);
    const RunResult r = world.run({"config", "show"});
    EXPECT_EQ(r.status, 0) << r.err;
    return valueAfter(r.out, "mailbox       : ");
  }

  // What a command shows of an error answer with this body.
  std::string errorMessage(const std::string& body) {
    service.json("GET", "/api/v2/mailboxes", body, 422);
    const RunResult r = world.run({"mailboxes"});
    EXPECT_EQ(r.status, 1);
    return r.err;
  }

  // What "update --check" makes of a feed of these bytes: the latest version
  // line, or the error.
  std::string feedVersion(const std::string& body) {
    service.json("GET", "/latest.json", body);
    const RunResult r = world.run({"update", "--site", service.url(), "--check"});
    return r.status != 0 ? r.err : valueAfter(r.out, "laatste versie : ");
  }

  // What "mailboxes" prints of a list answer of these bytes: the row of a
  // table of one mailbox, or all it printed.
  std::string listAnswer(const std::string& body) {
    service.json("GET", "/api/v2/mailboxes", body);
    const RunResult r = world.run({"mailboxes"});
    EXPECT_EQ(r.status, 0) << r.err;
    if (!r.out.starts_with("CODE ")) return r.out;
    const auto row = r.out.find('\n', r.out.find('\n') + 1) + 1;
    return r.out.substr(row, r.out.find('\n', row) - row);
  }

  // The body "fulfillment create" sends for this --data, or its error.
  std::string sentData(const std::string& data) {
    service.json("POST", "/api/v2/fulfillment", "{}");
    world.writeFile("data.json", data);
    const auto before = service.requests().size();
    const RunResult r = world.run({"fulfillment", "create", "--data", "@data.json"});
    if (r.status != 0) return r.err;
    const auto seen = service.requests();
    return seen.size() > before ? seen.back().body : "(nothing sent)";
  }

  // The count that "auth status" shows for a list answer of these bytes.
  std::string authCount(const std::string& body) {
    service.json("GET", "/api/v2/mailboxes", body);
    const RunResult r = world.run({"auth", "status"});
    const std::string prefix = "OK \u2014 geauthenticeerd bij " + service.baseURL() + " (";
    if (!r.out.starts_with(prefix)) return r.out + r.err;
    return r.out.substr(prefix.size(), r.out.find(' ', prefix.size()) - prefix.size());
  }
};

// Nesting of `levels` arrays around an empty one, inside a member "x".
std::string nested(int levels) {
  return "\"x\":" + std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']') + ",";
}

TEST_F(JSONRules, SettingsFile) {
  const Case cases[] = {
      {R"({"mailbox":"exact","MAILBOX":"later"})", "later"},
      {R"({"MAILBOX":"later","mailbox":"exact"})", "exact"},
      {R"({"mailbox":"x\ud800"})", "x" + kReplacement},
      {R"({"mailbox":"x\ud83d"})", "x" + kReplacement},
      {R"({"mailbox":"\udc00\ud800y"})", kReplacement + kReplacement + "y"},
      {R"({"x":1e400,"mailbox":"m"})", "m"},
      {R"({"mailbox":1e400})", "-"},
      {R"({"mailbox":"m","last_update_check":1e400})", "m"},
      {kBOM + R"({"mailbox":"m"})", "-"},
      {R"({"mailbox":"m"})" + kNUL, "-"},
      {R"({"mailbox":"m"} {"mailbox":"n"})", "-"},
      {R"({"mailbox":"m"} x)", "-"},
      {"{" + nested(9999) + R"("mailbox":"m"})", "m"},
      {"{" + nested(10000) + R"("mailbox":"m"})", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(settingsMailbox(c.document), c.expected) << c.document;
}

TEST_F(JSONRules, ErrorBody) {
  const auto shown = [](const std::string& text) { return "fout: HTTP 422: " + text + "\n"; };
  const Case cases[] = {
      {R"({"message":"exact","MESSAGE":"later"})", shown("later")},
      {R"({"Message":"later","message":"exact"})", shown("exact")},
      {R"({"message":"x\ud800"})", shown("x" + kReplacement)},
      {R"({"x":1e400,"message":"m"})", shown("m")},
      {R"({"message":1e400})", shown(R"({"message":1e400})")},
      {kBOM + R"({"message":"m"})", shown(kBOM + R"({"message":"m"})")},
      {R"({"message":"m"})" + kNUL, shown(R"({"message":"m"}^@)")},
      {R"({"message":"m"} x)", shown(R"({"message":"m"} x)")},
  };
  for (const Case& c : cases) EXPECT_EQ(errorMessage(c.document), c.expected) << c.document;
}

TEST_F(JSONRules, ReleaseFeed) {
  const std::string fault = "fout: kon laatste versie niet ophalen: ";
  const Case cases[] = {
      {R"({"VERSION":"v0.0.2","Version":"v0.0.1"})", "v0.0.1"},
      {R"({"version":"v0.0.1","VERSION":"v0.0.2"})", "v0.0.2"},
      {R"({"x":"\ud800","version":"v0.0.1"})", "v0.0.1"},
      {R"({"x":1e400,"version":"v0.0.1"})", "v0.0.1"},
      {R"({"version":1e400})",
       fault + "latest.json: \"version\" heeft het verkeerde type (number in plaats van string)\n"},
      // Only the first value counts; what follows it is not read.
      {R"({"version":"v0.0.1"} {"version":"v0.0.2"} x)", "v0.0.1"},
      {kBOM + R"({"version":"v0.0.1"})",
       fault +
           "parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
           "last read: '\xEF'\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(feedVersion(c.document), c.expected) << c.document;
}

TEST_F(JSONRules, ListAnswer) {
  // The row of a one-mailbox table: code, name and two zero amounts.
  const auto table = [](const std::string& code, const std::string& name) {
    return code + std::string(4 - code.size(), ' ') + "  " + name +
           "       \u20ac 0,00  \u20ac 0,00  ";
  };
  const Case cases[] = {
      {R"([{"customer_code":"A","CUSTOMER_CODE":"B","name":"nnnn"}])", table("B", "nnnn")},
      {R"([{"Customer_Code":"B","customer_code":"A","name":"nnnn"}])", table("A", "nnnn")},
      {R"([{"customer_code":"A","name":"xyz\ud800"}])", table("A", "xyz" + kReplacement)},
      {R"([{"customer_code":"A","x":1e400,"name":"nnnn"}])", table("A", "nnnn")},
      // What is no list of mailboxes is printed as it came.
      {R"([{"customer_code":1e400}])", "[\n  {\n    \"customer_code\": 1e400\n  }\n]\n"},
      {kBOM + R"([{"customer_code":"A"}])", kBOM + R"([{"customer_code":"A"}])" + "\n"},
      {R"([{"customer_code":"A"}])" + kNUL, R"([{"customer_code":"A"}])" + kNUL + "\n"},
      {R"([] [])", "[] []\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(listAnswer(c.document), c.expected) << c.document;
}

TEST_F(JSONRules, DataDocument) {
  const std::string refused = "fout: --data is geen geldige JSON: ";
  const Case cases[] = {
      // Free-form keys are kept exactly: "MAILBOX" is not "mailbox".
      {R"({"mailbox":"M","MAILBOX":"N"})", R"({"MAILBOX":"N","mailbox":"M"})"},
      {R"({"mailbox":"M","a":"x\ud800"})", "{\"a\":\"x" + kReplacement + "\",\"mailbox\":\"M\"}"},
      {R"({"mailbox":"M","a":1e400})", refused + "number overflow parsing '1e400'\n"},
      {kBOM + R"({"mailbox":"M"})",
       refused +
           "parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
           "last read: '\xEF'\n"},
      {R"({"mailbox":"M","order":1})" + kNUL + " dit is geen JSON",
       refused +
           "parse error at line 1, column 26: syntax error while parsing value - invalid literal; "
           "last read: '1}<U+0000>'; expected end of input\n"},
      {R"({"mailbox":"M"} {"mailbox":"N"})",
       refused +
           "parse error at line 1, column 17: syntax error while parsing value - unexpected '{'; "
           "expected end of input\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(sentData(c.document), c.expected) << c.document;
}

TEST_F(JSONRules, AuthStatusCount) {
  const Case cases[] = {
      {"[1,2]", "2"},        {"null", "0"},         {R"([{"a":"\ud800"},{"b":1e400}])", "2"},
      {kBOM + "[1,2]", "?"}, {"[1,2]" + kNUL, "?"}, {"[1] [2]", "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(authCount(c.document), c.expected) << c.document;
}

TEST_F(JSONRules, SettingsPathIsJoinedCleanly) {
  const auto shownPath = [&] {
    const RunResult r = world.run({"config", "show"});
    return r.out.substr(0, r.out.find('\n'));
  };
  world.setEnv("XDG_CONFIG_HOME", world.configHome().string() + "//./");
  EXPECT_EQ(shownPath(),
            "configbestand : " + (world.configHome() / "marvolin" / "config.json").string());
  world.unsetEnv("XDG_CONFIG_HOME");
  world.setEnv("HOME", world.home().string() + "/./");
  EXPECT_EQ(shownPath(),
            "configbestand : " + (world.home() / ".config/marvolin/config.json").string());
}

}  // namespace
}  // namespace marvolin::test
