#include "platform/vstgui/PngCodec.h"

// The build without a PNG library: no bitmap loads, and the editor shows
// its pages and controls without pictures.
namespace VSTGUI::PngCodec {

bool available()
{
    return false;
}

bool decode(const void*, size_t, RgbaImage&)
{
    return false;
}

bool decodeFile(const std::string&, RgbaImage&)
{
    return false;
}

bool encodeFile(const std::string&, const RgbaImage&)
{
    return false;
}

} // namespace VSTGUI::PngCodec
