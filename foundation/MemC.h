#pragma once

#include <cstdint>

// A byte block, owned or borrowed, read by 32-bit word index. Every read is
// checked against the block's size, so a block built around a size from
// outside (a chunk, a file) cannot be read past its end.
class MemC_c {
public:
    // Null data: a block of size + 1 bytes of its own; else wraps data.
    MemC_c(int size, void* data);
    virtual ~MemC_c();

    MemC_c(const MemC_c&) = delete;
    MemC_c& operator=(const MemC_c&) = delete;

    int getChunkSize() const { return size; }
    void* getChunkPtr() const { return block; }

    // Copies n bytes (clamped to the size), zeroing the block first when n
    // leaves part of it unwritten.
    bool set(const void* src, int n);

    bool getLong(int i, int32_t* out) const;
    bool getChId(int i, int32_t* out) const;
    bool getPtr(int i, void** out) const;

private:
    bool isWord(int i) const { return i >= 0 && i < size / 4; }

    uint8_t* block = nullptr;
    int32_t size = 0;
    bool owned = false;
};
