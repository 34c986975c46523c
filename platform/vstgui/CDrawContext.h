#pragma once

#include "platform/vstgui/CFontDesc.h"
#include "platform/vstgui/Geometry.h"
#include "platform/vstgui/GlyphFace.h"
#include "platform/vstgui/PngCodec.h"

#include <functional>
#include <string>

namespace VSTGUI {

// A software drawing surface: an RGBA frame that views draw into and that
// can be saved as a PNG. Every drawing operation is clipped to the clip
// rectangle (the whole frame unless set) and blends its colour over what is
// there by the colour's alpha.
class CDrawContext {
public:
    // A frame of width x height opaque black pixels (sizes below 0 count as 0).
    CDrawContext(int width, int height);
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    int getWidth() const { return image.width; }
    int getHeight() const { return image.height; }
    const RgbaImage& getImage() const { return image; }
    // Transparent black outside the frame.
    CColor getPixel(int x, int y) const;
    // Overwrites one pixel (no blending); nothing outside the clip.
    void setPixel(int x, int y, const CColor& color);
    // Blends colour over one pixel; nothing outside the clip.
    void blendPixel(int x, int y, const CColor& color);
    // The source's pixels from offset on, as large as rect, onto rect as
    // they are, alpha included: nothing outside the clip, and nothing where
    // the area reaches beyond the source. Row by row, as a page's
    // background is drawn on every redraw.
    void copyPixels(const RgbaImage& source, const CRect& rect, const CPoint& offset);
    // The same pixels blended over what is there by their alpha, leaving
    // out those of the key colour.
    void blendPixels(const RgbaImage& source, const CRect& rect, const CPoint& offset, const CColor& key);

    void setClipRect(const CRect& clip);
    void resetClipRect();
    const CRect& getClipRect() const { return clipRect; }

    void setFrameColor(const CColor& color) { frameColor = color; }
    const CColor& getFrameColor() const { return frameColor; }
    void setFillColor(const CColor& color) { fillColor = color; }
    const CColor& getFillColor() const { return fillColor; }
    // Pen width in pixels, at least 1.
    void setLineWidth(int width) { lineWidth = width < 1 ? 1 : width; }
    int getLineWidth() const { return lineWidth; }
    void setLineStyle(CLineStyle style) { lineStyle = style; }
    CLineStyle getLineStyle() const { return lineStyle; }

    // Lines in the frame colour and line width, from the pen position to
    // the point, both ends drawn; the point becomes the pen position.
    void moveTo(const CPoint& point) { pen = point; }
    void lineTo(const CPoint& point);
    const CPoint& getPenPosition() const { return pen; }
    void drawPoint(const CPoint& point, const CColor& color) { blendPixel(point.x, point.y, color); }
    void fillRect(const CRect& rect);
    // The outline just inside the rectangle, in the frame colour.
    void drawRect(const CRect& rect);

    // Text settings for the text drawing of the value displays: size 0
    // keeps the font's size, style -1 the font's style.
    void setFont(const CFontDesc* font, int size = 0, int style = -1);
    const std::string& getFontName() const { return fontName; }
    int getFontSize() const { return fontSize; }
    int getFontStyle() const { return fontStyle; }
    void setFontColor(const CColor& color) { fontColor = color; }
    const CColor& getFontColor() const { return fontColor; }

    // One line of UTF-8 text in the font colour, centred vertically in the
    // rectangle and placed by the alignment, clipped to the rectangle; unless
    // noErase, the rectangle is first filled with the fill colour. A font
    // with a face of its own is drawn in it, placed by its glyphs' pixels
    // (from the capitals' top to the face's lowest row); the built-in face
    // is drawn at a whole multiple of its 8-pixel cell height (font size /
    // 8, at least 1). Bold draws each glyph twice, one pixel apart.
    // Characters beyond printable ASCII show as '?'.
    void drawString(
        const char* text, const CRect& rect, bool noErase = false, CHoriTxtAlign align = kCenterText);
    // Width in pixels of the text in the current font (in a face of its
    // own: its glyphs' pixels and one pixel clear at each side).
    int getStringWidth(const char* text) const;
    // The text as it fits a width in the current font: whole, or cut with
    // ".." where the cut is, keeping its start or (keepEnd) its end.
    std::string fitString(const std::string& text, int width, bool keepEnd = false) const;
    // The text without blanks at either end, as a centred line shows it:
    // fixed-width texts are padded with blanks, which would push their
    // characters off the middle.
    static std::string withoutOuterBlanks(const std::string& text);

    // A text that drawString drew: where its glyphs stand before the
    // clipping (the built-in face's cells without the blank column after
    // the last glyph; a face's own pixels), their colour, and its size: how
    // many times the built-in face is enlarged, or a face's glyph rows.
    struct DrawnText {
        std::string text;
        CRect ink;
        CColor colour;
        int scale;
    };
    // Told of every text drawn from then on (the editor's tests measure
    // what a user sees with it); an empty function stops it.
    void setTextObserver(std::function<void(const DrawnText&)> observer)
    {
        textObserver = std::move(observer);
    }

    bool savePNG(const std::string& path) const { return PngCodec::encodeFile(path, image); }

private:
    void stamp(int x, int y, const CColor& color);
    // The colour over a rectangle (within the clip), blended by its alpha.
    void paint(const CRect& rect, const CColor& color);
    int glyphScale() const;
    // The text in the font's own face, from x on, clipped as drawString has
    // set the clip.
    void drawInFace(const char* text, const CRect& rect, int x, int strokes);
    // The columns a text's pixels cover in the font's own face, from the
    // pen's start.
    struct InkSpan {
        int left;
        int right;
    };
    InkSpan inkSpan(const char* text) const;

    RgbaImage image;
    CRect clipRect;
    CColor frameColor = kBlackCColor;
    CColor fillColor = kWhiteCColor;
    CColor fontColor = kWhiteCColor;
    int lineWidth = 1;
    CLineStyle lineStyle = kLineSolid;
    CPoint pen;
    std::string fontName;
    int fontSize = 12;
    int fontStyle = 0;
    const GlyphFace* face = nullptr;
    std::function<void(const DrawnText&)> textObserver;
};

} // namespace VSTGUI
