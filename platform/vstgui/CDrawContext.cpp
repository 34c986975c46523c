/*
 * A software RGBA raster: pixels are stored row by row, 4 bytes each, and the clip rectangle is
 * always kept inside the frame. Lines (through stamp), rectangles and text all end in setPixel,
 * blendPixel or paint, which apply the clip and the alpha. Bitmaps go through copyPixels or
 * blendPixels, which share sourceArea. Text uses the built-in Glyphs cells, scaled by font size,
 * or a loaded GlyphFace chosen in setFont. drawString narrows the clip to its rectangle while it
 * draws and tells the text observer before painting.
 */
#include "platform/vstgui/CDrawContext.h"

#include "platform/vstgui/Glyphs.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace VSTGUI {

CDrawContext::CDrawContext(int width, int height)
{
    image.width = width > 0 ? width : 0;
    image.height = height > 0 ? height : 0;
    image.pixels.assign(size_t(image.width) * size_t(image.height) * 4, 0);
    // Every fourth byte, starting at index 3, is alpha; setting it makes the frame start as opaque
    // black.
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;
    // The clip is set after the size is known, so its bounds match the frame.
    resetClipRect();
}

CColor CDrawContext::getPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return kTransparentCColor;
    const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    return { p[0], p[1], p[2], p[3] };
}

void CDrawContext::setPixel(int x, int y, const CColor& color)
{
    // The clip lies inside the frame, so a point that passes this check indexes inside pixels.
    if (!clipRect.pointInside({ x, y }))
        return;
    uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    p[0] = color.red;
    p[1] = color.green;
    p[2] = color.blue;
    p[3] = color.alpha;
}

namespace {

// One pixel's colour over the RGBA bytes at p, by the colour's alpha.
void blendInto(uint8_t* p, uint8_t red, uint8_t green, uint8_t blue, unsigned a)
{
    // Adding 127 rounds to the nearest value: src 200 over dst 100 at a 128 gives
    // (25600+12700+127)/255 = 150.
    auto mix = [a](unsigned src, unsigned dst) { return uint8_t((src * a + dst * (255 - a) + 127) / 255); };
    p[0] = mix(red, p[0]);
    p[1] = mix(green, p[1]);
    p[2] = mix(blue, p[2]);
    // Alpha is combined as a + dst*(1-a), so an opaque destination stays 255: 128 +
    // (255*127+127)/255 = 255.
    p[3] = uint8_t(a + (p[3] * (255 - a) + 127) / 255);
}

} // namespace

void CDrawContext::blendPixel(int x, int y, const CColor& color)
{
    // An opaque colour is written directly; the blend would give the same bytes.
    if (color.alpha == 255) {
        setPixel(x, y, color);
        return;
    }
    if (color.alpha == 0 || !clipRect.pointInside({ x, y }))
        return;
    blendInto(&image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4], color.red, color.green,
        color.blue, color.alpha);
}

namespace {

// The part of rect that the clip and the source both cover, and where the
// source lies when its pixel (offset) falls on the rectangle's top left
// corner; empty for a source whose pixels are not all there.
CRect sourceArea(
    const RgbaImage& source, const CRect& rect, const CPoint& offset, const CRect& clip, CRect& whole)
{
    // whole is where the full source lands. For example, rect.left 10, offset.x 4 and width 20
    // give 6..26.
    whole = CRect(rect.left - offset.x, rect.top - offset.y, rect.left - offset.x + source.width,
        rect.top - offset.y + source.height);
    // A buffer shorter than width x height x 4 gives an empty area, so no row is read.
    if (source.pixels.size() < size_t(source.width) * size_t(source.height) * 4)
        return {};
    // The area lies inside whole, so the row and column offsets into the source stay in range.
    return rect.intersection(clip).intersection(whole);
}

} // namespace

void CDrawContext::copyPixels(const RgbaImage& source, const CRect& rect, const CPoint& offset)
{
    CRect whole;
    const CRect area = sourceArea(source, rect, offset, clipRect, whole);
    if (area.isEmpty())
        return;
    const size_t rowBytes = size_t(area.width()) * 4;
    for (int y = area.top; y < area.bottom; ++y) {
        // Source row y - whole.top, starting at column area.left - whole.left; the destination
        // uses the frame's own width.
        const size_t from
            = (size_t(y - whole.top) * size_t(source.width) + size_t(area.left - whole.left)) * 4;
        const size_t to = (size_t(y) * size_t(image.width) + size_t(area.left)) * 4;
        std::copy_n(source.pixels.begin() + std::ptrdiff_t(from), rowBytes,
            image.pixels.begin() + std::ptrdiff_t(to));
    }
}

