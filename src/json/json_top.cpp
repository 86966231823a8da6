/*
 * Reads one JSON document with jsonReader and reports only its outer shape. For an object it keeps
 * each member's key in document order, with the value when that is a string or a number
 * jsonInteger accepts; for an array it counts elements; null and other values give only their
 * kind. When the reader reports a failure, everything gathered is dropped for the default result.
 */
#include "json/json_top.h"

#include "json/json_reader.h"

namespace marvolin {

topLevelJSON scanTopLevel(std::string_view json) {
  // A number too large for a double is only a number of another kind here.
  jsonReader reader(json, hugeNumbers::allowed);
  topLevelJSON result;
  switch (reader.peek()) {
    case jsonKind::none:
      return {};
    case jsonKind::object: {
      result.type = topLevelJSON::shape::object;
      reader.enterObject();
      std::string_view name;
      while (reader.nextMember(name)) {
        topMember& member = result.members.emplace_back();
        member.key = name;
        std::string_view value;
        std::int64_t integer = 0;
        switch (reader.peek()) {
          case jsonKind::string:
            if (reader.readString(value)) {
              member.type = topMember::kind::text;
              member.text = value;
            }
            break;
          case jsonKind::number:
            // A number that jsonInteger refuses, such as one with a fraction, leaves the member
            // with its key and kind other.
            if (reader.readNumber(value) && jsonInteger(value, integer)) {
              member.type = topMember::kind::integer;
              member.integer = integer;
            }
            break;
          default:
            reader.skipValue();
        }
      }
      break;
    }
    case jsonKind::array:
      result.type = topLevelJSON::shape::array;
      reader.enterArray();
      while (reader.nextElement() && reader.skipValue()) ++result.elements;
      break;
    case jsonKind::null:
      result.type = topLevelJSON::shape::null;
      reader.readNull();
      break;
    default:
      result.type = topLevelJSON::shape::other;
      reader.skipValue();
      break;
  }
  // A failure reported here also discards members already collected, returning the default shape
  // invalid.
  if (!reader.finish()) return {};
  return result;
}

}  // namespace marvolin
