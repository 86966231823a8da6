#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marvolin {

// The values of a repeatable option, in the order they were given.
struct stringSlice {
  std::vector<std::string> values;

  void Set(std::string_view value) { values.emplace_back(value); }
  // "[a b]"; "[]" when empty.
  std::string String() const;
};

// What an option's value stands for, so that the shell completions can offer
// file names where they fit.
enum class optionValue {
  text,        // anything
  file,        // a file name
  dataOrFile,  // text, or "@" and a file name whose bytes stand for it
};

// One registered option, as the listing shows it.
struct optionInfo {
  std::string name;
  std::string valueName;    // "string", "int" or "value"; empty for an on/off option
  std::string help;         // may hold line ends
  std::string defaultText;  // the default as the listing shows it; empty: no note
  optionValue value = optionValue::text;
  // Values the shell completions offer for it (its help names them); it may
  // take others too. Empty: nothing to offer beyond what `value` says.
  std::vector<std::string> suggestions = {};
};

// The listing of these options, sorted by name: what FlagSet::listing() gives.
std::string listingOf(std::vector<optionInfo> options);

// The options of one command invocation: registered, parsed once, then only read.
//
// Grammar: one or two leading dashes; "--" ends the options and is consumed;
// a word without a leading dash (or "-" alone) ends them and is left over;
// "-name=value" attaches a value; on/off options never take the next word;
// other options take the attached value or else the next word, whatever it is.
// "-h"/"-help" ask for the listing.
class FlagSet {
 public:
  explicit FlagSet(std::string name);

  // Each registration binds an option to a variable of the caller that must
  // outlive parse(); the variable is set to the default at once. A text
  // option may name the values that the completions offer for it.
  void Bool(bool* target, std::string name, bool defaultValue, std::string help);
  void String(std::string* target, std::string name, std::string defaultValue, std::string help,
              optionValue value = optionValue::text,
              std::span<const std::string_view> suggestions = {});
  void Int(std::int64_t* target, std::string name, std::int64_t defaultValue, std::string help);
  void Strings(stringSlice* target, std::string name, std::string help,
               optionValue value = optionValue::text);

  // Parses `args`. On failure writes the complaint (if any) and then usage()
  // to standard error and throws Error with the complaint; a help request
  // throws Error("flag: help requested").
  void parse(std::span<const std::string> args);

  // The words after the last option (none of the program's commands read them).
  const std::vector<std::string>& leftover() const { return leftover_; }

  // Writes "Flags voor 'marvolin <name>':" and the listing to standard error.
  void usage() const;
  // The listing alone: one entry per option, sorted by name.
  std::string listing() const;
  // The registered options, in the order they were registered.
  std::vector<optionInfo> options() const;

  const std::string& name() const { return name_; }

 private:
  enum class Kind { Bool, String, Int, Strings };
  struct Option {
    std::string name;
    std::string help;
    Kind kind;
    std::string defaultText;  // the default as the listing shows it; empty: no note
    void* target;
    optionValue value = optionValue::text;
    std::vector<std::string> suggestions = {};
  };

  void add(Option option);
  const Option* find(std::string_view name) const;
  [[noreturn]] void fail(const std::string& message) const;

  std::string name_;
  std::vector<Option> options_;
  std::vector<std::string> leftover_;
};

// An empty option set whose usage header names `name`; parse errors go back
// to the caller.
FlagSet newFlagSet(std::string name);

// The global options every service command accepts.
struct globalOpts {
  bool json = false;     // raw output, no tables
  bool verbose = false;  // trace requests on standard error
  std::string apiKey;    // "--api-key"; empty when not given
  std::string baseURL;   // "--base-url"; empty when not given
};

using registerOptions = std::function<void(FlagSet&)>;

// Registers the global options on `set`, bound to `values`.
void addGlobalOptions(FlagSet& set, globalOpts& values);

// Builds the option set `name` with the global options and those added by
// `addOwn`, parses `args` and returns the global values. Does not return on a
// parse failure (a help request included): the message and the listing are on
// standard error, and ExitRequest{2} is thrown for the entry point.
globalOpts parseGlobal(std::string name, std::span<const std::string> args,
                       const registerOptions& addOwn = {});

// A command's own options: a type whose members hold their values and whose
// declare() registers them, bound to those members. The same declaration
// serves a run (parse) and the listing without a run (optionsOf).
template <class Own>
concept ownOptions = requires(Own& own, FlagSet& set) {
  own.declare(set);
};

// parseGlobal with the options `own` declares; their values land in `own`.
template <ownOptions Own>
globalOpts parseGlobal(std::string name, std::span<const std::string> args, Own& own) {
  return parseGlobal(std::move(name), args, [&own](FlagSet& set) { own.declare(set); });
}

// The options a command reads, for the shell completions and the manual
// page: null for a command that reads none.
using optionList = std::vector<optionInfo> (*)();

// The options of a command that reads only those `own` declares.
template <ownOptions Own>
std::vector<optionInfo> optionsOf(Own own) {
  FlagSet set("");
  own.declare(set);
  return set.options();
}

// The options of a command that parses with parseGlobal: the global ones and
// those `own` declares.
template <ownOptions Own>
std::vector<optionInfo> globalOptionsWith(Own own) {
  globalOpts values;
  FlagSet set("");
  addGlobalOptions(set, values);
  own.declare(set);
  return set.options();
}

// The options of a command that parses with parseGlobal and has none of its own.
std::vector<optionInfo> globalOptionsOnly();

// Whether `word` asks an option parser for help: "-h" or "-help", with one
// dash or two, with or without "=value", as FlagSet::parse reads it.
bool isHelpWord(std::string_view word);

// Reads an integer option value: optional sign, then decimal, 0x/0o/0b or
// leading-0 octal digits, single underscores between digits (and right after
// a base prefix). Throws Error("parse error") or Error("value out of range").
std::int64_t parseIntOption(std::string_view text);

// Reads an on/off value: 1 t T TRUE true True / 0 f F FALSE false False.
// Throws Error("parse error") otherwise.
bool parseBoolOption(std::string_view text);

}  // namespace marvolin
