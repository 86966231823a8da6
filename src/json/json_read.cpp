#include "json/json_read.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "error.h"
#include "json/json_reader.h"

namespace marvolin {
namespace {

using json = nlohmann::json;

// An integer without fraction or exponent keeps its exact value when it fits
// 64 bits; any other number becomes a double.
json numberValue(std::string_view number) {
  if (number.find_first_of(".eE") == std::string_view::npos) {
    if (number.front() == '-') {
      std::int64_t value = 0;
      if (jsonInteger(number, value)) return value;
    } else {
      std::uint64_t value = 0;
      const char* end = number.data() + number.size();
      const auto [stop, error] = std::from_chars(number.data(), end, value);
      if (error == std::errc() && stop == end) return value;
    }
  }
  double value = 0;
  jsonDouble(number, value);
  return value;
}

[[noreturn]] void refuse(const jsonReader& reader) {
  const std::string problem = reader.problem();
  throw Error(problem.empty() ? "invalid JSON" : problem);
}

}  // namespace

json parseJSON(std::string_view text) {
  jsonReader reader(text);
  json result;
  // The objects and arrays being filled, innermost last; their places are
  // stable while they are open, as nothing is added to their parents then.
  std::vector<json*> open;
  json* slot = &result;  // where the next value goes
  while (slot != nullptr) {
    std::string_view value;
    bool flag = false;
    switch (reader.peek()) {
      case jsonKind::none:
        refuse(reader);
      case jsonKind::object:
        if (!reader.enterObject()) refuse(reader);
        *slot = json::object();
        open.push_back(slot);
        break;
      case jsonKind::array:
        if (!reader.enterArray()) refuse(reader);
        *slot = json::array();
        open.push_back(slot);
        break;
      case jsonKind::string:
        if (!reader.readString(value)) refuse(reader);
        *slot = std::string(value);
        break;
      case jsonKind::number:
        if (!reader.readNumber(value)) refuse(reader);
        *slot = numberValue(value);
        break;
      case jsonKind::boolean:
        if (!reader.readBoolean(flag)) refuse(reader);
        *slot = flag;
        break;
      case jsonKind::null:
        if (!reader.readNull()) refuse(reader);
        *slot = nullptr;
        break;
    }
    // Find the place of the next value, leaving the containers that are done.
    slot = nullptr;
    while (slot == nullptr && !open.empty()) {
      json& container = *open.back();
      std::string_view name;
      if (container.is_object() ? reader.nextMember(name) : reader.nextElement()) {
        if (container.is_object()) {
          slot = &container[std::string(name)];
        } else {
          container.push_back(nullptr);
          slot = &container.back();
        }
      } else if (reader.failed()) {
        refuse(reader);
      } else {
        open.pop_back();
      }
    }
  }
  if (!reader.finish()) refuse(reader);
  return result;
}

}  // namespace marvolin
