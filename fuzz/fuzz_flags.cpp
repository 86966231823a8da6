// FlagSet::parse and parseGlobal over any argument vector (the input split at
// NUL bytes), with options of every kind, held to a plain reading of the
// same words by the option grammar:
// - a word that is empty, "-" or starts without "-" ends the options and is
//   left over with all after it; "--" ends them and is taken;
// - an option has one or two leading dashes; a name that is empty or starts
//   with "-" or "=" is bad syntax; "name=value" attaches a value (split at
//   the first "=");
// - a name not registered fails, "h" and "help" then asking for the listing;
// - an on/off option is on, or takes its attached value by the on/off
//   spellings, never the next word; other options take the attached value or
//   else the next word, whatever it is, and fail when there is none;
// - an integer value reads by the integer rules (below); a repeatable option
//   collects its values in order; otherwise the last value given wins, and an
//   option not given keeps its default.
// The first failure in the words decides the message; parseGlobal ends any
// failure with ExitRequest{2}. The integer and on/off readers are held to
// their own rules on every word.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "error.h"
#include "json_reference.h"
#include "text/clip.h"
#include "text/quote.h"
#include "text/shown_text.h"

// The option parser writes its complaints and the option listing to standard
// error; a fuzz target stays silent. These stand in for the program's own
// writers, whose object file is then not linked in.
namespace marvolin {
void writeOut(std::string_view) {}
void writeErr(std::string_view) {}
}  // namespace marvolin

namespace {

using marvolin::Error;

enum class kind { onOff, text, integer, texts };

// One option as the model knows it, with the value it holds.
struct modelOption {
  modelOption(std::string_view optionName, kind optionType) : name(optionName), type(optionType) {}

  std::string_view name;
  kind type;
  bool flag = false;
  std::string text;
  std::int64_t integer = 0;
  std::vector<std::string> texts;
};

// The options of the fuzzed command; the defaults are those registered below.
std::vector<modelOption> ownOptions() {
  std::vector<modelOption> own = {
      {"v", kind::onOff},       {"quiet", kind::onOff}, {"name", kind::text}, {"o", kind::text},
      {"count", kind::integer}, {"n", kind::integer},   {"tag", kind::texts}};
  own[1].flag = true;
  own[3].text = "-";
  own[5].integer = 25;
  return own;
}

std::vector<modelOption> globalOptions() {
  return {{"json", kind::onOff},
          {"verbose", kind::onOff},
          {"api-key", kind::text},
          {"base-url", kind::text}};
}

struct options {
  bool verbose = false, quiet = false;
  std::string name, output;
  std::int64_t count = 0, limit = 0;
  marvolin::stringSlice tags;

  void registerAll(marvolin::FlagSet& set) {
    set.Bool(&verbose, "v", false, "one letter, on/off");
    set.Bool(&quiet, "quiet", true, "on/off with a default");
    set.String(&name, "name", "", "text");
    set.String(&output, "o", "-", "one letter, text");
    set.Int(&count, "count", 0, "integer");
    set.Int(&limit, "n", 25, "one letter, integer");
    set.Strings(&tags, "tag", "repeatable");
  }

  // Whether these values are the model's (own options first, in order).
  bool same(const std::vector<modelOption>& want) const {
    return verbose == want[0].flag && quiet == want[1].flag && name == want[2].text &&
           output == want[3].text && count == want[4].integer && limit == want[5].integer &&
           tags.values == want[6].texts;
  }
};

// An integer value by its rules: an optional sign, then digits in base 10,
// or after "0x", "0o" or "0b" (any letter case, with a digit after them) in
// base 16, 8 or 2, or after a lone leading "0" in base 8; a single "_"
// between two digits (the base prefix counting as one). The digits are read
// from the left: a byte that is no digit of the base is a parse error, a
// magnitude past 64 bits is out of range at the digit that makes it so.
// Then misplaced underscores are a parse error, and a value outside int64_t
// is out of range.
struct intReading {
  std::optional<std::int64_t> value;
  std::string error;
};

intReading readInteger(std::string_view text) {
  const auto parseError = [] { return intReading{std::nullopt, "parse error"}; };
  const auto outOfRange = [] { return intReading{std::nullopt, "value out of range"}; };
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return parseError();
  unsigned base = 10;
  std::string_view digits = text;
  std::string shape;  // the digits with the prefix as one "0", for the underscore rule
  if (text.size() >= 3 && text[0] == '0' &&
      std::string_view("xXoObB").find(text[1]) != std::string_view::npos) {
    base = text[1] == 'x' || text[1] == 'X' ? 16 : text[1] == 'o' || text[1] == 'O' ? 8 : 2;
    digits = text.substr(2);
    shape = "0";
  } else if (text[0] == '0') {
    base = 8;
  }
  std::uint64_t magnitude = 0;
  for (const char c : digits) {
    shape += c;
    if (c == '_') continue;
    unsigned digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'z') digit = static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') digit = static_cast<unsigned>(c - 'A' + 10);
    if (digit >= base) return parseError();
    if (magnitude > (UINT64_MAX - digit) / base) return outOfRange();
    magnitude = magnitude * base + digit;
  }
  if (shape.starts_with('_') || shape.ends_with('_') || shape.find("__") != std::string::npos) {
    return parseError();
  }
  const std::uint64_t limit = std::uint64_t{INT64_MAX} + (negative ? 1 : 0);
  if (magnitude > limit) return outOfRange();
  // Two's complement: the negation of the magnitude, as 64 bits.
  if (negative) return {static_cast<std::int64_t>(~magnitude + 1), ""};
  return {static_cast<std::int64_t>(magnitude), ""};
}

