// The software draw context, checked pixel by pixel.
#include "platform/vstgui/CDrawContext.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace VSTGUI;

namespace {

// Fully opaque, so blending leaves it exact; lit() then finds every pixel it touched, since green
// is never black.
constexpr CColor Green { 0, 255, 0, 255 };

// The pixels that are not black.
std::set<std::pair<int, int>> lit(const CDrawContext& context)
{
    // A set, so the comparisons ignore the order in which pixels were drawn and any pixel drawn
    // twice.
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < context.getHeight(); ++y)
        for (int x = 0; x < context.getWidth(); ++x)
            if (context.getPixel(x, y) != kBlackCColor)
                out.insert({ x, y });
    return out;
}

TEST(DrawContext, StartsOpaqueBlackAndReadsTransparentOutside)
{
    // Every pixel starts as opaque black, and reads outside the 4 by 3 frame give transparent
    // instead of failing.
    CDrawContext context(4, 3);
    EXPECT_EQ(context.getPixel(3, 2), kBlackCColor);
    EXPECT_EQ(context.getPixel(4, 0), kTransparentCColor);
    EXPECT_EQ(context.getPixel(0, -1), kTransparentCColor);
    // Four bytes per pixel: 4 * 3 * 4 = 48.
    EXPECT_EQ(context.getImage().pixels.size(), 4u * 3u * 4u);
    // A negative width gives an empty context; the drawing calls after it only have to return
    // without touching anything.
    CDrawContext nothing(-3, 5);
    EXPECT_EQ(nothing.getWidth(), 0);
    nothing.fillRect(CRect(0, 0, 9, 9));
    nothing.moveTo(CPoint(0, 0));
    nothing.lineTo(CPoint(5, 5));
}

// One line to draw; width is the line width in pixels and expected is the exact set of pixels lit.
struct LineCase {
    const char* name;
    CPoint from;
    CPoint to;
    int width;
    std::set<std::pair<int, int>> expected;
};

TEST(DrawContext, LinesDrawEveryPixelOfTheirPathWithBothEnds)
{
    // In "shallow" y rises half a row per column, and both halves (0.5 at x=1, 1.5 at x=3) land on
    // the lower row. In "three wide" the one-pixel line from (2,3) to (3,3) grows one pixel on
    // every side, giving columns 1 to 4 and rows 2 to 4. In "clipped" the part left of column 0 is
    // dropped.
    const std::vector<LineCase> cases = {
        { "horizontal", { 1, 2 }, { 4, 2 }, 1, { { 1, 2 }, { 2, 2 }, { 3, 2 }, { 4, 2 } } },
        { "vertical, drawn upwards", { 3, 4 }, { 3, 1 }, 1, { { 3, 1 }, { 3, 2 }, { 3, 3 }, { 3, 4 } } },
        { "diagonal", { 0, 0 }, { 3, 3 }, 1, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } } },
        { "shallow", { 0, 0 }, { 4, 2 }, 1, { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 2 } } },
        { "a point", { 2, 2 }, { 2, 2 }, 1, { { 2, 2 } } },
        { "three wide", { 2, 3 }, { 3, 3 }, 3,
            { { 1, 2 }, { 2, 2 }, { 3, 2 }, { 4, 2 }, { 1, 3 }, { 2, 3 }, { 3, 3 }, { 4, 3 }, { 1, 4 },
                { 2, 4 }, { 3, 4 }, { 4, 4 } } },
        { "clipped at the frame's edge", { -2, 1 }, { 1, 1 }, 1, { { 0, 1 }, { 1, 1 } } },
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawContext context(6, 6);
        context.setFrameColor(Green);
        context.setLineWidth(c.width);
        context.setLineStyle(kLineSolid);
        context.moveTo(c.from);
        context.lineTo(c.to);
        EXPECT_EQ(lit(context), c.expected);
        // The end point itself is drawn, checked by its green channel.
        EXPECT_EQ(context.getPixel(c.to.x, c.to.y).green, c.to.x >= 0 ? 255 : 0);
        // The pen rests on the last target, which LinesJoinAtThePen builds on.
        EXPECT_EQ(context.getPenPosition(), c.to);
    }
}

