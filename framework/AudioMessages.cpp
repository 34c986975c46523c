/*
 * Fixed message slots for the audio thread: take claims the first free slot with an atomic
 * exchange and copies both texts into it, and giveBack finds the slot by its text pointer and
 * frees it.
 */
#include "framework/AudioMessages.h"

namespace {

// Copies at most size - 1 bytes and a terminator, never ending inside a
// UTF-8 sequence.
void copyCut(char* to, std::size_t size, const char* from)
{
    std::size_t n = 0;
    while (n + 1 < size && from[n] != '\0')
        ++n;
    // Runs only when the text was cut: with size 4 and "ab" plus a two-byte character, n stops at
    // 3 on that character's second byte and backs up to 2, so "ab" is copied.
    if (from[n] != '\0') {
        while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80)
            --n;
    }
    for (std::size_t i = 0; i < n; ++i)
        to[i] = from[i];
    to[n] = '\0';
}

} // namespace

AudioMessages_c::Taken AudioMessages_c::take(const char* title, const char* text)
{
    if (title == nullptr || text == nullptr)
        return {};
    for (Slot& slot : slots) {
        bool expected = false;
        if (slot.taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            copyCut(slot.title, TitleBytes, title);
            copyCut(slot.text, TextBytes, text);
            return { slot.title, slot.text };
        }
    }
    return {};
}

bool AudioMessages_c::giveBack(const void* text)
{
    for (Slot& slot : slots) {
        if (text == slot.text) {
            slot.taken.store(false, std::memory_order_release);
            return true;
        }
    }
    return false;
}
