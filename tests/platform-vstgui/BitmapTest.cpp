// PNG files in and out, bitmaps found by resource id, and how bitmaps draw.
#include "platform/vstgui/CBitmap.h"
#include "platform/vstgui/CDrawContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

// A folder of the test's own, removed at the end.
class Scratch {
public:
    Scratch()
    {
        std::random_device random;
        // A random number in the name makes it unlikely that runs sharing the temp directory meet.
        dir = std::filesystem::temp_directory_path() / ("vstgui-" + std::to_string(random()));
        std::filesystem::create_directories(dir);
    }
    ~Scratch()
    {
        // The error_code overload keeps the destructor from throwing.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    std::string folder() const { return dir.string(); }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(at(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> read(const std::string& name) const
    {
        std::ifstream in(at(name), std::ios::binary);
        // Reads the whole file byte for byte; a missing file gives an empty vector.
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

private:
    std::filesystem::path dir;
};

// width x height pixels, each a different colour with an alpha of its own.
RgbaImage pattern(int width, int height)
{
    // Pixels are RGBA, four bytes each, row by row. For example, pixel (2, 1) is {80, 50, 3, 225}.
    // Red wraps past x = 6, since 7 * 40 = 280 becomes 24.
    RgbaImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels.insert(image.pixels.end(),
                { uint8_t(x * 40), uint8_t(y * 50), uint8_t(x + y), uint8_t(255 - 10 * (x + y)) });
    return image;
}

#if MIRANDEL_VSTGUI_PNG
class PngFiles : public ::testing::Test {
protected:
    // The resource folder is static, so it is cleared here to keep one test's folder from reaching
    // the next.
    void TearDown() override { CBitmap::setResourceFolder(""); }
    Scratch scratch;
};

TEST_F(PngFiles, DrawnFrameSurvivesTheRoundTrip)
{
    // A line and a translucent fill with alpha 100 make both colour and partial alpha go through
    // the file.
    CDrawContext context(7, 5);
    context.setFrameColor(CColor { 10, 200, 30, 255 });
    context.moveTo(CPoint(0, 0));
    context.lineTo(CPoint(6, 4));
    context.setFillColor(CColor { 0, 0, 255, 100 });
    context.fillRect(CRect(2, 1, 5, 3));
    ASSERT_TRUE(context.savePNG(scratch.at("frame.png")));

    RgbaImage back;
    ASSERT_TRUE(PngCodec::decodeFile(scratch.at("frame.png"), back));
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 5);
    // Equal byte for byte, so the round trip through the file changes no pixel.
    EXPECT_EQ(back.pixels, context.getImage().pixels);
}

TEST_F(PngFiles, AlphaIsKeptExactly)
{
    const RgbaImage image = pattern(5, 4);
    ASSERT_TRUE(PngCodec::encodeFile(scratch.at("a.png"), image));
    RgbaImage back;
    ASSERT_TRUE(PngCodec::decodeFile(scratch.at("a.png"), back));
    EXPECT_EQ(back.pixels, image.pixels);
}

TEST_F(PngFiles, DamagedOrMissingFilesAreRefused)
{
    ASSERT_TRUE(PngCodec::encodeFile(scratch.at("good.png"), pattern(6, 6)));
    const std::vector<uint8_t> good = scratch.read("good.png");
    // Large enough that the cut halves and the damaged middle byte below lie past the first 8
    // bytes.
    ASSERT_GT(good.size(), 40u);

    std::vector<uint8_t> flipped = good;
    flipped[good.size() / 2] ^= 0xFF; // a broken checksum
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        { "cut short", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)) },
        { "header only", std::vector<uint8_t>(good.begin(), good.begin() + 8) },
        { "damaged inside", flipped },
        { "not a PNG", std::vector<uint8_t>(100, 0x42) },
        { "empty", {} },
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        scratch.write("bad.png", bytes);
        // Starts as a 1 by 1 image, so a failed decode can be seen to leave it unchanged.
        RgbaImage out = pattern(1, 1);
        EXPECT_FALSE(PngCodec::decodeFile(scratch.at("bad.png"), out));
        EXPECT_EQ(out.width, 1); // untouched
        // The in-memory decoder refuses the same bytes.
        EXPECT_FALSE(PngCodec::decode(bytes.data(), bytes.size(), out));
    }
    RgbaImage out;
    EXPECT_FALSE(PngCodec::decodeFile(scratch.at("missing.png"), out));
    // A null pointer with a nonzero size is refused too.
    EXPECT_FALSE(PngCodec::decode(nullptr, 10, out));
}

