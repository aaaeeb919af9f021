// Numbers as text without the C library's locale or <charconv> (some
// targets' standard libraries have no floating-point from_chars/to_chars).
#pragma once

#include <string>
#include <string_view>

namespace tb::convert {

// A whole token [sign]digits[.digits][(e|E)[sign]digits] as a 32-bit
// float: correctly rounded when the digits without trailing zeros fit in
// 2^24 and the decimal exponent in +-10 (one exact float operation, the
// case of nearly every number a modeller writes), else to within a few
// units in the last place. False when the token is not exactly one such
// number. Only used to judge the geometry: the converter writes the
// modeller's own text, not this value.
bool ReadReal(std::string_view token, float* value);

// Text that the model reader (decimal to nearest double, then to float)
// turns back into exactly v: the exact decimal value when it has at most
// nine significant digits, else those nine digits rounded (nine digits
// always land well inside v's rounding interval). v must be finite.
std::string FloatText(float v);

// The token with its sign turned: "-" removed, "+" replaced, or "-" added.
std::string Negated(std::string_view token);

}  // namespace tb::convert
