#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marvolin {

// Whether `line` ("Name: value") is a header called `name`, in any letter case.
bool isHeader(std::string_view line, std::string_view name);

// `text` without the blanks (spaces, tabs) and line ends around it: a header
// value, or an entry of a comma-separated list.
std::string_view trimmedBlanks(std::string_view text);

// Whether one of `headers` is called `name`.
bool hasHeader(const std::vector<std::string>& headers, std::string_view name);

}  // namespace marvolin