void CDrawContext::blendPixels(
    const RgbaImage& source, const CRect& rect, const CPoint& offset, const CColor& key)
{
    CRect whole;
    const CRect area = sourceArea(source, rect, offset, clipRect, whole);
    // Row by row, as the knobs and handles are drawn on every redraw.
    for (int y = area.top; y < area.bottom; ++y) {
        const uint8_t* from
            = &source.pixels[(size_t(y - whole.top) * size_t(source.width) + size_t(area.left - whole.left))
                * 4];
        uint8_t* to = &image.pixels[(size_t(y) * size_t(image.width) + size_t(area.left)) * 4];
        for (int x = area.left; x < area.right; ++x, from += 4, to += 4) {
            // The key is compared on red, green and blue only; pixels with alpha 0 are skipped
            // too.
            if ((from[0] == key.red && from[1] == key.green && from[2] == key.blue) || from[3] == 0)
                continue;
            // Opaque source pixels overwrite the destination and make it opaque, with no
            // arithmetic.
            if (from[3] == 255) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                to[3] = 255;
            } else
                blendInto(to, from[0], from[1], from[2], from[3]);
        }
    }
}

void CDrawContext::setClipRect(const CRect& clip)
{
    // The clip is cut to the frame, which the index arithmetic of every clipped write depends on.
    clipRect = clip.intersection({ 0, 0, image.width, image.height });
}

void CDrawContext::resetClipRect()
{
    clipRect = { 0, 0, image.width, image.height };
}

void CDrawContext::stamp(int x, int y, const CColor& color)
{
    // A square pen, centred on the point (one pixel more above and to the
    // left for even widths).
    const int from = -(lineWidth / 2);
    // For example, width 3 covers offsets -1..1 and width 4 covers -2..1.
    for (int dy = from; dy < from + lineWidth; ++dy)
        for (int dx = from; dx < from + lineWidth; ++dx)
            blendPixel(x + dx, y + dy, color);
}

void CDrawContext::lineTo(const CPoint& point)
{
    // Bresenham, every pixel once, so a translucent line blends evenly
    // where a one-pixel pen draws it.
    int x = pen.x;
    int y = pen.y;
    const int dx = std::abs(point.x - x);
    // dy is negative, so the single error term tracks both axes. From (0,0) to (3,1), error starts
    // at 2 and the stamps fall at (0,0), (1,0), (2,1), (3,1).
    const int dy = -std::abs(point.y - y);
    const int sx = x < point.x ? 1 : -1;
    const int sy = y < point.y ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        stamp(x, y, frameColor);
        // The test comes after the stamp, so the end point is drawn; a zero-length line draws one
        // stamp.
        if (x == point.x && y == point.y)
            break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
    // The pen moves to the end point, so successive lineTo calls join into a polyline.
    pen = point;
}

void CDrawContext::fillRect(const CRect& rect)
{
    paint(rect, fillColor);
}

void CDrawContext::paint(const CRect& rect, const CColor& color)
{
    // The intersection with the clip keeps every row and column inside the frame.
    const CRect area = rect.intersection(clipRect);
    // An empty area may still span rows: a context without width has them.
    if (color.alpha == 0 || area.isEmpty())
        return;
    for (int y = area.top; y < area.bottom; ++y) {
        uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(area.left)) * 4];
        for (int x = area.left; x < area.right; ++x, p += 4) {
            // An opaque colour overwrites the pixel and sets alpha to 255.
            if (color.alpha == 255) {
                p[0] = color.red;
                p[1] = color.green;
                p[2] = color.blue;
                p[3] = 255;
            } else {
                blendInto(p, color.red, color.green, color.blue, color.alpha);
            }
        }
    }
}

