// What every build's Lock_c promises: recursive for its holder, and no way
// in for another thread until every take is given back. The Windows body's
// own rules are tested in tests/windows/.
#include "foundation/Lock.h"
#include "tests/support/LockProbe.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The audio thread's try must fail while any take of another thread is
// still outstanding, and succeed once all are given back.
TEST(Lock, OtherThreadsWaitUntilEveryTakeIsGivenBack)
{
    Lock_c lock;
    ASSERT_TRUE(lock.getPermission());
    ASSERT_TRUE(lock.getPermissionNow()); // recursive, either way in
    ASSERT_TRUE(lock.getPermission());
    EXPECT_FALSE(takeNowFromAnotherThread(lock));
    lock.releasePermission();
    EXPECT_FALSE(takeNowFromAnotherThread(lock));
    lock.releasePermission();
    EXPECT_FALSE(takeNowFromAnotherThread(lock));
    lock.releasePermission();
    EXPECT_TRUE(takeNowFromAnotherThread(lock));
}

TEST(Lock, BlockingWayInWaitsForTheHolder)
{
    Lock_c lock;
    ASSERT_TRUE(lock.getPermission());
    std::atomic<bool> entered { false };
    std::thread waiter([&] {
        EXPECT_TRUE(lock.getPermission());
        entered = true;
        lock.releasePermission();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    lock.releasePermission();
    waiter.join();
    EXPECT_TRUE(entered.load());
}

// Several threads counting under the lock: ThreadSanitizer sees a race if
// the lock does not order them. It runs where ThreadSanitizer does; under
// wine, and emulated x86 wine in particular, the contention tests wine's
// server rather than our lock.
#ifndef _WIN32
TEST(Lock, OrdersItsHolders)
{
    Lock_c lock;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                const bool now = (i + t) % 2 == 0;
                if (now ? lock.getPermissionNow() : lock.getPermission()) {
                    ++counter;
                    lock.releasePermission();
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GE(counter, 2000);
    EXPECT_LE(counter, 4000);
}
#endif

} // namespace
