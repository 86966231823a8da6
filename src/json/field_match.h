#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace marvolin {

// What matchField gives for a member that fills no field.
inline constexpr std::size_t noField = static_cast<std::size_t>(-1);

// Which field of a record a JSON object member named `name` fills, given the
// names of the fields: the one with exactly that name, else the first whose
// name differs only in ASCII letter case; noField when none does.
//
// Every reader of records goes through the members in order and lets a later
// member that fills a field replace what an earlier one put there, however
// either matched.
std::size_t matchField(std::string_view name, std::span<const std::string_view> fields);

}  // namespace marvolin
