#include "framework/OutermostCall.h"

#include <gtest/gtest.h>

namespace {

// An idle routine as the plug-in object runs it: the drain stands for the
// work only the outermost call may do, and a command it runs may call the
// routine again (a message box pumping idle calls).
struct Idle {
    std::atomic<int> nesting { 0 };
    int drained = 0;
    int nestedDepth = 0;

    void run()
    {
        OutermostCall_c call(nesting);
        if (!call.isOutermost())
            return;
        ++drained;
        for (int i = 0; i < nestedDepth; ++i)
            run();
    }
};

TEST(OutermostCall, OnlyTheOutermostCallWorks)
{
    Idle idle;
    idle.nestedDepth = 3;
    idle.run();
    EXPECT_EQ(idle.drained, 1);
    EXPECT_EQ(idle.nesting.load(), 0);
    // Once it has returned, the next call works again.
    idle.run();
    EXPECT_EQ(idle.drained, 2);
}

} // namespace
