// The MIDI-learn table in the settings store: kept under product + "ECS2",
// read back by a fresh process, and stored tables that are not ours or that
// bind what no controller may bind. Also learning on the audio thread while
// the learn menu is used (run it under ThreadSanitizer).
#ifndef _WIN32

#include "foundation/OsLib.h"
#include "framework/ECS2.h"
#include "framework/ParaSet.h"
#include "tests/framework/FakeLearnHost.h"
#include "tests/support/ScopedPreferences.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace ecs2_store_test {

// The preferences entry for the table: the product name every Table passes, plus the "ECS2"
// suffix. The helpers below read and write it directly.
constexpr const char* BlobKey = "mirandelECS2";

// Builds a learned binding from an empty record. It sets the controller key, entry and instrument,
// with mode 1, and leaves the ranges at the empty record's values.
CCAss_c binding(int key, int entry, int instrument = 0)
{
    CCAss_c a = CCAss_c::empty();
    a.key = key;
    a.editIdx = entry;
    a.insIdx = instrument;
    a.mode = 1;
    return a;
}

// One learn table bound to a FakeLearnHost. host must be declared before ecs: members are built in
// declaration order, and ecs is handed &host in its initializer.
struct Table {
    explicit Table(int instruments = 1)
        : ecs(&host, "mirandel")
    {
        host.instruments = instruments;
        // Fills slot with the table's parameter set, which chunk() reads.
        ecs.getParaSetPtr(&slot);
    }
    // Gives the serialized table. The buffer is sized by getChunkSize and then cut to what
    // getChunk reports, or to empty when it reports zero or less, so two chunks can be compared
    // byte for byte.
    std::vector<uint8_t> chunk()
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(slot->getChunkSize(0)));
        const int n = slot->getChunk(reinterpret_cast<int*>(bytes.data()), static_cast<int>(bytes.size()), 0);
        bytes.resize(static_cast<size_t>(n > 0 ? n : 0));
        return bytes;
    }
    // Lists the keys of used records from record 0 up. The loop stops at the first record getByIdx
    // reports unused, so it shows the whole table only while used records stay packed at the
    // front, as the skip and clear cases expect.
    std::vector<int> keys()
    {
        std::vector<int> out;
        int key = 0;
        for (int r = 0; ecs.getByIdx(r, nullptr, &key, nullptr, nullptr); ++r)
            out.push_back(key);
        return out;
    }
    FakeLearnHost host;
    ParaSet_c* slot = nullptr;
    ECS2_c ecs;
};

class LearnStore : public testing::Test {
protected:
    ScopedPreferences prefs;

    static void freshProcess() { ScopedPreferences::freshProcess(); }
    // True when anything is stored under BlobKey; the value read is discarded.
    static bool stored()
    {
        Qua::String_c out;
        return OsLib_c::recallStringCore(BlobKey, &out);
    }
    // Writes raw bytes as the stored table, then starts a fresh process, so the next Table reads
    // them as a new run would.
    static void storeBlob(const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(OsLib_c::rememberChunk(BlobKey, bytes.data(), static_cast<int>(bytes.size())));
        freshProcess();
    }
};

