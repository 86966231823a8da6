#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marvolin {

// The scheme of the absolute URL `url` ("scheme://authority/path?query#..."),
// lower case, or why it is not one: `problem` is then a short English
// phrase, the same as libcurl's for the same fault where it has one ("Bad
// scheme", "No host part in the URL", "Bad hostname", "Bad IPv6 address",
// "Port number was not a decimal number between 0 and 65535", "Bad path",
// "Unsupported number of slashes following scheme").
struct urlCheck {
  std::string scheme;
  std::string problem;
};
urlCheck checkURL(std::string_view url);

// The absolute URL that `reference` (a Location: absolute, "//host/...",
// "/path", "path", "?query" or "#part") names when read relative to the
// absolute URL `base`, with "." and ".." segments of a relative path
// resolved and without a "#fragment"; nullopt when `base` has no
// "scheme://" or `reference` is empty.
std::optional<std::string> resolveURL(std::string_view base, std::string_view reference);

}  // namespace marvolin