TEST(DrawContext, LinesJoinAtThePen)
{
    // No line width is set, so the default draws one pixel wide.
    CDrawContext context(5, 5);
    context.setFrameColor(Green);
    context.moveTo(CPoint(0, 0));
    context.lineTo(CPoint(2, 0));
    // Starts at the pen, (2,0), so the corner is lit once and needs no moveTo.
    context.lineTo(CPoint(2, 2));
    EXPECT_EQ(
        lit(context), (std::set<std::pair<int, int>> { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 2, 2 } }));
}

TEST(DrawContext, ColoursBlendByTheirAlpha)
{
    CDrawContext context(4, 4);
    context.setFillColor(CColor { 255, 255, 255, 255 });
    context.fillRect(CRect(0, 0, 4, 4));
    // Alpha 128 over white: red becomes about 255 * (1 - 128/255) = 127 and blue stays 255;
    // EXPECT_NEAR allows rounding either way.
    context.setFillColor(CColor { 0, 0, 255, 128 });
    context.fillRect(CRect(1, 1, 3, 3));
    EXPECT_EQ(context.getPixel(0, 0), kWhiteCColor);
    const CColor mixed = context.getPixel(1, 1);
    EXPECT_EQ(mixed.blue, 255);
    EXPECT_NEAR(mixed.red, 127, 1);
    // Blending onto an opaque pixel leaves it opaque.
    EXPECT_EQ(mixed.alpha, 255);
    // A fully transparent colour leaves the pixel as it was, while the opaque red below replaces
    // it.
    context.drawPoint(CPoint(3, 3), kTransparentCColor);
    EXPECT_EQ(context.getPixel(3, 3), kWhiteCColor);
    context.drawPoint(CPoint(3, 3), kRedCColor);
    EXPECT_EQ(context.getPixel(3, 3), kRedCColor);
}

TEST(DrawContext, ClipKeepsDrawingInside)
{
    CDrawContext context(6, 6);
    // The bottom of 10 is cut to the frame's 6; right and bottom are exclusive, so the full-frame
    // fill lights only columns 2 and 3, rows 2 to 5.
    context.setClipRect(CRect(2, 2, 4, 10));
    EXPECT_EQ(context.getClipRect(), CRect(2, 2, 4, 6));
    context.setFillColor(Green);
    context.fillRect(CRect(0, 0, 6, 6));
    std::set<std::pair<int, int>> expected;
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 4; ++x)
            expected.insert({ x, y });
    EXPECT_EQ(lit(context), expected);
    // With the whole frame writable again, (0,0) outside the old clip can be set.
    context.resetClipRect();
    context.setPixel(0, 0, Green);
    EXPECT_EQ(context.getPixel(0, 0), Green);
}

TEST(DrawContext, RectOutlineLiesJustInside)
{
    CDrawContext context(6, 6);
    context.setFrameColor(Green);
    // The outline lies on rows and columns 1 to 3, one inside the exclusive right and bottom,
    // leaving (2,2) empty: 8 pixels.
    context.drawRect(CRect(1, 1, 4, 4));
    EXPECT_EQ(lit(context),
        (std::set<std::pair<int, int>> {
            { 1, 1 }, { 2, 1 }, { 3, 1 }, { 1, 2 }, { 3, 2 }, { 1, 3 }, { 2, 3 }, { 3, 3 } }));
}

TEST(DrawContext, FontSettingsFollowTheFontUnlessGiven)
{
    CDrawContext context(1, 1);
    CFontDesc font("Arial", 14, kBoldFace);
    // Without a size or style, both come from the font.
    context.setFont(&font);
    EXPECT_EQ(context.getFontName(), "Arial");
    EXPECT_EQ(context.getFontSize(), 14);
    EXPECT_EQ(context.getFontStyle(), kBoldFace);
    context.setFont(&font, 9, kItalicFace);
    EXPECT_EQ(context.getFontSize(), 9);
    EXPECT_EQ(context.getFontStyle(), kItalicFace);
    // A null font leaves the settings as they were, so the size stays 9.
    context.setFont(nullptr);
    EXPECT_EQ(context.getFontSize(), 9);
    context.setFontColor(Green);
    EXPECT_EQ(context.getFontColor(), Green);
}

