// The plug-in object on its own, without a host: its module registry, the
// part iterator behind cachePara, its sizes and the version number.
#include "framework/Synth.h"

#include "framework/ChunkId.h"
#include "framework/ParaSet.h"
#include "tests/framework/RecordingPart.h"

#ifndef _WIN32
#include "tests/support/ScopedPreferences.h"
#endif

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A product in its smallest form, one program memory per instrument: opens
// as products do, no audio.
class BareSynth : public Synth {
public:
    // The instrument count also sets the instrument memories, one each. By default that is two
    // instruments, 49 visible of 111 table entries, and parameter export on.
    explicit BareSynth(int instruments = 2, int visible = 49, int entries = 111, bool exportParameters = true)
        : Synth(nullptr,
            { .instrumentMemories = instruments,
                .programs = 128,
                .tableEntries = entries,
                .visibleEntries = visible,
                .instruments = instruments,
                .voices = 1,
                .product = "mirandel bare",
                .uniqueIds = "QmV0",
                .version = "1.0.3",
                .exportParameters = exportParameters })
    {
    }
    // A second open returns early. openingCounter is raised only while Synth::open runs, and
    // opened follows whether the base initialized.
    void open() override
    {
        if (opened) {
            return;
        }
        ++openingCounter;
        Synth::open();
        opened = getFlagInitialized();
        openingCounter = 0;
    }
    // With no audio and nothing for initECS to set up, only makeSure keeps a record: the
    // instrument indexes for resetPara checks.
    void initECS() override { }
    void processReplacing(float**, float**, VstInt32) override { }
    void makeSure(int instrument) override { madeSure.push_back(instrument); }

    std::vector<int> madeSure;
};

// A part with a two-column table, one row per set it is asked for.
class TablePart : public RecordingPart {
public:
    TablePart(std::string name_, std::vector<std::string>* log_, int chunkId_)
        : RecordingPart(std::move(name_), log_, chunkId_)
    {
    }
    // Each set asked for gets a two-column row through createParaSet.
    void getParaSetPtr(ParaSet_c** slot, int sets) override { createParaSet(slot, sets, 2); }
};

struct SynthFixture : ::testing::Test {
#ifndef _WIN32
    ScopedPreferences prefs;
#endif
    std::vector<std::string> log;
    // Each test gets a fresh object; SetUp opens it and TearDown closes it.
    std::unique_ptr<BareSynth> synth = std::make_unique<BareSynth>();

    void SetUp() override
    {
        synth->open();
        ASSERT_TRUE(synth->isOpened());
    }
    void TearDown() override
    {
        synth->close();
    }
    // Parts that name their instrument as prepProc does.
    static void belongTo(Part_c* p, int instrument)
    {
        // Preparing a note on an instrument ties the part to that instrument, which the
        // associated-part walk reads.
        p->prepProc(instrument, Note_c(60, 100), false);
    }
};

TEST_F(SynthFixture, OpenRegistersTheFrameworkSettingsBoundAndOrdered)
{
    // Open registers SynGlo and SynGloIns, each a one-part record in the instrument group, with
    // order 0 and bound to this object.
    ASSERT_EQ(synth->getRegModCount(), 2);
    const int ids[] = { SynGlo_c::ChunkId, SynGloIns_c::ChunkId };
    for (int i = 0; i < 2; ++i) {
        const RegMod_t* r = synth->getRegMod(i);
        EXPECT_EQ(r->chunkId, ids[i]);
        EXPECT_EQ(r->count, 1);
        EXPECT_EQ(r->group, RMG_Instrument);
        ASSERT_NE(r->paraSet, nullptr);
        EXPECT_EQ(r->paraSet->getOrder(), 0);
        EXPECT_EQ(r->parts[0]->getSynth(), static_cast<PartHost_i*>(synth.get()));
    }
    EXPECT_EQ(synth->getRegMod(0)->parts[0], synth->getSynGlo());
    // Record 2 is unused: no parts, blank chunk id, order -1. Index RegModMax is past the end and
    // gives null.
    EXPECT_EQ(synth->getRegMod(2)->parts, nullptr);
    EXPECT_EQ(synth->getRegMod(2)->chunkId, RegMod_t::BlankChunkId);
    EXPECT_EQ(synth->getRegMod(2)->order, -1);
    EXPECT_EQ(synth->getRegMod(Synth::RegModMax), nullptr);
}