TEST_F(LearnStore, TableSurvivesAFreshProcess)
{
    std::vector<uint8_t> before;
    {
        Table t;
        t.ecs.Cache2Para(0, binding(20, 5));
        CCAss_c shaped = binding(130, 7);
        shaped.minCC = 10;
        shaped.maxCC = 90;
        shaped.minPar = 0.3f;
        shaped.maxPar = 0.6f;
        shaped.midiCh = 4;
        shaped.curve = -3;
        shaped.group = 2;
        t.ecs.Cache2Para(1, shaped);
        // Group 2 is made active so the stored table must carry it back.
        t.ecs.setParaVal(0, ECS2_c::ActiveGroup, 2);
        t.ecs.setParaVal(0, ECS2_c::Mode, ECS2_c::ModeLearn);
        // Switching to learn mode does not store; the next step shows that leaving for ModeOff
        // does.
        EXPECT_FALSE(stored()) << "learning alone writes nothing";
        t.ecs.setParaVal(0, ECS2_c::Mode, ECS2_c::ModeOff);
        EXPECT_TRUE(stored());
        // Taken after the store, so it is the exact bytes the fresh process must rebuild.
        before = t.chunk();
    }
    freshProcess();
    Table again;
    // A new table does not read the store by itself; recall() has to be called.
    EXPECT_FALSE(again.ecs.wasRecalled());
    ASSERT_TRUE(again.ecs.recall());
    EXPECT_EQ(again.chunk(), before);
    EXPECT_EQ(again.keys(), (std::vector<int> { 20, 130 }));
    EXPECT_EQ(again.ecs.getParaVal(0, ECS2_c::ActiveGroup), 2);
    // The NRPN binding works again: address 1/2, then a data increment.
    int record = -1;
    // Controllers 99 then 98 set the NRPN address 1/2 on channel 4. Neither matches a binding, so
    // requestCC returns false.
    EXPECT_FALSE(again.ecs.requestCC(4, 99, 1, &record, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(again.ecs.requestCC(4, 98, 2, &record, nullptr, nullptr, nullptr, nullptr, nullptr));
    record = -1;
    // Data increment 96 then matches the NRPN binding, which was written to record 1.
    EXPECT_TRUE(again.ecs.requestCC(4, 96, 0, &record, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(record, 1);
    // Controller value 90 is the record's maxCC, so it maps to its maxPar of 0.6.
    EXPECT_NEAR(again.ecs.requestFl01(1, 90), 0.6f, 1e-6f);
    EXPECT_FALSE(again.ecs.isArmed());
}

TEST_F(LearnStore, RecallEndsWithLearningOffAndMissingBlobKeepsTheTable)
{
    Table t;
    t.ecs.Cache2Para(0, binding(20, 5));
    t.ecs.setParaVal(0, ECS2_c::Mode, ECS2_c::ModeLearn);
    // With nothing stored, recall() returns false. It still switches learning off and leaves
    // binding 20 in place.
    EXPECT_FALSE(t.ecs.recall()) << "nothing stored";
    EXPECT_EQ(t.keys(), std::vector<int> { 20 });
    EXPECT_EQ(t.ecs.getParaVal(0, ECS2_c::Mode), ECS2_c::ModeOff);
    EXPECT_FALSE(t.ecs.getParaOn(0, ECS2_c::OnOff));
    EXPECT_FALSE(t.ecs.isArmed());
}

TEST_F(LearnStore, SwitchingOnReadsTheStoreAndOffWritesIt)
{
    {
        Table t;
        t.ecs.Cache2Para(0, binding(33, 5));
        t.ecs.setParaOn(0, ECS2_c::OnOff, true);
        EXPECT_TRUE(t.ecs.isArmed());
        t.ecs.setParaOn(0, ECS2_c::OnOff, false);
    }
    freshProcess();
    Table again;
    // Switching On/Off on reads the store first, and learning stays armed after the read.
    again.ecs.setParaOn(0, ECS2_c::OnOff, true);
    EXPECT_TRUE(again.ecs.wasRecalled());
    EXPECT_TRUE(again.ecs.isArmed()) << "on again after the read";
    EXPECT_EQ(again.keys(), std::vector<int> { 33 });
}

// A stored table is outside data: bindings to an instrument the plug-in
// lacks and to entries never learned are skipped, the rest close up.
TEST_F(LearnStore, StoredBindingsNoControllerMayHaveAreSkipped)
{
    std::vector<uint8_t> blob;
    {
        // With 1025 instruments the writer can hold bindings to instruments 1 and 1024, which a
        // one-instrument reader must refuse.
        Table wide(1025);
        wide.ecs.Cache2Para(0, binding(20, 5));
        wide.ecs.Cache2Para(1, binding(21, 5, 1));
        wide.ecs.Cache2Para(2, binding(22, 5, 1024));
        wide.ecs.Cache2Para(3, binding(23, 51));
        // Entry 51 in either sign is refused on the way in, as the learn cases in ECS2Test refuse
        // it.
        CCAss_c menuNegative = binding(24, 51);
        menuNegative.editIdx = -51;
        wide.ecs.Cache2Para(4, menuNegative);
        wide.ecs.Cache2Para(5, binding(25, 60));
        wide.ecs.Cache2Para(6, binding(26, 6));
        blob = wide.chunk();
    }
    storeBlob(blob);
    Table t;
    // Entry 60 is excluded only for the reader. Record 5 was valid when written and is dropped
    // when read.
    t.host.excludedToo = 60;
    ASSERT_TRUE(t.ecs.recall());
    // Only records 0 and 6 survive. The five skipped records leave no gap, so key 26 moves up to
    // record 1.
    EXPECT_EQ(t.keys(), (std::vector<int> { 20, 26 }));
    // Nothing the skipped records held can be reached any more.
    for (int cc : { 21, 22, 23, 24, 25 }) {
        int record = -1;
        EXPECT_FALSE(t.ecs.requestCC(0, cc, 1, &record, nullptr, nullptr, nullptr, nullptr, nullptr)) << cc;
    }
}

TEST_F(LearnStore, ForeignOrShortBlobsLeaveTheTable)
{
    std::vector<uint8_t> good;
    {
        Table t;
        t.ecs.Cache2Para(0, binding(99, 3));
        good = t.chunk();
    }
    // Four bad blobs, each derived from one good chunk.
    std::vector<uint8_t> foreign = good;
    // Replaces the leading four-byte tag, so the blob no longer reads as this table's.
    std::memcpy(foreign.data(), "SYPS", 4);
    // Half of the bytes; the static_cast<long> gives the iterator offset a signed type.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    // Only eight bytes: the tag and the four bytes after it.
    std::vector<uint8_t> tiny(good.begin(), good.begin() + 8);
    std::vector<uint8_t> hugeSize = good;
    // Writes a size field at offset 4 that is far larger than the blob.
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(hugeSize.data() + 4, &huge, 4);
    for (const auto& blob : { foreign, truncated, tiny, hugeSize }) {
        storeBlob(blob);
        Table t;
        t.ecs.Cache2Para(0, binding(20, 5));
        // After each failed recall the table must match these bytes, binding 20 included.
        const std::vector<uint8_t> before = t.chunk();
        EXPECT_FALSE(t.ecs.recall());
        EXPECT_EQ(t.chunk(), before);
    }
}

TEST_F(LearnStore, ClearAllAndTheFactoryTableAreStored)
{
    {
        Table t;
        t.ecs.Cache2Para(0, binding(20, 5));
        // ModeOff stores the table holding binding 20.
        t.ecs.setParaVal(0, ECS2_c::Mode, ECS2_c::ModeOff);
    }
    freshProcess();
    {
        Table t;
        ASSERT_TRUE(t.ecs.recall());
        // ClearAll goes ahead with the host's default answer, and the emptied table is stored.
        t.ecs.setParaVal(0, ECS2_c::Mode, ECS2_c::ModeClearAll);
    }
    freshProcess();
    Table t;
    t.ecs.Cache2Para(0, binding(40, 5));
    // Binding 40 is replaced by the stored empty table. recall returning true with no keys shows
    // the empty table was stored.
    ASSERT_TRUE(t.ecs.recall());
    EXPECT_TRUE(t.keys().empty());
}

// The audio thread learns, matches and sends while the user-interface
// thread touches controls, switches modes, clears and stores.
TEST_F(LearnStore, LearningOnTheAudioThreadWhileTheMenuIsUsed)
{
    Table t(2);
    // Confirms every ClearAll question the user-interface thread raises.
    t.host.answer = true;
    std::atomic<bool> done { false };
    std::thread audio([&] {
        // Runs at least 2000 rounds and then until the user-interface thread is done. The cap of
        // 200000 rounds keeps a stuck flag from hanging the test.
        for (int i = 0; !done.load() || i < 2000; ++i) {
            const int cc = 20 + i % 7;
            // Controllers 20 to 26 on channels 0 to 2, plus 96 to 99 on channel 0, drive learning,
            // NRPN state and matching at once.
            t.ecs.processCC(i % 3, cc, i % 128);
            t.ecs.processCC(0, 96 + i % 4, i % 128);
            t.ecs.CCsetParameter(i % 3, cc, i % 128);
            t.ecs.CCsetParameter(0, 96, 64);
            // Sends for entries 0 to 9 one at a time, and on every 50th round for every binding.
            t.ecs.sendParameterCC(0, i % 10);
            if (i % 50 == 0)
                t.ecs.sendParameterCC();
            if (i > 200000)
                break;
        }
    });
    for (int i = 0; i < 300; ++i) {
        t.ecs.setParaVal(0, ECS2_c::Mode, ECS2_c::ModeLearn);
        // Learn targets stay within instruments 0 to 1 and entries 0 to 9, which bounds what the
        // final loop accepts.
        t.ecs.setEditIdx(i % 2, i % 10);
        std::this_thread::yield();
        t.ecs.setParaVal(0, ECS2_c::ActiveGroup, 1 + i % 3);
        t.ecs.setParaVal(0, ECS2_c::Mode, ECS2_c::ModeClear);
        t.ecs.setEditIdx(0, (i + 3) % 10);
        if (i % 30 == 0)
            t.ecs.setParaVal(0, ECS2_c::Mode, ECS2_c::ModeClearAll);
        if (i % 20 == 0)
            t.ecs.setParaVal(0, ECS2_c::Mode, ECS2_c::ModeOff);
    }
    done = true;
    audio.join();
    // Whatever happened, every binding is one a controller may have.
    int instrument = 0, entry = 0;
    // getByIdx stops at the first unused record, so this checks the packed front of the table.
    for (int r = 0; t.ecs.getByIdx(r, nullptr, nullptr, &instrument, &entry); ++r) {
        EXPECT_LT(instrument, 2);
        EXPECT_LT(entry, 10);
    }
}

} // namespace ecs2_store_test

#endif
