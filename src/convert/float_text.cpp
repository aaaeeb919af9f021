/*
 * Converts between decimal text and 32-bit floats, with digits x 10^scale as the form both
 * directions work in. Reading keeps at most nine significant digits and scales them in float
 * arithmetic, so its result can be slightly off. Writing stays exact until its last step: it
 * expands the binary value to all its decimal digits with big-integer limbs, then rounds those to
 * nine. No state is kept between calls.
 */
#include "convert/float_text.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace tb::convert {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten that are exact 32-bit floats.
constexpr float kPow10[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// A non-negative integer in base 10^9, least significant limb first.
using Limbs = std::vector<uint32_t>;

// Multiplies in place. A limb is below 10^9 and k below 2^32, so product plus carry fits in 64
// bits. Example: {999999999} times 2 is 1999999998, which leaves {999999998, 1}.
void MultiplySmall(Limbs& n, uint32_t k) {
    uint64_t carry = 0;
    for (uint32_t& limb : n) {
        const uint64_t v = uint64_t{limb} * k + carry;
        limb = static_cast<uint32_t>(v % 1000000000u);
        carry = v / 1000000000u;
    }
    while (carry > 0) {
        n.push_back(static_cast<uint32_t>(carry % 1000000000u));
        carry /= 1000000000u;
    }
}

// Lower limbs are padded to nine digits, the top one is not: {5, 1} gives "1000000005". The number
// must have at least one limb.
std::string Digits(const Limbs& n) {
    std::string s = std::to_string(n.back());
    for (size_t i = n.size() - 1; i-- > 0;) {
        std::string part = std::to_string(n[i]);
        s += std::string(9 - part.size(), '0') + part;
    }
    return s;
}

}  // namespace

// Example: "-12.50" gathers digits "1250" with scale -2, trimmed to "125" and -1, so the result is
// -(125 / 10) = -12.5. *value is left alone when the result is false.
bool ReadReal(std::string_view token, float* value) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    std::string digits;  // significant digits, leading zeros dropped
    int64_t scale = 0;   // value = digits x 10^scale
    // Counts leading zeros too, so "0" is a number although digits stays empty, while "." is
    // refused.
    size_t count = 0;
    for (; i < token.size() && IsDigit(token[i]); ++i, ++count) {
        if (!digits.empty() || token[i] != '0') digits += token[i];
    }
    if (i < token.size() && token[i] == '.') {
        for (++i; i < token.size() && IsDigit(token[i]); ++i, ++count) {
            if (!digits.empty() || token[i] != '0') digits += token[i];
            // Lowered for dropped zeros as well: "0.05" gives digits "5" and scale -2.
            --scale;
        }
    }
    if (count == 0) return false;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) expNegative = token[i++] == '-';
        int64_t exponent = 0;
        size_t expDigits = 0;
        for (; i < token.size() && IsDigit(token[i]); ++i, ++expDigits) {
            // Further digits are consumed but no longer added, so the exponent stays below 10^7
            // and cannot overflow.
            if (exponent < 1000000) exponent = exponent * 10 + (token[i] - '0');
        }
        if (expDigits == 0) return false;
        scale += expNegative ? -exponent : exponent;
    }
    if (i != token.size()) return false;
    while (!digits.empty() && digits.back() == '0') digits.pop_back(), ++scale;
    float f = 0.0f;
    if (!digits.empty()) {
        const int64_t magnitude = static_cast<int64_t>(digits.size()) + scale;  // 10^(m-1) <= v < 10^m
        // Beyond these bounds the result is certain: 10^40 exceeds the largest float and 10^-51 is
        // below the smallest. They also keep the scaling loops short.
        if (magnitude > 40) {
            f = std::numeric_limits<float>::infinity();
        } else if (magnitude < -50) {
            f = 0.0f;
        } else {
            // Nine digits fit in 32 bits. The rest are cut, not rounded, and scale grows by their
            // number to keep the magnitude.
            if (digits.size() > 9) {
                scale += static_cast<int64_t>(digits.size()) - 9;
                digits.resize(9);
            }
            uint32_t m = 0;
            for (char c : digits) m = m * 10 + static_cast<uint32_t>(c - '0');
            f = static_cast<float>(m);
            // Exact for m <= 2^24 and |scale| <= 10: one rounding.
            while (scale > 0) {
                const int64_t step = scale < 10 ? scale : 10;
                f = f * kPow10[step];
                scale -= step;
            }
            while (scale < 0) {
                // Divides by an exact power of ten, since negative powers are not exact floats.
                const int64_t step = -scale < 10 ? -scale : 10;
                f = f / kPow10[step];
                scale += step;
            }
        }
    }
    *value = negative ? -f : f;
    return true;
}

