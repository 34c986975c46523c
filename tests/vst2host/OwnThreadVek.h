#pragma once

// The effect object with all of its idle work on the thread that made it,
// as on Mac OS X and Windows, where the idle timer fires on the host's
// user-interface thread. The Mac OS X stand-in's run loop fires it on a
// thread of its own, where it would load the programs the editor asks for
// while the test's thread draws the editor.
#include "effect/Vek.h"

#include <thread>

class OwnThreadVek : public Vek_c {
public:
    using Vek_c::Vek_c;

    void SynthIdle() override
    {
        if (std::this_thread::get_id() == owner)
            Vek_c::SynthIdle();
    }

private:
    const std::thread::id owner = std::this_thread::get_id();
};