void CDrawContext::drawRect(const CRect& rect)
{
    if (rect.isEmpty())
        return;
    for (int x = rect.left; x < rect.right; ++x) {
        blendPixel(x, rect.top, frameColor);
        // A one-row rectangle draws its row once, since blending twice would darken a translucent
        // frame colour.
        if (rect.bottom - 1 > rect.top)
            blendPixel(x, rect.bottom - 1, frameColor);
    }
    // The side columns skip the top and bottom rows, which are already drawn, so each corner is
    // blended once.
    for (int y = rect.top + 1; y < rect.bottom - 1; ++y) {
        blendPixel(rect.left, y, frameColor);
        if (rect.right - 1 > rect.left)
            blendPixel(rect.right - 1, y, frameColor);
    }
}

void CDrawContext::setFont(const CFontDesc* font, int size, int style)
{
    if (font == nullptr)
        return;
    fontName = font->getName();
    // Any size of 0 or below takes the font's size, and any negative style takes the font's style.
    fontSize = size > 0 ? size : font->getSize();
    fontStyle = style >= 0 ? style : font->getStyle();
    // A face that is not loaded falls back to the built-in glyphs.
    face = font->getFace() != nullptr && font->getFace()->isLoaded() ? font->getFace() : nullptr;
}

namespace {
// One character per UTF-8 sequence: ASCII as it is, anything else as a
// stand-in that shows '?'.
template <typename Each> void forEachCharacter(const char* text, Each each)
{
    // Null text counts as empty.
    for (const char* p = text; p != nullptr && *p != 0; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        // Continuation bytes (10xxxxxx) are skipped, so a two-byte sequence yields one 0xFFFD.
        if ((byte & 0xC0) == 0x80)
            continue;
        each(byte < 0x80 ? char32_t(byte) : char32_t(0xFFFD));
    }
}
} // namespace

int CDrawContext::glyphScale() const
{
    // Integer division floors the scale, with a minimum of 1 even for sizes below one cell height.
    return std::max(1, fontSize / Glyphs::CellHeight);
}

int CDrawContext::getStringWidth(const char* text) const
{
    if (face != nullptr) {
        // The glyphs' pixels and one pixel clear at each side, as the
        // built-in face's cells keep one.
        const InkSpan span = inkSpan(text);
        // A text without ink, such as blanks only, measures 0.
        return span.right > span.left ? span.right - span.left + 2 : 0;
    }
    int count = 0;
    forEachCharacter(text, [&count](char32_t) { ++count; });
    return count * Glyphs::CellWidth * glyphScale();
}

std::string CDrawContext::fitString(const std::string& text, int width, bool keepEnd) const
{
    // Where each character starts, a UTF-8 sequence being one character.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    static const std::string cut = "..";
    if (face != nullptr) {
        // By the pixels the glyphs cover: the most characters that fit with
        // the cut.
        if (getStringWidth(text.c_str()) <= width)
            return text;
        std::string best = cut;
        // More characters are kept until a candidate is too wide; best starts as ".." alone, so
        // even a width too small for one character returns "..".
        for (size_t kept = 1; kept < starts.size(); ++kept) {
            const std::string candidate = keepEnd ? cut + text.substr(starts[starts.size() - kept])
                                                  : text.substr(0, starts[kept]) + cut;
            if (getStringWidth(candidate.c_str()) > width)
                break;
            best = candidate;
        }
        return best;
    }
    // Whole cells: a centred text is placed by its cells.
    const int room = width / (Glyphs::CellWidth * glyphScale());
    if (int(starts.size()) <= room)
        return text;
    // With room for fewer than 3 cells, kept is 0 and the result is just "..".
    const int kept = std::max(room - int(cut.size()), 0);
    if (keepEnd)
        return cut + text.substr(kept > 0 ? starts[starts.size() - size_t(kept)] : text.size());
    return text.substr(0, starts[size_t(kept)]) + cut;
}

