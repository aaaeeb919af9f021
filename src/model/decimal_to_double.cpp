// The decimal value D * 10^E is turned into a fraction Num / Den of big
// integers, scaled by a power of two into [1, 2), and its binary digits
// are produced one at a time by comparison and subtraction: the first 53
// (fewer for subnormals), one rounding digit and whether anything is left.
// That is exact for any input. Integers and fractions over at most 10^9
// (what model files hold) are divided by one word instead, giving all the
// digits at once: about 70 ns a number.
//
// Long mantissas are cut after kKeptDigits significant digits, with one
// non-zero digit appended when anything non-zero was cut. A point halfway
// between two doubles has at most 768 significant digits, so no rounding
// boundary lies between the cut value and the full one: both round alike.
#include "model/decimal_to_double.h"

#include <cstdint>
#include <cstring>

namespace tb {

namespace {

constexpr int64_t kKeptDigits = 800;

// Value >= 10^310 (above the largest double, 1.8e308) and value < 10^-325
// (below half the smallest subnormal, 2.5e-324) need no arithmetic.
constexpr int64_t kMaxDecimalMagnitude = 310;
constexpr int64_t kMinDecimalMagnitude = -325;

// The largest integers built: Den = 10^-E with -E <= 801 + 325 (3742
// bits), Num below 2 * Den after scaling.
constexpr int kMaxWords = 128;

// Exponents beyond this are as good as infinite; keeps the sums below in
// range whatever the text holds.
constexpr int64_t kExponentClamp = int64_t{1} << 40;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Unsigned big integer, 32-bit words, least significant first, no zero
// words on top (zero has size 0).
struct BigInt {
    uint32_t word[kMaxWords];
    int size = 0;
};

void MulAddSmall(BigInt& a, uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (int i = 0; i < a.size; ++i) {
        uint64_t t = uint64_t{a.word[i]} * factor + carry;
        a.word[i] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0 && a.size < kMaxWords) a.word[a.size++] = static_cast<uint32_t>(carry);
}

constexpr uint32_t kPow10[10] = {1,      10,      100,      1000,      10000,
                                 100000, 1000000, 10000000, 100000000, 1000000000};

void MulPow10(BigInt& a, int64_t n) {
    for (; n >= 9; n -= 9) MulAddSmall(a, kPow10[9], 0);
    if (n > 0) MulAddSmall(a, kPow10[n], 0);
}

void ShiftLeft(BigInt& a, int64_t bits) {
    if (a.size == 0 || bits <= 0) return;
    const int words = static_cast<int>(bits / 32);
    const int rest = static_cast<int>(bits % 32);
    int size = a.size + words + 1;
    if (size > kMaxWords) size = kMaxWords;  // never reached: see kMaxWords
    for (int i = size - 1; i >= 0; --i) {
        const int from = i - words;
        uint32_t hi = from >= 0 && from < a.size ? a.word[from] : 0;
        uint32_t lo = from - 1 >= 0 && from - 1 < a.size ? a.word[from - 1] : 0;
        a.word[i] = rest == 0 ? hi : (hi << rest) | (lo >> (32 - rest));
    }
    a.size = size;
    while (a.size > 0 && a.word[a.size - 1] == 0) --a.size;
}

int64_t BitLength(const BigInt& a) {
    if (a.size == 0) return 0;
    uint32_t top = a.word[a.size - 1];
    int64_t bits = 0;
    while (top != 0) ++bits, top >>= 1;
    return int64_t{a.size - 1} * 32 + bits;
}

int Compare(const BigInt& a, const BigInt& b) {
    if (a.size != b.size) return a.size < b.size ? -1 : 1;
    for (int i = a.size - 1; i >= 0; --i) {
        if (a.word[i] != b.word[i]) return a.word[i] < b.word[i] ? -1 : 1;
    }
    return 0;
}

// a -= b, for a >= b.
void Subtract(BigInt& a, const BigInt& b) {
    uint64_t borrow = 0;
    for (int i = 0; i < a.size; ++i) {
        uint64_t sub = (i < b.size ? uint64_t{b.word[i]} : 0) + borrow;
        uint64_t cur = a.word[i];
        borrow = cur < sub ? 1 : 0;
        a.word[i] = static_cast<uint32_t>(cur + (borrow << 32) - sub);
    }
    while (a.size > 0 && a.word[a.size - 1] == 0) --a.size;
}

double FromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

constexpr uint64_t kInfinityBits = uint64_t{0x7FF} << 52;

bool Bit(const BigInt& a, int64_t i) {
    const int64_t word = i / 32;
    return word < a.size && ((a.word[word] >> (i % 32)) & 1u) != 0;
}

bool AnyBitBelow(const BigInt& a, int64_t i) {
    const int64_t whole = i / 32;
    for (int64_t w = 0; w < whole && w < a.size; ++w) {
        if (a.word[w] != 0) return true;
    }
    const int rest = static_cast<int>(i % 32);
    return rest != 0 && whole < a.size && (a.word[whole] & ((uint32_t{1} << rest) - 1)) != 0;
}

// The double nearest to (q + t) * 2^shift, for an integer q >= 1 and
// 0 <= t < 1, t > 0 exactly when `fractionLeft`. Either q has more than
// 54 bits or t is 0, so t only ever decides a tie. The result is normal.
double RoundInteger(const BigInt& q, bool fractionLeft, int64_t shift) {
    const int64_t length = BitLength(q);
    int64_t b = length - 1 + shift;
    uint64_t m = 0;
    if (length <= 53) {
        for (int64_t i = length - 1; i >= 0; --i) m = (m << 1) | (Bit(q, i) ? 1u : 0u);
        m <<= 53 - length;
    } else {
        const int64_t drop = length - 53;
        for (int64_t i = length - 1; i >= drop; --i) m = (m << 1) | (Bit(q, i) ? 1u : 0u);
        const bool roundDigit = Bit(q, drop - 1);
        const bool sticky = fractionLeft || AnyBitBelow(q, drop - 1);
        if (roundDigit && (sticky || (m & 1) != 0)) m += 1;
        if (m == uint64_t{1} << 53) {
            m >>= 1;
            b += 1;
        }
    }
    if (b > 1023) return FromBits(kInfinityBits);
    return FromBits((static_cast<uint64_t>(b + 1023) << 52) | (m & ((uint64_t{1} << 52) - 1)));
}

// a /= divisor, returning the remainder.
uint32_t DivideSmall(BigInt& a, uint32_t divisor) {
    uint64_t rest = 0;
    for (int i = a.size - 1; i >= 0; --i) {
        const uint64_t cur = (rest << 32) | a.word[i];
        a.word[i] = static_cast<uint32_t>(cur / divisor);
        rest = cur % divisor;
    }
    while (a.size > 0 && a.word[a.size - 1] == 0) --a.size;
    return static_cast<uint32_t>(rest);
}

// D * 10^exponent to the nearest double; D has `digits` digits (D > 0).
double Round(const BigInt& mantissa, int64_t digits, int64_t exponent) {
    const int64_t magnitude = digits + exponent;  // 10^(m-1) <= value < 10^m
    if (magnitude > kMaxDecimalMagnitude) return FromBits(kInfinityBits);
    if (magnitude < kMinDecimalMagnitude) return 0.0;

    BigInt num = mantissa;
    // Integers, and fractions over a power of ten that fits a word (the
    // usual numbers of a model file), take a shorter way: a division by
    // one word gives all the digits at once.
    if (exponent >= 0) {
        MulPow10(num, exponent);
        return RoundInteger(num, false, 0);
    }
    if (exponent >= -9) {
        const uint32_t divisor = kPow10[-exponent];
        int64_t shift = 56 + 30 - BitLength(num);
        if (shift < 0) shift = 0;
        ShiftLeft(num, shift);
        const bool fractionLeft = DivideSmall(num, divisor) != 0;
        return RoundInteger(num, fractionLeft, -shift);
    }

    BigInt den;
    den.word[0] = 1;
    den.size = 1;
    if (exponent >= 0) {
        MulPow10(num, exponent);
    } else {
        MulPow10(den, -exponent);
    }
    // value = 2^b * num / den with den <= num < 2 * den.
    int64_t b = BitLength(num) - BitLength(den);
    if (b >= 0) {
        ShiftLeft(den, b);
    } else {
        ShiftLeft(num, -b);
    }
    if (Compare(num, den) < 0) {
        ShiftLeft(num, 1);
        b -= 1;
    }
    // Binary digits kept: 53 for normal numbers, fewer below 2^-1022.
    const int64_t precision = b >= -1022 ? 53 : b + 1075;
    if (precision < 0) return 0.0;  // below 2^-1075, half the smallest
    uint64_t m = 0;
    for (int64_t i = 0; i < precision; ++i) {
        m <<= 1;
        if (Compare(num, den) >= 0) {
            Subtract(num, den);
            m |= 1;
        }
        ShiftLeft(num, 1);
    }
    const bool roundDigit = Compare(num, den) >= 0;
    if (roundDigit) Subtract(num, den);
    const bool sticky = num.size != 0;
    if (roundDigit && (sticky || (m & 1) != 0)) m += 1;

    if (precision < 53) {
        // Subnormal: m * 2^-1074; a carry into bit 52 makes it the
        // smallest normal number, which the same bits encode.
        return FromBits(m);
    }
    if (m == uint64_t{1} << 53) {
        m >>= 1;
        b += 1;
    }
    if (b > 1023) return FromBits(kInfinityBits);
    return FromBits((static_cast<uint64_t>(b + 1023) << 52) | (m & ((uint64_t{1} << 52) - 1)));
}

}  // namespace

double DecimalToDouble(std::string_view text) {
    BigInt mantissa;
    int64_t kept = 0;           // significant digits in mantissa
    int64_t exponent = 0;       // of the last kept digit
    bool anyDigit = false;
    bool cutNonZero = false;
    uint32_t chunk = 0;         // digits not yet in mantissa
    int chunkDigits = 0;

    auto takeDigit = [&](char c, bool afterPoint) {
        anyDigit = true;
        if (kept == 0 && c == '0') {
            if (afterPoint) exponent -= 1;
            return;
        }
        if (kept < kKeptDigits) {
            chunk = chunk * 10 + static_cast<uint32_t>(c - '0');
            if (++chunkDigits == 9) {
                MulAddSmall(mantissa, kPow10[9], chunk);
                chunk = 0;
                chunkDigits = 0;
            }
            kept += 1;
            if (afterPoint) exponent -= 1;
        } else {
            if (c != '0') cutNonZero = true;
            if (!afterPoint) exponent += 1;
        }
    };

    size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) takeDigit(text[i], false);
    if (i < text.size() && text[i] == '.') {
        size_t j = i + 1;
        for (; j < text.size() && IsDigit(text[j]); ++j) takeDigit(text[j], true);
        i = j;
    }
    if (!anyDigit) return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        bool negative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
        int64_t written = 0;
        for (; j < text.size() && IsDigit(text[j]); ++j) {
            written = written * 10 + (text[j] - '0');
            if (written > kExponentClamp) written = kExponentClamp;
        }
        exponent += negative ? -written : written;
    }
    if (exponent > kExponentClamp) exponent = kExponentClamp;
    if (exponent < -kExponentClamp) exponent = -kExponentClamp;

    if (chunkDigits > 0) {
        MulAddSmall(mantissa, kPow10[chunkDigits], chunk);
    }
    if (kept == 0) return 0.0;
    if (cutNonZero) {
        MulAddSmall(mantissa, 10, 1);
        kept += 1;
        exponent -= 1;
    }
    return Round(mantissa, kept, exponent);
}

}  // namespace tb
