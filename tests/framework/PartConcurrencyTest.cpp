#include "framework/Part.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A module's render call on the audio thread: it sets the rendering flag,
// checks that it is still active, renders, and clears the flag.
class RenderingPart : public Part_c {
public:
    void render(std::atomic<bool>& started)
    {
        setRendering(true);
        started.store(true);
        if (isActive()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            // Plain data the render owns: ThreadSanitizer reports a race if
            // setInactive can return before this write is visible.
            rendered = 1;
        }
        setRendering(false);
    }

    int rendered = 0;
};

TEST(PartConcurrency, SetInactiveWaitsForTheRenderInProgress)
{
    RenderingPart part;
    std::atomic<bool> started { false };
    std::thread audio([&] { part.render(started); });
    while (!started.load())
        std::this_thread::yield();

    part.setInactive();

    EXPECT_FALSE(part.isRendering());
    EXPECT_FALSE(part.isActive());
    EXPECT_EQ(part.rendered, 1);
    audio.join();
}

TEST(PartConcurrency, SetInactiveReturnsAtOnceWhenNothingRenders)
{
    RenderingPart part;
    part.setInactive();
    EXPECT_FALSE(part.isActive());
    part.setActive();
    EXPECT_TRUE(part.isActive());
}

// Switching on and off from one thread while another renders over and over:
// after setInactive, no render that saw the part active is still running.
TEST(PartConcurrency, NoRenderOutlivesSetInactive)
{
    RenderingPart part;
    std::atomic<bool> stop { false };
    std::atomic<int> inside { 0 };
    std::thread audio([&] {
        while (!stop.load()) {
            part.setRendering(true);
            if (part.isActive()) {
                inside.fetch_add(1);
                std::this_thread::yield();
                inside.fetch_sub(1);
            }
            part.setRendering(false);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 50; ++i) {
        part.setInactive();
        EXPECT_EQ(inside.load(), 0);
        part.setActive();
        std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
}

// A note on the audio thread sets the part's output index while a parameter
// write on the host's thread looks for the parts of an instrument by it.
TEST(PartConcurrency, TheOutputIndexIsReadWhileANoteSetsIt)
{
    RenderingPart part;
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        for (int i = 0; !stop.load(); ++i)
            part.prepProc(i & 1, Note_c(60, 100), true);
    });
    bool valid = true;
    for (int i = 0; i < 20000; ++i) {
        const int idx = part.getOutIdx();
        valid = valid && (idx == -1 || idx == 0 || idx == 1);
    }
    stop.store(true);
    audio.join();
    EXPECT_TRUE(valid);
}

} // namespace