std::string CDrawContext::withoutOuterBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // For example, "  ab  " gives "ab", and a text of blanks only gives an empty string.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void CDrawContext::drawString(const char* text, const CRect& rect, bool noErase, CHoriTxtAlign align)
{
    if (!noErase)
        fillRect(rect);
    // The clip is saved, narrowed to the rectangle and restored on both return paths.
    const CRect savedClip = clipRect;
    clipRect = clipRect.intersection(rect);
    const int scale = glyphScale();
    const int width = getStringWidth(text);
    int x = rect.left;
    if (align == kCenterText)
        x += (rect.width() - width) / 2;
    else if (align == kRightText)
        x = rect.right - width;
    // Bold draws a second stroke one pixel to the right.
    const int strokes = (fontStyle & kBoldFace) != 0 ? 2 : 1;
    if (face != nullptr) {
        drawInFace(text, rect, x, strokes);
        clipRect = savedClip;
        return;
    }
    const int y = rect.top + (rect.height() - Glyphs::Height * scale) / 2;
    if (textObserver && width > 0) {
        // The blank columns after the last glyph are dropped, and bold's extra column is added.
        const int inkWidth = width - (Glyphs::CellWidth - Glyphs::Width) * scale + strokes - 1;
        textObserver({ text, CRect(x, y, x + inkWidth, y + Glyphs::Height * scale), fontColor, scale });
    }
    forEachCharacter(text, [&](char32_t c) {
        const uint8_t* rows = Glyphs::rows(c);
        for (int row = 0; row < Glyphs::Height; ++row)
            for (int column = 0; column < Glyphs::Width; ++column) {
                // Bit 0x10 is column 0, and each following column uses the next lower bit.
                if ((rows[row] & (0x10 >> column)) == 0)
                    continue;
                for (int stroke = 0; stroke < strokes; ++stroke) {
                    const int left = x + column * scale + stroke;
                    const int top = y + row * scale;
                    // Each glyph pixel becomes a scale x scale square, clipped and blended by
                    // paint.
                    paint(CRect(left, top, left + scale, top + scale), fontColor);
                }
            }
        // Every character advances one full cell, including those shown as '?'.
        x += Glyphs::CellWidth * scale;
    });
    clipRect = savedClip;
}

CDrawContext::InkSpan CDrawContext::inkSpan(const char* text) const
{
    InkSpan span { 0, 0 };
    bool any = false;
    int pen = 0;
    forEachCharacter(text, [&](char32_t c) {
        // Glyphs without ink, such as a space, leave the span alone but still advance the pen.
        if (face->inkLeft(c) < face->inkRight(c)) {
            span.left = any ? std::min(span.left, pen + face->inkLeft(c)) : pen + face->inkLeft(c);
            span.right = any ? std::max(span.right, pen + face->inkRight(c)) : pen + face->inkRight(c);
            any = true;
        }
        pen += face->advance(c);
    });
    return span;
}

void CDrawContext::drawInFace(const char* text, const CRect& rect, int x, int strokes)
{
    // x is where the text's width starts: one pixel before its glyphs'.
    x -= inkSpan(text).left - 1;
    // From the capitals' top to the lowest a glyph reaches below the
    // baseline, centred on the rectangle.
    const int capTop = rect.top + (rect.height() - face->getCapHeight() - face->getDescent()) / 2;
    // Row 0 of the face lies baseline - capHeight rows above the capitals' top.
    const int top = capTop - (face->getBaseline() - face->getCapHeight());
    // The same walk runs twice, once to measure the ink for the observer and once to paint, so
    // both see the same positions.
    const auto eachPixel = [&](auto visit) {
        int pen = x;
        forEachCharacter(text, [&](char32_t c) {
            for (int row = 0; row < face->getHeight(); ++row)
                for (int column = 0; column < face->getCellWidth(); ++column)
                    if (face->inked(c, column, row))
                        for (int stroke = 0; stroke < strokes; ++stroke)
                            visit(pen + column - GlyphFace::PenColumn + stroke, top + row);
            pen += face->advance(c);
        });
    };
    if (textObserver) {
        CRect ink;
        bool any = false;
        // This grows the bounding box of every inked pixel, before clipping.
        eachPixel([&](int px, int py) {
            ink = any ? CRect(std::min(ink.left, px), std::min(ink.top, py), std::max(ink.right, px + 1),
                            std::max(ink.bottom, py + 1))
                      : CRect(px, py, px + 1, py + 1);
            any = true;
        });
        if (any)
            textObserver({ text, ink, fontColor, face->getHeight() });
    }
    // Painting one pixel at a time through paint applies the clip and the font colour's alpha.
    eachPixel([&](int px, int py) { paint(CRect(px, py, px + 1, py + 1), fontColor); });
}

} // namespace VSTGUI
