#pragma once

#include <string>

namespace marvolin {

// A number the way table cells show sizes and weights: the fewest digits that
// read back to the same double, in plain notation when the decimal exponent
// lies in [-4, 6) (210, 4.5, 0.0001, 123456) and in exponent form otherwise,
// with a sign and at least two exponent digits (1e+06, 1.5e-05). Negative
// zero is "-0"; NaN and the infinities are "NaN", "+Inf" and "-Inf".
std::string formatG(double number);

}  // namespace marvolin
