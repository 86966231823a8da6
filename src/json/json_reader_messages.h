#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/json_reader.h"

namespace marvolin {

// Why the token at `at` in `text` is not what the grammar allows at `where`,
// in the wording of the JSON library the program builds values with:
// "parse error at line 1, column 6: syntax error while parsing value -
// unexpected end of input; expected '[', '{', or a literal". Read after the
// reader failed, so its cost is paid only then.
//
// That library reads the text after replacing each byte of invalid UTF-8 by
// U+FFFD, so positions and the text it last read count such a byte as the
// three bytes of U+FFFD.
std::string describeTokenFailure(std::string_view text, jsonReader::place where, std::size_t at);

}  // namespace marvolin
