#pragma once

#include <cstdint>
#include <thread>
#include <vector>

// The chunks handed to the host, one copy for each thread that asks: a host
// saves its project on a worker thread while its window thread asks too, and
// each goes on reading what it was given until it asks again, whatever the
// other threads ask meanwhile. The copies of the threads that asked least
// recently make room once more threads than Threads have asked.
//
// Threads: not safe by itself; the plug-in object hands out under its host
// exclusion.
class ChunkHandouts_c {
public:
    static constexpr int Threads = 8;

    // A copy of the size bytes at data for the calling thread, valid until
    // the same thread is handed another; null for no data or a size below 1.
    void* handOut(const void* data, int size);

private:
    struct Slot {
        std::thread::id thread;
        std::vector<uint8_t> bytes;
        uint64_t used = 0;
    };
    Slot slots[Threads];
    uint64_t clock = 0;
};
