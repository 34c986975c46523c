// The Windows lock: a mutex, recursive for its owner, whose blocking way in
// gives up after 5 s.
#include "foundation/Lock.h"
#include "tests/support/LockProbe.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A give-back by a thread that does not hold the lock changes nothing.
TEST(WinLock, GiveBackOfANonOwnerChangesNothing)
{
    Lock_c lock;
    ASSERT_TRUE(lock.getPermission());
    std::thread([&] { lock.releasePermission(); }).join();
    EXPECT_FALSE(takeNowFromAnotherThread(lock));
    lock.releasePermission();
    EXPECT_TRUE(takeNowFromAnotherThread(lock));
}

// The wait is bounded: a holder that keeps the lock does not hang the
// waiter, which reports that it did not get it.
TEST(WinLock, BlockingWayInGivesUpAfterFiveSeconds)
{
    Lock_c lock;
    ASSERT_TRUE(lock.getPermission());
    bool taken = true;
    std::chrono::steady_clock::duration waited {};
    std::thread([&] {
        const auto start = std::chrono::steady_clock::now();
        taken = lock.getPermission();
        waited = std::chrono::steady_clock::now() - start;
        if (taken)
            lock.releasePermission();
    }).join();
    EXPECT_FALSE(taken);
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    lock.releasePermission();
}

TEST(WinLock, WaiterGetsTheLockWhenTheHolderGivesItBack)
{
    Lock_c lock;
    ASSERT_TRUE(lock.getPermission());
    std::atomic<bool> taken { false };
    std::thread waiter([&] {
        taken = lock.getPermission();
        if (taken)
            lock.releasePermission();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lock.releasePermission();
    waiter.join();
    EXPECT_TRUE(taken);
}

// A holder that ends without giving the lock back leaves it to the next.
TEST(WinLock, LockOfAThreadThatEndedIsHandedOver)
{
    Lock_c lock;
    std::thread([&] { ASSERT_TRUE(lock.getPermission()); }).join();
    EXPECT_TRUE(lock.getPermissionNow());
    lock.releasePermission();
}

} // namespace
