// Decimal text to the nearest double, computed exactly with integer
// arithmetic, so that every target and every standard library reads the
// same digits as the same value.
#pragma once

#include <string_view>

namespace tb {

// Reads the longest prefix of `text` of the form
// digits[.digits][(e|E)[sign]digits] or .digits[(e|E)[sign]digits] (no
// sign, no white space) and returns the double nearest to its value, ties
// to the even neighbour. Values beyond the largest double after rounding
// give +infinity; values that round below the smallest subnormal give 0.
// Text without a mantissa digit gives 0. Any length of mantissa and
// exponent is read exactly.
double DecimalToDouble(std::string_view text);

}  // namespace tb