std::string FloatText(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 31) != 0;
    const uint32_t exponentBits = (bits >> 23) & 0xff;
    uint32_t mantissa = bits & 0x7fffff;
    // The sign comes from the bit, so negative zero keeps it.
    if (exponentBits == 0 && mantissa == 0) return negative ? "-0" : "0";
    // v = mantissa x 2^e exactly.
    int32_t e = exponentBits == 0 ? -149 : static_cast<int32_t>(exponentBits) - 150;
    // Normal numbers have a leading one that is not stored; subnormals have none.
    if (exponentBits != 0) mantissa |= 0x800000;
    // The exact decimal value: digits x 10^scale.
    Limbs n{mantissa % 1000000000u};
    if (mantissa >= 1000000000u) n.push_back(mantissa / 1000000000u);
    int64_t scale = 0;
    if (e >= 0) {
        // Doubles 29 times per step, as 2^29 fits in 32 bits.
        for (int32_t k = e; k > 0; k -= 29) MultiplySmall(n, 1u << (k < 29 ? k : 29));
    } else {
        // m x 2^e = m x 5^-e x 10^e
        for (int32_t k = -e; k > 0; k -= 13) {
            uint32_t p = 1;
            // 5^13 is 1220703125, the largest power of five that fits in 32 bits. Example: 0.5 is
            // 2^23 x 2^-24, so the digits become 5 x 10^23 with scale -24, trimmed below to "5"
            // and -1.
            for (int32_t j = 0; j < (k < 13 ? k : 13); ++j) p *= 5;
            MultiplySmall(n, p);
        }
        scale = e;
    }
    std::string digits = Digits(n);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back(), ++scale;
    if (digits.size() > 9) {
        // Nine digits, rounded half to even on the exact value.
        const char next = digits[9];
        bool beyond = false;
        for (size_t k = 10; k < digits.size(); ++k) beyond = beyond || digits[k] != '0';
        scale += static_cast<int64_t>(digits.size()) - 9;
        digits.resize(9);
        const bool up = next > '5' || (next == '5' && (beyond || (digits[8] - '0') % 2 == 1));
        if (up) {
            // Carries through nines: 999999999 rounded up becomes 1000000000, then is trimmed to
            // "1" with scale raised by 9.
            size_t k = digits.size();
            while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
            if (k == 0) digits.insert(digits.begin(), '1');
            else ++digits[k - 1];
        }
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back(), ++scale;
    }
    // Positional when short, else scientific ("1.5e-07" reads the same).
    const int64_t point = static_cast<int64_t>(digits.size()) + scale;  // digits before the point
    std::string s = negative ? "-" : "";
    if (point > 0 && point <= 21) {
        if (scale >= 0) {
            s += digits + std::string(static_cast<size_t>(scale), '0');
        } else {
            s += digits.substr(0, static_cast<size_t>(point)) + "." +
                 digits.substr(static_cast<size_t>(point));
        }
    } else if (point <= 0 && point > -6) {
        // Digits "5" with scale -2 give point -1, so one zero is inserted: "0.05".
        s += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else {
        s += digits.substr(0, 1);
        if (digits.size() > 1) s += "." + digits.substr(1);
        s += "e" + std::to_string(point - 1);
    }
    return s;
}

// Works on the text, so the digits stay as they were: "+2" gives "-2", "0" gives "-0".
std::string Negated(std::string_view token) {
    if (!token.empty() && token[0] == '-') return std::string(token.substr(1));
    if (!token.empty() && token[0] == '+') return "-" + std::string(token.substr(1));
    return "-" + std::string(token);
}

}  // namespace tb::convert
