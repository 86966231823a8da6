// The "auth" and "config" commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "harness/fake_service.h"
#include "harness/terminal.h"
#include "harness/test_world.h"

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;

// A check time in the future: the update notice leaves such a file alone.
const std::string kChecked = "\"last_update_check\": 4102444800";
// The settings every test starts from; tests compare the file with it byte for byte to show that a
// failed or refused command wrote nothing.
const std::string kSettings = "{\n  \"mailbox\": \"ZKWT\",\n  " + kChecked + "\n}";
// The base URL that "config show" prints, marked "(default)", when no settings file supplies one.
const std::string kDefaultBase = "https://api.marvolin.nl/api/v2";
// The error for a key holding a control character; the cases below reach it with \x01, \x7f, a
// line feed, a tab and a carriage return.
const std::string kRefused = "ongeldige API-key: bevat een stuurteken (zoals een regeleinde)";

// The file expected after a successful login: api_key is written first, before mailbox and the
// check time. `encodedKey` must already be JSON text, quotes and escapes included, e.g. "\"k\"".
std::string withKey(const std::string& encodedKey) {
  return "{\n  \"api_key\": " + encodedKey + ",\n  \"mailbox\": \"ZKWT\",\n  " + kChecked + "\n}";
}

// Each test gets a fresh TestWorld whose settings file holds kSettings and whose proxy points at a
// local port that refuses connections.
class Commands : public ::testing::Test {
 protected:
  Commands() {
    // An update check that reaches out fails at once and stays on this machine.
    world.setEnv("https_proxy", "http://127.0.0.1:9");
    world.writeSettings(kSettings);
  }

  std::string settings() const { return world.readFile(world.settingsFile()); }
  // The line login prints after saving, naming the settings path as shownPath renders it.
  std::string savedLine() const {
    return "API-key opgeslagen in " + shownPath(world.settingsFile()) + "\n";
  }

  TestWorld world;
};

// Subcommands and keys match case-sensitively ("Login", "Show", "Mailbox" fail), and an empty
// subcommand leaves nothing after the colon. The settings are checked once, after all cases, so
// any single case that wrote would fail the test.
TEST_F(Commands, UsageErrorsChangeNothing) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"auth"}, "gebruik: marvolin auth <login|status>"},
      {{"auth", "logout"}, "onbekend auth-subcommando: logout"},
      {{"auth", "Login", "--key", "k"}, "onbekend auth-subcommando: Login"},
      {{"auth", ""}, "onbekend auth-subcommando: "},
      {{"config"}, "gebruik: marvolin config <show|set mailbox CODE|set base-url URL>"},
      {{"config", "Show"}, "onbekend config-subcommando: Show"},
      {{"config", "set"}, "gebruik: marvolin config set <mailbox|base-url> <waarde>"},
      {{"config", "set", "mailbox"}, "gebruik: marvolin config set <mailbox|base-url> <waarde>"},
      {{"config", "set", "Mailbox", "X"}, "onbekende config-sleutel: Mailbox"},
      {{"config", "set", "api_key", "X"}, "onbekende config-sleutel: api_key"},
  };
  for (const auto& [args, message] : cases) {
    const RunResult r = world.run(args);
    EXPECT_EQ(r.out, "") << message;
    EXPECT_EQ(r.err, "fout: " + message + "\n");
    EXPECT_EQ(r.status, 1) << message;
  }
  EXPECT_EQ(settings(), kSettings);
}

