#pragma once

#include "foundation/FourCC.h"

// A four-character chunk id ('SYG0' reads 0x53594730).
constexpr int chunkIdOf(const char (&text)[5])
{
    return static_cast<int>(fourCC(text));
}
