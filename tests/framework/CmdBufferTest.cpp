#include "framework/CmdBuffer.h"
#include "framework/AudioThreadMark.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

HoldData_c cmd(char command, int a = 0, int b = 0)
{
    return HoldData_c(command, a, b);
}

// Every pending command, oldest first; empties the ring.
std::vector<HoldData_c> drain(CmdBuffer_c& ring)
{
    std::vector<HoldData_c> out;
    HoldData_c rec;
    while (ring.unholdEvent(&rec))
        out.push_back(rec);
    return out;
}

std::vector<int> argsA(const std::vector<HoldData_c>& recs)
{
    std::vector<int> out;
    for (const HoldData_c& rec : recs)
        out.push_back(rec.a);
    return out;
}

TEST(HoldData, ConstructorZeroesEveryField)
{
    HoldData_c rec;
    EXPECT_EQ(rec.command, 0);
    EXPECT_EQ(rec.a, 0);
    EXPECT_EQ(rec.b, 0);
    EXPECT_EQ(rec.p, nullptr);
    EXPECT_EQ(rec.q, nullptr);
    for (unsigned char byte : rec.message)
        EXPECT_EQ(byte, 0);
}

// Each field on its own makes two commands different; only 'I' ignores them.
TEST(HoldData, EqualityLooksAtEveryFieldExceptForI)
{
    int object = 0;
    const HoldData_c base('Y', 1, 2);
    std::vector<HoldData_c> variants(7, base);
    variants[0].command = 'Z';
    variants[1].a = 9;
    variants[2].b = 9;
    variants[3].p = &object;
    variants[4].q = &object;
    variants[5].message[0] = 0x90;
    variants[6].message[3] = 1;
    EXPECT_TRUE(base.isEqual(HoldData_c('Y', 1, 2)));
    for (size_t i = 0; i < variants.size(); ++i) {
        EXPECT_FALSE(base.isEqual(variants[i])) << "variant " << i;
        EXPECT_FALSE(variants[i].isEqual(base)) << "variant " << i;
    }
    HoldData_c program('I', 3, 4, &object);
    program.message[1] = 7;
    EXPECT_TRUE(program.isEqual(cmd('I')));
    EXPECT_TRUE(cmd('I', 5, 6).isEqual(program));
}

// A meter's reading travels in its command; a newer reading of the same
// meter replaces the pending one, a reading of another meter does not.
TEST(HoldData, MeterReadingsOfOneMeterReplaceEachOther)
{
    int part = 0;
    const auto reading = [&](int b, float value) {
        HoldData_c rec(HoldData_c::MeterCommand, 0, b, &part);
        rec.value = value;
        return rec;
    };
    CmdBuffer_c ring;
    for (const HoldData_c& rec : { reading(5, 0.25f), reading(4, 0.5f), reading(5, 0.75f) })
        ASSERT_TRUE(ring.holdEvent(&rec, HD_RemoveEqual));
    HoldData_c out;
    ASSERT_TRUE(ring.unholdEvent(&out));
    EXPECT_EQ(out.b, 4);
    EXPECT_EQ(out.value, 0.5f);
    ASSERT_TRUE(ring.unholdEvent(&out));
    EXPECT_EQ(out.b, 5);
    EXPECT_EQ(out.value, 0.75f);
    EXPECT_FALSE(ring.unholdEvent(&out));
}

TEST(CmdBuffer, HoldsOneCommandLessThanItsCapacity)
{
    CmdBuffer_c ring;
    ASSERT_EQ(ring.getCapacity(), 640);
    for (int i = 0; i < 639; ++i) {
        HoldData_c rec = cmd('Y', i);
        ASSERT_TRUE(ring.holdEvent(&rec, HD_Append)) << i;
    }
    HoldData_c extra = cmd('Y', 639);
    EXPECT_FALSE(ring.holdEvent(&extra, HD_Append));

    // One read makes room for exactly one more, which comes out last.
    HoldData_c first;
    ASSERT_TRUE(ring.unholdEvent(&first));
    EXPECT_EQ(first.a, 0);
    EXPECT_TRUE(ring.holdEvent(&extra, HD_Append));
    EXPECT_FALSE(ring.holdEvent(&extra, HD_Append));
    std::vector<int> a = argsA(drain(ring));
    ASSERT_EQ(a.size(), 639u);
    for (int i = 0; i < 639; ++i)
        EXPECT_EQ(a[i], i + 1);
    EXPECT_FALSE(ring.unholdEvent(&first));
}

// The indexes wrap many times over without losing or reordering commands.
TEST(CmdBuffer, KeepsOrderAcrossTheWrap)
{
    CmdBuffer_c ring(5);
    int written = 0;
    int read = 0;
    HoldData_c first = cmd('Y', written++);
    ASSERT_TRUE(ring.holdEvent(&first, HD_Append));
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 3; ++i) {
            HoldData_c rec = cmd('Y', written++);
            ASSERT_TRUE(ring.holdEvent(&rec, HD_Append));
        }
        for (int i = 0; i < 3; ++i) {
            HoldData_c rec;
            ASSERT_TRUE(ring.unholdEvent(&rec));
            EXPECT_EQ(rec.a, read++);
        }
    }
    for (int a : argsA(drain(ring)))
        EXPECT_EQ(a, read++);
    EXPECT_EQ(read, written);
}

