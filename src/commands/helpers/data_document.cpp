/*
 * readDataObject takes a "--data" argument through readData (inline text or "@path") and then
 * parseJSON. It keeps only an object, or nothing for null when the caller allows it. Every refusal
 * carries the "--data is geen geldige JSON" message, with the reader's error or kindOf's
 * description as its cause.
 */
#include "commands/helpers/data_document.h"

#include <string>

#include "commands/helpers/arguments.h"
#include "error.h"
#include "json/json_read.h"

namespace marvolin {
namespace {

constexpr std::string_view kNotValid = "--data is geen geldige JSON";

// What a document holds instead of an object, for the reason of the refusal.
std::string_view kindOf(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::array:
      return "een array";
    case nlohmann::json::value_t::string:
      return "een string";
    case nlohmann::json::value_t::boolean:
      return "een boolean";
    case nlohmann::json::value_t::null:
      return "null";
    default:
      // Every type not named above falls here, numbers among them.
      return "een getal";
  }
}

}  // namespace

std::optional<nlohmann::json> readDataObject(std::string_view argument, nullData whenNull) {
  const std::string bytes = readData(argument);
  nlohmann::json document;
  try {
    document = parseJSON(bytes);
  } catch (const Error& reader) {
    throw Error(kNotValid, reader);
  }
  // With nullData::refused a null document goes on to the refusal below, named "null".
  if (document.is_null() && whenNull == nullData::nothing) return std::nullopt;
  if (!document.is_object()) {
    throw Error(kNotValid, Error("geen JSON-object maar " + std::string(kindOf(document))));
  }
  return document;
}

}  // namespace marvolin
