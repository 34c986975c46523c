#pragma once

#include <cstddef>

// Copies `source` into a buffer of `size` bytes: at most size - 1 bytes, always
// terminated. A null source gives an empty text; nothing for a null target or
// a size of 0.
void copyVstText(char* target, const char* source, std::size_t size);
