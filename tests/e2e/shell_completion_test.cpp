// The shell completion scripts as the shells run them: bash completes in a
// non-interactive shell the way it would on a terminal (COMP_WORDS,
// COMP_CWORD, then COMPREPLY); zsh and fish, where installed, parse theirs.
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
  RunResult r = runProcess(fish, options);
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
  for (const auto& c : cases) {
    options.args = {"--no-config", "-c", "source $argv[1]; complete -C $argv[2]",
                    (kDocs / "marvolin.fish").string(), c.line};
    options.env = world.env();
    options.workDir = world.workDir();
    r = runProcess(fish, options);
    EXPECT_EQ(r.status, 0) << c.line << "\n" << r.err;
    std::vector<std::string> offered;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
      offered.push_back(line.substr(0, line.find('\t')));
    EXPECT_EQ(sorted(offered), c.offered) << c.line;
  }
}

}  // namespace
}  // namespace marvolin::test
