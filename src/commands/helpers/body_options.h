#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "commands/helpers/request_body.h"

namespace marvolin {

// An option that fills one key of the request body: a text option sets it
// when its value is not empty, a repeatable one when it was given at least
// once. A text option may name the values it usually takes, for the shell
// completions to offer.
struct bodyOption {
  std::string_view name;
  std::string_view help;
  std::string_view bodyKey;
  std::span<const std::string_view> suggestions = {};
};

// The values of a command's table-driven options.
class bodyOptions {
 public:
  explicit bodyOptions(std::span<const bodyOption> texts, std::span<const bodyOption> lists = {})
      : texts_(texts), lists_(lists), textValues_(texts.size()), listValues_(lists.size()) {}

  void add(FlagSet& fs) {
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      fs.String(&textValues_[i], std::string(texts_[i].name), "", std::string(texts_[i].help),
                optionValue::text, texts_[i].suggestions);
    }
    for (std::size_t i = 0; i < lists_.size(); ++i) {
      fs.Strings(&listValues_[i], std::string(lists_[i].name), std::string(lists_[i].help));
    }
  }

  // Sets the body keys of the options that have a value.
  void fill(requestBody& body) const {
    for (std::size_t i = 0; i < texts_.size(); ++i) setIf(body, texts_[i].bodyKey, textValues_[i]);
    for (std::size_t i = 0; i < lists_.size(); ++i) {
      setIfAny(body, lists_[i].bodyKey, listValues_[i]);
    }
  }

 private:
  std::span<const bodyOption> texts_, lists_;
  std::vector<std::string> textValues_;
  std::vector<stringSlice> listValues_;
};

}  // namespace marvolin