struct Refusal {
    const char* name;
    int command;
    int mode;
    bool nullRecord;
};

class CmdBufferRefusal : public testing::TestWithParam<Refusal> { };

TEST_P(CmdBufferRefusal, WritesNothing)
{
    const Refusal& c = GetParam();
    CmdBuffer_c ring(8);
    HoldData_c rec = cmd(static_cast<char>(c.command), 1, 2);
    EXPECT_FALSE(ring.holdEvent(c.nullRecord ? nullptr : &rec, static_cast<tHD_RemoveDouble>(c.mode)));
    EXPECT_TRUE(drain(ring).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CmdBufferRefusal,
    testing::Values(Refusal { "NullRecord", 'Y', 2, true }, Refusal { "CommandZero", 0, 2, false },
        Refusal { "CommandZeroMode0", 0, 0, false }, Refusal { "ModeThree", 'Y', 3, false },
        Refusal { "ModeNegative", 'Y', -1, false }),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(CmdBuffer, NoRecordArrayRefusesEverything)
{
    // A capacity below 1 still gives a working (if useless) ring.
    CmdBuffer_c ring(0);
    HoldData_c rec = cmd('Y');
    EXPECT_FALSE(ring.holdEvent(&rec, HD_Append));
    EXPECT_FALSE(ring.unholdEvent(&rec));
    EXPECT_FALSE(ring.unholdEvent(nullptr));
}

// The three modes on a ring holding A B A C (A = 'Y' 1).
struct ModeCase {
    const char* name;
    tHD_RemoveDouble mode;
    HoldData_c written;
    bool result;
    std::vector<int> after; // a of every pending command
};

class CmdBufferMode : public testing::TestWithParam<ModeCase> { };

TEST_P(CmdBufferMode, TreatsEqualPendingCommands)
{
    const ModeCase& c = GetParam();
    CmdBuffer_c ring(16);
    for (int a : { 1, 2, 1, 3 }) {
        HoldData_c rec = cmd('Y', a);
        ASSERT_TRUE(ring.holdEvent(&rec, HD_Append));
    }
    EXPECT_EQ(ring.holdEvent(&c.written, c.mode), c.result);
    EXPECT_EQ(argsA(drain(ring)), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, CmdBufferMode,
    testing::Values(ModeCase { "RemoveEqualThenAppend", HD_RemoveEqual, cmd('Y', 1), true, { 2, 3, 1 } },
        ModeCase { "RemoveNothingUnequal", HD_RemoveEqual, cmd('Y', 4), true, { 1, 2, 1, 3, 4 } },
        ModeCase { "KeepPendingEqual", HD_KeepPending, cmd('Y', 3), true, { 1, 2, 1, 3 } },
        ModeCase { "KeepPendingAppendsNew", HD_KeepPending, cmd('Y', 4), true, { 1, 2, 1, 3, 4 } },
        ModeCase { "KeepPendingOtherCommand", HD_KeepPending, cmd('Z', 3), true, { 1, 2, 1, 3, 3 } },
        ModeCase { "AppendDuplicates", HD_Append, cmd('Y', 1), true, { 1, 2, 1, 3, 1 } }),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// Only the newest host program change survives, whatever the older ones carried.
TEST(CmdBuffer, ProgramChangeReplacesEveryPendingOne)
{
    CmdBuffer_c ring(16);
    const HoldData_c writes[] = { cmd('I', 0, 5), cmd('Y', 7), cmd('I', 1, 9), cmd('I', 0, 2) };
    for (const HoldData_c& rec : writes)
        ASSERT_TRUE(ring.holdEvent(&rec, HD_RemoveEqual));
    std::vector<HoldData_c> left = drain(ring);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].command, 'Y');
    EXPECT_EQ(left[1].command, 'I');
    EXPECT_EQ(left[1].b, 2);
}

// A writer that makes a command itself takes the newest equal one out, with
// every other equal one; the rest stay for the reader, in their order.
TEST(CmdBuffer, TakeOutGivesTheNewestEqualCommandAndLeavesTheRest)
{
    CmdBuffer_c ring(16);
    for (const HoldData_c& rec : { cmd('Y', 1), cmd('I', 0, 5), cmd('Y', 2), cmd('I', 0, 9), cmd('Y', 3) })
        ASSERT_TRUE(ring.holdEvent(&rec, HD_Append));
    HoldData_c change = cmd('I');
    ASSERT_TRUE(ring.takeOut(&change));
    EXPECT_EQ(change.command, 'I');
    EXPECT_EQ(change.b, 9);
    EXPECT_FALSE(ring.takeOut(&change));
    EXPECT_EQ(argsA(drain(ring)), (std::vector<int> { 1, 2, 3 }));
}

// A full ring still takes a mode-0 command whose equal was pending, and a
// mode-1 command whose equal is pending reports success without a slot.
TEST(CmdBuffer, FullRingAndTheRemovingModes)
{
    CmdBuffer_c ring(4);
    for (int a : { 1, 2, 3 }) {
        HoldData_c rec = cmd('Y', a);
        ASSERT_TRUE(ring.holdEvent(&rec, HD_Append));
    }
    HoldData_c two = cmd('Y', 2);
    HoldData_c four = cmd('Y', 4);
    EXPECT_TRUE(ring.holdEvent(&two, HD_KeepPending));
    EXPECT_FALSE(ring.holdEvent(&four, HD_KeepPending));
    EXPECT_FALSE(ring.holdEvent(&four, HD_RemoveEqual));
    EXPECT_TRUE(ring.holdEvent(&two, HD_RemoveEqual));
    EXPECT_EQ(argsA(drain(ring)), (std::vector<int> { 1, 3, 2 }));
}

// Removal across the wrap: the kept commands move down in order and the
// write index follows them, so later writes land behind them.
TEST(CmdBuffer, RemoveAcrossTheWrapKeepsTheRest)
{
    CmdBuffer_c ring(6);
    HoldData_c rec;
    for (int a : { 0, 0, 0, 0 })
        ASSERT_TRUE(ring.holdEvent(&(rec = cmd('Y', a)), HD_Append));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(ring.unholdEvent(&rec));
    // The read index stands at 4: these five occupy slots 4, 5, 0, 1, 2.
    for (int a : { 1, 9, 2, 9, 3 })
        ASSERT_TRUE(ring.holdEvent(&(rec = cmd('Y', a)), HD_Append));
    EXPECT_TRUE(ring.isThere(&(rec = cmd('Y', 9))));
    EXPECT_TRUE(ring.remove(&rec));
    EXPECT_FALSE(ring.isThere(&rec));
    EXPECT_FALSE(ring.isThere(nullptr));
    for (int a : { 4, 5 })
        ASSERT_TRUE(ring.holdEvent(&(rec = cmd('Y', a)), HD_Append));
    EXPECT_FALSE(ring.holdEvent(&(rec = cmd('Y', 6)), HD_Append));
    EXPECT_EQ(argsA(drain(ring)), (std::vector<int> { 1, 2, 3, 4, 5 }));
}

TEST(CmdBuffer, ResetMidiSilencesPendingNotesOnly)
{
    CmdBuffer_c ring(8);
    HoldData_c rec;
    for (char command : { 'Q', 'X', 'Q', 'Y' })
        ASSERT_TRUE(ring.holdEvent(&(rec = cmd(command, 1)), HD_Append));
    EXPECT_TRUE(ring.resetMIDI());
    std::vector<HoldData_c> left = drain(ring);
    ASSERT_EQ(left.size(), 4u);
    EXPECT_EQ(left[0].command, 0);
    EXPECT_EQ(left[1].command, 'X');
    EXPECT_EQ(left[2].command, 0);
    EXPECT_EQ(left[3].command, 'Y');
}

// A ring whose writers' lock a test can hold from another thread.
class BusyRing : public CmdBuffer_c {
public:
    using CmdBuffer_c::CmdBuffer_c;

    // Holds the lock on a thread of its own until release() is called.
    void holdLock()
    {
        holder = std::thread([this] {
            ASSERT_TRUE(writersLock().getPermission());
            held.store(true);
            while (!releasing.load())
                std::this_thread::yield();
            writersLock().releasePermission();
        });
        while (!held.load())
            std::this_thread::yield();
    }
    void release()
    {
        releasing.store(true);
        holder.join();
    }

private:
    std::thread holder;
    std::atomic<bool> held { false };
    std::atomic<bool> releasing { false };
};

// The audio thread never waits for another writer: its write is dropped,
// while a writer elsewhere waits its turn and gets in.
TEST(CmdBuffer, AudioThreadDropsWhileAnotherWriterIsIn)
{
    BusyRing ring(8);
    ring.holdLock();
    {
        AudioThreadMark_c audio;
        HoldData_c rec = cmd('Y', 1);
        for (tHD_RemoveDouble mode : { HD_RemoveEqual, HD_KeepPending, HD_Append })
            EXPECT_FALSE(ring.holdEvent(&rec, mode));
        EXPECT_FALSE(ring.remove(&rec));
        EXPECT_FALSE(ring.resetMIDI());
    }
    std::atomic<bool> written { false };
    std::thread ui([&] {
        HoldData_c rec = cmd('Y', 2);
        written.store(ring.holdEvent(&rec, HD_Append));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(written.load());
    ring.release();
    ui.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(argsA(drain(ring)), (std::vector<int> { 2 }));
}

TEST(AudioThreadMark, MarksNestAndStayOnTheirThread)
{
    EXPECT_FALSE(AudioThreadMark_c::isCurrent());
    {
        AudioThreadMark_c outer;
        {
            AudioThreadMark_c inner;
            EXPECT_TRUE(AudioThreadMark_c::isCurrent());
        }
        EXPECT_TRUE(AudioThreadMark_c::isCurrent());
        bool elsewhere = true;
        std::thread([&] { elsewhere = AudioThreadMark_c::isCurrent(); }).join();
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_FALSE(AudioThreadMark_c::isCurrent());
}

} // namespace
