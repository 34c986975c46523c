#pragma once

#include <cstdint>

// A four-character code: the first four characters of text as the 32-bit
// value whose most significant byte is the first character ('SYG0' reads
// 0x53594730). Chunk ids, plug-in ids and the plug-in interfaces' magic
// words are all made this way.
constexpr std::uint32_t fourCC(const char* text)
{
    return (std::uint32_t(static_cast<unsigned char>(text[0])) << 24)
        | (std::uint32_t(static_cast<unsigned char>(text[1])) << 16)
        | (std::uint32_t(static_cast<unsigned char>(text[2])) << 8)
        | std::uint32_t(static_cast<unsigned char>(text[3]));
}
