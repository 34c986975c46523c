// The hexadecimal form in which the settings store keeps byte blocks.

#include "foundation/OsLib.h"

void OsLib_c::encodeHex(const void* data, int size, char* out)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < size; ++i) {
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 0x0F];
    }
    *out = '\0';
}

// Blocks are always written in upper case. Every other character, lower case
// included, reads as 0, so stored values already out there read as before.
static int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

void OsLib_c::decodeHex(const char* text, int size, unsigned char* out)
{
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<unsigned char>(16 * digitValue(text[2 * i]) + digitValue(text[2 * i + 1]));
}
