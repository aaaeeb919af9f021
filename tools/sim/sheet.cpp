/*
 * Composes pictures of a run into one captioned grid. FrameSteps chooses the step numbers to show,
 * and MakeSheet copies the frames into cells over a plain background, then has DrawLabel stamp
 * each caption on top. Rectangles are painted through Fill, which clips to the image, so a caption
 * too long for the sheet is cut at its edge.
 */
#include "sheet.h"

#include <algorithm>
#include <cstdint>

namespace sim {

namespace {

constexpr int kMargin = 8;

// 5 x 7 glyphs, one row per byte, bit 4 the leftmost column.
struct Glyph {
    char c;
    uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
    {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
};

const Glyph* Find(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

void Fill(Image& image, int x0, int y0, int w, int h, const uint8_t rgb[3]) {
    for (int y = std::max(0, y0); y < std::min(image.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width, x0 + w); ++x)
            std::copy(rgb, rgb + 3, image.At(x, y));
}

}  // namespace

// Each character takes a cell 6 * scale wide, five glyph columns and a blank one, after a left
// border of one scale. Eight characters at scale 2 need paper 8 * 12 + 2 = 98 wide and 18 high.
void DrawLabel(Image& image, int x, int y, const std::string& text, int scale) {
    static const uint8_t ink[3] = {30, 34, 40};
    static const uint8_t paper[3] = {245, 245, 240};
    int width = static_cast<int>(text.size()) * 6 * scale + scale;
    Fill(image, x, y, width, 9 * scale, paper);
    int cx = x + scale;
    for (char c : text) {
        if (const Glyph* g = Find(c)) {
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g->rows[row] & (0x10 >> col))
                        Fill(image, cx + col * scale, y + scale + row * scale, scale, scale, ink);
        }
        // Advances even when Find returned null, so an unknown character leaves a blank cell.
        cx += 6 * scale;
    }
}

Image MakeSheet(const std::vector<Image>& frames, const std::vector<std::string>& labels,
                int columns) {
    if (frames.empty()) return Image();
    columns = std::clamp(columns, 1, static_cast<int>(frames.size()));
    // Rounds up to make room for a part-filled last row: 7 frames in 3 columns give (7 + 2) / 3 =
    // 3 rows.
    int rows = (static_cast<int>(frames.size()) + columns - 1) / columns;
    int fw = frames[0].width, fh = frames[0].height;
    Image sheet(columns * fw + (columns + 1) * kMargin, rows * fh + (rows + 1) * kMargin);
    static const uint8_t background[3] = {40, 44, 52};
    Fill(sheet, 0, 0, sheet.width, sheet.height, background);
    for (size_t k = 0; k < frames.size(); ++k) {
        int col = static_cast<int>(k) % columns, row = static_cast<int>(k) / columns;
        int x0 = kMargin + col * (fw + kMargin), y0 = kMargin + row * (fh + kMargin);
        const Image& f = frames[k];
        // The first frame sets the cell size: a larger frame is cropped, a smaller one leaves
        // background showing.
        for (int y = 0; y < std::min(fh, f.height); ++y)
            std::copy(f.At(0, y), f.At(0, y) + 3 * std::min(fw, f.width), sheet.At(x0, y0 + y));
        if (k < labels.size()) DrawLabel(sheet, x0 + 6, y0 + 6, labels[k], 2);
    }
    return sheet;
}

std::vector<long long> FrameSteps(long long totalSteps, int count) {
    std::vector<long long> steps;
    if (count <= 0) return steps;
    // A single frame shows the end of the run; the loop below would divide by zero.
    if (count == 1) return {totalSteps};
    for (int k = 0; k < count; ++k) {
        // Total 10 and count 4 give 0, 3, 6, 10. Total 2 and count 6 give 0, 0, 0, 1, 1, 2, which
        // the test below thins to 0, 1, 2.
        long long step = totalSteps * k / (count - 1);
        if (steps.empty() || steps.back() != step) steps.push_back(step);
    }
    return steps;
}

}  // namespace sim
