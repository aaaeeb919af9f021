// The library's own decimal reader against the standard library's
// from_chars, which the model reader used before and which some standard
// libraries (WebAssembly's among them) lack for doubles. Both must give
// the same double, bit for bit, on every number the fuzz corpora hold and
// on tables of the hard cases: halfway points between doubles and their
// closest neighbours, subnormals, overflow, mantissas of hundreds of
// digits and exponents of any length.
#include "model/decimal_to_double.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/model_file.h"
#include "support/from_chars_reading.h"

namespace {

using from_chars_reading::FromCharsReading;
using from_chars_reading::IsDigit;
using from_chars_reading::NumberLength;

uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Compares both conversions on the number `text` starts with; returns
// whether they agree.
bool Agrees(std::string_view text) {
    const std::string_view body = text.substr(0, NumberLength(text));
    const double expected = FromCharsReading(body);
    const double actual = tb::DecimalToDouble(text);
    EXPECT_EQ(Bits(actual), Bits(expected))
        << "\"" << (body.size() > 200 ? std::string(body.substr(0, 200)) + "..." : std::string(body))
        << "\" (" << body.size() << " chars): " << actual << " vs " << expected;
    return Bits(actual) == Bits(expected);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DecimalToDouble, EveryNumberInTheFuzzCorporaAndSamplesReadsAsFromCharsReadsIt) {
    const std::filesystem::path source(TUMBREL_SOURCE_DIR);
    std::vector<std::filesystem::path> files;
    for (const auto& folder : {source / "fuzz" / "corpus", source / "samples"}) {
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    size_t numbers = 0, failures = 0;
    for (const auto& file : files) {
        const std::string text = ReadFile(file);
        for (size_t i = 0; i < text.size(); ++i) {
            // Numbers start where the previous character could not have
            // continued one.
            if (i > 0 && (IsDigit(text[i - 1]) || text[i - 1] == '.')) continue;
            const size_t length = NumberLength(std::string_view(text).substr(i));
            if (length == 0) continue;
            const std::string_view body = std::string_view(text).substr(i, length);
            ++numbers;
            if (!Agrees(body) && ++failures > 20) FAIL() << "more than 20 differences";
            // And through the reader with the sign in front, as a float.
            if (i > 0 && (text[i - 1] == '-' || text[i - 1] == '+')) {
                const float expected = static_cast<float>(FromCharsReading(body));
                const float read = tb::ParseReal(std::string_view(text).substr(i - 1, length + 1));
                EXPECT_EQ(read, text[i - 1] == '-' ? -expected : expected) << body;
            }
        }
    }
    EXPECT_GT(numbers, 10000u);  // the corpora and the sample models
}

TEST(DecimalToDouble, EdgeCasesReadAsFromCharsReadsThem) {
    const std::string nines(800, '9'), ones(800, '1'), zeros(800, '0');
    const std::vector<std::string> cases = {
        "0", "0.0", "000", "0e999999999999999999999", "0.000e-99999", ".5", "5.", "5.e3", ".0",
        "1", "1.5", "0.1", "0.2", "0.3", "3.14159265358979", "0.30000000000000004",
        "1e", "1e+", "1e-", "1.5e", "2.5E-1", "1E5", "1e+5", "12abc", "1.5.5", "1e5e5",
        // Largest double, the halfway point to infinity and beyond.
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
        "179769313486231580793728971405301e276", "179769313486231580793728971405302e276",
        "1e308", "1e309", "1e310", "1e400", "9e99999999999999999999999",
        // Smallest normal, subnormals and the way to zero.
        "2.2250738585072014e-308", "2.2250738585072011e-308", "2.2250738585072012e-308",
        "2.225073858507201136057409796709131975934819546351645648e-308",
        "4.9406564584124654e-324", "4.9406564584124655e-324", "2.4703282292062327e-324",
        "2.4703282292062328e-324", "2.47032822920623272088284396434110686182529901307162382212792841250337753635104375932649918180817996189898282347722858865463328355177969898199387398005390939063150356595155702263922908583924491051844359318028499365361525003193704576782492193656236698636584807570015857692699037063119282795585513329278343384093519780155312465972635795746227664652728272200563740064854999770965994704540208281662262378573934507363390079677619305775067401763246736009689513405355374585166611342237666786041621596804619144672918403005300575308490487653917113865916462395249126236538818796362393732804238910186723484976682350898633885879256283027559956575244555072551893136908362547791869486679949683240497058210285131854513962138377228261454376934125320985913276672363281255e-324",
        "1e-320", "1e-323", "1e-324", "1e-325", "1e-400", "1e-99999999999999999999999",
        // Float boundaries: the reader keeps floats, through double.
        "3.4028234663852886e38", "3.4028235677973366e38", "3.4028235677973367e38",
        "1.1754943508222875e-38", "1.4012984643248171e-45", "7.006492321624085e-46",
        "7.0064923216240862e-46",
        // Long mantissas, with and without non-zero digits after the cut.
        nines, ones, "1" + zeros, "1" + zeros + "1", "0." + zeros + ones, nines + "e-1100",
        nines + "e-800", ones + "e-700", "9007199254740993", "9007199254740993" + zeros + "e-800",
        "9007199254740992" + zeros + "1e-800", "9007199254740993" + std::string(900, '0'),
        "9007199254740992" + std::string(900, '0') + "1", "0." + std::string(320, '0') + "1",
        // Exponents with many digits.
        "1e0000000000000000000000000000000000005", "1e-0000000000000000000000000000000000005",
        "123456789012345678901234567890", "1234567890.1234567890123456789e-20",
    };
    for (const std::string& c : cases) Agrees(c);
    EXPECT_EQ(tb::DecimalToDouble("4.9406564584124654e-324"), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(tb::DecimalToDouble("1.7976931348623157e308"), std::numeric_limits<double>::max());
    EXPECT_EQ(tb::DecimalToDouble("1e309"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(tb::DecimalToDouble("1e-400"), 0.0);
    EXPECT_EQ(tb::DecimalToDouble("abc"), 0.0);
}

// Random mantissas of 1 to 40 digits (some of 700 to 900), the point
// anywhere, leading zeros and exponents across the whole range.
TEST(DecimalToDouble, RandomNumbersReadAsFromCharsReadsThem) {
    std::mt19937_64 rng(20261224);
    size_t failures = 0;
    for (int n = 0; n < 200000 && failures <= 20; ++n) {
        const int length = n % 100 == 0 ? 700 + static_cast<int>(rng() % 200)
                                        : 1 + static_cast<int>(rng() % 40);
        std::string s;
        const int zeros = rng() % 4 == 0 ? static_cast<int>(rng() % 5) : 0;
        s.append(static_cast<size_t>(zeros), '0');
        for (int k = 0; k < length; ++k) s += static_cast<char>('0' + rng() % 10);
        if (rng() % 3 != 0) s.insert(rng() % (s.size() + 1), 1, '.');
        if (rng() % 4 != 0) {
            s += rng() % 2 ? 'e' : 'E';
            const int sign = static_cast<int>(rng() % 3);
            if (sign == 1) s += '-';
            if (sign == 2) s += '+';
            s += std::to_string(rng() % 420);
        }
        if (!Agrees(s)) ++failures;
    }
}

// Halfway points between neighbouring doubles (ties go to the even one)
// and the long doubles just below and above them: decimal expansions of up
// to 800 digits, where reading any digit short gives the wrong neighbour.
TEST(DecimalToDouble, HalfwayPointsAndTheirNeighboursReadAsFromCharsReadsThem) {
    if (std::numeric_limits<long double>::digits < 64) {
        GTEST_SKIP() << "needs a long double that holds a halfway point exactly";
    }
    std::mt19937_64 rng(7);
    std::vector<char> buffer(1400);
    size_t failures = 0;
    for (int n = 0; n < 3000 && failures <= 20; ++n) {
        uint64_t bits = rng() % (uint64_t{0x7FF} << 52);  // finite, positive
        if (n % 4 == 1) bits &= (uint64_t{1} << 52) - 1;  // subnormal
        if (n % 4 == 2) bits = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{rng() % 64 + 0x3C0} << 52);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        const double next = std::nextafter(d, std::numeric_limits<double>::infinity());
        if (std::isinf(next)) continue;
        const long double half = (static_cast<long double>(d) + static_cast<long double>(next)) / 2;
        const long double below = std::nextafter(half, 0.0L);
        const long double above = std::nextafter(half, std::numeric_limits<long double>::infinity());
        for (long double v : {below, half, above}) {
            std::snprintf(buffer.data(), buffer.size(), "%.1200Le", v);
            if (!Agrees(buffer.data())) ++failures;
        }
        if (n % 50 == 0) {  // and the tie written with a short form
            std::snprintf(buffer.data(), buffer.size(), "%.40Le", half);
            if (!Agrees(buffer.data())) ++failures;
        }
    }
}

}  // namespace
