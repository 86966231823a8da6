/*
 * Parses command options. A FlagSet collects named options, each bound to a bool, string, 64-bit
 * integer or string-list target. parse fills those targets from the words of a command line and
 * keeps the words that follow the options. Each registration writes its default into the target at
 * once, so the targets hold values even before parse. Errors are written to standard error along
 * with the option listing and thrown as Error; parseGlobal adds the global options and turns such
 * an Error into exit status 2.
 */
#include "cli/flags.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "error.h"
#include "platform/stdio.h"
#include "text/ascii.h"
#include "text/clip.h"
#include "text/quote.h"
#include "text/shown_text.h"

namespace marvolin {
namespace {

// The message of the Error that parse throws after printing the listing for a help word, when the
// set itself defines no option of that name.
constexpr std::string_view kHelpRequested = "flag: help requested";

// The option names that ask for the listing when no option has them.
bool isHelpName(std::string_view name) { return name == "help" || name == "h"; }

// Accepts '0' followed by b, o or x in either case; callers also require at least 3 characters, so
// '0x' alone is not treated as a prefix.
bool isBasePrefix(std::string_view s) {
  if (s.size() < 2 || s[0] != '0') return false;
  const char p = lowerASCII(s[1]);
  return p == 'b' || p == 'o' || p == 'x';
}

// Whether the underscores in `s` (sign already removed) each stand between
// two digits, or between a base prefix and a digit.
bool underscoresWellPlaced(std::string_view s) {
  // Example: '1_000' and '0x_ff' pass; '_1', '1__0', '1_' and '0_x' fail, the last because its
  // underscore comes before a non-digit.
  enum class Last { Start, Digit, Underscore, Other };
  Last last = Last::Start;
  std::size_t i = 0;
  bool hex = false;
  if (s.size() >= 3 && isBasePrefix(s)) {
    i = 2;
    last = Last::Digit;  // a base prefix counts as a digit here
    hex = lowerASCII(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = lowerASCII(s[i]);
    if ((c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f')) {
      last = Last::Digit;
    } else if (c == '_') {
      if (last != Last::Digit) return false;
      last = Last::Underscore;
    } else {
      if (last == Last::Underscore) return false;
      last = Last::Other;
    }
  }
  return last != Last::Underscore;
}

// Reads the magnitude of an integer option (no sign). Overflow is reported as
// soon as a digit makes the value exceed 64 bits, before later characters are
// looked at.
std::uint64_t parseMagnitude(std::string_view s) {
  if (s.empty()) throw Error("parse error");
  const std::string_view whole = s;
  unsigned base = 10;
  // A leading '0' without a prefix means octal and is dropped: '0' leaves nothing and gives 0,
  // '017' gives 15, and '08' fails because 8 is not an octal digit. A bare '0x' is read this way
  // too, so its 'x' fails as a digit.
  if (s[0] == '0') {
    if (s.size() >= 3 && isBasePrefix(s)) {
      const char p = lowerASCII(s[1]);
      base = p == 'b' ? 2 : p == 'o' ? 8 : 16;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Once n has reached cutoff, n times base would pass 2^64 − 1. For base 10 the cutoff is
  // 1844674407370955162, and the sum check below then catches any carry from adding the digit.
  const std::uint64_t cutoff = kMax / base + 1;
  std::uint64_t n = 0;
  bool underscores = false;
  for (const char c : s) {
    if (c == '_') {
      underscores = true;
      continue;
    }
    const char lc = lowerASCII(c);
    unsigned digit;
    if (lc >= '0' && lc <= '9') {
      digit = static_cast<unsigned>(lc - '0');
    } else if (lc >= 'a' && lc <= 'z') {
      digit = static_cast<unsigned>(lc - 'a') + 10;
    } else {
      throw Error("parse error");
    }
    if (digit >= base) throw Error("parse error");
    if (n >= cutoff) throw Error("value out of range");
    n *= base;
    const std::uint64_t sum = n + digit;
    if (sum < n) throw Error("value out of range");
    n = sum;
  }
  // Underscores are skipped while reading and their placement is checked only afterwards, on the
  // string with its prefix. An overflowing value therefore reports 'out of range' even when its
  // underscores are misplaced.
  if (underscores && !underscoresWellPlaced(whole)) throw Error("parse error");
  return n;
}

}  // namespace

std::string stringSlice::String() const {
  // The values 'a' and 'b' give '[a b]'; no values give '[]'.
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ' ';
    out += values[i];
  }
  out += ']';
  return out;
}

std::int64_t parseIntOption(std::string_view text) {
  if (text.empty()) throw Error("parse error");
  bool negative = false;
  // At most one sign is taken. '+' alone leaves an empty text, which parseMagnitude rejects, and
  // '--5' fails on its second '-'.
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const std::uint64_t magnitude = parseMagnitude(text);
  // The negative side reaches one step further: '-9223372036854775808' (2^63) gives the minimum,
  // while '9223372036854775808' is out of range.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (negative) {
    if (magnitude > kLimit) throw Error("value out of range");
    if (magnitude == kLimit) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude >= kLimit) throw Error("value out of range");
  return static_cast<std::int64_t>(magnitude);
}

bool parseBoolOption(std::string_view text) {
  // Only these twelve exact spellings are accepted; 'yes', 'on' or 'true ' with a trailing blank
  // are parse errors.
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" ||
      text == "True") {
    return true;
  }
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" ||
      text == "False") {
    return false;
  }
  throw Error("parse error");
}

FlagSet::FlagSet(std::string name) : name_(std::move(name)) {}

FlagSet newFlagSet(std::string name) { return FlagSet(std::move(name)); }

void FlagSet::add(Option option) {
  // Names are unique within a set. A second registration of a name throws at once, before any
  // parsing, and does not go through fail.
  if (find(option.name) != nullptr) throw Error("flag redefined: " + option.name);
  options_.push_back(std::move(option));
}

void FlagSet::Bool(bool* target, std::string name, bool defaultValue, std::string help) {
  *target = defaultValue;
  // The default is shown in the listing only when it is true.
  add({std::move(name), std::move(help), Kind::Bool, defaultValue ? "true" : "", target});
}

void FlagSet::String(std::string* target, std::string name, std::string defaultValue,
                     std::string help, optionValue value,
                     std::span<const std::string_view> suggestions) {
  // The default is shown quoted; an empty default is not shown at all. The suggestions are copied
  // into the option.
  std::string shown = defaultValue.empty() ? std::string() : quote(defaultValue);
  *target = std::move(defaultValue);
  add({std::move(name), std::move(help), Kind::String, std::move(shown), target, value,
       std::vector<std::string>(suggestions.begin(), suggestions.end())});
}

void FlagSet::Int(std::int64_t* target, std::string name, std::int64_t defaultValue,
                  std::string help) {
  *target = defaultValue;
  std::string shown = defaultValue == 0 ? std::string() : std::to_string(defaultValue);
  add({std::move(name), std::move(help), Kind::Int, std::move(shown), target});
}

void FlagSet::Strings(stringSlice* target, std::string name, std::string help, optionValue value) {
  target->values.clear();
  add({std::move(name), std::move(help), Kind::Strings, "", target, value});
}

const FlagSet::Option* FlagSet::find(std::string_view name) const {
  for (const Option& option : options_) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Always throws after printing the message and the listing. parse relies on this, because after
// each call it carries on as though the check had passed.
void FlagSet::fail(const std::string& message) const {
  writeErr(message + "\n");
  usage();
  throw Error(message);
}

void FlagSet::parse(std::span<const std::string> args) {
  leftover_.clear();
  std::size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;  // a plain word, "" or "-" ends the options
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options and is consumed
        ++next;
        break;
      }
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    // What the user typed is shown harmlessly and short: the message is one line.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      fail("bad flag syntax: " + shownText(clipped(arg)));
    }
    ++next;

