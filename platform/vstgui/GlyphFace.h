#pragma once

#include "platform/vstgui/PngCodec.h"

#include <array>
#include <cstdint>
#include <vector>

namespace VSTGUI {

// A text face drawn ahead of time into a picture, one pixel size per
// picture, so that texts keep their typeface at every size of an editor.
// The sheet holds the printable ASCII characters from the blank on, each in
// a cell of its own, the cells side by side in one row (each as wide as the
// picture over Count). The first HeaderRows rows of a cell hold measures as
// runs of opaque pixels from the cell's left edge: row 0 the character's
// advance; in the blank's cell, row 1 the glyph rows above the baseline and
// row 2 the height of a capital. The glyph itself lies below them, its
// pixels opaque, with the pen's start at column PenColumn of the cell (a
// glyph may reach left of its pen).
class GlyphFace {
public:
    static constexpr char32_t First = 0x20;
    static constexpr int Count = 95;
    static constexpr int HeaderRows = 3;
    static constexpr int PenColumn = 1;

    // False, leaving the face empty, for a picture that is no sheet.
    bool read(const RgbaImage& sheet);
    bool isLoaded() const { return height > 0; }

    // Characters beyond printable ASCII take the advance and glyph of '?'.
    int advance(char32_t c) const { return advances[index(c)]; }
    // Whether the glyph has a pixel at (x, y) of its cell below the header.
    bool inked(char32_t c, int x, int y) const
    {
        return x >= 0 && y >= 0 && x < cellWidth && y < height
            && ink[(size_t(index(c)) * size_t(height) + size_t(y)) * size_t(cellWidth) + size_t(x)] != 0;
    }
    // The columns the glyph's pixels span, relative to the pen (right
    // exclusive); left == right for a glyph without pixels.
    int inkLeft(char32_t c) const { return inkLefts[index(c)]; }
    int inkRight(char32_t c) const { return inkRights[index(c)]; }
    int getCellWidth() const { return cellWidth; }
    // Glyph rows of a cell, of them above the baseline, and a capital's.
    int getHeight() const { return height; }
    int getBaseline() const { return baseline; }
    int getCapHeight() const { return capHeight; }
    // The most rows any glyph reaches below the baseline.
    int getDescent() const { return descent; }

private:
    static size_t index(char32_t c) { return c < First || c >= First + Count ? size_t('?' - First) : c - First; }

    int cellWidth = 0;
    int height = 0;
    int baseline = 0;
    int capHeight = 0;
    int descent = 0;
    std::array<int, Count> advances {};
    std::array<int, Count> inkLefts {};
    std::array<int, Count> inkRights {};
    std::vector<uint8_t> ink;
};

} // namespace VSTGUI
