/*
 * Builds the bash, zsh and fish completion scripts as strings from a programReference. Each
 * function writes a fixed script body from raw strings and splices in generated parts: case arms
 * per command and per call for bash and zsh, and one `complete` rule per command, call and option
 * for fish. The helpers quote words for the target shell and sort a call's options by the kind of
 * value they take, so all three scripts offer the same words. Case labels and conditions come from
 * row names and callWords, and the scripts compare them with the typed words, so both sides must
 * produce identical strings.
 */
#include "completions.h"

#include <string_view>
#include <vector>

namespace marvolin::docgen {
namespace {

// Goes near the top of every script, so anyone reading an installed file knows it is generated.
constexpr std::string_view kMadeBy =
    "# Made by marvolin-docgen from the program's command table and the options\n"
    "# each command declares; change those, not this file.\n";

// `text` in single quotes for bash and zsh (words here hold no quotes, but a
// quote would be written as '\'').
std::string shellQuote(std::string_view text) {
  // A quote closes the quoted text, is written escaped, and then the quote reopens: it's becomes
  // 'it'\''s', which the shell reads back as one word.
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// `text` in single quotes for fish, where \ and ' are escaped inside them.
std::string fishQuote(std::string_view text) {
  // Unlike shellQuote, a backslash is escaped too, since fish reads escapes inside single quotes:
  // it's becomes 'it\'s' and a\b becomes 'a\\b'.
  std::string out = "'";
  for (const char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// Writes the separator only once `out` is non-empty, so {"a","b"} gives "a b" and an empty first
// word adds no separator: {"", "x"} gives "x". Accepts any range of strings or string_views.
template <class Words>
std::string joined(const Words& words, std::string_view separator = " ") {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out += separator;
    out += word;
  }
  return out;
}

// An option whose value the completions offer words for, and those words.
struct optionChoices {
  std::string name;
  std::string words;  // "COLOR BLACK"
};

// The line that fills the associative array "choices" (option name -> the
// words offered for its value); `pair` writes one entry in the shell's syntax.
template <class Pair>
std::string choicesLine(const std::vector<optionChoices>& choices, Pair pair) {
  // Entries keep the order of `choices`. The bash caller writes each one as ['name']='words', and
  // the zsh caller writes the quoted name and the quoted words as an alternating pair.
  std::vector<std::string> entries;
  for (const optionChoices& option : choices) entries.push_back(pair(option));
  return "      choices=(" + joined(entries) + ")\n";
}

// A call's options sorted by what they take, as lists of bare names, and the
// words that offer them.
struct optionGroups {
  std::vector<std::string> words;      // "--api-key", "-o"
  std::vector<std::string> files;      // value is a file name
  std::vector<std::string> data;       // value is data, or "@" and a file name
  std::vector<std::string> values;     // any other value: nothing to offer
  std::vector<optionChoices> choices;  // values with suggested words (also in `values`)
};

// Options are visited in declaration order, so every list keeps that order. Every option lands in
// `words`, but only options that have a valueName are sorted further.
optionGroups groupsOf(const commandCall& call) {
  optionGroups groups;
  for (const optionInfo& option : call.options) {
    groups.words.push_back(optionWord(option));
    // An option without a valueName takes no value, so it is offered as a word but never gets
    // value completion.
    if (option.valueName.empty()) continue;
    // This is recorded before the switch, whatever the kind of value, so an option with
    // suggestions also appears in whichever list its kind selects.
    if (!option.suggestions.empty()) {
      groups.choices.push_back({option.name, joined(option.suggestions)});
    }
    switch (option.value) {
      case optionValue::file:
        groups.files.push_back(option.name);
        break;
      case optionValue::dataOrFile:
        groups.data.push_back(option.name);
        break;
      case optionValue::text:
        groups.values.push_back(option.name);
        break;
    }
  }
  return groups;
}

// The shell patterns of a row's words: 'papertypes' | 'paper-types'.
std::string casePattern(const commandEntry& command, std::string_view separator) {
  // Each name is quoted on its own and joined with the separator: " | " for a bash case arm, "|"
  // inside zsh's parentheses.
  std::vector<std::string> quoted;
  for (const std::string_view word : command.row->names) quoted.push_back(shellQuote(word));
  return joined(quoted, separator);
}

// Lists the subcommand word of each call in order, space-separated, in the form that compgen -W,
// zsh arrays and fish -a all split into words.
std::string subcommandWords(const commandEntry& command) {
  std::vector<std::string_view> words;
  for (const commandCall& call : command.calls) words.push_back(call.subcommand);
  return joined(words);
}

}  // namespace

// Emits, in order: a fixed prelude with the file helper and first-word completion; one case arm
// per command that sets `call` and `subcommands`; a fixed middle that reads the subcommand word;
// one arm per call that fills the option lists; and a fixed tail that decides what to offer from
// the cursor position.
std::string bashCompletion(const programReference& program) {
  std::string out = "# bash completion for marvolin\n";
  out += kMadeBy;
  out += R"(
# File names that begin with `word`. With a prefix (the "@" of a data
# option) before each, folders get their "/" here and no blank follows:
# treated as file names, they would get the "@" quoted by readline.
_marvolin_files() {
  local IFS=$'\n' prefix=$1 word=$2 name
  COMPREPLY=()
  if [[ -z $prefix ]]; then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$word"))
    return 0
  fi
  compopt -o nospace 2>/dev/null
  for name in $(compgen -f -- "$word"); do
    [[ -d $name ]] && name+=/
    COMPREPLY+=("$prefix$name")
  done
  return 0
}

_marvolin() {
  local cur=${COMP_WORDS[COMP_CWORD]} cword=$COMP_CWORD
  COMPREPLY=()
  if ((cword == 1)); then
    COMPREPLY=($(compgen -W )" +
         shellQuote(joined(firstWords(program))) + R"( -- "$cur"))
    return 0
  fi

  local call= subcommands=
  case ${COMP_WORDS[1]} in
)";
  for (const commandEntry& command : program.commands) {
    // Every name of the row matches the arm, but `call` is set to the main word only, so aliases
    // reach the same per-call arms below.
    out += "    " + casePattern(command, " | ") + ")\n      call=" + shellQuote(command.mainWord());
    // Only commands with subcommands set `subcommands`. The script uses its emptiness to decide
    // whether the second argument word is a subcommand and whether the first argument sits at
    // position 2 or 3.
    if (command.hasSubcommands()) out += " subcommands=" + shellQuote(subcommandWords(command));
    out += "\n      ;;\n";
  }
  out += R"(    *) return 0 ;;
  esac
  local first=2
  if [[ -n $subcommands ]]; then
    if ((cword == 2)); then
      COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
      return 0
    fi
    call+=" ${COMP_WORDS[2]}"
    first=3
  fi

  # The call's options, and the names of those whose value is a file, data
  # or "@file", or anything else; the words offered for some of those values
  # (by option name), and those offered as the call's first argument.
  local options= files= data= values= arguments=
  local -A choices=()
  case $call in
)";
  for (const commandEntry& command : program.commands) {
    for (const commandCall& call : command.calls) {
      // A call without options gets no arm, so for it the script reaches `*) return 0` and offers
      // nothing, not even its firstArgument words.
      if (call.options.empty()) continue;
      const optionGroups groups = groupsOf(call);
      // The label must equal what the script assembles in `call`: the main word, plus a space and
      // the typed subcommand word when the command has subcommands.
      out += "    " + shellQuote(callWords(command, call)) + ")\n";
      out += "      options=" + shellQuote(joined(groups.words)) + "\n";
      // Empty groups are left out. The script sets all these variables to empty before the case,
      // so a missing line means none.
      if (!groups.files.empty()) out += "      files=" + shellQuote(joined(groups.files)) + "\n";
      if (!groups.data.empty()) out += "      data=" + shellQuote(joined(groups.data)) + "\n";
      if (!groups.values.empty()) out += "      values=" + shellQuote(joined(groups.values)) + "\n";
      if (!groups.choices.empty()) {
        out += choicesLine(groups.choices, [](const optionChoices& option) {
          return "[" + shellQuote(option.name) + "]=" + shellQuote(option.words);
        });
      }
      if (!call.firstArgument.empty()) {
        out += "      arguments=" + shellQuote(joined(call.firstArgument)) + "\n";
      }
      out += "      ;;\n";
    }
  }
  // The tail rejoins options that bash split at = or @ before it matches the option name against
  // the lists. The lists are matched as " $list ", so an option name must not contain a space.
  out += R"(    *) return 0 ;;
  esac

  if ((cword == first)) && [[ -n $arguments && $cur != -* ]]; then
    COMPREPLY=($(compgen -W "$arguments" -- "$cur"))
    return 0
  fi

  # Bash ends words at "=" and "@": "--file=x" arrives as "--file" "=" "x"
  # and "--data @x" as "--data" "@" "x". Those separators are set aside and
  # the option is the word before them. What is replaced, though, is "x"
  # after "=" but "@x" after "@": an offer there starts with "@".
  local separator= i=$((cword - 1))
  if [[ -n $cur && -z ${cur//[=@]/} ]]; then
    separator=$cur
    cur=
  fi
  while ((i > 1)) && [[ -n ${COMP_WORDS[i]} && -z ${COMP_WORDS[i]//[=@]/} ]]; do
    separator=${COMP_WORDS[i]}$separator
    ((i--))
  done
  local option=${COMP_WORDS[i]}

  if [[ $option == -?* ]]; then
    local name=${option#-}
    name=${name#-}
    if [[ " $files " == *" $name "* ]]; then
      _marvolin_files '' "$cur"
      return 0
    fi
    if [[ " $data " == *" $name "* ]]; then
      if [[ $separator == *@ ]]; then
        _marvolin_files @ "$cur"
      elif [[ $cur == @* ]]; then
        _marvolin_files @ "${cur#@}"
      fi
      return 0
    fi
    if [[ -n $name && -n ${choices[$name]+set} ]]; then
      # Not after an "@": the offer would replace "@x".
      [[ $separator == *@* ]] || COMPREPLY=($(compgen -W "${choices[$name]}" -- "$cur"))
      return 0
    fi
    if [[ " $values " == *" $name "* ]]; then
      return 0
    fi
  fi
  [[ -n $separator ]] && return 0

  if [[ $cur == -[!-]* ]]; then
    # "-na": the parser takes one dash as well as two.
    COMPREPLY=($(compgen -W "${options//--/-}" -- "$cur"))
  elif [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  fi
  return 0
}

complete -F _marvolin marvolin
)";
  return out;
}

// Same structure as the bash script, but zsh arrays take words bare: subcommands, offered,
// fileOptions, dataOptions and arguments are written unquoted, so each word must be free of spaces
// and characters zsh treats specially. words[1] is the program, so the command is words[2] and
// CURRENT starts at 2 for it.
std::string zshCompletion(const programReference& program) {
  std::string out = "#compdef marvolin\n# zsh completion for marvolin\n";
  out += kMadeBy;
  out += R"(
_marvolin() {
  local call first=3
  local -a subcommands offered fileOptions dataOptions arguments
  local -A choices
  if (( CURRENT == 2 )); then
    compadd -- )" +
         joined(firstWords(program)) + R"(
    return
  fi

  case ${words[2]} in
)";
  for (const commandEntry& command : program.commands) {
    // Patterns use zsh's (a|b) form, with no spaces around the bars.
    out += "    (" + casePattern(command, "|") + ")\n      call=" + shellQuote(command.mainWord());
    if (command.hasSubcommands()) out += "\n      subcommands=(" + subcommandWords(command) + ")";
    out += "\n      ;;\n";
  }
  out += R"(    (*) return 1 ;;
  esac
  if (( ${#subcommands} )); then
    if (( CURRENT == 3 )); then
      compadd -- $subcommands
      return
    fi
    call+=" ${words[3]}"
    first=4
  fi

  # The call's options, and the names of those whose value is a file, or
  # data or "@file"; the words offered for some of the values (by option
  # name), and those offered as the call's first argument.
  case $call in
)";
  for (const commandEntry& command : program.commands) {
    for (const commandCall& call : command.calls) {
      if (call.options.empty()) continue;
      const optionGroups groups = groupsOf(call);
      // The label is quoted as in bash, because the call string the script builds holds a space
      // when the command has a subcommand.
      out += "    (" + shellQuote(callWords(command, call)) + ")\n";
      out += "      offered=(" + joined(groups.words) + ")\n";
      if (!groups.files.empty()) out += "      fileOptions=(" + joined(groups.files) + ")\n";
      if (!groups.data.empty()) out += "      dataOptions=(" + joined(groups.data) + ")\n";
      if (!groups.choices.empty()) {
        // zsh fills an associative array from alternating keys and values, so each entry is the
        // quoted name followed by the quoted words. The script splits those words again with
        // ${=...}.
        out += choicesLine(groups.choices, [](const optionChoices& option) {
          return shellQuote(option.name) + " " + shellQuote(option.words);
        });
      }
      if (!call.firstArgument.empty()) {
        out += "      arguments=(" + joined(call.firstArgument) + ")\n";
      }
      out += "      ;;\n";
    }
  }
  // The tail strips "--name=" with compset and completes the value. It offers the option list with
  // single dashes when the prefix has one dash. Otherwise it completes the value of the previous
  // word.
  out += R"(    (*) return 1 ;;
  esac

  if (( CURRENT == first && ${#arguments} )) && [[ $PREFIX != -* ]]; then
    compadd -- $arguments
    return
  fi

  local option=${words[CURRENT-1]}
  if [[ $PREFIX == -*=* ]]; then
    # "--file=x": the value after "=".
    option=${PREFIX%%=*}
    compset -P '*='
  elif [[ $PREFIX == -[^-]* ]]; then
    # "-na": the parser takes one dash as well as two.
    compadd -- ${offered/#--/-}
    return
  elif [[ $PREFIX == -* ]]; then
    compadd -- $offered
    return
  fi
  [[ $option == -?* ]] || return 1
  local name=${${option#-}#-}
  if [[ -n $name ]] && (( ${+choices[$name]} )); then
    compadd -- ${=choices[$name]}
  elif (( ${fileOptions[(Ie)$name]} )); then
    _files
  elif (( ${dataOptions[(Ie)$name]} )) && [[ $PREFIX == @* ]]; then
    compset -P '@'
    _files
  fi
}

_marvolin "$@"
)";
  return out;
}

// There is no case dispatch here. The prelude turns off file completion for the whole command and
// defines condition functions, and every generated line is a `complete` rule guarded by one of
// them.
std::string fishCompletion(const programReference& program) {
  std::string out = "# fish completion for marvolin\n";
  out += kMadeBy;
  out += R"(
complete -c marvolin -f

# Whether the words so far call this command: $argv[1] is the subcommand
# word (- for a command without subcommands), the rest the command's words.
function __marvolin_call
    set -l line (commandline -opc)
    set -q line[2]; or return 1
    contains -- $line[2] $argv[2..-1]; or return 1
    test "$argv[1]" = -; and return 0
    set -q line[3]; and test "$line[3]" = "$argv[1]"
end

# Whether the subcommand word of one of these command words comes next.
function __marvolin_needs_subcommand
    set -l line (commandline -opc)
    test (count $line) -eq 2; and contains -- $line[2] $argv
end

# Whether the first word after this call comes next; the arguments are those
# of __marvolin_call.
function __marvolin_first_argument
    set -l line (commandline -opc)
    set -l before 2
    test "$argv[1]" = -; or set before 3
    test (count $line) -eq $before; and __marvolin_call $argv
end

# After an option that takes data or "@file": file names behind the "@".
function __marvolin_data_files
    set -l token (commandline -ct)
    string match -q -- '@*' $token; or return
    for path in (__fish_complete_path (string sub -s 2 -- $token))
        echo @$path
    end
end

complete -c marvolin -n __fish_use_subcommand -a )" +
         fishQuote(joined(firstWords(program))) + "\n";
  for (const commandEntry& command : program.commands) {
    // All of the row's names, aliases included, become the list that __marvolin_call checks the
    // second word against, so an alias works wherever the main word does.
    const std::string names = joined(command.row->names);
    if (command.hasSubcommands()) {
      out += "complete -c marvolin -n " + fishQuote("__marvolin_needs_subcommand " + names) +
             " -a " + fishQuote(subcommandWords(command)) + "\n";
    }
    for (const commandCall& call : command.calls) {
      // A call without a subcommand passes "-", which __marvolin_call and
      // __marvolin_first_argument read as no subcommand word. For example, subcommand create of a
      // row named postal gives "create postal".
      const std::string callArguments =
          (call.subcommand.empty() ? "-" : std::string(call.subcommand)) + " " + names;
      const std::string condition = "__marvolin_call " + callArguments;
      if (!call.firstArgument.empty()) {
        out += "complete -c marvolin -n " +
               fishQuote("__marvolin_first_argument " + callArguments) + " -a " +
               fishQuote(joined(call.firstArgument)) + "\n";
      }
      for (const optionInfo& option : call.options) {
        out += "complete -c marvolin -n " + fishQuote(condition) +
               (option.name.size() == 1 ? " -s " : " -l ") + option.name;
        // Flags add no value switches. A file value turns file completion back on with -r -F.
        // Other values use -x (a value is required, no files) and take their words from
        // __marvolin_data_files or from the option's suggestions.
        if (!option.valueName.empty()) {
          switch (option.value) {
            case optionValue::file:
              out += " -r -F";
              break;
            case optionValue::dataOrFile:
              out += " -x -a '(__marvolin_data_files)'";
              break;
            case optionValue::text:
              out += " -x";
              if (!option.suggestions.empty())
                out += " -a " + fishQuote(joined(option.suggestions));
              break;
          }
        }
        // Only the help text before the first newline is used, because -d takes one line. Help
        // without a newline is used whole, since find then returns npos and substr keeps the rest.
        out += " -d " + fishQuote(option.help.substr(0, option.help.find('\n'))) + "\n";
      }
    }
  }
  return out;
}

}  // namespace marvolin::docgen
