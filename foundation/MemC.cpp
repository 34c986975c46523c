/*
 * Implements the checked byte block. The constructor either allocates an owned block one byte
 * longer than size or borrows the caller's data. The getters read word i at byte offset 4 * i only
 * when that whole word lies inside size.
 */
#include "foundation/MemC.h"

#include <cstdlib>
#include <cstring>

namespace {
char emptyText[] = "";
}

MemC_c::MemC_c(int size, void* data)
    : size(size < 0 ? 0 : size)
{
    if (data == nullptr) {
        // When allocation fails, size drops to 0, so set and every getter report false afterwards.
        block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(this->size) + 1));
        owned = block != nullptr;
        if (block == nullptr)
            this->size = 0;
    } else {
        block = static_cast<uint8_t*>(data);
    }
}

MemC_c::~MemC_c()
{
    if (owned)
        std::free(block);
    block = nullptr;
    size = 0;
}

bool MemC_c::set(const void* src, int n)
{
    if (src == nullptr || block == nullptr)
        return false;
    if (n < 0)
        n = 0;
    if (n > size)
        n = size;
    // Example: for size 10 and n 4, bytes 4 to 9 end up zero; a copy that fills the whole block
    // skips the clearing.
    if (n < size)
        std::memset(block, 0, static_cast<size_t>(size));
    std::memcpy(block, src, static_cast<size_t>(n));
    return true;
}

bool MemC_c::getLong(int i, int32_t* out) const
{
    if (out == nullptr)
        return false;
    *out = 0;
    // Only whole words count: a size of 10 allows i = 0 and 1, because 10 / 4 = 2.
    if (block == nullptr || !isWord(i))
        return false;
    std::memcpy(out, block + 4 * i, 4);
    return true;
}

bool MemC_c::getChId(int i, int32_t* out) const
{
    if (out == nullptr || !isWord(i))
        return false;
    if (block == nullptr) {
        *out = 0;
        return false;
    }
    std::memcpy(out, block + 4 * i, 4);
    return true;
}

bool MemC_c::getPtr(int i, void** out) const
{
    if (out == nullptr || !isWord(i))
        return false;
    // With no block, out still points at an empty text, so a caller that ignores false reads a
    // terminator.
    if (block == nullptr) {
        *out = emptyText;
        return false;
    }
    *out = block + 4 * i;
    return true;
}
