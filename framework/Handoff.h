#pragma once

#include "framework/AudioThreadMark.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

// Hands a module's settings, as its cachePara works them out, to the audio
// thread whole: what a sub-block takes is all of one publish, never part of
// one and part of the next.
//
// Each publish writes a slot of its own (one that no other writer holds and
// that readers were not last sent to) and then sends readers to it. A slot
// carries a count that is odd while it is written: a reader that finds it
// odd, or moved once the values are copied, met a writer reusing the slot
// under it. The audio thread never waits for another thread: it only tries
// to take, and keeps what it took before when a try fails (the next
// sub-block takes the new set); and it only tries to publish, one pass over
// the slots: a set that finds every other slot held by a writer (writers
// that the system stopped mid-copy may hold them for as long as it likes)
// is kept and published by its next take, unless a later publish of its own
// replaces it or another thread has published since: that set is the newer
// one and stays. Slots - 1 writers can publish at once; a further writer that
// may wait (any thread but the audio thread) yields until one of them is
// done. Among writers at once, the last to finish is the one that stays. The
// values cross as atomic words, so no thread reads memory another one
// writes without an atomic.
template <class T, int Slots = 4> class Handoff {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(Slots >= 2);

public:
    Handoff()
        : Handoff(T {})
    {
    }
    explicit Handoff(const T& first) { store(slots[0], first); }
    Handoff(const Handoff&) = delete;
    Handoff& operator=(const Handoff&) = delete;

    // Any thread; on the audio thread it never waits (see above).
    void publish(const T& value)
    {
        if (AudioThreadMark_c::isCurrent()) {
            const uint32_t before = publishes.load(std::memory_order_acquire);
            kept = !tryPublish(value);
            if (kept) {
                keptSet = value;
                keptOver = before;
            }
            return;
        }
        while (!tryPublish(value))
            std::this_thread::yield();
    }

    // For the audio thread, never waits: publishes a set it kept, when it
    // can now, and then takes the last set published into `into`, or gives
    // false (and `into` as it was) while a writer is at the slot.
    bool tryTake(T& into)
    {
        // A set published since the one kept was made is newer: it stays.
        if (kept && (publishes.load(std::memory_order_acquire) != keptOver || tryPublish(keptSet)))
            kept = false;
        return tryCopy(into);
    }

    // The last set published, for threads that may wait (never the audio
    // thread): tries until no writer is at the slot, the length of a copy.
    T read() const
    {
        T value;
        while (!tryCopy(value))
            std::this_thread::yield();
        return value;
    }

private:
    static constexpr int Words = static_cast<int>((sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    struct Slot {
        std::atomic<uint32_t> count { 0 };
        std::atomic<uint64_t> words[Words] = {};
    };
    template <class> friend struct HandoffProbe;

    // One pass over the slots: false when every slot but the current one is
    // held by a writer.
    bool tryPublish(const T& value)
    {
        for (int i = 0; i < Slots; ++i) {
            Slot& s = slots[i];
            uint32_t count = s.count.load(std::memory_order_relaxed);
            if (i == current.load(std::memory_order_relaxed) || (count & 1u) != 0
                || !s.count.compare_exchange_strong(count, count + 1, std::memory_order_relaxed))
                continue;
            store(s, value);
            s.count.store(count + 2, std::memory_order_release);
            current.store(i, std::memory_order_release);
            publishes.fetch_add(1, std::memory_order_acq_rel);
            return true;
        }
        return false;
    }

    bool tryCopy(T& into) const
    {
        const Slot& s = slots[current.load(std::memory_order_acquire)];
        const uint32_t before = s.count.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            return false;
        // Each word is read as acquired: a reader that sees a word a writer
        // wrote after making the count odd sees the count moved, and the
        // count is read again only after the words.
        uint64_t words[Words];
        for (int w = 0; w < Words; ++w)
            words[w] = s.words[w].load(std::memory_order_acquire);
        if (s.count.load(std::memory_order_relaxed) != before)
            return false;
        std::memcpy(&into, words, sizeof(T));
        return true;
    }

    // Each word is released, after the count made odd and the words
    // before it. (On x86 these orders cost nothing; fences would serve as
    // well but ThreadSanitizer does not follow them.)
    static void store(Slot& s, const T& value)
    {
        uint64_t words[Words] = {};
        std::memcpy(words, &value, sizeof(T));
        for (int w = 0; w < Words; ++w)
            s.words[w].store(words[w], std::memory_order_release);
    }

    Slot slots[Slots];
    std::atomic<int> current { 0 };
    // Publishes made so far (wrapping), which tell a kept set whether a
    // newer one came.
    std::atomic<uint32_t> publishes { 0 };
    // The audio thread's own: a set its publish could not place yet, and
    // the publishes made before it was.
    T keptSet {};
    uint32_t keptOver = 0;
    bool kept = false;
};