    bool hasValue = false;
    std::string_view value;
    // '=' is searched from the name's second character on, and the value may itself contain '=':
    // '-data=a=b' gives the name 'data' and the value 'a=b', while '-mailbox=' gives an empty
    // value.
    if (const auto eq = name.find('=', 1); eq != std::string_view::npos) {
      hasValue = true;
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }

    const Option* option = find(name);
    if (option == nullptr) {
      // -h and -help, with one or two dashes, print the listing without the 'not defined' line,
      // unless the set defines such an option itself.
      if (isHelpName(name)) {
        usage();
        throw Error(std::string(kHelpRequested));
      }
      fail("flag provided but not defined: -" + shownText(clipped(name)));
    }

    if (option->kind == Kind::Bool) {
      // A bool never takes the next word: '-json false' sets json to true, and 'false' then ends
      // the options. Only '-json=false' turns it off.
      bool on = true;
      if (hasValue) {
        std::string problem;
        try {
          on = parseBoolOption(value);
        } catch (const Error& e) {
          problem = e.message();
        }
        if (!problem.empty()) {
          fail("invalid boolean value " + quote(clipped(value)) + " for -" + option->name + ": " +
               problem);
        }
      }
      *static_cast<bool*>(option->target) = on;
      continue;
    }

    // Other kinds take the next word whatever it looks like, so '-mailbox -x' sets mailbox to
    // '-x'. An option that is the last word fails instead.
    if (!hasValue) {
      if (next == args.size()) fail("flag needs an argument: -" + option->name);
      value = args[next++];
    }
    switch (option->kind) {
      case Kind::String:
        *static_cast<std::string*>(option->target) = value;
        break;
      case Kind::Strings:
        static_cast<stringSlice*>(option->target)->Set(value);
        break;
      case Kind::Int: {
        std::string problem;
        try {
          *static_cast<std::int64_t*>(option->target) = parseIntOption(value);
        } catch (const Error& e) {
          problem = e.message();
        }
        if (!problem.empty()) {
          fail("invalid value " + quote(clipped(value)) + " for flag -" + option->name + ": " +
               problem);
        }
        break;
      }
      case Kind::Bool:
        break;
    }
  }
  // Keeps the words after the last option, and after a consumed '--', for the command. A failure
  // above leaves leftover_ empty, since it was cleared at the start.
  leftover_.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
}

