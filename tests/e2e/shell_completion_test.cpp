// The shell completion scripts as the shells run them: bash completes in a
// non-interactive shell the way it would on a terminal (COMP_WORDS,
// COMP_CWORD, then COMPREPLY); zsh and fish, where installed, parse theirs
// and complete from them too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "harness/test_world.h"

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;

const fs::path kDocs = MARVOLIN_DOCS_DIR;

// The program of that name on $PATH; empty when there is none.
fs::path onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path == nullptr ? "/usr/bin:/bin" : path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / name;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::vector<std::string> sorted(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  return words;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += "[" + word + "]";
  return out;
}

// What the bash completion offers for the last of `words`, sorted, with
// `world`'s working folder as the current folder.
std::vector<std::string> bashOffers(const TestWorld& world, const std::vector<std::string>& words) {
  RunOptions options;
  options.args = {"--norc",
                  "--noprofile",
                  "-c",
                  "source \"$1\" && COMP_WORDS=(\"${@:2}\") && COMP_CWORD=$(($# - 2)) && "
                  "_marvolin && printf '%s\\n' \"${COMPREPLY[@]}\"",
                  "bash",
                  (kDocs / "marvolin.bash").string()};
  options.args.insert(options.args.end(), words.begin(), words.end());
  options.env = world.env();
  options.workDir = world.workDir();
  const RunResult r = runProcess("/bin/bash", options);
  EXPECT_EQ(r.status, 0) << joined(words) << "\n" << r.err;
  EXPECT_EQ(r.err, "") << joined(words);
  std::vector<std::string> offered;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) offered.push_back(line);
  }
  return sorted(offered);
}

// A command line split at its blanks; a blank at the end leaves an empty
// last word, the one being completed.
std::vector<std::string> lineWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t blank = line.find(' '); blank != std::string::npos;
       blank = line.find(' ', start)) {
    words.push_back(line.substr(start, blank - start));
    start = blank + 1;
  }
  words.push_back(line.substr(start));
  return words;
}

// What the bash completion offers for the end of `line`: its words as bash
// splits them, where "--name=x" is "--name" "=" "x".
std::vector<std::string> bashLineOffers(const TestWorld& world, const std::string& line) {
  std::vector<std::string> words;
  for (const std::string& word : lineWords(line)) {
    const std::size_t eq = word.find('=');
    if (!word.starts_with('-') || eq == std::string::npos) {
      words.push_back(word);
      continue;
    }
    words.push_back(word.substr(0, eq));
    words.emplace_back("=");
    if (eq + 1 < word.size()) words.push_back(word.substr(eq + 1));
  }
  return bashOffers(world, words);
}