TEST_F(PngFiles, InconsistentImagesAreNotWritten)
{
    RgbaImage wrong = pattern(3, 3);
    // One byte short of 3 * 3 * 4, so the size and the pixels disagree.
    wrong.pixels.pop_back();
    EXPECT_FALSE(PngCodec::encodeFile(scratch.at("w.png"), wrong));
    EXPECT_FALSE(PngCodec::encodeFile(scratch.at("e.png"), RgbaImage {}));
    EXPECT_FALSE(PngCodec::encodeFile(scratch.at("no/such/folder/x.png"), pattern(2, 2)));
    // A refused image leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(scratch.at("w.png")));
}

TEST_F(PngFiles, BitmapsAreFoundByResourceId)
{
    // The id is zero-padded to five digits: 1 gives "bmp00001.png" and 241 gives "bmp00241.png".
    EXPECT_EQ(CBitmap::resourceFileName(1), "bmp00001.png");
    EXPECT_EQ(CBitmap::resourceFileName(241), "bmp00241.png");
    ASSERT_TRUE(PngCodec::encodeFile(scratch.at("bmp00041.png"), pattern(4, 3)));

    CBitmap unset(CResourceDescription(41)); // no folder yet
    EXPECT_FALSE(unset.isLoaded());

    CBitmap::setResourceFolder(scratch.folder());
    CBitmap found(CResourceDescription(41));
    ASSERT_TRUE(found.isLoaded());
    EXPECT_EQ(found.getWidth(), 4);
    EXPECT_EQ(found.getHeight(), 3);
    EXPECT_EQ(found.getResourceId(), 41);
    EXPECT_EQ(found.getImage().pixels, pattern(4, 3).pixels);

    // There is no file for 42, and -1 is refused; both bitmaps stay empty, with width 0.
    for (int id : { 42, -1 }) {
        CBitmap missing { CResourceDescription(id) };
        EXPECT_FALSE(missing.isLoaded());
        EXPECT_EQ(missing.getWidth(), 0);
    }
}

#else
// A build without a PNG library refuses every PNG and loads no bitmap.
TEST(PngFiles, WithoutALibraryNothingIsReadOrWritten)
{
    // Every path fails here: decoding even a PNG signature, writing a valid 1 by 1 image, and
    // loading a bitmap by id.
    EXPECT_FALSE(PngCodec::available());
    const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    RgbaImage out;
    EXPECT_FALSE(PngCodec::decode(signature, sizeof signature, out));
    RgbaImage image;
    image.width = 1;
    image.height = 1;
    image.pixels = { 1, 2, 3, 4 };
    EXPECT_FALSE(PngCodec::encodeFile("never.png", image));
    EXPECT_FALSE(CBitmap(CResourceDescription(1)).isLoaded());
}
#endif

TEST(Bitmap, DrawCopiesTheSourceAreaAtTheOffset)
{
    RgbaImage image = pattern(4, 6); // two frames of 4 x 3 stacked
    CBitmap bitmap(image);
    CDrawContext context(8, 8);
    // The area is 4 by 3 at (2, 2), and offset (0, 3) starts it at row 3 of the bitmap.
    bitmap.draw(&context, CRect(2, 2, 6, 5), CPoint(0, 3)); // the second frame
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(context.getPixel(2 + x, 2 + y), bitmap.getPixel(x, 3 + y)) << x << "," << y;
    // Pixels just outside the area still hold the fresh context's kBlackCColor.
    EXPECT_EQ(context.getPixel(1, 2), kBlackCColor);
    EXPECT_EQ(context.getPixel(6, 2), kBlackCColor);
    EXPECT_EQ(context.getPixel(2, 5), kBlackCColor);
    // Beyond the bitmap, and partly outside the context: nothing, no fault.
    bitmap.draw(&context, CRect(6, 6, 20, 20), CPoint(2, 4));
    // Context (7, 7) lies 1, 1 into the area, so it takes source (2 + 1, 4 + 1) = (3, 5), the
    // bitmap's last pixel. The rest of the area falls outside the bitmap or the context.
    EXPECT_EQ(context.getPixel(7, 7), bitmap.getPixel(3, 5));
    // A null context draws nothing and does not fault.
    bitmap.draw(nullptr, CRect(0, 0, 2, 2));
}

