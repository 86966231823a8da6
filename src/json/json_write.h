#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace marvolin {

// Appends `text` as a JSON string: " and \ escaped, \n \r \t as such, other
// control characters as \u00XX, < > & as \u003c \u003e \u0026, U+2028 and
// U+2029 as \u2028 \u2029, invalid UTF-8 as U+FFFD, everything else raw.
void appendJSONString(std::string& out, std::string_view text);

// Appends a number: integers exactly; other numbers in their shortest
// round-trip form, plain decimal for 1e-6 <= |x| < 1e21, exponent form
// otherwise (1e+21, 1e-7); negative zero as -0.
void appendJSONNumber(std::string& out, double number);

// The compact encoding of request bodies: no white space, object keys in
// ascending byte order at every level, strings and numbers as above.
std::string encodeJSON(const nlohmann::json& value);

}  // namespace marvolin