// With the settings file gone, the environment's key and mailbox do not appear in the listing. The
// extra words "extra" and "--json" are accepted without an error.
TEST_F(Commands, ConfigShowWithoutSettingsFile) {
  fs::remove(world.settingsFile());
  world.setEnv("MARVOLIN_API_KEY", "from-the-environment");
  world.setEnv("MARVOLIN_MAILBOX", "ENV");
  const RunResult r = world.run({"config", "show", "extra", "--json"});
  EXPECT_EQ(r.out, "configbestand : " + shownPath(world.settingsFile()) +
                       "\n"
                       "api_key       : (niet ingesteld)\n"
                       "mailbox       : -\n"
                       "base_url      : " +
                       kDefaultBase + " (default)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The mask counts bytes, not characters. A key of 8 bytes or fewer becomes eight stars; a longer
// one keeps its first and last 4 bytes, e.g. "123456789" gives "1234********6789". Five "é" are 10
// bytes, so two "é" stay at each end. The mailbox " M " is printed untrimmed.
TEST_F(Commands, ConfigShowMasksTheKeyByBytes) {
  const std::pair<std::string, std::string> keys[] = {
      {"a", "********"},
      {"12345678", "********"},
      {"123456789", "1234********6789"},
      {"sk_live_abcdefghijklmnop", "sk_l********mnop"},
      {"\u00e9\u00e9\u00e9\u00e9", "********"},                                // 8 bytes
      {"\u00e9\u00e9\u00e9\u00e9\u00e9", "\u00e9\u00e9********\u00e9\u00e9"},  // 10 bytes
  };
  for (const auto& [key, shown] : keys) {
    world.writeSettings("{\"api_key\":\"" + key +
                        "\",\"mailbox\":\" M \",\"base_url\":\"http://x/\"}");
    const RunResult r = world.run({"config", "show"});
    EXPECT_EQ(r.out, "configbestand : " + shownPath(world.settingsFile()) +
                         "\n"
                         "api_key       : " +
                         shown +
                         "\n"
                         "mailbox       :  M \n"
                         "base_url      : http://x/\n")
        << key;
    EXPECT_EQ(r.status, 0);
  }
}

// The steps share one file and run in order, each checking the whole file. Values are stored as
// given, spaces included. "base-url" and "base_url" both name the same key, a trailing extra word
// is ignored, and an empty mailbox removes the key from the file.
TEST_F(Commands, ConfigSetStoresValuesUnchanged) {
  struct step {
    std::vector<std::string> args;
    std::string settings;
  };
  const step steps[] = {
      {{"config", "set", "mailbox", "ABCD", "extra"},
       "{\n  \"mailbox\": \"ABCD\",\n  " + kChecked + "\n}"},
      {{"config", "set", "base-url", " http://a/b/ "},
       "{\n  \"mailbox\": \"ABCD\",\n  \"base_url\": \" http://a/b/ \",\n  " + kChecked + "\n}"},
      {{"config", "set", "base_url", "https://c/"},
       "{\n  \"mailbox\": \"ABCD\",\n  \"base_url\": \"https://c/\",\n  " + kChecked + "\n}"},
      {{"config", "set", "mailbox", ""},
       "{\n  \"base_url\": \"https://c/\",\n  " + kChecked + "\n}"},
  };
  for (const step& s : steps) {
    const RunResult r = world.run(s.args);
    EXPECT_EQ(r.out, "opgeslagen\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(settings(), s.settings);
  }
}

// A key given as an option is stored untrimmed, and its JSON encoding escapes <, & and >. After
// the bare word "ignored", "--json" is not treated as an option, whereas on its own it is an error
// (see AuthLoginOptionErrorsEndWithStatusOne).
TEST_F(Commands, AuthLoginWithTheKeyOption) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"auth", "login", "--key", "  spaced key  "}, R"("  spaced key  ")"},
      {{"auth", "login", "-key=k<&>", "ignored", "--json"}, R"("k\u003c\u0026\u003e")"},
  };
  for (const auto& [args, stored] : cases) {
    const RunResult r = world.run(args);
    EXPECT_EQ(r.out, savedLine());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(settings(), withKey(stored));
  }
}

// Without a key option, login writes the prompt "API-key: " to standard error and reads one line.
// It trims spaces, tabs and \r, and also U+00A0 and U+3000. It keeps only the first line and needs
// no final line feed. A bare word, or "--key=" with an empty value, still leads to the prompt.
TEST_F(Commands, AuthLoginReadsOneTrimmedLineFromInput) {
  const std::string longKey(10000, 'k');
  const std::pair<std::vector<std::string>, std::pair<std::string, std::string>> cases[] = {
      {{"auth", "login"}, {"  piped-key \t\r\n", "piped-key"}},
      {{"auth", "login"}, {"no-line-feed", "no-line-feed"}},
      {{"auth", "login"}, {"first\nsecond\n", "first"}},
      {{"auth", "login"}, {longKey + "\n", longKey}},
      {{"auth", "login"}, {"\u00a0inner space\u3000\n", "inner space"}},
      {{"auth", "login", "bare-word"}, {"typed\n", "typed"}},
      {{"auth", "login", "--key="}, {"given-empty\n", "given-empty"}},
  };
  for (const auto& [args, io] : cases) {
    const RunResult r = world.run(args, io.first);
    EXPECT_EQ(r.out, savedLine());
    EXPECT_EQ(r.err, "API-key: ");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(settings(), withKey("\"" + io.second + "\""));
  }
}

