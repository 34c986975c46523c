// The Windows text conversions: UTF-8 in Qua::String_c, UTF-16 at every
// Windows call, through the system's own converters (CP_UTF8, no flags: an
// ill-formed sequence becomes U+FFFD instead of failing the whole text).
#ifdef _WIN32

#include "foundation/String.h"

#include <cstdlib>
#include <windows.h>

namespace {

// Converts count bytes (-1: up to and with the terminator) into a new block
// with room for one more zero unit behind the converted ones.
wchar_t* convert(const char* text, int count, size_t extraBytes)
{
    if (text == nullptr || count == 0 || count < -1)
        return nullptr;
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, count, nullptr, 0);
    if (units <= 0)
        return nullptr;
    const size_t bytes = static_cast<size_t>(units) * sizeof(wchar_t) + extraBytes;
    auto* block = static_cast<wchar_t*>(std::malloc(bytes));
    if (block == nullptr)
        return nullptr;
    if (MultiByteToWideChar(CP_UTF8, 0, text, count, block, units) != units) {
        std::free(block);
        return nullptr;
    }
    // A counted text need not end in a terminator; one is put behind it so a
    // careless reader still stops.
    block[units] = L'\0';
    return block;
}

} // namespace

namespace Qua {

int String_c::getUTF16ByteSize() const
{
    const int units = MultiByteToWideChar(CP_UTF8, 0, c_str(), -1, nullptr, 0);
    return units > 0 ? units * static_cast<int>(sizeof(wchar_t)) : 0;
}

wchar_t* String_c::createUTF16() const
{
    return convert(c_str(), -1, 4);
}

void String_c::setFromUTF16(const wchar_t* text)
{
    clear();
    if (text == nullptr || *text == L'\0')
        return;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return;
    std::string converted(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), bytes, nullptr, nullptr) != bytes)
        return;
    converted.resize(static_cast<size_t>(bytes) - 1); // the terminator
    assign(std::move(converted));
}

} // namespace Qua

wchar_t* createUTF16FromUTF8(const char* text, int count)
{
    return convert(text, count, sizeof(wchar_t));
}

wchar_t* createUTF16FromUTF8(const char* text)
{
    return convert(text, -1, sizeof(wchar_t));
}

#endif
