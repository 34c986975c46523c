/*
 * Measures and draws UTF-8 text with FreeType for the editor's pictures. The constructor opens one
 * FreeType library and one face per object. Measuring, drawing, ascent and descent all run layout,
 * which sets the pixel size, decodes the text, applies kerning and passes each anti-aliased glyph
 * bitmap to a visitor. eachPixel instead renders a single character as a one-bit mono bitmap.
 * Every call sets the face's pixel size again, so these calls share and overwrite that face state.
 */
#include "tools/editorart/Typeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace VSTGUI;

namespace {

std::vector<char32_t> codePoints(const std::string& text)
{
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte, e.g. 0xE2 >> 4 == 0xE gives 3. A stray continuation
        // byte or any other unmatched byte counts as length 1 and is kept as its own value.
        const int length = b < 0x80 ? 1 : b >> 5 == 0x6 ? 2 : b >> 4 == 0xE ? 3 : b >> 3 == 0x1E ? 4 : 1;
        // The mask keeps the lead byte's payload bits, e.g. 0x7F >> 3 = 0x0F for a three-byte
        // sequence.
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        // A sequence cut short by the end of the string keeps fewer bits, and i still jumps past
        // the end, which ends the loop.
        for (int k = 1; k < length && i + size_t(k) < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
        out.push_back(c);
        i += size_t(length);
    }
    return out;
}

CRect unite(const CRect& a, const CRect& b)
{
    // An empty rectangle counts as no ink, so the first glyph's box starts the union instead of
    // stretching it to include (0, 0).
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return { std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom) };
}

} // namespace

Typeface::Typeface(const std::string& fileName)
    : file(fileName)
{
    // On failure the pointers stay null, so isLoaded is false and every method returns zeros or an
    // empty rectangle.
    if (FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        return;
    }
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0) {
        face = nullptr;
        std::fprintf(stderr, "EditorArt: cannot read the typeface %s\n", file.c_str());
    }
}

Typeface::~Typeface()
{
    if (face != nullptr)
        FT_Done_Face(face);
    if (library != nullptr)
        FT_Done_FreeType(library);
}

// Walks the glyphs of a line: visit(bitmap, left, top) with the glyph's
// rendered coverage and its top left corner relative to the pen's start.
template <class Visit>
Typeface::Extent Typeface::layout(const std::string& text, int pixels, Visit&& visit) const
{
    Extent extent;
    if (face == nullptr || FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(pixels, 1))) != 0)
        return extent;
    // Size metrics are 26.6 fixed point, so >> 6 floors them to pixels. The descender is negative
    // and is negated, e.g. -320 gives 5.
    extent.ascent = int(face->size->metrics.ascender >> 6);
    extent.descent = int(-face->size->metrics.descender >> 6);
    long pen = 0; // 26.6 fixed point
    FT_UInt previous = 0;
    for (char32_t c : codePoints(text)) {
        const FT_UInt glyph = FT_Get_Char_Index(face, c);
        // Glyph 0 is the missing glyph, so kerning only applies between two found glyphs.
        if (previous != 0 && glyph != 0 && FT_HAS_KERNING(face)) {
            FT_Vector kerning {};
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kerning) == 0)
                pen += kerning.x;
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        // Adding 32 before >> 6 rounds the pen to the nearest pixel, e.g. pen 100 (1.5625 px)
        // gives 2.
        const int left = int((pen + 32) >> 6) + slot->bitmap_left;
        // FreeType's bitmap_top counts upwards, so negating it makes y grow downwards and puts
        // rows above the baseline at negative values.
        const int top = -slot->bitmap_top;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.width > 0 && bitmap.rows > 0) {
            extent.ink
                = unite(extent.ink, CRect(left, top, left + int(bitmap.width), top + int(bitmap.rows)));
            visit(bitmap, left, top);
        }
        // The pen still advances for glyphs with no bitmap, such as spaces.
        pen += slot->advance.x;
        previous = glyph;
    }
    extent.advance = int((pen + 32) >> 6);
    return extent;
}

Typeface::Extent Typeface::measure(const std::string& text, int pixels) const
{
    return layout(text, pixels, [](const FT_Bitmap&, int, int) {});
}

CRect Typeface::draw(
    CDrawContext& context, const std::string& text, int pixels, CPoint origin, CColor ink, bool turned) const
{
    const Extent extent = layout(text, pixels, [&](const FT_Bitmap& bitmap, int left, int top) {
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                // pitch is the byte stride of a row, which can be larger than width.
                const uint8_t coverage = bitmap.buffer[int(row) * bitmap.pitch + int(column)];
                if (coverage == 0)
                    continue;
                const int u = left + int(column);
                const int v = top + int(row);
                CColor c = ink;
                // Coverage scales the ink's alpha, e.g. alpha 200 at coverage 128 gives 100.
                c.alpha = uint8_t(unsigned(ink.alpha) * coverage / 255);
                // Pen x maps to upward y, and the -1 makes column 0 fill the row just above
                // origin.y. Negative v, above the baseline, lands left of origin.x.
                if (turned)
                    context.blendPixel(origin.x + v, origin.y - u - 1, c);
                else
                    context.blendPixel(origin.x + u, origin.y + v, c);
            }
    });
    const CRect& i = extent.ink;
    if (turned)
        return { origin.x + i.top, origin.y - i.right, origin.x + i.bottom, origin.y - i.left };
    return { origin.x + i.left, origin.y + i.top, origin.x + i.right, origin.y + i.bottom };
}

int Typeface::eachPixel(char32_t c, int pixels, const std::function<void(int, int)>& visit) const
{
    if (face == nullptr || FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(pixels, 1))) != 0)
        return 0;
    // Hinted for whole pixels, without anti-aliasing: the texts drawn in
    // it have no blend with what lies under them.
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        return 0;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned column = 0; column < bitmap.width; ++column) {
            // Mono bitmaps pack 8 pixels per byte, with the most significant bit first.
            const uint8_t byte = bitmap.buffer[int(row) * bitmap.pitch + int(column / 8)];
            if ((byte & (0x80 >> (column % 8))) != 0)
                visit(slot->bitmap_left + int(column), -slot->bitmap_top + int(row));
        }
    return int((slot->advance.x + 32) >> 6);
}

int Typeface::ascent(int pixels) const
{
    // Empty text only sets the size, so the face's line metrics come back.
    return layout("", pixels, [](const FT_Bitmap&, int, int) {}).ascent;
}

int Typeface::descent(int pixels) const
{
    return layout("", pixels, [](const FT_Bitmap&, int, int) {}).descent;
}
