#pragma once

// For a test whose threads may wait for each other for ever: unless done
// (or destroyed) within its time, it reports what was under way and ends the
// program with a failure, so that a hang fails the test at once rather than
// holding the test run up until its time-out. What the test started outside
// the program (a display server) is stopped first, by the given function.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class Watchdog {
public:
    Watchdog(std::chrono::milliseconds limit, std::string what, std::function<void()> beforeExit = {})
        : what(std::move(what))
        , beforeExit(std::move(beforeExit))
        , thread([this, limit] { watch(limit); })
    {
    }
    ~Watchdog() { done(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void done()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            finished = true;
        }
        woken.notify_all();
        if (thread.joinable())
            thread.join();
    }

private:
    void watch(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> hold(lock);
        if (woken.wait_for(hold, limit, [this] { return finished; }))
            return;
        std::fprintf(stderr, "Failure: still waiting after %lld ms: %s\n",
            static_cast<long long>(limit.count()), what.c_str());
        std::fflush(stderr);
        if (beforeExit)
            beforeExit();
        std::_Exit(EXIT_FAILURE);
    }

    std::mutex lock;
    std::condition_variable woken;
    bool finished = false;
    const std::string what;
    const std::function<void()> beforeExit;
    std::thread thread;
};
