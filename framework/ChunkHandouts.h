#pragma once

#include <cstdint>
#include <map>
#include <thread>
#include <vector>

// The chunks handed to the host, one copy for each thread that asks: a host
// saves its project on a worker thread (or several) while its window thread
// asks too, and each goes on reading what it was given until it asks again,
// whatever the other threads ask meanwhile, however many they are. A
// thread's copy is kept until the same thread asks again (a thread that
// ends leaves its last copy to a later thread given the same id) and is
// freed with the object.
//
// Threads: not safe by itself; the plug-in object hands out under its host
// exclusion.
class ChunkHandouts_c {
public:
    // A copy of the size bytes at data for the calling thread, valid until
    // the same thread is handed another; null for no data or a size below 1.
    void* handOut(const void* data, int size);

private:
    std::map<std::thread::id, std::vector<uint8_t>> copies;
};
