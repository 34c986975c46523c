#pragma once

// Marks the calling thread as the host's audio thread for the lifetime of
// the mark. Code that may run on either side (a command written to a ring,
// for one) asks isCurrent() and then only tries where it would otherwise
// wait. Marks nest; the innermost one going away restores the outer state.
class AudioThreadMark_c {
public:
    AudioThreadMark_c()
        : previous(current)
    {
        current = true;
    }
    ~AudioThreadMark_c() { current = previous; }

    AudioThreadMark_c(const AudioThreadMark_c&) = delete;
    AudioThreadMark_c& operator=(const AudioThreadMark_c&) = delete;

    static bool isCurrent() { return current; }

private:
    bool previous;
    static inline thread_local bool current = false;
};
