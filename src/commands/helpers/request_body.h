#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "cli/flags.h"

namespace marvolin {

// A request body: a JSON object, written with its keys in byte order.
using requestBody = nlohmann::json;

// Sets `key` to the text only when the text is not empty; never removes or
// blanks a key.
inline void setIf(requestBody& body, std::string_view key, std::string_view text) {
  if (!text.empty()) body[std::string(key)] = text;
}

// Sets `key` to the list only when it holds at least one value.
inline void setIfAny(requestBody& body, std::string_view key, const stringSlice& list) {
  if (!list.values.empty()) body[std::string(key)] = list.values;
}

}  // namespace marvolin
