// fuzz_decimal: arbitrary bytes as the text of a number; the library's
// decimal reading must give the same double, bit for bit, as from_chars
// with the reader's rules around it (the conversion it replaced).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "model/decimal_to_double.h"
#include "support/from_chars_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double expected =
        from_chars_reading::FromCharsReading(text.substr(0, from_chars_reading::NumberLength(text)));
    const double actual = tb::DecimalToDouble(text);
    uint64_t a, e;
    std::memcpy(&a, &actual, sizeof a);
    std::memcpy(&e, &expected, sizeof e);
    if (a != e) std::abort();
    return 0;
}
