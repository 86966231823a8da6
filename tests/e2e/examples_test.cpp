// Every example that the program's usage text and the README give, run as
// written against marvolin-sandbox. The examples are read from the texts
// themselves, so a new example is tried without a new test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness/process.h"
#include "harness/sandbox_process.h"
#include "harness/test_world.h"
#include "text/utf8.h"

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = MARVOLIN_SOURCE_DIR;
// The key and mailbox that ./run gives a command it sends to the sandbox.
const std::string kKey = "sandbox-sleutel";
const std::string kMailbox = "ZKWT";

struct Example {
  std::string source;  // where the text stands
  std::string line;    // the command line, starting with "marvolin "
};

std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The text without the blanks around it, as a string of its own.
std::string trimmed(std::string_view text) { return std::string(trimSpace(text)); }

// A word the reader fills in: "<UUID>", "'<json>'", "@order.json", or
// capitals only ("N", "CODE").
bool isPlaceholder(const std::string& word) {
  if (word.find_first_of("<|'@") != std::string::npos) return true;
  return std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'A' && c <= 'Z'); });
}

// The usage text (`marvolin help`) gives examples in three ways: the lines of
// its "Voorbeelden:" section; entries whose options carry sample values
// ("address validate --postal-code 1234AB --house-number 1"); and usage
// messages with an example after "bv: ", which a command that takes values
// shows when it is given none.
std::vector<Example> usageExamples(const TestWorld& world) {
  std::vector<Example> found, sections;
  std::istringstream help(world.run({"help"}).out);
  bool inExamples = false;
  for (std::string line; std::getline(help, line);) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      inExamples = line == "Voorbeelden:";
      continue;
    }
    if (inExamples) {
      sections.push_back({"help, Voorbeelden", trimmed(line)});
      continue;
    }
    // A description follows two blanks; optional parts are left out.
    std::string entry = trimmed(line);
    entry = entry.substr(0, entry.find("  "));
    entry = std::regex_replace(entry, std::regex(R"( ?\[[^\]]*\])"), "");
    const std::vector<std::string> words = wordsOf(entry);
    // The global options are no commands.
    if (words.empty() || words[0].rfind("-", 0) == 0) continue;
    const auto placeholder = std::find_if(words.begin(), words.end(), isPlaceholder);
    if (placeholder == words.end()) {
      const bool hasOption = std::any_of(
          words.begin(), words.end(), [](const std::string& w) { return w.rfind("--", 0) == 0; });
      if (hasOption) found.push_back({"help: " + trimmed(line), "marvolin " + entry});
      continue;
    }
    if ((*placeholder)[0] != '<') continue;
    const std::vector<std::string> before(words.begin(), placeholder);
    const std::string usage = world.run(before).err;
    const size_t example = usage.find("bv: marvolin ");
    if (example != std::string::npos) {
      found.push_back(
          {"usage of " + entry,
           trimmed(usage.substr(example + 4, usage.find('\n', example) - example - 4))});
    }
  }
  found.insert(found.end(), sections.begin(), sections.end());
  return found;
}

// The line without a trailing shell comment (a "#" after a blank, outside
// quotes).
std::string withoutComment(const std::string& line) {
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '#' && (i == 0 || line[i - 1] == ' ')) {
      return trimmed(line.substr(0, i));
    }
  }
  return trimmed(line);
}

// Every command line of the README's shell blocks that runs this program:
// "marvolin ...", "./run ..." (the program against the sandbox) and
// "build/program/marvolin ...".
std::vector<Example> readmeExamples() {
  std::ifstream file(kSource / "README.md");
  std::vector<Example> found;
  bool inShell = false;
  std::string pending;
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("```", 0) == 0) {
      inShell = line == "```sh";
      continue;
    }
    if (!inShell) continue;
    if (!line.empty() && line.back() == '\\') {
      pending += line.substr(0, line.size() - 1);
      continue;
    }
    const std::string command = withoutComment(pending + line);
    pending.clear();
    for (const char* start : {"marvolin ", "./run ", "build/program/marvolin "}) {
      if (command.rfind(start, 0) == 0) {
        found.push_back(
            {"README: " + command, "marvolin " + command.substr(std::string(start).size())});
      }
    }
  }
  return found;
}

