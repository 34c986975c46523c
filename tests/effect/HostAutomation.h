#pragma once

// A host's automation thread: it writes the effect's parameters one at a
// time, each write done before write() returns, and never while a block
// renders. Written so, a value reaches the effect before the next block
// whatever the effect's idle side does meanwhile: a write on the audio
// thread that finds the parameter lock held (by a meter's write on the idle
// side) waits for the block after, which a test of the sound would find as
// a ramp's step at a moment no run repeats.
#include "effect/Vek.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class HostAutomation {
public:
    explicit HostAutomation(Vek_c* vek)
        : vek(vek)
        , thread([this] { run(); })
    {
    }
    ~HostAutomation()
    {
        {
            std::lock_guard<std::mutex> hold(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }
    HostAutomation(const HostAutomation&) = delete;
    HostAutomation& operator=(const HostAutomation&) = delete;

    void write(int entry, float value)
    {
        std::unique_lock<std::mutex> hold(mutex);
        pending = Write_t { entry, value };
        waiting = true;
        wake.notify_all();
        wake.wait(hold, [this] { return !waiting; });
    }

private:
    struct Write_t {
        int entry;
        float value;
    };
    void run()
    {
        std::unique_lock<std::mutex> hold(mutex);
        for (;;) {
            wake.wait(hold, [this] { return waiting || stop; });
            if (stop)
                return;
            vek->setParameter(pending.entry, pending.value);
            waiting = false;
            wake.notify_all();
        }
    }

    Vek_c* vek;
    std::mutex mutex;
    std::condition_variable wake;
    Write_t pending {};
    bool waiting = false;
    bool stop = false;
    std::thread thread;
};
