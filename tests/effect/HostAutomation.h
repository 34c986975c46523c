#pragma once

// A host's automation thread: it writes the effect's parameters one at a
// time, each write done before write() returns, and never while a block
// renders. Written so, a value reaches the effect before the next block
// whatever the effect's idle side does meanwhile: a write on the audio
// thread that finds the parameter lock held (by a meter's write on the idle
// side) waits for the block after, which a test of the sound would find as
// a ramp's step at a moment no run repeats.
#include "effect/Vek.h"
#include "tests/support/JobThread.h"

class HostAutomation {
public:
    explicit HostAutomation(Vek_c* vek)
        : vek(vek)
    {
    }

    void write(int entry, float value)
    {
        thread.post([this, entry, value] { vek->setParameter(entry, value); }).wait();
    }

private:
    Vek_c* vek;
    JobThread thread;
};
