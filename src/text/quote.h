#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// The text in double quotes with backslash escapes, as messages and option
// listings show values: printable characters stay (non-ASCII included);
// \" \\ \a \b \f \n \r \t \v; other control bytes and invalid UTF-8 bytes as
// \xNN; other non-printable code points as \uXXXX (\UXXXXXXXX above U+FFFF).
std::string quote(std::string_view text);

// Whether a code point counts as printable: letters, marks, numbers,
// punctuation, symbols and the ASCII space.
bool isPrintable(char32_t codePoint);

}  // namespace marvolin
