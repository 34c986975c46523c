/*
 * Decodes PNG data to 8-bit RGBA pixels and writes RGBA pixels to PNG files through libpng's
 * simplified png_image interface. decodeFile reads a whole file into memory and hands it to
 * decode, and encodeFile checks the image before writing. Images beyond MaxSide or MaxPixels are
 * refused.
 */
#include "platform/vstgui/PngCodec.h"

#include <png.h>

#include <cstdio>
#include <limits>

namespace VSTGUI::PngCodec {

namespace {
// Editor bitmaps are a few thousand pixels a side; anything far beyond
// is a damaged or hostile file, refused before the pixels are allocated.
constexpr png_uint_32 MaxSide = 1 << 15;
constexpr size_t MaxPixels = size_t(1) << 26;

// True only when the buffer holds exactly four bytes per pixel: a 3 by 2 image needs 24 bytes.
bool consistent(const RgbaImage& image)
{
    return image.width > 0 && image.height > 0 && png_uint_32(image.width) <= MaxSide
        && png_uint_32(image.height) <= MaxSide
        && image.pixels.size() == size_t(image.width) * size_t(image.height) * 4;
}
} // namespace

bool available()
{
    return true;
}

bool decode(const void* data, size_t size, RgbaImage& out)
{
    if (data == nullptr || size == 0)
        return false;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return false;
    // Checked from the header alone, before the pixel buffer exists. Sides of at most 2^15 keep
    // the product within 2^30, so it cannot overflow.
    if (image.width == 0 || image.height == 0 || image.width > MaxSide || image.height > MaxSide
        || size_t(image.width) * image.height > MaxPixels) {
        png_image_free(&image);
        return false;
    }
    // Set after the header is read so that finish_read converts any source layout to RGBA.
    // PNG_IMAGE_SIZE then gives width times height times 4 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // out is left untouched on every failure.
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels = std::move(pixels);
    return true;
}

bool decodeFile(const std::string& path, RgbaImage& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        // A file longer than the largest accepted pixel data is refused before it is read in full.
        if (bytes.size() + got > MaxPixels * 4) {
            std::fclose(file);
            return false;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    std::fclose(file);
    return decode(bytes.data(), bytes.size(), out);
}

bool encodeFile(const std::string& path, const RgbaImage& image)
{
    if (!consistent(image))
        return false;
    png_image info {};
    info.version = PNG_IMAGE_VERSION;
    info.width = png_uint_32(image.width);
    info.height = png_uint_32(image.height);
    info.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&info, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
        png_image_free(&info);
        // A partly written file is not left behind.
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace VSTGUI::PngCodec