// The pixels of one colour, as rows of '#' and '.' over the whole frame.
std::vector<std::string> picture(const CDrawContext& context, const CColor& ink)
{
    std::vector<std::string> rows;
    for (int y = 0; y < context.getHeight(); ++y) {
        std::string row;
        for (int x = 0; x < context.getWidth(); ++x)
            row += context.getPixel(x, y) == ink ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// expected holds the rows of picture() over a 10 by 9 frame.
struct TextCase {
    const char* name;
    const char* text;
    CHoriTxtAlign align;
    std::vector<std::string> expected;
};

TEST(DrawContext, StringsArePlacedByAlignmentAndClippedToTheirRectangle)
{
    // At size 8 each character takes six columns, the last one blank. So '-' centred starts at (10
    // - 6) / 2 = 2, and right-aligned starts at 4 with column 9 left blank. The second '-' of "--"
    // starts at 6 and loses column 10 to the rectangle. The two bytes of the last case draw a
    // single '?'.
    const std::vector<TextCase> cases = {
        { "centred", "-", kCenterText,
            { "..........", "..........", "..........", "..........", "..#####...", "..........",
                "..........", "..........", ".........." } },
        { "left", "-", kLeftText,
            { "..........", "..........", "..........", "..........", "#####.....", "..........",
                "..........", "..........", ".........." } },
        { "right", "-", kRightText,
            { "..........", "..........", "..........", "..........", "....#####.", "..........",
                "..........", "..........", ".........." } },
        { "clipped", "--", kLeftText,
            { "..........", "..........", "..........", "..........", "#####.####", "..........",
                "..........", "..........", ".........." } },
        { "a character beyond ASCII is one '?'", "\xC3\xA9", kLeftText,
            { "..........", ".###......", "#...#.....", "....#.....", "...#......", "..#.......",
                "..........", "..#.......", ".........." } },
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawContext context(10, 9);
        CFontDesc font("Arial", 8);
        context.setFont(&font);
        context.setFontColor(Green);
        // With true the background stays black; StringsEraseScaleAndBold passes false, which first
        // fills the rectangle with the fill colour.
        context.drawString(c.text, CRect(0, 0, 10, 9), true, c.align);
        EXPECT_EQ(picture(context, Green), c.expected);
    }
}

TEST(DrawContext, StringsEraseScaleAndBold)
{
    CDrawContext context(20, 20);
    CFontDesc font("Arial", 16, kBoldFace);
    context.setFont(&font);
    // 24 is two characters of 12 columns each, twice the 6 columns at size 8.
    EXPECT_EQ(context.getStringWidth("ab"), 24);
    context.setFillColor(kRedCColor);
    context.setFontColor(Green);
    context.drawString("|", CRect(2, 2, 18, 18), false, kLeftText);
    // The erase stops at the rectangle, so (0,0) outside it stays black.
    EXPECT_EQ(context.getPixel(0, 0), kBlackCColor);
    EXPECT_EQ(context.getPixel(2, 2), kRedCColor);
    // The bar of '|' is column 2 of the glyph: at twice the size two pixels
    // wide, one more for bold; 14 rows high, centred in the 16 of the
    // rectangle.
    for (int x = 6; x <= 8; ++x)
        EXPECT_EQ(context.getPixel(x, 10), Green) << x;
    // The rectangle's left 2 plus glyph column 2 at twice the size gives column 6; 5 and 9 lie on
    // either side of the three lit columns.
    EXPECT_EQ(context.getPixel(5, 10), kRedCColor);
    EXPECT_EQ(context.getPixel(9, 10), kRedCColor);
    // The top row of the bar is 2 + (16 - 14) / 2 = 3.
    EXPECT_EQ(context.getPixel(7, 3), Green);
    // The bar ends before row 3 + 14 = 17.
    EXPECT_EQ(context.getPixel(7, 17), kRedCColor);
}

} // namespace
