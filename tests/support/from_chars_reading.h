// How the model reader converted numbers before it had its own decimal
// reading: std::from_chars on the text, with the reader's rules around it.
// The reference of tests/decimal_to_double_test.cpp and of the decimal
// fuzz target.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace from_chars_reading {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The reader's number syntax without a sign: the longest prefix of the
// form digits[.digits][(e|E)[sign]digits] with at least one mantissa digit
// (either side of the point). Returns its length, 0 when there is none.
inline size_t NumberLength(std::string_view s) {
    size_t i = 0, digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        size_t j = i + 1;
        while (j < s.size() && IsDigit(s[j])) ++j, ++digits;
        if (digits > 0) i = j;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        size_t begin = j;
        while (j < s.size() && IsDigit(s[j])) ++j;
        if (j > begin) i = j;
    }
    return i;
}

// How the reader converted a number before it had its own conversion:
// from_chars on the text with a digit on both sides of any point; out of
// range gives infinity when the decimal magnitude is positive, else 0.
inline double FromCharsReading(std::string_view body) {
    std::string number;
    if (body.empty() || body[0] == '.') number += '0';
    for (size_t k = 0; k < body.size(); ++k) {
        number += body[k];
        if (body[k] == '.' && (k + 1 == body.size() || !IsDigit(body[k + 1]))) number += '0';
    }
    double value = 0.0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                  std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        int64_t magnitude = 0;
        size_t k = 0;
        bool seenPoint = false;
        for (; k < body.size() && body[k] != 'e' && body[k] != 'E'; ++k) {
            if (body[k] == '.') {
                seenPoint = true;
            } else if (body[k] != '0') {
                break;
            } else if (seenPoint) {
                --magnitude;
            }
        }
        if (!seenPoint) {
            size_t digitsBefore = 0;
            for (size_t m = k; m < body.size() && IsDigit(body[m]); ++m) ++digitsBefore;
            magnitude = static_cast<int64_t>(digitsBefore);
        }
        size_t e = body.find_first_of("eE");
        if (e != std::string_view::npos) {
            int64_t exponent = 0;
            size_t m = e + 1;
            bool expNegative = false;
            if (m < body.size() && (body[m] == '+' || body[m] == '-')) expNegative = body[m++] == '-';
            for (; m < body.size(); ++m) {
                exponent = exponent * 10 + (body[m] - '0');
                if (exponent > 100000) exponent = 100000;
            }
            magnitude += expNegative ? -exponent : exponent;
        }
        return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    // Anything else would be a fault of the syntax scan: NaN never agrees.
    if (result.ec != std::errc() || result.ptr != number.data() + number.size()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return value;
}

}  // namespace from_chars_reading
