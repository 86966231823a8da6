#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace marvolin {

// One URL path segment: letters, digits and - _ . ~ $ & + : = @ stay; every
// other byte becomes %XX (upper-case hexadecimal), "/" and a space included.
std::string escapePathSegment(std::string_view segment);

// A query: pairs sorted by key, key=value joined with "&"; letters, digits and
// - _ . ~ stay, a space becomes "+", every other byte %XX. A key with several
// values gives one pair per value, in order.
using queryValues = std::map<std::string, std::vector<std::string>>;
std::string encodeQuery(const queryValues& query);

}  // namespace marvolin
