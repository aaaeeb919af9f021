// A tiny built-in 5 x 7 bitmap font for the viewer's text: capitals,
// digits and common punctuation (small letters are drawn as capitals).
#pragma once

#include <cstdint>

namespace view {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Rows top to bottom; bit 4 of each row is the leftmost column. Unknown
// characters get a hollow box.
const uint8_t* Glyph(char c);

}  // namespace view
