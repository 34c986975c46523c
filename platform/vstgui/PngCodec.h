#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VSTGUI {

// An image as rows of 8-bit red, green, blue, alpha (not premultiplied).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes, row after row
};

// PNG reading and writing. Builds without a PNG library have none: every
// operation there reports false.
namespace PngCodec {
bool available();
// Any PNG (palette, grey, 16 bit, with or without alpha) becomes RGBA.
// False, with out untouched, for data that is not a whole PNG image.
bool decode(const void* data, size_t size, RgbaImage& out);
bool decodeFile(const std::string& path, RgbaImage& out);
// False for an empty or inconsistent image, or when the file cannot be
// written.
bool encodeFile(const std::string& path, const RgbaImage& image);
} // namespace PngCodec

} // namespace VSTGUI
