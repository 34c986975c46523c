#pragma once

// The chunk compressor of the plug-in object. Chunks handed to and taken
// from the host are stored as they are: this product never switches the
// compressor on, and while it is off both directions hand the bytes through
// unchanged. No compressed form is defined, so it cannot be switched on.
class Compress_c {
public:
    Compress_c() = default;
    virtual ~Compress_c() = default;

    bool isOn() const { return false; }

    // The chunk to hand out for size bytes of data: *out := data, returns
    // size (0 and *out := null for null data or a size below 1).
    int pack(const void* data, int size, const void** out) const;
    // The chunk as received: the same, the other way.
    int unpack(const void* data, int size, const void** out) const;
};
