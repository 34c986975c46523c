// The parts of the settings store that are the same in every build: blocks
// and paths over the build's text store.

#include "foundation/OsLib.h"

#include <cstdlib>

bool OsLib_c::rememberChunk(const char* key, const void* data, int size)
{
    // Checked before the buffer is sized, so 2 * size + 2 cannot overflow,
    // and so a block the store could not read back is never reported stored.
    if (data == nullptr || size <= 0 || size > MaxValueBytes / 2)
        return false;
    char* text = static_cast<char*>(std::malloc(2 * static_cast<size_t>(size) + 2));
    if (text == nullptr)
        return false;
    encodeHex(data, size, text);
    const bool stored = rememberStringCore(key, text);
    std::free(text);
    return stored;
}

bool OsLib_c::recallChunk(const char* key, void** data, int* size)
{
    if (data == nullptr || size == nullptr)
        return false;
    Qua::String_c text;
    if (!recallStringCore(key, &text))
        return false;
    *size = static_cast<int>(text.size() / 2); // an odd last character is ignored
    auto* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(*size) + 2));
    if (block == nullptr)
        return false;
    decodeHex(text.c_str(), *size, block);
    block[*size] = 0;
    block[*size + 1] = 0;
    *data = block;
    return true;
}

bool OsLib_c::recallPathCore(const char* key, Tool::Disk::Path_c* out)
{
    if (out == nullptr)
        return false;
    Qua::String_c text;
    const bool found = recallStringCore(key, &text);
    *out = Tool::Disk::Path_c(text);
    return found;
}