// What the zsh completion offers for the end of `line`, sorted. The script
// runs in a plain zsh as the completion system would run it (words, CURRENT,
// PREFIX), with stand-ins for the builtins that only work inside a
// completion widget: compadd prints the words that begin with PREFIX,
// compset -P moves what it matches out of PREFIX, and _files offers the
// names in the working folder.
std::vector<std::string> zshLineOffers(const fs::path& zsh, const TestWorld& world,
                                       const std::string& line) {
  RunOptions options;
  options.args = {"-f", "-c",
                  R"(
compadd() {
  local -a offered=("$@")
  offered=("${(@)offered[${offered[(i)--]}+1,-1]}")
  local word
  for word in "${offered[@]}"; do
    [[ $word == ${(b)PREFIX}* ]] && print -r -- "$word"
  done
  return 0
}
compset() {
  [[ $1 == -P ]] || return 1
  local matched=${(M)PREFIX##${~2}}
  [[ -n $matched ]] || return 1
  IPREFIX+=$matched
  PREFIX=${PREFIX#$matched}
}
_files() { compadd -- *(N) }
words=("${@:2}")
CURRENT=$#words
PREFIX=$words[CURRENT]
IPREFIX=
source "$1"
)",
                  "zsh", (kDocs / "_marvolin").string()};
  const std::vector<std::string> words = lineWords(line);
  options.args.insert(options.args.end(), words.begin(), words.end());
  options.env = world.env();
  options.workDir = world.workDir();
  const RunResult r = runProcess(zsh, options);
  // The script returns 1 where it offers nothing.
  EXPECT_EQ(r.err, "") << line;
  std::vector<std::string> offered;
  std::istringstream lines(r.out);
  for (std::string word; std::getline(lines, word);) offered.push_back(word);
  return sorted(offered);
}

// What the fish completion offers for the end of `line`, sorted, without the
// descriptions. After "--name=" fish repeats "--name=" before each offer; it
// is left off, so that the offers read as in the other shells.
std::vector<std::string> fishLineOffers(const fs::path& fish, const TestWorld& world,
                                        const std::string& line) {
  RunOptions options;
  options.args = {"--no-config", "-c", "source $argv[1]; complete -C $argv[2]",
                  (kDocs / "marvolin.fish").string(), line};
  options.env = world.env();
  options.workDir = world.workDir();
  const RunResult r = runProcess(fish, options);
  EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
  const std::string last = lineWords(line).back();
  const std::size_t eq = last.starts_with('-') ? last.find('=') : std::string::npos;
  std::vector<std::string> offered;
  std::istringstream lines(r.out);
  for (std::string word; std::getline(lines, word);) {
    word = word.substr(0, word.find('\t'));
    if (eq != std::string::npos && word.starts_with(last.substr(0, eq + 1))) {
      word.erase(0, eq + 1);
    }
    offered.push_back(word);
  }
  return sorted(offered);
}

TEST(ShellCompletion, BashOffersCommandsSubcommandsAndOptions) {
  TestWorld world;
  std::vector<std::string> postalWords;
  for (const subcommand& sub : findCommand("postal")->definition.subcommands) {
    postalWords.emplace_back(sub.word);
  }
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> offered;
  } cases[] = {
      {{"marvolin", "po"}, {"postal", "postals"}},
      {{"marvolin", "self"}, {"self-update"}},
      {{"marvolin", "--v"}, {"--version"}},
      {{"marvolin", "postal", ""}, sorted(postalWords)},
      {{"marvolin", "postal", "ca"}, {"calculate", "cancel"}},
      {{"marvolin", "postal", "create", "--fi"}, {"--file"}},
      {{"marvolin", "postal", "create", "-fi"}, {"-file"}},
      {{"marvolin", "postal", "create", "--file", "x.pdf", "--dr"}, {"--draft"}},
      {{"marvolin", "postal", "proof", "UUID", "-"},
       {"--api-key", "--base-url", "--json", "--verbose", "-o"}},
      {{"marvolin", "paper-types", "--j"}, {"--json"}},
      {{"marvolin", "self-update", "--"}, {"--check", "--site"}},
      {{"marvolin", "auth", "login", "--"}, {"--key"}},
      {{"marvolin", "nonsense", "--"}, {}},
      {{"marvolin", "postal", "create", "--mailbox", ""}, {}},
      {{"marvolin", "config", "set", ""}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(bashOffers(world, c.words), c.offered) << joined(c.words);
}

TEST(ShellCompletion, BashOffersFileNamesWhereAnOptionTakesAFile) {
  TestWorld world;
  world.writeFile("brief.pdf", "%PDF-1.4\n");
  world.writeFile("bijlage.pdf", "%PDF-1.4\n");
  fs::create_directory(world.workDir() / "map");
  const std::vector<std::string> all{"bijlage.pdf", "brief.pdf", "map"};
  // Bash ends words at "=" and "@": "--file=br" arrives as "--file" "=" "br",
  // "--data=@br" as "--data" "=@" "br". Readline then replaces "br", but
  // "@br" after an "@".
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> offered;
  } cases[] = {
      {{"marvolin", "postal", "create", "--file", ""}, all},
      {{"marvolin", "postal", "create", "--file", "br"}, {"brief.pdf"}},
      {{"marvolin", "postal", "create", "-file", "b"}, {"bijlage.pdf", "brief.pdf"}},
      {{"marvolin", "postal", "create", "--file", "=", "br"}, {"brief.pdf"}},
      {{"marvolin", "postal", "create", "--file", "="}, all},
      {{"marvolin", "envelope", "create", "--design", "m"}, {"map"}},
      {{"marvolin", "postal", "document", "UUID", "-o", ""}, all},
      {{"marvolin", "api", "GET", "/postal/x/proof", "-o", "b"}, {"bijlage.pdf", "brief.pdf"}},
      {{"marvolin", "fulfillment", "create", "--data", "@", "bi"}, {"@bijlage.pdf"}},
      {{"marvolin", "fulfillment", "create", "--data", "@"},
       {"@bijlage.pdf", "@brief.pdf", "@map/"}},
      {{"marvolin", "api", "POST", "/tag", "--data", "=@", "br"}, {"@brief.pdf"}},
      // Where "@" ends no word.
      {{"marvolin", "postal", "create", "--data", "@br"}, {"@brief.pdf"}},
      // Data written out is not a file name.
      {{"marvolin", "fulfillment", "create", "--data", ""}, {}},
      {{"marvolin", "fulfillment", "create", "--data", "{"}, {}},
      {{"marvolin", "envelope", "create", "--name", "b"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(bashOffers(world, c.words), c.offered) << joined(c.words);
}

TEST(ShellCompletion, ZshParsesItsScript) {
  const fs::path zsh = onPath("zsh");
  if (zsh.empty()) GTEST_SKIP() << "zsh is not installed";
  RunOptions options;
  options.args = {"-n", (kDocs / "_marvolin").string()};
  const RunResult r = runProcess(zsh, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// Fish can parse its script, and complete from it without a terminal.
TEST(ShellCompletion, FishParsesItsScriptAndCompletes) {
  const fs::path fish = onPath("fish");
  if (fish.empty()) GTEST_SKIP() << "fish is not installed";
  TestWorld world;
  world.writeFile("brief.pdf", "%PDF-1.4\n");
  RunOptions options;
  options.args = {"--no-config", "-n", (kDocs / "marvolin.fish").string()};
  const RunResult r = runProcess(fish, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const struct {
    std::string line;
    std::vector<std::string> offered;  // the words, without their descriptions
  } cases[] = {
      {"marvolin po", {"postal", "postals"}},
      {"marvolin postal create --fi", {"--file"}},
      {"marvolin postal create --file b", {"brief.pdf"}},
      {"marvolin fulfillment create --data @b", {"@brief.pdf"}},
      {"marvolin postal proof UUID -", {"--api-key", "--base-url", "--json", "--verbose", "-o"}},
  };
  for (const auto& c : cases) EXPECT_EQ(fishLineOffers(fish, world, c.line), c.offered) << c.line;
}

// The values an option suggests for itself and the methods of "api", the
// same in every shell, and the completions next to them that stay as they
// were. The working folder holds brief.pdf.
const struct {
  std::string line;
  std::vector<std::string> offered;
} kSuggestionCases[] = {
    {"marvolin postal create --print ", {"BLACK", "COLOR"}},
    {"marvolin postal create --file brief.pdf --print B", {"BLACK"}},
    {"marvolin postal create --shipping=NL_R", {"NL_REGISTERED"}},
    {"marvolin postal calculate --pages 2 --shipping ", {"NL_FAST", "NL_REGISTERED"}},
    {"marvolin postal calculate --print=", {"BLACK", "COLOR"}},
    {"marvolin api ", {"DELETE", "GET", "PATCH", "POST", "PUT"}},
    {"marvolin api P", {"PATCH", "POST", "PUT"}},
    {"marvolin api --j", {"--json"}},
    // The path after the method, the words after a value and the value of an
    // option without suggestions: nothing to offer.
    {"marvolin api GET ", {}},
    {"marvolin postal create ", {}},
    {"marvolin postal create --print COLOR ", {}},
    {"marvolin postal create --plex ", {}},
    {"marvolin postal create --file b", {"brief.pdf"}},
};

template <class Offers>
void expectSuggestions(const Offers& offers) {
  TestWorld world;
  world.writeFile("brief.pdf", "%PDF-1.4\n");
  for (const auto& c : kSuggestionCases) EXPECT_EQ(offers(world, c.line), c.offered) << c.line;
}

TEST(ShellCompletion, BashOffersSuggestedValuesAndMethods) { expectSuggestions(bashLineOffers); }

TEST(ShellCompletion, ZshOffersSuggestedValuesAndMethods) {
  const fs::path zsh = onPath("zsh");
  if (zsh.empty()) GTEST_SKIP() << "zsh is not installed";
  expectSuggestions([&](const TestWorld& world, const std::string& line) {
    return zshLineOffers(zsh, world, line);
  });
}

TEST(ShellCompletion, FishOffersSuggestedValuesAndMethods) {
  const fs::path fish = onPath("fish");
  if (fish.empty()) GTEST_SKIP() << "fish is not installed";
  expectSuggestions([&](const TestWorld& world, const std::string& line) {
    return fishLineOffers(fish, world, line);
  });
}

}  // namespace
}  // namespace marvolin::test