TEST_F(SynthFixture, RegistryRefusesBadRecordsAndTheOneBeyond1024)
{
    TablePart part("p", &log, chunkIdOf("TP01"));
    int index = 77;
    // The arguments after the part are order and count (registerModul puts the element size
    // first). Each call here is refused: null part, count 0, size 0, count -1, null part. So the
    // index stays 77.
    synth->registerFirstModul(&index, nullptr, 0, 1, RMG_Global, SaveMode_Always);
    synth->registerFirstModul(&index, &part, 0, 0, RMG_Global, SaveMode_Always);
    synth->registerModul(&index, &part, 0, 0, 1, RMG_Global);
    synth->registerModul(&index, &part, sizeof(TablePart), 0, -1, RMG_Global);
    synth->registerModul(&index, nullptr, sizeof(TablePart), 0, 1, RMG_Global);
    EXPECT_EQ(index, 77);
    EXPECT_EQ(synth->getRegModCount(), 2);

    // Two-slot records fill the registry; the last gets index RegModMax - 1.
    while (synth->getRegModCount() < Synth::RegModMax) {
        synth->registerFirstModul(&index, &part, 3, 2, RMG_Global, SaveMode_Never);
    }
    EXPECT_EQ(index, Synth::RegModMax - 1);
    index = 77;
    // Once it is full both calls are refused and leave the index alone.
    synth->registerFirstModul(&index, &part, 3, 1, RMG_Global, SaveMode_Always);
    synth->registerModul(&index, &part, sizeof(TablePart), 3, 1, RMG_Global);
    EXPECT_EQ(index, 77);
    EXPECT_EQ(synth->getRegModCount(), Synth::RegModMax);
    // Closing empties every record.
    synth->close();
    EXPECT_EQ(synth->getRegModCount(), 0);
    EXPECT_EQ(synth->getRegMod(Synth::RegModMax - 1)->parts, nullptr);
    EXPECT_FALSE(synth->isOpened());
}

TEST_F(SynthFixture, RecordsBindTheirPartsWithTheRowsOfTheirGroup)
{
    TablePart lone("lone", &log, chunkIdOf("LONE"));
    TablePart later("later", &log, chunkIdOf("LATR"));
    TablePart global("global", &log, chunkIdOf("GLOB"));
    int first = -1;
    // Order 4 with two slots lands at 2, the first free record after the two framework ones.
    synth->registerFirstModul(&first, &later, 4, 2, RMG_Instrument, SaveMode_WhileActive);
    EXPECT_EQ(first, 2);
    // A record of more than one slot waits for its other parts.
    EXPECT_EQ(later.getSynth(), nullptr);
    EXPECT_EQ(synth->getRegMod(first)->parts[1], nullptr);
    EXPECT_EQ(synth->getRegMod(first)->saveMode, SaveMode_WhileActive);

    // The rate is set before registering, so the part bound afterwards reads 48000.
    synth->setSampleRate(48000.0f);
    int second = -1;
    synth->registerFirstModul(&second, &global, 5, 1, RMG_Global, SaveMode_Always);
    EXPECT_EQ(second, 3);
    ASSERT_NE(global.getParaSet(), nullptr);
    EXPECT_EQ(global.getParaSet()->getOrder(), 5);
    EXPECT_EQ(global.getSampleRate(), 48000.0f);
    EXPECT_EQ(synth->getRegModGroup(global.getParaSet()), RMG_Global);
    // A null table falls back to the instrument group.
    EXPECT_EQ(synth->getRegModGroup(nullptr), RMG_Instrument);

    // An array of equal parts, one record.
    std::vector<std::string> arrayLog;
    std::unique_ptr<TablePart[]> parts(new TablePart[3] { { "a0", &arrayLog, chunkIdOf("ARRY") },
        { "a1", &arrayLog, chunkIdOf("ARRY") }, { "a2", &arrayLog, chunkIdOf("ARRY") } });
    int third = -1;
    // registerModul steps through the array by the given element size, one slot per element.
    synth->registerModul(&third, &parts[0], sizeof(TablePart), 1, 3, RMG_Fx);
    EXPECT_EQ(third, 4);
    const RegMod_t* r = synth->getRegMod(third);
    EXPECT_EQ(r->chunkId, chunkIdOf("ARRY"));
    EXPECT_EQ(r->group, RMG_Fx);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r->parts[i], &parts[i]);
        EXPECT_EQ(parts[i].getSynth(), static_cast<PartHost_i*>(synth.get()));
        EXPECT_EQ(parts[i].getParaSet(), r->paraSet) << i; // they share the first one's table
    }
    (void)lone;
    synth->close();
}

