// The shell completions and the manual page as the generator makes them from
// the command table and the options each command declares.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/update_command.h"
#include "completions.h"
#include "manual_page.h"
#include "reference.h"

namespace marvolin::docgen {
namespace {

// Letters, digits, underscore and hyphen count as part of a word. So "login" inside "auth-login"
// is not a match.
bool isWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Whether `word` stands in `text` on its own: not as part of a longer word,
// with roff's font changes and escaped dashes counting as boundaries.
bool hasWord(std::string_view text, std::string_view word) {
  // Each occurrence is tried in turn. The search resumes one past the previous start, so a
  // rejected match doesn't hide a later one.
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    // Roff's bold switch "\fB" ends in the word character 'B'. Without this exception, "\fBlogin"
    // would never count as holding "login".
    const bool startsClean =
        at == 0 || !isWordCharacter(text[at - 1]) || (at >= 3 && text.substr(at - 3, 3) == "\\fB");
    const bool endsClean =
        end == text.size() || !isWordCharacter(text[end]) || text.substr(end, 3) == "\\fR";
    // Roff writes a hyphen as "\-". The backslash alone would pass as a boundary, so a word joined
    // by an escaped dash is refused. For example, "update" inside "update\-check" is refused.
    const bool escapedDashBefore = at >= 2 && text.substr(at - 2, 2) == "\\-";
    if (startsClean && endsClean && !escapedDashBefore && text.substr(end, 2) != "\\-") {
      return true;
    }
  }
  // No occurrence stood on its own.
  return false;
}

// Overlapping matches each count because the search resumes one past each start. For example, "aa"
// occurs 3 times in "aaaa".
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(Docgen, EveryWordOfTheTableIsInTheCompletionsAndTheManualPage) {
  const programReference program = describeProgram();
  const struct {
    std::string_view name;
    std::string text;
  } scripts[] = {{"bash", bashCompletion(program)},
                 {"zsh", zshCompletion(program)},
                 {"fish", fishCompletion(program)}};
  const std::string manual = manualPage(program, "2026-01-01");

  // The program description must have exactly one entry for each row of the command table.
  ASSERT_EQ(program.commands.size(), commandTable().size());
  // Each first word of the command line must be offered by all three completion scripts.
  for (const std::string_view word : firstWords(program)) {
    for (const auto& script : scripts) {
      EXPECT_TRUE(hasWord(script.text, word)) << script.name << " lacks the command " << word;
    }
  }
  for (const commandEntry& command : program.commands) {
    for (const std::string_view name : command.row->names) {
      EXPECT_TRUE(hasWord(manual, roffText(name))) << "the manual page lacks " << name;
    }
    for (const commandCall& call : command.calls) {
      const std::string words = callWords(command, call);
      // Only a call with a subcommand adds a word to check. The manual is searched for the
      // roff-escaped form, because its dashes are written as "\-".
      if (!call.subcommand.empty()) {
        for (const auto& script : scripts) {
          EXPECT_TRUE(hasWord(script.text, call.subcommand)) << script.name << " lacks " << words;
        }
        EXPECT_TRUE(hasWord(manual, roffText(words))) << "the manual page lacks " << words;
      }
      for (const optionInfo& option : call.options) {
        // Bash and zsh are checked for optionWord(option). Fish is checked for the bare option
        // name.
        EXPECT_TRUE(hasWord(scripts[0].text, optionWord(option))) << words << " " << option.name;
        EXPECT_TRUE(hasWord(scripts[1].text, optionWord(option))) << words << " " << option.name;
        EXPECT_TRUE(hasWord(scripts[2].text, option.name)) << words << " " << option.name;
        // Any fixed values suggested for an option must appear in every script.
        for (const std::string& value : option.suggestions) {
          for (const auto& script : scripts) {
            EXPECT_TRUE(hasWord(script.text, value))
                << script.name << " lacks " << words << " --" << option.name << " " << value;
          }
        }
      }
      for (const std::string_view argument : call.firstArgument) {
        for (const auto& script : scripts) {
          EXPECT_TRUE(hasWord(script.text, argument))
              << script.name << " lacks " << words << " " << argument;
        }
      }
      // The manual is checked only for each call's own options; the global options are checked
      // once in their own test below. Help text is a sentence, so it is matched as a plain
      // substring instead of a word.
      for (const optionInfo& option : ownOptions(program, call)) {
        EXPECT_TRUE(hasWord(manual, roffText(optionWord(option))))
            << "the manual page lacks " << words << " " << option.name;
        EXPECT_TRUE(manual.find(roffText(option.help)) != std::string::npos) << option.help;
      }
    }
  }
}

TEST(Docgen, CallsCarryTheirOwnOptionsAndGlobalOnesWhereTheyParseThem) {
  const programReference program = describeProgram();
  // Finds the call whose full words, such as "auth login", equal `words`. It returns nullptr when
  // none match. The pointers stay valid because `program` outlives every use.
  const auto callNamed = [&](std::string_view words) -> const commandCall* {
    for (const commandEntry& command : program.commands) {
      for (const commandCall& call : command.calls) {
        if (callWords(command, call) == words) return &call;
      }
    }
    return nullptr;
  };
  // Each name is followed by a space, so "key " means exactly one option, named key.
  const auto names = [&](const std::vector<optionInfo>& options) {
    std::string out;
    for (const optionInfo& option : options) out += option.name + " ";
    return out;
  };

  const commandCall* login = callNamed("auth login");
  ASSERT_NE(login, nullptr);
  EXPECT_FALSE(login->global);
  EXPECT_EQ(names(login->options), "key ");
  const commandCall* proof = callNamed("postal proof");
  ASSERT_NE(proof, nullptr);
  // After ownOptions, exactly one option, o, is left for this call.
  EXPECT_EQ(names(ownOptions(program, *proof)), "o ");
  const commandCall* show = callNamed("config show");
  ASSERT_NE(show, nullptr);
  // This call has no options of any kind, and it is not marked global.
  EXPECT_TRUE(show->options.empty());
  EXPECT_FALSE(show->global);
}

TEST(Docgen, ManualPageListsTheGlobalOptionsOnce) {
  const programReference program = describeProgram();
  const std::string manual = manualPage(program, "2026-01-01");
  ASSERT_FALSE(program.globalOptions.empty());
  for (const optionInfo& option : program.globalOptions) {
    // Each global option must appear in bold exactly once, wrapped as "\fB" plus its escaped word
    // plus "\fR".
    EXPECT_EQ(occurrences(manual, "\\fB" + roffText(optionWord(option)) + "\\fR"), 1u)
        << option.name;
  }
}

TEST(Docgen, ManualPageSaysWhatTheBuildDoesWithTheSelfUpdate) {
  programReference program = describeProgram();
  // The off message is compared in its roff-escaped form, because that is how it stands in the
  // manual.
  const std::string off = roffText(selfUpdateOffMessage);

  // The flag is flipped both ways on the same description. This shows that the manual's text
  // follows the flag alone.
  program.selfUpdate = true;
  std::string manual = manualPage(program, "2026-01-01");
  EXPECT_EQ(manual.find(off), std::string::npos);
  EXPECT_NE(manual.find(roffText("marvolin update --check")), std::string::npos);

  program.selfUpdate = false;
  manual = manualPage(program, "2026-01-01");
  EXPECT_NE(manual.find(off), std::string::npos);
  EXPECT_EQ(manual.find(roffText("marvolin update --check")), std::string::npos)
      << "no example that cannot work in this build";
}

// Every example names a command of the table and only options that its call
// declares.
TEST(Docgen, ExamplesUseDeclaredOptions) {
  const programReference program = describeProgram();
  for (const manualExample& example : manualExamples()) {
    std::istringstream in{std::string(example.line)};
    std::vector<std::string> words;
    // Splitting stops at the first "|", so a command piped after the example is not checked.
    for (std::string word; in >> word && word != "|";) words.push_back(word);
    ASSERT_GE(words.size(), 2u) << example.line;
    ASSERT_EQ(words[0], "marvolin");
    // A command is found by any of its names, not only its first.
    const auto command =
        std::find_if(program.commands.begin(), program.commands.end(), [&](const commandEntry& c) {
          return std::find(c.row->names.begin(), c.row->names.end(), words[1]) !=
                 c.row->names.end();
        });
    ASSERT_NE(command, program.commands.end()) << example.line;
    // The first call stands for a command without subcommands. A command with subcommands needs a
    // third word to pick one.
    const commandCall* call = &command->calls.front();
    if (command->hasSubcommands()) {
      ASSERT_GE(words.size(), 3u) << example.line;
      const auto sub = std::find_if(command->calls.begin(), command->calls.end(),
                                    [&](const commandCall& c) { return c.subcommand == words[2]; });
      ASSERT_NE(sub, command->calls.end()) << example.line;
      call = &*sub;
    }
    for (const std::string& word : words) {
      if (!word.starts_with('-')) continue;
      // One or two leading dashes are removed, so "--json" becomes "json" and "-o" becomes "o".
      // Values that follow an option don't start with a dash and are skipped.
      const std::string name = word.substr(word.starts_with("--") ? 2 : 1);
      EXPECT_TRUE(std::any_of(call->options.begin(), call->options.end(),
                              [&](const optionInfo& option) { return option.name == name; }))
          << example.line << ": " << word;
    }
  }
}

// Dashes become "\-" and a backslash becomes "\e". A leading '.' or '\'' gets "\&" only at the
// start of a line, so dots and quotes inside a line stay as they are. A multi-byte UTF-8 sequence
// becomes "\[u...]" with its code point in hex, using at least four digits. A sequence cut off at
// the end becomes '?'.
TEST(Docgen, RoffTextEscapesWhatRoffWouldTakeAsMarkup) {
  const struct {
    std::string_view text;
    std::string_view roff;
  } cases[] = {
      {"--json", "\\-\\-json"},
      {"a\\b", "a\\eb"},
      {".TH", "\\&.TH"},
      {"'quote", "\\&'quote"},
      {"one\n.two\n'three", "one\n\\&.two\n\\&'three"},
      {"a.b 'c'", "a.b 'c'"},
      {"E\xC3\xA9n", "E\\[u00E9]n"},
      {"\xE2\x82\xAC 1", "\\[u20AC] 1"},
      {"\xF0\x9F\x93\xAE", "\\[u1F4EE]"},
      {"broken \xC3", "broken ?"},
  };
  for (const auto& c : cases) EXPECT_EQ(roffText(c.text), c.roff) << c.text;
}

}  // namespace
}  // namespace marvolin::docgen
