#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marvolin {

// Whether `line` ("Name: value") is a header called `name`, in any letter case.
bool isHeader(std::string_view line, std::string_view name);

// Whether one of `headers` is called `name`.
bool hasHeader(const std::vector<std::string>& headers, std::string_view name);

}  // namespace marvolin