TEST_F(SynthFixture, AssociatedPartsOfAnInstrumentFeedCachePara)
{
    // A record of three parts: two belong to instrument 1, one to instrument 0.
    TablePart a("a", &log, chunkIdOf("ASSC"));
    TablePart b("b", &log, chunkIdOf("ASSC"));
    TablePart c("c", &log, chunkIdOf("ASSC"));
    TablePart other("other", &log, chunkIdOf("OTHR"));
    int index = -1;
    // other takes record 2, so the three-part record gets 3.
    synth->registerFirstModul(&index, &other, 0, 1, RMG_Instrument, SaveMode_Always);
    synth->registerFirstModul(&index, &a, 0, 3, RMG_Instrument, SaveMode_Always);
    ASSERT_EQ(index, 3);
    // Slots 1 and 2 are filled by hand, and initRegModParts binds them as registering would.
    RegMod_t* r = const_cast<RegMod_t*>(synth->getRegMod(index));
    r->parts[1] = &b;
    r->parts[2] = &c;
    synth->initRegModParts(index);
    belongTo(&a, 1);
    belongTo(&b, 0);
    belongTo(&c, 1);
    log.clear();

    // Only a and c, the parts of instrument 1 in a's record, are cached; b belongs to instrument
    // 0. The log shows the reason as its number, then the instrument and value.
    synth->cachePara(CacheReason_t::ParaChanged, 1, &a, 7);
    EXPECT_EQ(log, (std::vector<std::string> { "a:cache(1,1,7)", "c:cache(1,1,7)" }));

    // Found through its second part as well.
    bool first = true;
    int record = -9;
    int next = 0;
    Part_c* out = nullptr;
    ASSERT_TRUE(synth->getAssociatedPart(&first, 0, &b, &out, &record, &next));
    EXPECT_FALSE(first);
    EXPECT_EQ(record, 3);
    EXPECT_EQ(out, &b);
    EXPECT_EQ(next, 2);
    // Slot 2 holds c, of instrument 1, so the walk for instrument 0 ends with next past the
    // record.
    EXPECT_FALSE(synth->getAssociatedPart(&first, 0, &b, &out, &record, &next));
    EXPECT_EQ(next, 3);

    // Nothing for an unknown part, an instrument outside the object or a null output.
    TablePart stranger("stranger", &log, chunkIdOf("STRG"));
    first = true;
    EXPECT_FALSE(synth->getAssociatedPart(&first, 0, &stranger, &out, &record, &next));
    EXPECT_EQ(record, -1);
    // -1 and 2 are outside the object's two instruments.
    for (int instrument : { -1, 2 }) {
        first = true;
        EXPECT_FALSE(synth->getAssociatedPart(&first, instrument, &a, &out, &record, &next));
    }
    first = true;
    EXPECT_FALSE(synth->getAssociatedPart(&first, 1, &a, nullptr, &record, &next));
    first = true;
    EXPECT_FALSE(synth->getAssociatedPart(&first, 1, static_cast<Part_c*>(nullptr), &out, &record, &next));

    // An empty slot ends the walk.
    r->parts[1] = nullptr;
    log.clear();
    synth->cachePara(CacheReason_t::Tempo, 1, &a, 2);
    EXPECT_EQ(log, (std::vector<std::string> { "a:cache(5,1,2)" }));
    r->parts[1] = &b;
    synth->close();
}

