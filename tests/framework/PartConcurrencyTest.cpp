#include "framework/Part.h"

#include "foundation/OsLib.h"

#include <atomic>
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
            OsLib_c::xSleep(40);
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

} // namespace