// An on/off value: the usual spellings only.
std::optional<bool> readOnOff(std::string_view text) {
  for (const std::string_view on : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == on) return true;
  }
  for (const std::string_view off : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == off) return false;
  }
  return std::nullopt;
}

// What the words should give: the options' values and the words left over,
// or the message of the first failure.
struct modelRun {
  std::vector<modelOption> values;
  std::vector<std::string> leftover;
  std::string error;  // empty: the words parse
};

modelRun readWords(const std::vector<std::string>& args, std::vector<modelOption> known) {
  using marvolin::clipped;
  using marvolin::quote;
  using marvolin::shownText;
  modelRun run;
  std::size_t at = 0;
  const auto failWith = [&run](std::string message) {
    run.error = std::move(message);
    return run;
  };
  while (at < args.size()) {
    const std::string& word = args[at];
    if (word.size() < 2 || word[0] != '-') break;
    if (word == "--") {
      ++at;
      break;
    }
    std::string_view name = std::string_view(word).substr(word[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return failWith("bad flag syntax: " + shownText(clipped(word)));
    }
    ++at;
    std::optional<std::string_view> attached;
    if (const std::size_t eq = name.find('='); eq != std::string_view::npos) {
      attached = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    modelOption* option = nullptr;
    for (modelOption& candidate : known) {
      if (candidate.name == name) option = &candidate;
    }
    if (option == nullptr) {
      if (name == "h" || name == "help") return failWith("flag: help requested");
      return failWith("flag provided but not defined: -" + shownText(clipped(name)));
    }
    const std::string optionName(option->name);
    if (option->type == kind::onOff) {
      const std::optional<bool> on = attached ? readOnOff(*attached) : true;
      if (!on) {
        return failWith("invalid boolean value " + quote(clipped(*attached)) + " for -" +
                        optionName + ": parse error");
      }
      option->flag = *on;
      continue;
    }
    if (!attached) {
      if (at == args.size()) return failWith("flag needs an argument: -" + optionName);
      attached = args[at++];
    }
    if (option->type == kind::text) option->text = *attached;
    if (option->type == kind::texts) option->texts.emplace_back(*attached);
    if (option->type == kind::integer) {
      const intReading number = readInteger(*attached);
      if (!number.value) {
        return failWith("invalid value " + quote(clipped(*attached)) + " for flag -" + optionName +
                        ": " + number.error);
      }
      option->integer = *number.value;
    }
  }
  run.values = std::move(known);
  run.leftover.assign(args.begin() + static_cast<std::ptrdiff_t>(at), args.end());
  return run;
}

void checkValueReaders(const std::string& text) {
  const intReading want = readInteger(text);
  try {
    const std::int64_t value = marvolin::parseIntOption(text);
    FUZZ_CHECK(want.value == value);
  } catch (const Error& error) {
    FUZZ_CHECK(!want.value && error.message() == want.error);
  }
  const std::optional<bool> onOff = readOnOff(text);
  try {
    FUZZ_CHECK(marvolin::parseBoolOption(text) == onOff);
  } catch (const Error& error) {
    FUZZ_CHECK(!onOff && error.message() == "parse error");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    args.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  if (input.empty()) args.clear();
  for (const std::string& arg : args) checkValueReaders(arg);

  // The command's own options alone.
  const modelRun want = readWords(args, ownOptions());
  options opts;
  marvolin::FlagSet set("fuzz");
  opts.registerAll(set);
  try {
    set.parse(args);
    FUZZ_CHECK(want.error.empty());
    FUZZ_CHECK(opts.same(want.values));
    FUZZ_CHECK(set.leftover() == want.leftover);
  } catch (const Error& error) {
    FUZZ_CHECK(error.message() == want.error);
  }

  // The global options beside them.
  std::vector<modelOption> all = ownOptions();
  for (modelOption& option : globalOptions()) all.push_back(std::move(option));
  const modelRun wantGlobal = readWords(args, all);
  options again;
  try {
    const marvolin::globalOpts global =
        marvolin::parseGlobal("fuzz", args, [&](marvolin::FlagSet& fs) { again.registerAll(fs); });
    FUZZ_CHECK(wantGlobal.error.empty());
    FUZZ_CHECK(again.same(wantGlobal.values));
    const std::vector<modelOption>& values = wantGlobal.values;
    FUZZ_CHECK(global.json == values[7].flag && global.verbose == values[8].flag);
    FUZZ_CHECK(global.apiKey == values[9].text && global.baseURL == values[10].text);
  } catch (const marvolin::ExitRequest& exit) {
    FUZZ_CHECK(exit.status == 2);
    FUZZ_CHECK(!wantGlobal.error.empty());
  }
  return 0;
}
