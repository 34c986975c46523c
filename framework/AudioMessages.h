#pragma once

// Messages raised on the audio thread wait in fixed slots until the idle side
// shows them: the audio thread allocates nothing and never waits for a
// person. The audio thread takes a slot; the idle side gives it back once the
// message was shown (or when its command could not be queued).
#include <atomic>
#include <cstddef>

class AudioMessages_c {
public:
    static constexpr int Slots = 4;
    static constexpr std::size_t TitleBytes = 64;
    static constexpr std::size_t TextBytes = 256;

    struct Taken {
        char* title = nullptr; // both null when every slot is in use
        char* text = nullptr;
    };

    // Copies title and text into a free slot, each cut at a whole character
    // when it does not fit.
    Taken take(const char* title, const char* text);
    // Gives back the slot whose text this is; false for any other text.
    bool giveBack(const void* text);

private:
    struct Slot {
        std::atomic<bool> taken { false };
        char title[TitleBytes] = {};
        char text[TextBytes] = {};
    };
    Slot slots[Slots];
};
