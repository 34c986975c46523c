/*
 * Both directions hand the caller's bytes back unchanged through one shared helper.
 */
#include "framework/Compress.h"

namespace {

int passThrough(const void* data, int size, const void** out)
{
    if (out == nullptr)
        return 0;
    // Null data or a size below 1 yields an empty chunk.
    if (data == nullptr || size < 1) {
        *out = nullptr;
        return 0;
    }
    *out = data;
    return size;
}

} // namespace

int Compress_c::pack(const void* data, int size, const void** out) const
{
    return passThrough(data, size, out);
}

int Compress_c::unpack(const void* data, int size, const void** out) const
{
    return passThrough(data, size, out);
}
