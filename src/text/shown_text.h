#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// What is shown in place of one character, or an empty view when the
// character is shown as it is. C0 control characters and DEL get caret
// notation ("^@" for NUL, "^J" for a line feed, "^[" for ESC, "^?" for DEL);
// C1 control characters (U+0080 to U+009F) and the bidirectional controls
// (U+202A to U+202E, U+2066 to U+2069) become U+FFFD. Text from the service
// or the release feed is shown this way, so that it can never steer the
// terminal nor reorder what it shows.
std::string_view shownForm(char32_t codePoint);

// The text with every control character in its shown form. Bytes of invalid
// UTF-8 are left as they are: each place that shows text decides about them.
std::string shownText(std::string_view text);

}  // namespace marvolin