// Standard input is non-blocking and its data arrives only after the program starts. The read has
// to wait for the line rather than end on a read that finds nothing yet.
TEST_F(Commands, AuthLoginWaitsForANonBlockingInput) {
  RunOptions options;
  options.input = "late-key\n";
  options.nonBlockingStdin = true;
  options.lateInput = true;
  const RunResult r = world.runWith({"auth", "login"}, options);
  EXPECT_EQ(r.err, "API-key: ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(settings(), withKey("\"late-key\""));
}

// A whitespace-only line is "lege API-key"; no input at all, whether empty or none given, is
// "EOF". A control character anywhere is refused. With --key there is no prompt, so those messages
// lack the "API-key: " prefix.
TEST_F(Commands, AuthLoginRefusesEmptyOrUnsafeKeys) {
  struct refusal {
    std::vector<std::string> args;
    std::optional<std::string> input;
    std::string err;
  };
  const refusal cases[] = {
      {{"auth", "login"}, "   \t \n", "API-key: fout: lege API-key\n"},
      {{"auth", "login"}, "\n", "API-key: fout: lege API-key\n"},
      {{"auth", "login"}, "", "API-key: fout: EOF\n"},
      {{"auth", "login"}, std::nullopt, "API-key: fout: EOF\n"},
      {{"auth", "login"},
       "se\x01"
       "cret\n",
       "API-key: fout: " + kRefused + "\n"},
      {{"auth", "login"},
       "se\x7f"
       "cret",
       "API-key: fout: " + kRefused + "\n"},
      {{"auth", "login", "--key", "line\nbreak"}, std::nullopt, "fout: " + kRefused + "\n"},
      {{"auth", "login", "--key", "tab\tkey"}, std::nullopt, "fout: " + kRefused + "\n"},
  };
  for (const refusal& c : cases) {
    const RunResult r = world.run(c.args, c.input);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(settings(), kSettings);
  }
}

