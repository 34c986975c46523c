#pragma once

#include <cstdint>

// A four-character chunk id as the 32-bit value whose most significant byte
// is the first character ('SYG0' reads 0x53594730).
constexpr int chunkIdOf(const char (&text)[5])
{
    return static_cast<int>((uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16)
        | (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3])));
}
