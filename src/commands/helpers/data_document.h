#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace marvolin {

// What the literal null as "--data" means to a command.
enum class nullData {
  nothing,  // no data: readDataObject gives nothing
  refused,  // not an object either: refused like an array
};

// Decodes the "--data" argument of a command (inline JSON or "@file") as one
// JSON object; the literal null as `whenNull` says. A file that cannot be read throws the file
// system's error unchanged; text that is not one valid JSON document, or a document that is an
// array, string, number or boolean, throws
// "--data is geen geldige JSON: <reason>" with the reason as its cause.
// Integers keep their exact value up to 64 bits and larger ones become
// doubles; of a key given twice the last value wins.
std::optional<nlohmann::json> readDataObject(std::string_view argument,
                                             nullData whenNull = nullData::nothing);

}  // namespace marvolin
