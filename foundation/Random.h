#pragma once

// The plug-in's own random numbers. The C library's generator is the host's:
// seeding it, or drawing from it, would change the sequence the host and
// every other plug-in in the process get. Each user keeps a stream of its
// own instead, seeded apart from every other stream and from run to run.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace Qua {

// The next value of the stream `state` (splitmix64).
inline uint64_t nextRandom(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A seed for a new stream: streams made one after the other, on any thread,
// lie far apart, and differ from run to run.
inline uint64_t newRandomSeed()
{
    static std::atomic<uint64_t> counter { 0 };
    uint64_t s = counter.fetch_add(1, std::memory_order_relaxed) * 0xD1B54A32D192ED03ull;
    s ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return nextRandom(s);
}

} // namespace Qua
