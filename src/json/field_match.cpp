#include "json/field_match.h"

#include "text/ascii.h"

namespace marvolin {

std::size_t matchField(std::string_view name, std::span<const std::string_view> fields) {
  std::size_t loose = noField;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    if (field.size() != name.size()) continue;
    // One pass over the bytes tells both whether the names are equal and
    // whether they are equal but for letter case.
    bool exact = true;
    std::size_t k = 0;
    for (; k < name.size(); ++k) {
      if (field[k] == name[k]) continue;
      if (lowerASCII(field[k]) != lowerASCII(name[k])) break;
      exact = false;
    }
    if (k < name.size()) continue;
    if (exact) return i;
    if (loose == noField) loose = i;
  }
  return loose;
}

}  // namespace marvolin
