#pragma once

#include <atomic>
#include <memory>

// Host writes that the audio thread could not make at once, kept until the
// next block makes them. One slot for every instrument and table entry, so
// a write is never turned away for want of room: a newer write of an entry
// takes the place of the one still waiting, as a host's automation means.
//
// Threads: the audio thread holds and takes. A host that moves its audio
// work between threads may hold on one while a block takes on another, so
// every slot is atomic: a write held while the slots are being taken is
// either taken with them or left for the next block, never lost. clear()
// runs while no block does. The slots are allocated once, by allocate(),
// before any block.
class PendingWrites_c {
public:
    // Slots for instruments x entries; false when they could not be had.
    bool allocate(int instruments, int entries);

    // Keeps v for entry local of instrument; false out of range.
    bool hold(int instrument, int local, float v);
    // Forgets what waits for the entry: a later write went through.
    void drop(int instrument, int local);
    bool any() const { return anyHeld.load(std::memory_order_acquire); }
    // Hands every waiting write to write(instrument, local, v), in the order
    // of the slots, each taken out before it is handed on (so write may
    // hold it again).
    template <typename Write> void take(Write write)
    {
        if (!anyHeld.exchange(false, std::memory_order_acq_rel))
            return;
        for (int i = 0; i < count; ++i) {
            Slot& s = slots[i];
            if (s.held.exchange(false, std::memory_order_acq_rel))
                write(i / entries, i % entries, s.value.load(std::memory_order_acquire));
        }
    }
    void clear();

private:
    struct Slot {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> held { false };
    };
    Slot* slot(int instrument, int local) const;

    std::unique_ptr<Slot[]> slots;
    int instruments = 0;
    int entries = 0;
    int count = 0;
    std::atomic<bool> anyHeld { false };
};
