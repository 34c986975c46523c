// The undo history and the chunk compressor, both switched off in the
// product: off, they leave everything as it is.
#include "framework/Compress.h"
#include "framework/UndoHandler.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// Keeps every (handle, value) pair the handler applies, in order, so the tests can compare it with
// the expected history.
class Target : public UndoTarget_i {
public:
    void applyUndoValue(int h, float v) override { applied.push_back({ h, v }); }
    std::vector<std::pair<int, float>> applied;
};

TEST(UndoHandler, SwitchedOffItRecordsNothing)
{
    Target target;
    UndoHandler_c undo(&target, 128);
    EXPECT_FALSE(undo.isOn());
    undo.record(3, 0.1f, 0.2f);
    EXPECT_EQ(undo.getUndoCount(), 0);
    EXPECT_FALSE(undo.undo());
    EXPECT_FALSE(undo.redo());
    EXPECT_TRUE(target.applied.empty());
}

TEST(UndoHandler, UndoAndRedoWalkTheHistoryWithinItsDepth)
{
    Target target;
    // With a depth of 3, five records leave only the steps for handles 2, 3 and 4, so the undos
    // apply the old values 4.0, 3.0 and 2.0, newest first.
    UndoHandler_c undo(&target, 3);
    undo.setOn(true);
    for (int i = 0; i < 5; ++i)
        undo.record(i, float(i), float(i) + 0.5f);
    // Equal old and new values add no step, so the count stays at 3.
    undo.record(9, 1.0f, 1.0f); // no change: no step
    EXPECT_EQ(undo.getUndoCount(), 3);
    EXPECT_TRUE(undo.undo());
    EXPECT_TRUE(undo.undo());
    EXPECT_TRUE(undo.undo());
    EXPECT_FALSE(undo.undo());
    EXPECT_EQ(target.applied, (std::vector<std::pair<int, float>> { { 4, 4.0f }, { 3, 3.0f }, { 2, 2.0f } }));
    EXPECT_TRUE(undo.redo());
    EXPECT_EQ(target.applied.back(), (std::pair<int, float> { 2, 2.5f }));
    // After three undos and one redo, one undo step remains; this record adds a second and drops
    // the redo.
    undo.record(7, 0.0f, 1.0f); // forgets what could be redone
    EXPECT_EQ(undo.getRedoCount(), 0);
    EXPECT_FALSE(undo.redo());
    EXPECT_EQ(undo.getUndoCount(), 2);
}

TEST(Compress, OffItHandsChunksThroughUnchanged)
{
    Compress_c compress;
    EXPECT_FALSE(compress.isOn());
    const char data[] = "chunk";
    const void* out = nullptr;
    // Switched off, pack and unpack return the input size and point out at the input itself.
    EXPECT_EQ(compress.pack(data, 6, &out), 6);
    EXPECT_EQ(out, data);
    EXPECT_EQ(compress.unpack(data, 6, &out), 6);
    EXPECT_EQ(out, data);
    // A null input or a zero size gives 0, and with null input out is set to null.
    EXPECT_EQ(compress.pack(nullptr, 6, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(compress.unpack(data, 0, &out), 0);
    EXPECT_EQ(compress.pack(data, 6, nullptr), 0);
}

} // namespace
