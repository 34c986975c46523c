#include "framework/AudioThreadMark.h"
#include "framework/CmdBuffer.h"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A record whose every field is derived from one number, so that a record
// mixed from two writes, or half old and half new, shows.
HoldData_c stamped(char command, int n)
{
    HoldData_c rec(command, n, n * 7 + 3, reinterpret_cast<void*>(static_cast<uintptr_t>(n) * 3 + 1),
        reinterpret_cast<void*>(static_cast<uintptr_t>(n) ^ 0x5555));
    for (int i = 0; i < 4; ++i)
        rec.message[i] = static_cast<unsigned char>(n >> (8 * i));
    return rec;
}

bool whole(const HoldData_c& rec)
{
    return rec.isEqual(stamped(rec.command, rec.a));
}

// What the reader saw of one writer.
struct Seen {
    int count = 0;
    int last = -1;
    bool ordered = true;

    void take(int n)
    {
        ordered = ordered && n > last;
        last = n;
        ++count;
    }
};

constexpr int Writes = 20000;

// Reads until stop is set and the ring is empty; every record must be whole.
template <typename Take>
void readUntil(CmdBuffer_c& ring, const std::atomic<bool>& stop, int& torn, Take take)
{
    HoldData_c rec;
    for (;;) {
        const bool last = stop.load();
        bool any = false;
        while (ring.unholdEvent(&rec)) {
            any = true;
            if (!whole(rec))
                ++torn;
            else
                take(rec);
        }
        if (last && !any)
            return;
        std::this_thread::yield();
    }
}

// Two writers, one of them the audio thread, and one reader: no record
// arrives torn, each writer's commands arrive in order, none of the user
// interface's is lost and every write the audio thread was told succeeded
// arrives.
TEST(CmdBufferConcurrency, TwoWritersOneReaderNoTornRecord)
{
    CmdBuffer_c ring(64);
    std::atomic<bool> stop { false };
    int audioAccepted = 0;

    std::thread ui([&] {
        for (int n = 0; n < Writes; ++n) {
            HoldData_c rec = stamped('U', n);
            while (!ring.holdEvent(&rec, HD_Append))
                std::this_thread::yield();
        }
    });
    std::thread audio([&] {
        AudioThreadMark_c mark;
        // Goes on until some writes got in, however the threads were scheduled.
        for (int n = 0; n < Writes || audioAccepted < 100; ++n) {
            HoldData_c rec = stamped('A', n);
            if (ring.holdEvent(&rec, HD_Append))
                ++audioAccepted;
            if (n % 64 == 0)
                std::this_thread::yield();
        }
    });

    int torn = 0;
    Seen fromUi;
    Seen fromAudio;
    std::thread reader([&] {
        readUntil(ring, stop, torn,
            [&](const HoldData_c& rec) { (rec.command == 'U' ? fromUi : fromAudio).take(rec.a); });
    });
    ui.join();
    audio.join();
    stop.store(true);
    reader.join();

    EXPECT_EQ(torn, 0);
    EXPECT_TRUE(fromUi.ordered);
    EXPECT_TRUE(fromAudio.ordered);
    EXPECT_EQ(fromUi.count, Writes);
    EXPECT_EQ(fromAudio.count, audioAccepted);
}

// Mode 0 compacts pending commands while the reader drains: commands that
// are not equal to the new one survive the moves whole and in order.
TEST(CmdBufferConcurrency, RemovalWhileReadingKeepsOtherCommands)
{
    CmdBuffer_c ring(64);
    std::atomic<bool> stop { false };
    int audioAccepted = 0;

    std::thread ui([&] {
        for (int n = 0; n < Writes; ++n) {
            HoldData_c rec = stamped('Q', n % 5);
            while (!ring.holdEvent(&rec, HD_RemoveEqual))
                std::this_thread::yield();
            if (n % 1000 == 0) {
                ASSERT_TRUE(ring.resetMIDI());
            }
        }
    });
    std::thread audio([&] {
        AudioThreadMark_c mark;
        for (int n = 0; n < Writes; ++n) {
            HoldData_c rec = stamped('A', n);
            if (ring.holdEvent(&rec, n % 3 == 0 ? HD_RemoveEqual : HD_Append))
                ++audioAccepted;
            if (n % 64 == 0)
                std::this_thread::yield();
        }
    });

    int torn = 0;
    int removable = 0;
    Seen fromAudio;
    std::thread reader([&] {
        readUntil(ring, stop, torn, [&](const HoldData_c& rec) {
            if (rec.command == 'A')
                fromAudio.take(rec.a);
            else
                ++removable;
        });
    });
    ui.join();
    audio.join();
    stop.store(true);
    reader.join();

    EXPECT_EQ(torn, 0);
    EXPECT_GT(removable, 0);
    EXPECT_TRUE(fromAudio.ordered);
    EXPECT_EQ(fromAudio.count, audioAccepted);
}

} // namespace
