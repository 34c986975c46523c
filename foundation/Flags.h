#pragma once

#include <cstdint>

// A word of bit flags addressed by mask.
class Flags_c {
public:
    void set(int mask) { word |= static_cast<uint32_t>(mask); }
    // Clears through 65535 - mask: the high half goes too. Every mask in use
    // is below 65536, and stored flag words rely on this.
    void clear(int mask) { word &= static_cast<uint32_t>(65535 - mask); }
    bool isSet(int mask) const { return (word & static_cast<uint32_t>(mask)) != 0; }

    uint32_t getWord() const { return word; }
    void setWord(uint32_t w) { word = w; }

private:
    uint32_t word = 0;
};

// 128 flags addressed by number; numbers outside 0..127 are ignored.
class Flags128_c {
public:
    void set(int i)
    {
        if (i >= 0 && i < 128)
            words[i / 32] |= uint32_t(1) << (i % 32);
    }
    bool isSet(int i) const
    {
        return i >= 0 && i < 128 && (words[i / 32] & (uint32_t(1) << (i % 32))) != 0;
    }
    void clearAll()
    {
        for (uint32_t& w : words)
            w = 0;
    }

private:
    uint32_t words[4] = {0, 0, 0, 0};
};