// Wherever the area falls (before the bitmap's start, past its end, across
// the clip or the context's edge) each pixel of the context is either the
// bitmap's pixel that lands there or untouched.
TEST(Bitmap, DrawTakesOnlyWhatLiesInsideTheBitmapAndTheClip)
{
    const CBitmap bitmap(pattern(5, 4));
    const struct {
        CRect rect;
        CPoint offset;
        CRect clip;
    } cases[] = {
        { CRect(1, 1, 6, 5), CPoint(0, 0), CRect(0, 0, 9, 7) },
        { CRect(1, 1, 6, 5), CPoint(0, 0), CRect(2, 3, 4, 9) },
        { CRect(0, 0, 9, 7), CPoint(-2, -1), CRect(0, 0, 9, 7) }, // the bitmap begins inside the area
        { CRect(3, 2, 12, 10), CPoint(1, 2), CRect(0, 0, 9, 7) }, // past the bitmap and the context
        { CRect(-3, -2, 4, 3), CPoint(0, 0), CRect(0, 0, 9, 7) }, // before the context
        { CRect(0, 0, 9, 7), CPoint(-2, -1), CRect(3, 1, 5, 6) },
        { CRect(4, 4, 2, 2), CPoint(0, 0), CRect(0, 0, 9, 7) }, // no area
        { CRect(0, 0, 9, 7), CPoint(6, 0), CRect(0, 0, 9, 7) }, // beyond the bitmap
    };
    // Blue 177 exceeds x + y for every pixel of a 5 by 4 pattern, so an untouched pixel cannot be
    // mistaken for a drawn one.
    const CColor untouched { 7, 77, 177, 255 }; // no pixel of the pattern
    for (const auto& c : cases) {
        CDrawContext context(9, 7);
        context.setFillColor(untouched);
        context.fillRect(CRect(0, 0, 9, 7));
        context.setClipRect(c.clip);
        // A fresh bitmap with the same pattern as bitmap, which supplies the expected pixels.
        CBitmap(pattern(5, 4)).draw(&context, c.rect, c.offset);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                // The source is the offset plus the place within the area. In the third case,
                // context (2, 1) maps to source (0, 0), while (1, 0) maps to (-1, -1) and stays
                // untouched.
                const int sx = c.offset.x + x - c.rect.left;
                const int sy = c.offset.y + y - c.rect.top;
                // A pixel is drawn only where it lies inside both the area and the clip and its
                // source lies inside the 5 by 4 bitmap.
                const bool drawn = c.rect.pointInside({ x, y }) && c.clip.pointInside({ x, y }) && sx >= 0
                    && sy >= 0 && sx < 5 && sy < 4;
                EXPECT_EQ(context.getPixel(x, y), drawn ? bitmap.getPixel(sx, sy) : untouched)
                    << x << "," << y << " of " << c.rect.left << "," << c.rect.top << " from " << c.offset.x
                    << "," << c.offset.y;
            }
    }
}

TEST(Bitmap, DrawTransparentLeavesOutTheKeyColourAndBlends)
{
    RgbaImage image;
    image.width = 3;
    image.height = 1;
    // The first pixel is the key colour, the second is blue at alpha 128, and the third is opaque
    // green.
    image.pixels = { 255, 0, 255, 255, /* key */ 0, 0, 255, 128, /* half blue */ 0, 255, 0, 255 };
    CBitmap bitmap(image);
    CDrawContext context(3, 1);
    context.setFillColor(kWhiteCColor);
    context.fillRect(CRect(0, 0, 3, 1));
    bitmap.drawTransparent(&context, CRect(0, 0, 3, 1));
    EXPECT_EQ(context.getPixel(0, 0), kWhiteCColor);
    // Blue at alpha 128 over white keeps blue at 255 and brings red to about 255 * (255 - 128) /
    // 255 = 127.
    EXPECT_EQ(context.getPixel(1, 0).blue, 255);
    EXPECT_NEAR(context.getPixel(1, 0).red, 127, 1);
    EXPECT_EQ(context.getPixel(2, 0), (CColor { 0, 255, 0, 255 }));

    // A plain draw copies pixels as they are, alpha 128 included, with no blending.
    bitmap.draw(&context, CRect(0, 0, 3, 1)); // plain: the key colour too
    EXPECT_EQ(context.getPixel(0, 0), (CColor { 255, 0, 255, 255 }));
    EXPECT_EQ(context.getPixel(1, 0), (CColor { 0, 0, 255, 128 }));
}

TEST(Bitmap, BadSizesGiveAnEmptyBitmap)
{
    RgbaImage wrong = pattern(2, 2);
    // Three bytes cannot hold 2 * 2 * 4, so the bitmap refuses the image.
    wrong.pixels.resize(3);
    EXPECT_FALSE(CBitmap(wrong).isLoaded());
    // A zero width gives no bitmap, while a 3 by 2 one is loaded and fully transparent.
    EXPECT_FALSE(CBitmap(0, 5).isLoaded());
    CBitmap blank(3, 2);
    EXPECT_TRUE(blank.isLoaded());
    EXPECT_EQ(blank.getPixel(2, 1), kTransparentCColor);
}

} // namespace
