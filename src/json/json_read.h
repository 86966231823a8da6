#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace marvolin {

// Reads one JSON value, with optional white space around it, into a value.
// Keys keep their exact bytes; of a key given twice the last value wins.
// Strings read as jsonReader decodes them (invalid UTF-8 as U+FFFD).
// Integers keep their exact value up to 64 bits; larger ones become doubles.
// Throws Error with jsonReader::problem() when the text is not valid JSON,
// nests deeper than maxJSONDepth or holds a number too large for a double.
nlohmann::json parseJSON(std::string_view text);

}  // namespace marvolin