void FlagSet::usage() const { writeErr("Flags voor 'marvolin " + name_ + "':\n" + listing()); }

std::string FlagSet::listing() const { return listingOf(options()); }

std::vector<optionInfo> FlagSet::options() const {
  std::vector<optionInfo> out;
  out.reserve(options_.size());
  for (const Option& option : options_) {
    std::string valueName;
    switch (option.kind) {
      case Kind::String:
        valueName = "string";
        break;
      case Kind::Int:
        valueName = "int";
        break;
      case Kind::Strings:
        valueName = "value";
        break;
      case Kind::Bool:
        break;
    }
    out.push_back({option.name, std::move(valueName), option.help, option.defaultText, option.value,
                   option.suggestions});
  }
  return out;
}

std::string listingOf(std::vector<optionInfo> options) {
  // std::string compares its characters as unsigned bytes.
  std::sort(options.begin(), options.end(),
            [](const optionInfo& a, const optionInfo& b) { return a.name < b.name; });

  std::string out;
  for (const optionInfo& option : options) {
    std::string entry = "  -" + option.name;
    // '  -' counts 3 characters, so only a one-letter name without a value name reaches exactly 4
    // and keeps the tab on its line; '  -j string' counts 11 and moves the help to the next line.
    if (!option.valueName.empty()) entry += " " + option.valueName;
    // A one-letter on/off option keeps its help on the same line.
    entry += entry.size() <= 4 ? "\t" : "\n    \t";
    for (const char c : option.help) {
      // Each line break in the help gets the same indent as its first line.
      if (c == '\n') {
        entry += "\n    \t";
      } else {
        entry += c;
      }
    }
    if (!option.defaultText.empty()) entry += " (default " + option.defaultText + ")";
    out += entry;
    out += '\n';
  }
  return out;
}

void addGlobalOptions(FlagSet& set, globalOpts& values) {
  // A set given these four options cannot register the same names again, because add throws 'flag
  // redefined'.
  set.Bool(&values.json, "json", false, "ruwe JSON-uitvoer");
  set.Bool(&values.verbose, "verbose", false, "HTTP-requests tonen");
  set.String(&values.apiKey, "api-key", "", "API-key voor deze aanroep");
  set.String(&values.baseURL, "base-url", "", "alternatieve API-basis-URL");
}

std::vector<optionInfo> globalOptionsOnly() {
  globalOpts values;
  FlagSet set("");
  addGlobalOptions(set, values);
  return set.options();
}

bool isHelpWord(std::string_view word) {
  // Recognises the forms that parse treats as help: '-h', '--help', and forms with a value such as
  // '--help=1'. A plain 'help' is not an option word here.
  if (word.starts_with("--")) {
    word.remove_prefix(2);
  } else if (word.starts_with("-")) {
    word.remove_prefix(1);
  } else {
    return false;
  }
  // "=" starts the value only after the first character of the name.
  if (const auto eq = word.find('=', 1); eq != std::string_view::npos) word = word.substr(0, eq);
  return isHelpName(word);
}

globalOpts parseGlobal(std::string name, std::span<const std::string> args,
                       const registerOptions& addOwn) {
  globalOpts opts;
  FlagSet set = newFlagSet(std::move(name));
  addGlobalOptions(set, opts);
  // addOwn may be empty. It runs before parsing, so the command's options join the global ones. A
  // name clash there leaves as an Error, since only parse sits inside the try.
  if (addOwn) addOwn(set);
  try {
    // Every Error from parse becomes status 2, the help request included, so '-h' on a subcommand
    // prints the listing and ends with 2.
    set.parse(args);
  } catch (const Error&) {
    // The complaint and the listing are already on standard error.
    throw ExitRequest{2};
  }
  return opts;
}

}  // namespace marvolin