TEST_F(SynthFixture, ReopenKeepsTheSettingsTables)
{
    // Reopening keeps the same table pointer and its values.
    ParaSet_c* glo = synth->getRegMod(0)->paraSet;
    synth->getSynGloIns()->setParaVal(0, SynGloIns_c::Program, 5);
    synth->close();
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    EXPECT_EQ(synth->getRegModCount(), 2);
    EXPECT_EQ(synth->getRegMod(0)->paraSet, glo);
    EXPECT_EQ(synth->getSynGloIns()->getParaVal(0, SynGloIns_c::Program), 5);
}

TEST_F(SynthFixture, ResetParaNumbersTheProgramsAndMarksTheFirstEdited)
{
    // resetPara numbers each program by its instrument and sets column 10 only on instrument 0. It
    // then calls makeSure for each instrument in order.
    synth->getSynGloIns()->setParaVal(1, SynGloIns_c::Program, 9);
    synth->resetPara();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(synth->getSynGloIns()->getParaVal(i, SynGloIns_c::Program), i);
        EXPECT_EQ(synth->getSynGloIns()->getParaVal(i, 10), i == 0 ? 1 : 0);
    }
    EXPECT_EQ(synth->madeSure, (std::vector<int> { 0, 1 }));
}

TEST_F(SynthFixture, NonFiniteSampleRatesAreRefused)
{
    // NaN and infinity are ignored, keeping 48000 and its period.
    synth->setSampleRate(48000.0f);
    synth->setSampleRate(std::numeric_limits<float>::quiet_NaN());
    synth->setSampleRate(std::numeric_limits<float>::infinity());
    EXPECT_EQ(synth->getSynthSampleRate(), 48000.0f);
    EXPECT_EQ(synth->getSamplePeriod(), 1.0f / 48000.0f);
    EXPECT_TRUE(synth->isSampleRateKnown());
}

TEST(SynthSizes, ParameterCountAndRefusedSizes)
{
#ifndef _WIN32
    ScopedPreferences prefs;
#endif
    // One instrument exposes its 49 visible entries, two instruments give 3 * 128 - 1, and with
    // export off there are none.
    EXPECT_EQ(BareSynth(1, 49).getAeffect()->numParams, 49);
    EXPECT_EQ(BareSynth(2, 49).getAeffect()->numParams, 3 * 128 - 1);
    EXPECT_EQ(BareSynth(2, 49, 111, false).getAeffect()->numParams, 0);
    // Sizes out of range leave an object that never opens.
    for (auto* s : { new BareSynth(1, 112, 111), new BareSynth(440), new BareSynth(0) }) {
        s->open();
        EXPECT_FALSE(s->isOpened());
        EXPECT_EQ(s->getRegModCount(), 0);
        s->resume();
        s->setSampleRate(48000.0f);
        EXPECT_FALSE(s->isOpened());
        delete s;
    }
    // 439 is the largest instrument count that opens.
    BareSynth largest(439);
    largest.open();
    EXPECT_TRUE(largest.isOpened());
    largest.close();
}

struct VersionCase {
    const char* text;
    int number;
};

class VendorVersion : public ::testing::TestWithParam<VersionCase> { };

TEST_P(VendorVersion, DigitsReadUpToFourPlaces)
{
    EXPECT_EQ(Synth::versionNumber(GetParam().text), GetParam().number);
}

// Non-digits and leading zeros are skipped, at most four digits are read, and the result is padded
// to four places. So "1.0.3" gives 1030, "12.34.5" gives 1234, "0001" gives 1000 and "99999" gives
// 9999.
INSTANTIATE_TEST_SUITE_P(Texts, VendorVersion,
    ::testing::Values(VersionCase { "1.0.3", 1030 }, VersionCase { "2", 2000 },
        VersionCase { "12.34.5", 1234 }, VersionCase { "v1.2 beta", 1200 }, VersionCase { "99999", 9999 },
        VersionCase { "0001", 1000 }, VersionCase { "1.0.0.0.0", 1000 },
        // Without a non-zero digit the number is 0 (and the reading ends).
        VersionCase { "", 0 }, VersionCase { "0.0.0", 0 }, VersionCase { "none", 0 },
        VersionCase { nullptr, 0 }));

} // namespace
