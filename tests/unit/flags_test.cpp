/*
 * Tests the command-line option parsing: parseGlobal, which reads the four global options plus
 * whatever a command registers through its registerOptions callback, and the FlagSet behind it
 * with its parse, listing and leftover, along with isHelpWord, parseIntOption, parseBoolOption and
 * stringSlice. Failure paths are checked on two channels: what went to standard error, captured
 * around the call, and what was thrown, an ExitRequest status from parseGlobal or an Error message
 * from FlagSet::parse. In every case checked here, standard error has the same shape: an optional
 * complaint line, then the "Flags voor 'marvolin <name>':" header, then the listing sorted by
 * option name.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "error.h"

namespace marvolin {
namespace {

using Args = std::vector<std::string>;

// The listing parseGlobal prints when the command adds no options of its own. A string option
// shows the type word "string" after its name, and the boolean -json and -verbose show none; each
// usage follows on its own tab-indented line.
const std::string kGlobalListing =
    "  -api-key string\n"
    "    \tAPI-key voor deze aanroep\n"
    "  -base-url string\n"
    "    \talternatieve API-basis-URL\n"
    "  -json\n"
    "    \truwe JSON-uitvoer\n"
    "  -verbose\n"
    "    \tHTTP-requests tonen\n";

// Brackets every argument so a failure message shows empty and blank arguments; {"", "-x"} prints
// as "[][-x]".
std::string joined(const Args& args) {
  std::string out;
  for (const std::string& arg : args) out += "[" + arg + "]";
  return out;
}

// The outcome of one runGlobal call; opts keeps its defaults when parseGlobal exits instead of
// returning.
struct GlobalRun {
  int status = 0;  // 0: parseGlobal returned
  std::string err;
  globalOpts opts;
};

// Runs parseGlobal with standard error captured and catches an ExitRequest, keeping its status, so
// a help or usage exit can be checked like a return. The capture is read after the try, so it is
// ended on both the return and the exit path.
GlobalRun runGlobal(const std::string& name, const Args& args, const registerOptions& addOwn = {}) {
  GlobalRun run;
  testing::internal::CaptureStderr();
  try {
    run.opts = parseGlobal(name, args, addOwn);
  } catch (const ExitRequest& exit) {
    run.status = exit.status;
  }
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

// Each help spelling, with or without a value, exits with status 2 and prints only the header and
// listing. In the last case the undefined --foo after the help word adds no complaint line.
TEST(ParseGlobal, HelpRequestWritesHeaderAndListingAndExitsWith2) {
  for (const Args& args : {Args{"-h"}, Args{"--help"}, Args{"-help=x"}, Args{"--h=1", "--foo"}}) {
    const GlobalRun run = runGlobal("mailboxes", args);
    EXPECT_EQ(run.status, 2) << joined(args);
    EXPECT_EQ(run.err, "Flags voor 'marvolin mailboxes':\n" + kGlobalListing) << joined(args);
  }
}

TEST(ParseGlobal, ComplaintLineComesBeforeTheListingAndExitsWith2) {
  // Names are matched as written, so "--JSON" is undefined. The typed text is shown on one line
  // with control bytes in caret form, newline as ^J and CR as ^M, and a name over 80 bytes is cut
  // to 80 plus an ellipsis. An empty name ("--=", "-=x") or a third leading dash is bad syntax.
  const struct {
    Args args;
    std::string line;
  } cases[] = {
      {{"--json=maybe"}, R"(invalid boolean value "maybe" for -json: parse error)"},
      {{"--api-key"}, "flag needs an argument: -api-key"},
      {{"--json", "-base-url"}, "flag needs an argument: -base-url"},
      {{"--foo"}, "flag provided but not defined: -foo"},
      {{"--JSON"}, "flag provided but not defined: -JSON"},
      {{"--nee=1"}, "flag provided but not defined: -nee"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      // What was typed is shown in one short line.
      {{"-a\nb"}, "flag provided but not defined: -a^Jb"},
      {{"---\r"}, "bad flag syntax: ---^M"},
      {{"--" + std::string(100, 'x')},
       "flag provided but not defined: -" + std::string(80, 'x') + "\u2026"},
      {{"--="}, "bad flag syntax: --="},
  };
  for (const auto& c : cases) {
    const GlobalRun run = runGlobal("mailboxes", c.args);
    EXPECT_EQ(run.status, 2) << joined(c.args);
    // The complaint comes first, ended by a newline, followed by the same header and listing that
    // a help request prints.
    EXPECT_EQ(run.err, c.line + "\nFlags voor 'marvolin mailboxes':\n" + kGlobalListing)
        << joined(c.args);
  }
}

TEST(ParseGlobal, RegistersTheCommandsOwnOptionsBesideTheGlobalOnes) {
  std::int64_t limit = -1;
  stringSlice files;
  std::string mailbox;
  // The lambda captures the locals by reference, so the options it registers on parseGlobal's
  // FlagSet write straight into limit, files and mailbox.
  const registerOptions addOwn = [&](FlagSet& set) {
    set.Int(&limit, "limit", 0, "maximaal aantal");
    set.Strings(&files, "file", "PDF-bestand");
    set.String(&mailbox, "mailbox", "", "mailboxcode");
  };

  // "0x10" reads as 16, and -file given twice collects both values in order. The single-dash
  // "-json" is accepted. --mailbox takes the next word "-verbose" as its value, so verbose stays
  // false. "rest" is the first non-flag and ends parsing, so the later "--api-key=k" is never read
  // and apiKey stays empty.
  GlobalRun run = runGlobal("postals",
                            {"--limit", "0x10", "--file", "a.pdf", "-json", "-file=b.pdf",
                             "--mailbox", "-verbose", "rest", "--api-key=k"},
                            addOwn);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.opts.json);
  EXPECT_FALSE(run.opts.verbose);
  EXPECT_EQ(run.opts.apiKey, "");
  EXPECT_EQ(limit, 16);
  EXPECT_EQ(files.values, (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_EQ(mailbox, "-verbose");

  // Global options work the same whether the value is a separate word or follows "=".
  run = runGlobal("postals", {"--api-key", "k", "--base-url=http://x", "--verbose"}, addOwn);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.opts.apiKey, "k");
  EXPECT_EQ(run.opts.baseURL, "http://x");
  EXPECT_TRUE(run.opts.verbose);

  // A bad value for the command's own option exits with 2. The listing then merges both sets
  // sorted by name, with type words "value" for -file, "int" for -limit and "string" for -mailbox.
  run = runGlobal("postals", {"--limit", "12abc"}, addOwn);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "invalid value \"12abc\" for flag -limit: parse error\n"
            "Flags voor 'marvolin postals':\n"
            "  -api-key string\n"
            "    \tAPI-key voor deze aanroep\n"
            "  -base-url string\n"
            "    \talternatieve API-basis-URL\n"
            "  -file value\n"
            "    \tPDF-bestand\n"
            "  -json\n"
            "    \truwe JSON-uitvoer\n"
            "  -limit int\n"
            "    \tmaximaal aantal\n"
            "  -mailbox string\n"
            "    \tmailboxcode\n"
            "  -verbose\n"
            "    \tHTTP-requests tonen\n");
}

// A plain option set of each kind, as the commands without global options use.
struct Sample {
  // Each field starts with a value unlike its registered default, so the registration test can see
  // that registering overwrites it.
  bool json = true;
  bool quiet = true;
  std::string key = "junk";
  std::int64_t limit = 99;
  stringSlice files{{"junk"}};
  // set is declared after the fields whose addresses the constructor registers. parse later writes
  // through those addresses, so each Sample is used in place and not copied.
  FlagSet set = newFlagSet("update");

  Sample() {
    set.Bool(&json, "json", false, "ruwe JSON-uitvoer");
    set.Bool(&quiet, "q", false, "stil");
    set.String(&key, "api-key", "", "API-key");
    set.Int(&limit, "limit", 0, "maximaal aantal");
    set.Strings(&files, "file", "PDF-bestand");
  }

  // Parses and returns the error text ("" on success) and what went to standard error.
  std::pair<std::string, std::string> parse(const Args& args) {
    // Returns ("", captured output) on success. Only Error is caught, and a help request also
    // throws an Error ("flag: help requested"), so it comes back here as text too.
    std::string error;
    testing::internal::CaptureStderr();
    try {
      set.parse(args);
    } catch (const Error& e) {
      error = e.message();
    }
    return {error, testing::internal::GetCapturedStderr()};
  }
};

// Registration alone must reset each variable: json false, key empty, limit 0, files empty.
TEST(FlagSet, RegistrationSetsTheVariablesToTheirDefaults) {
  const Sample s;
  EXPECT_FALSE(s.json);
  EXPECT_EQ(s.key, "");
  EXPECT_EQ(s.limit, 0);
  EXPECT_TRUE(s.files.values.empty());
}

// A boolean never takes the next word, so in "--json false" the "false" is leftover. "--" ends the
// flags and only the first one is dropped. "-", "" and any plain word stop parsing and are kept
// with everything after them. A string option takes the next word whatever it is, even "--json" or
// "". "=" splits at its first occurrence, so "--api-key=a=b" gives "a=b". A repeated -limit keeps
// the last value, and -file appends every value.
TEST(FlagSet, FollowsTheGrammar) {
  const struct {
    Args args;
    bool json;
    std::string key;
    std::int64_t limit;
    std::string files;
    Args leftover;
  } cases[] = {
      {{}, false, "", 0, "[]", {}},
      {{"-json"}, true, "", 0, "[]", {}},
      {{"--json", "false"}, true, "", 0, "[]", {"false"}},
      {{"--json", "--json=false"}, false, "", 0, "[]", {}},
      {{"--json=T", "-q=0"}, true, "", 0, "[]", {}},
      {{"--", "-json"}, false, "", 0, "[]", {"-json"}},
      {{"--json", "--", "--", "x"}, true, "", 0, "[]", {"--", "x"}},
      {{"-", "--json"}, false, "", 0, "[]", {"-", "--json"}},
      {{"extra", "--json"}, false, "", 0, "[]", {"extra", "--json"}},
      {{"", "--json"}, false, "", 0, "[]", {"", "--json"}},
      {{"--api-key", "a", "-api-key="}, false, "", 0, "[]", {}},
      {{"--api-key=a=b"}, false, "a=b", 0, "[]", {}},
      {{"--api-key", "--json"}, false, "--json", 0, "[]", {}},
      {{"--api-key", ""}, false, "", 0, "[]", {}},
      {{"-limit=5"}, false, "", 5, "[]", {}},
      {{"--limit", "-5", "x"}, false, "", -5, "[]", {"x"}},
      {{"--limit", "1", "--limit", "2"}, false, "", 2, "[]", {}},
      {{"--file", "a.pdf", "-file=b.pdf", "--file", "--x"}, false, "", 0, "[a.pdf b.pdf --x]", {}},
  };
  for (const auto& c : cases) {
    // A fresh Sample for each case, so no value or leftover carries over between cases.
    Sample s;
    const auto [error, err] = s.parse(c.args);
    EXPECT_EQ(error, "") << joined(c.args);
    EXPECT_EQ(err, "") << joined(c.args);
    EXPECT_EQ(s.json, c.json) << joined(c.args);
    EXPECT_EQ(s.key, c.key) << joined(c.args);
    EXPECT_EQ(s.limit, c.limit) << joined(c.args);
    EXPECT_EQ(s.files.String(), c.files) << joined(c.args);
    EXPECT_EQ(s.set.leftover(), c.leftover) << joined(c.args);
  }
}

// Each parse error prints the complaint line, the header and the listing, then throws an Error
// whose message is the complaint line alone. An empty value after "=" is invalid for both booleans
// and integers. 9223372036854775808 is one past the int64 maximum, hence "value out of range". In
// "--json -= --json" parsing stops at the bad syntax.
TEST(FlagSet, ParseErrorsWriteTheLineAndTheUsageThenThrowTheLine) {
  const struct {
    Args args;
    std::string line;
  } cases[] = {
      {{"-j"}, "flag provided but not defined: -j"},
      {{"--file"}, "flag needs an argument: -file"},
      {{"--limit"}, "flag needs an argument: -limit"},
      {{"--json=a\nb"}, R"(invalid boolean value "a\nb" for -json: parse error)"},
      {{"-q="}, R"(invalid boolean value "" for -q: parse error)"},
      {{"--limit", "12abc"}, R"(invalid value "12abc" for flag -limit: parse error)"},
      {{"-limit="}, R"(invalid value "" for flag -limit: parse error)"},
      {{"--limit=9223372036854775808"},
       R"(invalid value "9223372036854775808" for flag -limit: value out of range)"},
      {{"--limit", "\xff"}, R"(invalid value "\xff" for flag -limit: parse error)"},
      // A long value is quoted up to 80 bytes.
      {{"--limit", std::string(100, '1') + "x"},
       "invalid value \"" + std::string(80, '1') + "\u2026\" for flag -limit: value out of range"},
      {{"--json", "-=", "--json"}, "bad flag syntax: -="},
  };
  for (const auto& c : cases) {
    Sample s;
    const auto [error, err] = s.parse(c.args);
    EXPECT_EQ(error, c.line) << joined(c.args);
    // The expected listing is taken from the set itself, so this checks the order of line, header
    // and listing, not the listing text.
    EXPECT_EQ(err, c.line + "\nFlags voor 'marvolin update':\n" + s.set.listing())
        << joined(c.args);
  }
}

// Unlike a parse error, a help request prints no complaint line. The one-letter boolean -q prints
// name and usage on one line joined by a tab. Options parsed before the help word, such as --json
// here, do not change the outcome.
TEST(FlagSet, HelpRequestWritesOnlyTheUsage) {
  for (const Args& args : {Args{"-h"}, Args{"--help"}, Args{"-help=x"}, Args{"--json", "-h"}}) {
    Sample s;
    const auto [error, err] = s.parse(args);
    EXPECT_EQ(error, "flag: help requested") << joined(args);
    EXPECT_EQ(err,
              "Flags voor 'marvolin update':\n"
              "  -api-key string\n"
              "    \tAPI-key\n"
              "  -file value\n"
              "    \tPDF-bestand\n"
              "  -json\n"
              "    \truwe JSON-uitvoer\n"
              "  -limit int\n"
              "    \tmaximaal aantal\n"
              "  -q\tstil\n")
        << joined(args);
  }
}

// The accepted words are "h" or "help" after one or two dashes, optionally with "=" and any value,
// and each must also make parse report a help request. The rejected words show that the check is
// case-sensitive and refuses a third dash, longer names and words without a dash.
TEST(IsHelpWord, IsWhatTheParserTakesForHelp) {
  for (const char* word : {"-h", "--h", "-help", "--help", "-h=", "--help=ja", "-help=x=y"}) {
    EXPECT_TRUE(isHelpWord(word)) << word;
    Sample s;
    EXPECT_EQ(s.parse(Args{word}).first, "flag: help requested") << word;
  }
  for (const char* word : {"", "-", "--", "h", "help", "---help", "-hh", "-helpme", "-=help",
                           "--json", "-H", "--HELP", "/?"}) {
    EXPECT_FALSE(isHelpWord(word)) << word;
  }
}

// Sorting is by plain byte value, so the capital Z comes first and the name starting with byte
// 0xC3 comes last. Single-byte names without a type word (-Z, -q, -x) print on one line; -n and -o
// take two lines because of their type words, and so does the two-byte name. Only non-zero
// defaults get a note, and string defaults are quoted with escapes, so a tab shows as \t. Each
// line of a multi-line usage gets its own indent.
TEST(FlagSet, ListingSortsByByteAndShowsTypeWordsAndDefaultNotes) {
  bool b = false;
  std::string text;
  std::int64_t number = 0;
  stringSlice list;
  FlagSet set = newFlagSet("opties");
  set.Strings(&list, "file", "PDF-bestand (herhaalbaar)");
  set.String(&text, "o", "", "uitvoerbestand");
  set.Bool(&b, "q", false, "stil");
  set.Bool(&b, "x", true, "alles");
  set.String(&text, "site", "https://download.marvolin.nl", "downloadsite");
  set.Int(&number, "limit", 5, "maximaal aantal");
  set.Int(&number, "n", 0, "nummer");
  set.Int(&number, "offset", -3, "verschuiving");
  set.String(&text, "sep", "a\tb", "scheidingsteken");
  set.String(&text, "note", "", "eerste regel\ntweede regel");
  set.Bool(&b, "\xc3\xa9", false, "niet-ASCII");
  set.Bool(&b, "Z", false, "hoofdletter");

  EXPECT_EQ(set.listing(),
            "  -Z\thoofdletter\n"
            "  -file value\n"
            "    \tPDF-bestand (herhaalbaar)\n"
            "  -limit int\n"
            "    \tmaximaal aantal (default 5)\n"
            "  -n int\n"
            "    \tnummer\n"
            "  -note string\n"
            "    \teerste regel\n"
            "    \ttweede regel\n"
            "  -o string\n"
            "    \tuitvoerbestand\n"
            "  -offset int\n"
            "    \tverschuiving (default -3)\n"
            "  -q\tstil\n"
            "  -sep string\n"
            "    \tscheidingsteken (default \"a\\tb\")\n"
            "  -site string\n"
            "    \tdownloadsite (default \"https://download.marvolin.nl\")\n"
            "  -x\talles (default true)\n"
            "  -\xc3\xa9\n"
            "    \tniet-ASCII\n");
}

// An optional sign is allowed, then the prefixes 0x, 0b or 0o in either case or a bare leading 0
// for octal, and single underscores between digits or right after a prefix. The int64 minimum
// reads both in decimal and as -0x8000000000000000, because a magnitude of 2^63 fits only when
// negative.
TEST(ParseIntOption, ReadsTheIntegerSyntax) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::string text;
    std::int64_t want;
  } good[] = {
      {"0", 0},
      {"42", 42},
      {"+7", 7},
      {"-7", -7},
      {"0x10", 16},
      {"0X1f", 31},
      {"0b101", 5},
      {"0B11", 3},
      {"0o17", 15},
      {"0O17", 15},
      {"017", 15},
      {"-017", -15},
      {"0_17", 15},
      {"1_000_000", 1000000},
      {"0x_1f", 31},
      {"0b_1_0", 2},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"-0x8000000000000000", kMin},
  };
  for (const auto& c : good) {
    // Errors are caught, so a failing case reports its message and the loop goes on.
    try {
      EXPECT_EQ(parseIntOption(c.text), c.want) << c.text;
    } catch (const Error& e) {
      ADD_FAILURE() << c.text << ": " << e.message();
    }
  }

  // Syntax errors and range errors are told apart. "9223372036854775808x" is a parse error, since
  // the number still fits in 64 unsigned bits and the trailing x fails it. "99999999999999999999x"
  // is out of range, since it exceeds 64 unsigned bits and that is reported ahead of the bad byte.
  // The 0b case is 2^64, out of range even with an underscore.
  const struct {
    std::string text;
    std::string error;
  } bad[] = {
      {"", "parse error"},
      {"+", "parse error"},
      {"-", "parse error"},
      {"--5", "parse error"},
      {"+-5", "parse error"},
      {" 5", "parse error"},
      {"5 ", "parse error"},
      {"12abc", "parse error"},
      {"1.5", "parse error"},
      {"0x", "parse error"},
      {"0b", "parse error"},
      {"0o", "parse error"},
      {"0x_", "parse error"},
      {"08", "parse error"},
      {"0b2", "parse error"},
      {"0o8", "parse error"},
      {"0x1g", "parse error"},
      {"1__2", "parse error"},
      {"_1", "parse error"},
      {"1_", "parse error"},
      {"0x__1", "parse error"},
      {"-_1", "parse error"},
      {"\xd9\xa1", "parse error"},  // a non-ASCII digit
      {"9223372036854775808x", "parse error"},
      {"9223372036854775808", "value out of range"},
      {"-9223372036854775809", "value out of range"},
      {"0x8000000000000000", "value out of range"},
      {"18446744073709551616", "value out of range"},
      {"-18446744073709551616", "value out of range"},
      {"99999999999999999999x", "value out of range"},
      {"0b1_0000000000000000000000000000000000000000000000000000000000000000",
       "value out of range"},
  };
  // Each bad text must throw; a returned value is recorded as a failure.
  for (const auto& c : bad) {
    try {
      const std::int64_t value = parseIntOption(c.text);
      ADD_FAILURE() << c.text << " read as " << value;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.error) << c.text;
    }
  }
}

// Only 1/0, t/f and three case forms of true/false are accepted. Mixed case such as "tRUE", words
// like "yes" or "on", and surrounding space all give "parse error".
TEST(ParseBoolOption, AcceptsOnlyTheUsualSpellings) {
  for (const char* on : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_TRUE(parseBoolOption(on)) << on;
  }
  for (const char* off : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_FALSE(parseBoolOption(off)) << off;
  }
  for (const char* bad : {"", "maybe", "yes", "tRUE", "2", " true", "on"}) {
    try {
      parseBoolOption(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), "parse error") << bad;
    }
  }
}

// Set appends each value, and String joins the values with single spaces inside brackets, giving
// "[]" when empty.
TEST(StringSlice, ShowsTheValuesInBrackets) {
  stringSlice list;
  EXPECT_EQ(list.String(), "[]");
  list.Set("a");
  EXPECT_EQ(list.String(), "[a]");
  list.Set("b");
  EXPECT_EQ(list.String(), "[a b]");
}

}  // namespace
}  // namespace marvolin