// Login's own option errors print the message and the flag listing, then repeat it after "fout: ",
// and end with status 1; "--help" ends the same way. The prompt never appears, so the supplied
// input is never read.
TEST_F(Commands, AuthLoginOptionErrorsEndWithStatusOne) {
  const std::string listing =
      "Flags voor 'marvolin auth login':\n"
      "  -key string\n"
      "    \tAPI-key (zonder deze flag wordt om invoer gevraagd)\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"auth", "login", "--json"},
       "flag provided but not defined: -json\n" + listing +
           "fout: flag provided but not defined: -json\n"},
      {{"auth", "login", "--api-key", "k"},
       "flag provided but not defined: -api-key\n" + listing +
           "fout: flag provided but not defined: -api-key\n"},
      {{"auth", "login", "--key"},
       "flag needs an argument: -key\n" + listing + "fout: flag needs an argument: -key\n"},
      {{"auth", "login", "--help"}, listing + "fout: flag: help requested\n"},
  };
  for (const auto& [args, err] : cases) {
    const RunResult r = world.run(args, "not-read\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_EQ(settings(), kSettings);
}

// Adds a fake service. okLine builds the success line with an em dash and the visible mailbox
// count.
class AuthStatus : public Commands {
 protected:
  std::string okLine(const std::string& base, const std::string& count) const {
    return "OK \u2014 geauthenticeerd bij " + base + " (" + count + " mailboxen zichtbaar)\n";
  }
  FakeService service;
};

// An array answer counts its elements of any type, and null counts 0. Any other body, invalid JSON
// or empty included, shows "?" and still ends with status 0. The base URL given with a trailing
// "//" is printed and requested without it.
TEST_F(AuthStatus, CountsTheMailboxesOfAnArrayAnswer) {
  const std::pair<std::string, std::string> answers[] = {
      {"[]", "0"},       {"[{\"code\":\"A\"},{\"code\":\"B\"},3]", "3"},
      {" null ", "0"},   {"{\"data\":[{},{}]}", "?"},
      {"\"text\"", "?"}, {"no json", "?"},
      {"[1,", "?"},      {"", "?"},
  };
  for (const auto& [body, count] : answers) {
    service.json("GET", "/api/v2/mailboxes", body);
    const RunResult r =
        world.run({"auth", "status", "--api-key", "k", "--base-url", service.baseURL() + "//"});
    EXPECT_EQ(r.out, okLine(service.baseURL(), count)) << body;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(service.requests().size(), std::size(answers));
  EXPECT_EQ(service.requests().back().target, "/api/v2/mailboxes");
  EXPECT_EQ(service.requests().back().body, "");
}

// The key comes from the file, then the environment, then the option, each overriding the one
// before. Trailing slashes are dropped from a base URL taken from the file or the environment.
// "--verbose" logs the request and the answer's byte count ("[]" is 2 bytes) to standard error.
TEST_F(AuthStatus, UsesTheKeyAndBaseURLEveryCommandWouldUse) {
  service.json("GET", "/api/v2/mailboxes", "[]");
  world.writeSettings("{\"api_key\":\"file-key\",\"base_url\":\"" + service.baseURL() +
                      "/\",\"last_update_check\":4102444800}");
  RunResult r = world.run({"auth", "status"});
  EXPECT_EQ(r.out, okLine(service.baseURL(), "0"));
  EXPECT_EQ(service.requests().back().header("Authorization"), "Bearer file-key");

  world.setEnv("MARVOLIN_API_KEY", "env-key");
  world.setEnv("MARVOLIN_BASE_URL", service.url() + "/api/v2///");
  r = world.run({"auth", "status", "--json"});
  EXPECT_EQ(r.out, okLine(service.baseURL(), "0"));
  EXPECT_EQ(service.requests().back().header("Authorization"), "Bearer env-key");

  r = world.run({"auth", "status", "--api-key", "option-key", "--verbose"});
  EXPECT_EQ(r.out, okLine(service.baseURL(), "0"));
  EXPECT_EQ(r.err, "> GET " + service.baseURL() + "/mailboxes\n< HTTP 200 (2 bytes)\n");
  EXPECT_EQ(service.requests().back().header("Authorization"), "Bearer option-key");
  EXPECT_EQ(service.requests().size(), 3u);
}

// A 401 is reported with the server's "message". A missing key, or one with \r from the
// environment, fails before anything is sent, so only the first request reaches the service.
TEST_F(AuthStatus, Failures) {
  service.on("GET", "/api/v2/mailboxes", Reply{401, R"({"message":"Unauthenticated"})"});
  RunResult r = world.run({"auth", "status", "--api-key", "k", "--base-url", service.baseURL()});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "fout: verbinding mislukt: HTTP 401: Unauthenticated\n");
  EXPECT_EQ(r.status, 1);

  // Without a key nothing is sent.
  r = world.run({"auth", "status", "--base-url", service.baseURL()});
  EXPECT_EQ(r.err,
            "fout: geen API-key gevonden; run 'marvolin auth login' of zet $MARVOLIN_API_KEY\n");
  EXPECT_EQ(r.status, 1);
  world.setEnv("MARVOLIN_API_KEY", "bad\rkey");
  r = world.run({"auth", "status", "--base-url", service.baseURL()});
  EXPECT_EQ(r.err, "fout: " + kRefused + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(service.requests().size(), 1u);

  // Its option set is the usual one: a parse failure ends with status 2.
  r = world.run({"auth", "status", "--key", "k"});
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(
      r.err.starts_with("flag provided but not defined: -key\n"
                        "Flags voor 'marvolin auth status':\n"))
      << r.err;
  EXPECT_EQ(r.status, 2);
}

// Echo is off while the key is typed, so the screen shows only the prompt and the line end, and
// echo is back on afterwards.
TEST_F(Commands, PromptOnATerminalHidesTheKey) {
  const TerminalRun run = runOnTerminal(world, {"auth", "login"}, "API-key: ", "geheime-sleutel\n");
  ASSERT_TRUE(run.typed) << run.screen;
  // The prompt, then only the line end the program writes itself.
  EXPECT_EQ(run.screen, "API-key: \r\n");
  EXPECT_EQ(run.out, savedLine());
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.echoAfter);
  EXPECT_EQ(settings(), withKey("\"geheime-sleutel\""));
}

TEST_F(Commands, InterruptedPromptRestoresTheTerminal) {
  // \x03 is the terminal's interrupt character: even when the prompt is cut short, echo must be
  // restored and the settings stay unchanged.
  const TerminalRun run = runOnTerminal(world, {"auth", "login"}, "API-key: ", "half\x03");
  ASSERT_TRUE(run.typed) << run.screen;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 128 + 2);  // ended by SIGINT, as without the prompt
  EXPECT_TRUE(run.echoAfter);
  EXPECT_EQ(settings(), kSettings);
}

TEST_F(Commands, EndOfInputOnATerminal) {
  // \x04 at the start of a line ends input on a terminal. The error follows the program's own line
  // end and, with standard error on the terminal, shows on the screen.
  const TerminalRun run = runOnTerminal(world, {"auth", "login"}, "API-key: ", "\x04");
  ASSERT_TRUE(run.typed) << run.screen;
  EXPECT_EQ(run.screen, "API-key: \r\nfout: EOF\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.echoAfter);
  EXPECT_EQ(settings(), kSettings);
}

}  // namespace
}  // namespace marvolin::test
