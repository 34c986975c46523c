/*
 * Reads a glyph sheet into each character's advance, ink mask and ink span, and the face's shared
 * measures from the blank's header rows. Every measure is a run of pixels with alpha of at least
 * 128. Any failed check returns false with the face reset to empty.
 */
#include "platform/vstgui/GlyphFace.h"

#include <algorithm>

namespace VSTGUI {

namespace {
bool opaque(const RgbaImage& image, int x, int y)
{
    return image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + 3] >= 128;
}

// The run of opaque pixels from (x, y) on, within width.
int run(const RgbaImage& image, int x, int y, int width)
{
    int n = 0;
    while (n < width && opaque(image, x + n, y))
        ++n;
    return n;
}
} // namespace

bool GlyphFace::read(const RgbaImage& sheet)
{
    *this = GlyphFace();
    const int cell = sheet.width / Count;
    const int rows = sheet.height - HeaderRows;
    // The size check keeps every opaque read inside the pixel buffer.
    if (cell <= 0 || rows <= 0 || sheet.width % Count != 0
        || sheet.pixels.size() < size_t(sheet.width) * size_t(sheet.height) * 4)
        return false;
    const int above = run(sheet, 0, 1, cell);
    const int capital = run(sheet, 0, 2, cell);
    if (above <= 0 || above > rows || capital <= 0 || capital > above)
        return false;
    descent = 0;
    ink.assign(size_t(Count) * size_t(rows) * size_t(cell), 0);
    for (int c = 0; c < Count; ++c) {
        advances[size_t(c)] = run(sheet, c * cell, 0, cell);
        int left = cell;
        int right = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cell; ++x) {
                const bool on = opaque(sheet, c * cell + x, HeaderRows + y);
                ink[(size_t(c) * size_t(rows) + size_t(y)) * size_t(cell) + size_t(x)] = on ? 1 : 0;
                if (on) {
                    // Descent follows the lowest inked row below the baseline: with a baseline of
                    // 9, ink on row 11 gives 11 + 1 - 9 = 3.
                    descent = std::max(descent, y + 1 - above);
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                }
            }
        // Spans are stored relative to the pen column, so ink in cell columns 0 to 4 gives -1 and
        // 4.
        inkLefts[size_t(c)] = left < right ? left - PenColumn : 0;
        inkRights[size_t(c)] = left < right ? right - PenColumn : 0;
    }
    cellWidth = cell;
    height = rows;
    baseline = above;
    capHeight = capital;
    return true;
}

} // namespace VSTGUI
