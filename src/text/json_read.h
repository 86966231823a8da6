#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace marvolin {

// How much of the text parseJSON reads.
enum class jsonExtent {
  whole,       // exactly one value, with optional white space around it
  firstValue,  // the first value; whatever follows it is ignored
};

// Reads a JSON document into a value. Throws Error with the reader's own
// message (without its internal tag) when the text is not valid JSON or is
// nested deeper than maxJSONDepth. Invalid UTF-8 inside strings reads as
// U+FFFD rather than making the document invalid. Integers keep their exact
// value up to 64 bits; larger ones become doubles; numbers too large for a
// double are refused.
nlohmann::json parseJSON(std::string_view text, jsonExtent extent = jsonExtent::whole);

// The member of an object named `key`, else one whose name differs only in
// ASCII letter case; null when there is none.
const nlohmann::json* findMember(const nlohmann::json& object, std::string_view key);

}  // namespace marvolin
