// FlagSet::parse over any argument vector (the input split at NUL bytes),
// with options of every kind: it either succeeds, leaving a tail of the
// arguments that starts with a plain word or follows "--", or throws Error
// with a one-line message. parseGlobal ends such a failure with
// ExitRequest{2}; integer and on/off values read by their own rules.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "error.h"
#include "json_reference.h"

// The option parser writes its complaints and the option listing to standard
// error; a fuzz target stays silent. These stand in for the program's own
// writers, whose object file is then not linked in.
namespace marvolin {
void writeOut(std::string_view) {}
void writeErr(std::string_view) {}
}  // namespace marvolin

namespace {

using marvolin::Error;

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
};

bool oneLine(const std::string& message) {
  return !message.empty() && message.find_first_of("\r\n") == std::string::npos;
}

void checkValueReaders(const std::string& text) {
  try {
    const std::int64_t value = marvolin::parseIntOption(text);
    FUZZ_CHECK(marvolin::parseIntOption(std::to_string(value)) == value);
  } catch (const Error& error) {
    FUZZ_CHECK(error.message() == "parse error" || error.message() == "value out of range");
  }
  static const std::string_view spellings[] = {"1", "t", "T", "TRUE",  "true",  "True",
                                               "0", "f", "F", "FALSE", "false", "False"};
  bool known = false;
  for (const std::string_view spelling : spellings) known = known || text == spelling;
  try {
    marvolin::parseBoolOption(text);
    FUZZ_CHECK(known);
  } catch (const Error& error) {
    FUZZ_CHECK(!known && error.message() == "parse error");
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

  options opts;
  marvolin::FlagSet set("fuzz");
  opts.registerAll(set);
  bool parsed = false;
  try {
    set.parse(args);
    parsed = true;
  } catch (const Error& error) {
    FUZZ_CHECK(oneLine(error.message()));
  }
  if (parsed) {
    const std::vector<std::string>& rest = set.leftover();
    FUZZ_CHECK(rest.size() <= args.size());
    const std::size_t taken = args.size() - rest.size();
    FUZZ_CHECK(std::equal(rest.begin(), rest.end(), args.begin() + static_cast<long>(taken)));
    if (!rest.empty()) {
      const std::string& first = rest.front();
      const bool plain = first.size() < 2 || first[0] != '-';
      FUZZ_CHECK(plain || (taken > 0 && args[taken - 1] == "--"));
    }
    FUZZ_CHECK(opts.tags.values.size() <= taken);
  }

  options again;
  try {
    marvolin::parseGlobal("fuzz", args, [&](marvolin::FlagSet& fs) { again.registerAll(fs); });
  } catch (const marvolin::ExitRequest& exit) {
    FUZZ_CHECK(exit.status == 2);
  }
  return 0;
}