class Examples : public ::testing::Test {
 protected:
  Examples() {
    // The sandbox announces this program's own version, so that an update
    // example finds it up to date instead of replacing anything.
    const std::vector<std::string> version = wordsOf(world.run({"version"}).out);
    sandbox = std::make_unique<SandboxProcess>(
        kKey, std::vector<std::string>{"--release-version", version.empty() ? "" : version.back()});
    site = "http://127.0.0.1:" + sandbox->port();
    world.setEnv("MARVOLIN_BASE_URL", sandbox->baseURL());
    world.setEnv("MARVOLIN_API_KEY", kKey);
    world.setEnv("MARVOLIN_MAILBOX", kMailbox);
    // The examples' files, by the names they use.
    std::ifstream letter(kSource / "examples" / "brief.pdf", std::ios::binary);
    const std::string pdf{std::istreambuf_iterator<char>(letter), {}};
    for (const char* name : {"examples/brief.pdf", "brief.pdf", "factuur.pdf"}) {
      world.writeFile(name, pdf);
    }
    // "marvolin" on the PATH of the shell that runs an example.
    const fs::path bin = world.root() / "bin";
    fs::create_directories(bin);
    std::ofstream wrapper(bin / "marvolin");
    wrapper << "#!/bin/sh\nexec";
    for (const std::string& word : startingWords(programUnderTest()))
      wrapper << " '" << word << "'";
    wrapper << " \"$@\"\n";
    wrapper.close();
    ::chmod((bin / "marvolin").c_str(), 0755);
    shellPath = bin.string() + ":" + world.env().at("PATH");
  }

  // The newest letter of the mailbox, for the examples that need one.
  std::string newestLetter() const {
    const auto letters = nlohmann::json::parse(world.run({"postals", "--json"}).out);
    return letters.empty() ? "" : letters.back().value("uuid", "");
  }

  // Runs an example in bash, as a reader would paste it: "<UUID>" is the
  // newest letter, a sandbox started by hand is this one, and the download
  // site of an update is the sandbox's (the one value no example can name).
  // Standard input holds the key, for a prompt.
  RunResult run(std::string line) const {
    for (size_t at; (at = line.find("<UUID>")) != std::string::npos;) {
      line.replace(at, 6, newestLetter());
    }
    line = std::regex_replace(line, std::regex("http://127\\.0\\.0\\.1:8765"), site);
    const std::vector<std::string> words = wordsOf(line);
    if (words.size() > 1 && words[1] == "update" && line.find("--site") == std::string::npos) {
      line += " --site " + site;
    }
    RunOptions options;
    options.args = {"-c", "set -o pipefail; " + line};
    options.env = world.env();
    options.env["PATH"] = shellPath;
    options.workDir = world.workDir();
    options.input = kKey + "\n";
    return runProcess("/bin/bash", options);
  }

  TestWorld world;
  std::unique_ptr<SandboxProcess> sandbox;
  std::string site;
  std::string shellPath;
};

TEST_F(Examples, EveryExampleOfTheUsageTextAndTheReadmeWorksAgainstTheSandbox) {
  ASSERT_FALSE(sandbox->port().empty());
  std::vector<Example> examples = usageExamples(world);
  const std::vector<Example> readme = readmeExamples();
  examples.insert(examples.end(), readme.begin(), readme.end());

  // The readers of the texts found what they are meant to find.
  std::vector<std::string> lines;
  for (const Example& example : examples) lines.push_back(example.line);
  for (const char* known : {"marvolin address validate --postal-code 1234AB --house-number 1",
                            "marvolin track INV-1234 NL 3316GZ", "marvolin config set mailbox ZKWT",
                            "marvolin postal proof <UUID>", "marvolin postal cancel <UUID>",
                            "marvolin update --check --site http://127.0.0.1:8765"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), known), lines.end()) << known;
  }

  for (const Example& example : examples) {
    const RunResult r = run(example.line);
    EXPECT_EQ(r.status, 0) << example.source << "\n" << r.out << r.err;
    // Only a prompt for the key may stand on standard error.
    EXPECT_TRUE(r.err.empty() || r.err == "API-key: ") << example.source << "\n" << r.err;
    EXPECT_FALSE(r.out.empty()) << example.source;
  }
}

}  // namespace
}  // namespace marvolin::test
