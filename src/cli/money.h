#pragma once

#include <string>

namespace marvolin {

// An amount in Dutch notation: two decimals (the stored binary value rounded
// correctly, exact ties to even), "." between groups of three digits, "," before
// the decimals, "-" in front of negative amounts (negative zero included). No
// currency sign.
std::string moneyNL(double amount);

}  // namespace marvolin
