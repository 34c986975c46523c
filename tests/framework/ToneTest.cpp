/*
 * Tests Tone_c, the per-voice modulation matrix, and the state it takes at note start, against a
 * fake host and instrument. MatrixPart supplies a parameter table with source, amount and
 * destination columns per slot. TestTone binds to the host and the part, defining its sources,
 * destinations and the amount destinations. compile runs precalcModulation, which sorts each
 * active slot into a list by kind (add, multiply or scaled; pre or per tick; marked). A voice is
 * bound, a note is started with prepProc so it has a row, and only then compiled. After that,
 * premodulate applies the pre lists once per pass and each modulate applies the per-tick lists.
 */
#include "FakeToneHost.h"

#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "framework/Tone.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace tone_test {

constexpr int MatrixId = 0x4d545258; // 'MTRX'

// The module whose table holds the matrix slots: a source, an amount and a
// destination column per slot. The value ranges are wider than any voice's
// so that tests can store what a hostile program might.
class MatrixPart : public Part_c {
public:
    // The columns are laid out as two front columns, then sources 2..9, amounts 10..17 and
    // destinations 18..25, so Columns is 26.
    static constexpr int Slots = 8;
    static constexpr int ColSource = 2; // columns in front, as a module has
    static constexpr int ColAmount = ColSource + Slots;
    static constexpr int ColDest = ColAmount + Slots;
    static constexpr int Columns = ColDest + Slots;

    // sets is the number of table rows; a voice whose index has no row gets no routings. Sources
    // and destinations default to -1, so every slot starts off.
    explicit MatrixPart(int sets = 2)
    {
        createParaSet(&table, sets, Columns);
        Parameter_c* row = rowToDefine();
        row[0].createNum("Front", "", 0.0f, 0, 10, 0, 0, 0);
        row[1].createNum("Front", "", 0.0f, 0, 10, 0, 0, 0);
        for (int i = 0; i < Slots; ++i) {
            row[ColSource + i].createNum("Source", "", 0.0f, -1, 1000, 0, -1, 0);
            row[ColAmount + i].createNum("Amount", "", 0.0f, -100, 100, 0, 0, 0);
            row[ColDest + i].createNum("Dest", "", 0.0f, -1, 1000, 0, -1, 0);
        }
        paraSet->spreadPara();
    }
    ~MatrixPart() override { }
    int getChunkId() override { return MatrixId; }

    // Leaves the amount column alone. The tests set amounts through TestTone::amount, the voice's
    // own amount cells.
    void route(int set, int slot, int source, int dest)
    {
        setParaVal(set, ColSource + slot, source);
        setParaVal(set, ColDest + slot, dest);
    }

    ParaSet_c* table = nullptr;
};

// A voice as an effect defines one: four sources, two of them constant
// during a rendering pass, and destinations of every kind in a live block
// that each tick starts again from.
class TestTone : public Tone_c {
public:
    // The Pre sources are defined as constant within a pass; the Tick sources are read at every
    // tick. Bi and Uni select bipolar or unipolar.
    enum Source { PreBi, PreUni, TickBi, TickUni, SourceCount };
    enum Dest { AddA, MulA, MulB, AddB, MarkedAdd, MarkedMul, DestCount };
    // Amounts 0..2 are destinations too.
    static constexpr int AmountBase = 20;
    static constexpr int AmountDests = 3;
    // A destination index that bind never defines.
    static constexpr int UndefinedDest = 100;

    // With scaled false there are no scaled lists, and a unipolar source into a multiply
    // destination lands in PostMultiply instead.
    explicit TestTone(bool scaled = true)
        : Tone_c(scaled)
    {
    }

    bool bind(ToneHost_i* host_, Part_c* part)
    {
        // Registers live as the block that is modulated and save as its copy. It also registers
        // AmountDests*4 bytes, so amounts 0..2 are restored each tick like the destinations.
        create(host_, part, 0, save, live, static_cast<int>(sizeof live), AmountDests * 4);
        // create leaves host null when it refuses its arguments, as the creation cases show.
        if (host == nullptr)
            return false;
        // The flags are pre, uni and sub, in that order, as the CC source test reads them back.
        defineModSource(PreBi, &src[PreBi], true, false, false);
        defineModSource(PreUni, &src[PreUni], true, true, false);
        defineModSource(TickBi, &src[TickBi], false, false, false);
        defineModSource(TickUni, &src[TickUni], false, true, false);
        // The flags are add and marked. The Marked destinations go into lists that are built but
        // never applied.
        defineModDest(AddA, &live[AddA], true, false);
        defineModDest(MulA, &live[MulA], false, false);
        defineModDest(MulB, &live[MulB], false, false);
        defineModDest(AddB, &live[AddB], true, false);
        defineModDest(MarkedAdd, &live[MarkedAdd], true, true);
        defineModDest(MarkedMul, &live[MarkedMul], false, true);
        for (int j = 0; j < AmountDests; ++j)
            defineModDest(AmountBase + j, getModAmountPtr(j), true, false);
        return true;
    }
    void compile(Part_c* part, int slots = MatrixPart::Slots, int amountDests = AmountDests)
    {
        precalcModulation(part, MatrixPart::ColSource, MatrixPart::ColAmount, MatrixPart::ColDest, AmountBase,
            slots, amountDests);
    }
    // Where the list holds slot i's amount, or -1.
    int indexOfSlot(ToneList_t which, int slot) const
    {
        const ToneModList_t& l = getModList(which);
        for (int k = 0; k < getModListLength(which); ++k)
            if (l.amount[k] == &modAmount[slot])
                return k;
        return -1;
    }
    // The list holding slot i, or -1.
    int listOfSlot(int slot) const
    {
        // A slot in no list gives -1; if it were in several lists, the last one would win.
        int found = -1;
        for (int w = 0; w < ListCount; ++w)
            if (indexOfSlot(static_cast<ToneList_t>(w), slot) >= 0)
                found = w;
        return found;
    }
    // The voice's own amount cell, the one the lists scale by, not the table column.
    float& amount(int i) { return modAmount[i]; }

    float keyBiV() const { return keyBi; }
    float keyCurveV() const { return keyCurve; }
    float keyOctV() const { return keyOct; }
    float velUniV() const { return velUni; }
    float velBiV() const { return velBi; }
    float rndUniV() const { return rndUni; }
    float rndBiV() const { return rndBi; }
    float bendUpV() const { return bendUp; }
    float bendDownV() const { return bendDown; }
    float alternateV() const { return alternate; }
    float atSmoothV() const { return atSmooth; }
    float atSmoothSubV() const { return atSmoothSub; }
    float* sourcePtr(int s) const { return modSource[s]; }
    bool sourcePre(int s) const { return srcIsPre[s]; }
    const float* oneCell() const { return &one; }
    const float* atSmoothCell() const { return &atSmooth; }
    const float* atSmoothSubCell() const { return &atSmoothSub; }
    float zeroValue() const { return zero; }
    void setTick(int t) { tick = t; }

    float src[SourceCount] = {};
    float live[DestCount] = {};
    float save[DestCount] = {};
};

class ToneMatrix : public testing::Test {
protected:
    FakeToneInstrument instrument;
    FakeToneHost host;
    MatrixPart part;
    TestTone tone;

    void SetUp() override
    {
        host.instrument = &instrument;
        ASSERT_TRUE(tone.bind(&host, &part));
        // The note start sets voice index 0, which picks row 0 of the table for compile.
        tone.prepProc(0, NoteC_c(60, 100, 0), false, false);
    }
    // A rendering pass starting from base values, then one tick.
    void passAndTick(float base)
    {
        // Every destination is reset to the base first, so each case starts from a known value.
        for (float& v : tone.live)
            v = base;
        tone.premodulate();
        tone.modulate();
    }
};

// A fresh tone points every destination at a sink and every source at a cell holding one. Indices
// outside the ranges give null.
TEST(Tone, StartsWithEveryDestinationOnTheSinkAndEverySourceAtOne)
{
    TestTone t;
    for (int d = 0; d < Tone_c::MaxDests; ++d)
        EXPECT_TRUE(t.isDummyDest(t.getModDestOffer(0, d))) << d;
    for (int s = 0; s < Tone_c::MaxSources; ++s)
        EXPECT_EQ(t.sourcePtr(s), t.oneCell()) << s;
    EXPECT_EQ(t.getModDestOffer(0, -1), nullptr);
    EXPECT_EQ(t.getModDestOffer(0, Tone_c::MaxDests), nullptr);
    // Index 24 is out of range, matching the largest amount block create accepts: 96 bytes, that
    // is 24 floats.
    EXPECT_EQ(t.getModAmountPtr(24), nullptr);
    EXPECT_EQ(t.getModAmountPtr(-1), nullptr);
    EXPECT_EQ(t.getVoiceIdx(), -1);
    EXPECT_EQ(t.getNote().note, -1);
    EXPECT_EQ(t.getNote().channel, -1);
    // The default coefficient equals the lower limit that very high rates are held to.
    EXPECT_FLOAT_EQ(t.getAtCoef(), 0.0025f);
    EXPECT_FLOAT_EQ(t.bendUpV(), -1.0f);
}

// Each definition here is outside the ranges or has no value, so sources 3 and 7 keep their
// defaults.
TEST(Tone, DefinitionsOutsideTheRangesOrWithoutValueAreIgnored)
{
    TestTone t;
    float v = 0.5f;
    t.defineModSource(-1, &v, true, true, true);
    t.defineModSource(Tone_c::MaxSources, &v, true, true, true);
    t.defineModSource(3, nullptr, true, true, true);
    t.defineModDest(-1, &v, true, true);
    t.defineModDest(Tone_c::MaxDests, &v, true, true);
    t.defineModDest(7, nullptr, true, true);
    EXPECT_EQ(t.sourcePtr(3), t.oneCell());
    EXPECT_FALSE(t.getModSourceIsUni(3));
    EXPECT_TRUE(t.isDummyDest(t.getModDestOffer(0, 7)));
    EXPECT_FALSE(t.getModDestIsAdd(7));
    EXPECT_FALSE(t.getModSourceIsUni(-1));
    EXPECT_FALSE(t.getModSourceIsSub(Tone_c::MaxSources));
    EXPECT_FALSE(t.getModDestIsAdd(Tone_c::MaxDests));
}

struct RateCase {
    float rate;
    float coef;
};

class ToneRate : public testing::TestWithParam<RateCase> { };

TEST_P(ToneRate, AftertouchSmoothingFollowsTheRateWithinItsLimits)
{
    TestTone t;
    t.setSampleRate(GetParam().rate);
    EXPECT_NEAR(t.getAtCoef(), GetParam().coef, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Rates, ToneRate,
    testing::Values(RateCase { 44100.0f, 0.031746f }, RateCase { 500.0f, 0.25f }, RateCase { 1e6f, 0.0025f },
        RateCase { 0.0f, 0.25f }, RateCase { -44100.0f, 0.0025f }, RateCase { std::nanf(""), 0.0025f }));

struct CreateCase {
    const char* name;
    bool host;
    bool part;
    bool blocks;
    int liveBytes;
    int amountBytes;
    bool bound;
};

class ToneCreate : public testing::TestWithParam<CreateCase> { };

TEST_P(ToneCreate, RefusesWhatCouldMakeATickCopyOutOfBounds)
{
    const CreateCase& c = GetParam();
    FakeToneHost host;
    MatrixPart part;
    TestTone t;
    // Two blocks of 4 floats, 16 bytes each, so a live size of 16 fits.
    float a[4] = {}, b[4] = {};
    t.create(c.host ? &host : nullptr, c.part ? &part : nullptr, 0, c.blocks ? a : nullptr,
        c.blocks ? b : nullptr, c.liveBytes, c.amountBytes);
    // A bound voice starts notes; an unbound one ignores them.
    t.prepProc(0, NoteC_c(60, 100, 0), false, false);
    EXPECT_EQ(t.getVoiceIdx(), c.bound ? 0 : -1);
}

// A live size needs blocks to copy between. Negative sizes are refused, and so is an amount block
// beyond 24 floats (96 bytes).
INSTANTIATE_TEST_SUITE_P(Cases, ToneCreate,
    testing::Values(CreateCase { "Bound", true, true, true, 16, 12, true },
        CreateCase { "NoBlocksNeeded", true, true, false, 0, 0, true },
        CreateCase { "NoHost", false, true, true, 16, 12, false },
        CreateCase { "NoPart", true, false, true, 16, 12, false },
        CreateCase { "LiveWithoutBlocks", true, true, false, 16, 0, false },
        CreateCase { "NegativeLive", true, true, true, -4, 0, false },
        CreateCase { "NegativeAmounts", true, true, true, 16, -4, false },
        CreateCase { "MoreAmountsThanThereAre", true, true, true, 16, 100, false },
        CreateCase { "AllAmounts", true, true, true, 16, 96, true }),
    [](const testing::TestParamInfo<CreateCase>& i) { return std::string(i.param.name); });

// One slot, one pass and one tick: the arithmetic of each list kind.
struct ArithmeticCase {
    const char* name;
    int source;
    float sourceValue;
    float amount;
    int dest;
    float base;
    float expected;
    ToneList_t list;
};

class ToneArithmetic : public ToneMatrix, public testing::WithParamInterface<ArithmeticCase> { };

TEST_P(ToneArithmetic, OneSlotChangesItsDestinationAsItsListDoes)
{
    const ArithmeticCase& c = GetParam();
    part.route(0, 0, c.source, c.dest);
    tone.src[c.source] = c.sourceValue;
    tone.amount(0) = c.amount;
    tone.compile(&part);
    EXPECT_EQ(tone.listOfSlot(0), static_cast<int>(c.list));
    passAndTick(c.base);
    EXPECT_NEAR(tone.live[c.dest], c.expected, 1e-6f);
}

// For example, add: 0.25 + 0.5 × 2 = 1.25. Multiply: 0.8 × (1 + (-1) × 1) = 0, and 0.4 × (1 + 0.5)
// = 0.6. The scaled cases fit base × (1 - a × (1 - s)) for a positive amount a and base × (1 + a ×
// s) for a negative one.
INSTANTIATE_TEST_SUITE_P(Lists, ToneArithmetic,
    testing::Values(ArithmeticCase { "AddHalfTimesTwo", TestTone::PreBi, 0.5f, 2.0f, TestTone::AddA, 0.25f,
                        1.25f, ToneList_t::PreAdd },
        ArithmeticCase {
            "AddPerTick", TestTone::TickBi, -0.5f, 0.5f, TestTone::AddB, 0.0f, -0.25f, ToneList_t::PostAdd },
        ArithmeticCase { "MultiplyByNothing", TestTone::PreBi, -1.0f, 1.0f, TestTone::MulA, 0.8f, 0.0f,
            ToneList_t::PreMultiply },
        ArithmeticCase { "MultiplyPerTick", TestTone::TickBi, 0.5f, 1.0f, TestTone::MulB, 0.4f, 0.6f,
            ToneList_t::PostMultiply },
        ArithmeticCase { "ScaledLowSourcePositiveAmount", TestTone::PreUni, 0.0f, 0.25f, TestTone::MulA, 1.0f,
            0.75f, ToneList_t::PreScaled },
        ArithmeticCase { "ScaledHighSourceNegativeAmount", TestTone::TickUni, 1.0f, -0.25f, TestTone::MulB,
            1.0f, 0.75f, ToneList_t::PostScaled },
        ArithmeticCase { "ScaledHighSourcePositiveAmountKeeps", TestTone::TickUni, 1.0f, 0.25f,
            TestTone::MulB, 0.5f, 0.5f, ToneList_t::PostScaled },
        ArithmeticCase { "UniSourceIntoAddIsPlainAdd", TestTone::TickUni, 0.5f, 0.5f, TestTone::AddA, 0.0f,
            0.25f, ToneList_t::PostAdd },
        // Marked lists are built and never applied.
        ArithmeticCase { "MarkedAddUntouched", TestTone::PreBi, 1.0f, 1.0f, TestTone::MarkedAdd, 0.3f, 0.3f,
            ToneList_t::MarkedAdd },
        ArithmeticCase { "MarkedMultiplyUntouched", TestTone::PreBi, 1.0f, 1.0f, TestTone::MarkedMul, 0.3f,
            0.3f, ToneList_t::MarkedMultiply },
        ArithmeticCase { "MarkedScaledUntouched", TestTone::TickUni, 0.0f, 1.0f, TestTone::MarkedMul, 0.3f,
            0.3f, ToneList_t::MarkedScaled }),
    [](const testing::TestParamInfo<ArithmeticCase>& i) { return std::string(i.param.name); });

TEST(Tone, WithoutScaledListsAUniSourceMultiplies)
{
    FakeToneInstrument ins;
    FakeToneHost host;
    host.instrument = &ins;
    MatrixPart part;
    TestTone t(false);
    ASSERT_TRUE(t.bind(&host, &part));
    t.prepProc(0, NoteC_c(60, 100, 0), false, false);
    part.route(0, 0, TestTone::TickUni, TestTone::MulA);
    t.src[TestTone::TickUni] = 0.0f;
    t.amount(0) = 0.25f;
    t.compile(&part);
    // TickUni is 0 and the amount 0.25, so MulA gets 1 × (1 + 0 × 0.25) and stays 1.
    EXPECT_EQ(t.listOfSlot(0), static_cast<int>(ToneList_t::PostMultiply));
    t.live[TestTone::MulA] = 1.0f;
    t.premodulate();
    t.modulate();
    EXPECT_FLOAT_EQ(t.live[TestTone::MulA], 1.0f);
}

TEST_F(ToneMatrix, SlotsSwitchedOffAreInNoList)
{
    // A source or a destination of -1 switches the slot off.
    part.route(0, 0, -1, TestTone::AddA);
    part.route(0, 1, TestTone::PreBi, -1);
    part.route(0, 2, TestTone::PreBi, TestTone::AddB);
    tone.compile(&part);
    EXPECT_EQ(tone.listOfSlot(0), -1);
    EXPECT_EQ(tone.listOfSlot(1), -1);
    EXPECT_EQ(tone.listOfSlot(2), static_cast<int>(ToneList_t::PreAdd));
    int entries = 0;
    for (int w = 0; w < Tone_c::ListCount; ++w)
        entries += tone.getModListLength(static_cast<ToneList_t>(w));
    EXPECT_EQ(entries, 1);
}

TEST_F(ToneMatrix, ASlotModulatingAnAmountRunsBeforeTheSlotItScales)
{
    // Slot 1 changes slot 0's amount every tick; slot 0 must see the change
    // in the same tick, so it follows slot 1 although it comes first.
    part.route(0, 0, TestTone::TickBi, TestTone::AddA);
    part.route(0, 1, TestTone::TickUni, TestTone::AmountBase + 0);
    tone.compile(&part);
    ASSERT_EQ(tone.listOfSlot(0), static_cast<int>(ToneList_t::PostAdd));
    ASSERT_EQ(tone.listOfSlot(1), static_cast<int>(ToneList_t::PostAdd));
    EXPECT_LT(tone.indexOfSlot(ToneList_t::PostAdd, 1), tone.indexOfSlot(ToneList_t::PostAdd, 0));

    tone.src[TestTone::TickBi] = 0.5f;
    tone.src[TestTone::TickUni] = 1.0f;
    tone.amount(0) = 0.2f;
    tone.amount(1) = 0.6f;
    passAndTick(0.0f);
    // Slot 1 first raises amount 0 to 0.2 + 1 × 0.6 = 0.8, then slot 0 adds 0.5 × 0.8 = 0.4.
    EXPECT_NEAR(tone.live[TestTone::AddA], 0.5f * (0.2f + 1.0f * 0.6f), 1e-6f);
    // The next tick starts again from the saved amount: nothing piles up.
    tone.src[TestTone::TickUni] = 0.5f;
    tone.modulate();
    EXPECT_NEAR(tone.live[TestTone::AddA], 0.5f * (0.2f + 0.5f * 0.6f), 1e-6f);
    // The cell shows this tick's value, 0.5, but the next tick starts from the saved 0.2 again.
    EXPECT_NEAR(tone.amount(0), 0.2f + 0.5f * 0.6f, 1e-6f);
}

TEST_F(ToneMatrix, AChainOfAmountsRunsFromTheTopLevelDown)
{
    // 3 -> amount of 2 -> amount of 1 -> amount of 0 -> destination:
    // levels 3, 2, 1, 0 (capped at amountDests + 1 = 4).
    part.route(0, 0, TestTone::TickBi, TestTone::AddA);
    part.route(0, 1, TestTone::TickBi, TestTone::AmountBase + 0);
    part.route(0, 2, TestTone::TickBi, TestTone::AmountBase + 1);
    part.route(0, 3, TestTone::TickBi, TestTone::AmountBase + 2);
    // Each slot must run before the one whose amount it moves, so the list order is the reverse of
    // the slot numbers.
    tone.compile(&part);
    const ToneList_t l = ToneList_t::PostAdd;
    EXPECT_EQ(tone.indexOfSlot(l, 3), 0);
    EXPECT_EQ(tone.indexOfSlot(l, 2), 1);
    EXPECT_EQ(tone.indexOfSlot(l, 1), 2);
    EXPECT_EQ(tone.indexOfSlot(l, 0), 3);

    tone.src[TestTone::TickBi] = 1.0f;
    tone.amount(3) = 1.0f;
    passAndTick(0.0f);
    // a2 = 1, a1 = 1, a0 = 1, then the destination gets 1.
    EXPECT_FLOAT_EQ(tone.live[TestTone::AddA], 1.0f);
}

TEST_F(ToneMatrix, SlotsModulatingEachOthersAmountsStillCompile)
{
    // A ring 0 -> 1 -> 2 -> 0 of constant sources: the levels stop at their
    // cap, and the pre test, running out of depth, settles on per tick,
    // which is right whatever the ring does.
    part.route(0, 0, TestTone::PreBi, TestTone::AmountBase + 1);
    part.route(0, 1, TestTone::PreBi, TestTone::AmountBase + 2);
    part.route(0, 2, TestTone::PreBi, TestTone::AmountBase + 0);
    part.route(0, 3, TestTone::PreBi, TestTone::AddA);
    tone.compile(&part);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tone.listOfSlot(i), static_cast<int>(ToneList_t::PostAdd)) << i;
    EXPECT_EQ(tone.listOfSlot(3), static_cast<int>(ToneList_t::PreAdd));
    // Slot 0 is part of the ring, so it cannot be shown to be constant during a pass.
    EXPECT_FALSE(tone.isModSourcePre(&part, 0, MatrixPart::ColSource, MatrixPart::ColDest, MatrixPart::Slots,
        TestTone::AmountBase, 0, TestTone::AmountDests));

    // A slot on its own amount is no modulator of itself.
    part.route(0, 0, TestTone::PreBi, TestTone::AmountBase + 0);
    part.route(0, 1, -1, -1);
    part.route(0, 2, -1, -1);
    tone.compile(&part);
    // A slot that only feeds its own amount still counts as pre.
    EXPECT_EQ(tone.listOfSlot(0), static_cast<int>(ToneList_t::PreAdd));
}

struct PreCase {
    const char* name;
    int modulators[2]; // sources of slots 1 and 2, both on slot 0's amount; -1 = off
    ToneList_t slot0;
};

class TonePre : public ToneMatrix, public testing::WithParamInterface<PreCase> { };

TEST_P(TonePre, ASlotRunsOncePerPassOnlyWhenNothingMovesItsAmountDuringThePass)
{
    const PreCase& c = GetParam();
    part.route(0, 0, TestTone::PreBi, TestTone::AddA);
    // A modulator of -1 switches that slot off entirely.
    part.route(0, 1, c.modulators[0], c.modulators[0] < 0 ? -1 : TestTone::AmountBase);
    part.route(0, 2, c.modulators[1], c.modulators[1] < 0 ? -1 : TestTone::AmountBase);
    tone.compile(&part);
    EXPECT_EQ(tone.listOfSlot(0), static_cast<int>(c.slot0));
}

// Any per-tick modulator of slot 0's amount, in either order, moves slot 0 to per tick.
INSTANTIATE_TEST_SUITE_P(Cases, TonePre,
    testing::Values(PreCase { "Alone", { -1, -1 }, ToneList_t::PreAdd },
        PreCase { "ByAPreSource", { TestTone::PreUni, -1 }, ToneList_t::PreAdd },
        PreCase { "ByATickSource", { TestTone::TickUni, -1 }, ToneList_t::PostAdd },
        PreCase { "TickThenPre", { TestTone::TickUni, TestTone::PreUni }, ToneList_t::PostAdd },
        PreCase { "PreThenTick", { TestTone::PreUni, TestTone::TickUni }, ToneList_t::PostAdd }),
    [](const testing::TestParamInfo<PreCase>& i) { return std::string(i.param.name); });

TEST_F(ToneMatrix, PreRoutingsApplyOncePerPassAndTickRoutingsAtEveryTick)
{
    part.route(0, 0, TestTone::PreBi, TestTone::AddA);
    part.route(0, 1, TestTone::TickBi, TestTone::AddB);
    tone.amount(0) = 1.0f;
    tone.amount(1) = 1.0f;
    tone.compile(&part);
    tone.src[TestTone::PreBi] = 0.25f;
    tone.src[TestTone::TickBi] = 0.5f;
    passAndTick(0.0f);
    EXPECT_FLOAT_EQ(tone.live[TestTone::AddA], 0.25f);
    EXPECT_FLOAT_EQ(tone.live[TestTone::AddB], 0.5f);

    // Within the pass only the per-tick routing follows its source.
    tone.src[TestTone::PreBi] = 0.75f;
    tone.src[TestTone::TickBi] = -0.5f;
    for (int i = 0; i < 3; ++i)
        tone.modulate();
    // AddA keeps the pass's 0.25 although PreBi changed, and AddB follows TickBi without adding
    // up.
    EXPECT_FLOAT_EQ(tone.live[TestTone::AddA], 0.25f);
    EXPECT_FLOAT_EQ(tone.live[TestTone::AddB], -0.5f);

    // A new pass takes the pre source's new value.
    passAndTick(0.0f);
    EXPECT_FLOAT_EQ(tone.live[TestTone::AddA], 0.75f);
}

TEST_F(ToneMatrix, APreSlotOnAnAmountCountsOnceAndSurvivesEveryTick)
{
    // Slot 1 (pre) raises slot 0's amount once per pass; slot 0 runs per tick.
    part.route(0, 0, TestTone::TickBi, TestTone::AddA);
    part.route(0, 1, TestTone::PreUni, TestTone::AmountBase + 0);
    tone.compile(&part);
    EXPECT_EQ(tone.listOfSlot(1), static_cast<int>(ToneList_t::PreAdd));
    EXPECT_EQ(tone.listOfSlot(0), static_cast<int>(ToneList_t::PostAdd));
    tone.src[TestTone::TickBi] = 1.0f;
    tone.src[TestTone::PreUni] = 1.0f;
    tone.amount(0) = 0.1f;
    tone.amount(1) = 0.4f;
    passAndTick(0.0f);
    tone.modulate();
    tone.modulate();
    // The result is 1 × (0.1 + 1 × 0.4) = 0.5 even after two more ticks: the pre addition to the
    // amount is kept once, neither lost nor added again.
    EXPECT_NEAR(tone.live[TestTone::AddA], 0.5f, 1e-6f);
}

struct HostileCase {
    const char* name;
    int source;
    int dest;
};

class ToneHostile : public ToneMatrix, public testing::WithParamInterface<HostileCase> { };

TEST_P(ToneHostile, DestinationsNobodyDefinedAreNeverWritten)
{
    const HostileCase& c = GetParam();
    for (int i = 0; i < MatrixPart::Slots; ++i)
        part.route(0, i, c.source, c.dest);
    for (int i = 0; i < Tone_c::MaxAmounts; ++i)
        tone.amount(i) = 1.0f;
    // Slot and amount counts of 1000 go far past the table and the amount cells.
    tone.compile(&part, 1000, 1000);
    for (int w = 0; w < Tone_c::ListCount; ++w)
        EXPECT_EQ(tone.getModListLength(static_cast<ToneList_t>(w)), 0) << w;
    for (int k = 0; k < 100; ++k)
        passAndTick(0.5f);
    // The sink that undefined destinations point at must still read zero.
    EXPECT_EQ(tone.zeroValue(), 0.0f);
    for (float v : tone.live)
        EXPECT_EQ(v, 0.5f);
}

// Destination MaxDests - 1 is within the range but never defined, so it acts like the undefined
// one.
INSTANTIATE_TEST_SUITE_P(Cases, ToneHostile,
    testing::Values(HostileCase { "Undefined", TestTone::PreBi, TestTone::UndefinedDest },
        HostileCase { "LastOfTheRange", TestTone::TickBi, Tone_c::MaxDests - 1 },
        HostileCase { "BeyondTheRange", TestTone::PreBi, 1000 },
        HostileCase { "SourceBeyondTheRange", 1000, 1000 }),
    [](const testing::TestParamInfo<HostileCase>& i) { return std::string(i.param.name); });

TEST_F(ToneMatrix, ASourceBeyondTheRangeReadsTheLastSource)
{
    float last = 0.5f;
    tone.defineModSource(Tone_c::MaxSources - 1, &last, false, false, false);
    part.route(0, 0, 1000, TestTone::AddA);
    tone.amount(0) = 1.0f;
    tone.compile(&part);
    passAndTick(0.0f);
    // Source 1000 reads the last source, which holds 0.5.
    EXPECT_FLOAT_EQ(tone.live[TestTone::AddA], 0.5f);
}

TEST_F(ToneMatrix, SlotsBeyondTheTableOrWithoutARowAreOff)
{
    // Slots reaching past the table's columns read as off.
    part.route(0, MatrixPart::Slots - 1, TestTone::PreBi, TestTone::AddA);
    // With MaxSlots, the slots past 8 would read columns beyond the table; only slot 7's routing
    // enters a list.
    tone.compile(&part, Tone_c::MaxSlots, TestTone::AmountDests);
    EXPECT_EQ(tone.getModListLength(ToneList_t::PreAdd), 1);

    // Without a row for the voice nothing changes.
    TestTone far;
    MatrixPart small(1);
    ASSERT_TRUE(far.bind(&host, &small));
    // Voice 3 has no row in a one-row table, so compile finds nothing and the pre test answers
    // false.
    far.prepProc(3, NoteC_c(60, 100, 0), false, false);
    small.route(0, 0, TestTone::PreBi, TestTone::AddA);
    far.compile(&small);
    EXPECT_EQ(far.getModListLength(ToneList_t::PreAdd), 0);
    EXPECT_FALSE(far.isModSourcePre(
        &small, 0, MatrixPart::ColSource, MatrixPart::ColDest, 1, TestTone::AmountBase, 0, 1));
}

TEST_F(ToneMatrix, RecompilingDropsRoutingsThatWereSwitchedOff)
{
    part.route(0, 0, TestTone::PreBi, TestTone::AddA);
    part.route(0, 1, TestTone::PreBi, TestTone::AddB);
    tone.compile(&part);
    EXPECT_EQ(tone.getModListLength(ToneList_t::PreAdd), 2);
    part.route(0, 0, -1, TestTone::AddA);
    tone.compile(&part);
    EXPECT_EQ(tone.getModListLength(ToneList_t::PreAdd), 1);
    // Slot 1 moves up to the front once slot 0 is dropped.
    EXPECT_EQ(tone.indexOfSlot(ToneList_t::PreAdd, 1), 0);
}

// Note start.

struct KeyCase {
    int note;
    float keyBi;
    float keyCurve;
    float keyOct;
};

class ToneKeys : public ToneMatrix, public testing::WithParamInterface<KeyCase> { };

TEST_P(ToneKeys, NoteStartComputesTheKeyValues)
{
    const KeyCase& c = GetParam();
    tone.prepProc(0, NoteC_c(c.note, 100, 0), false, false);
    EXPECT_NEAR(tone.keyBiV(), c.keyBi, 1e-5f);
    EXPECT_NEAR(tone.keyCurveV(), c.keyCurve, 1e-5f);
    EXPECT_NEAR(tone.keyOctV(), c.keyOct, 1e-5f);
}

// keyBi is (2 × note - 127) / 127: note 60 gives -7/127 = -0.055118. keyOct is (note - 60) / 48:
// note 96 gives 0.75 and note 127 gives 67/48.
INSTANTIATE_TEST_SUITE_P(Keys, ToneKeys,
    testing::Values(KeyCase { 0, -1.0f, -1.0f, -1.25f }, KeyCase { 127, 1.0f, 1.0f, 1.395833f },
        KeyCase { 60, -0.055118f, -0.006076f, 0.0f }, KeyCase { 96, 0.511811f, 0.523901f, 0.75f },
        // Out-of-range notes count as the nearest end.
        KeyCase { -5, -1.0f, -1.0f, -1.25f }, KeyCase { 300, 1.0f, 1.0f, 1.395833f }));

struct VelocityCase {
    int curve;
    int velocity;
    float velUni;
};

class ToneVelocity : public ToneMatrix, public testing::WithParamInterface<VelocityCase> { };

TEST_P(ToneVelocity, TheVelocityCurveBlendsExponentialAndLinear)
{
    const VelocityCase& c = GetParam();
    host.sysGlo[SysGlo_c::VelCurve] = c.curve;
    tone.prepProc(0, NoteC_c(60, c.velocity, 0), false, false);
    EXPECT_NEAR(tone.velUniV(), c.velUni, 1e-3f);
    // velBi is always 2 × velUni - 1.
    EXPECT_NEAR(tone.velBiV(), 2.0f * c.velUni - 1.0f, 2e-3f);
}

// With curve 9, 64 gives 0.504, about 64/127. Curve 0 gives 0.00175 at velocity 0.
INSTANTIATE_TEST_SUITE_P(Curves, ToneVelocity,
    testing::Values(VelocityCase { 9, 127, 1.0f }, VelocityCase { 9, 64, 0.504f },
        VelocityCase { 9, 0, 0.0f }, VelocityCase { 0, 0, 0.00175f }, VelocityCase { 0, 127, 1.0f },
        VelocityCase { 0, 113, 0.4966f },
        // Stored values outside the curve's range count as the nearest end.
        VelocityCase { 9, 200, 1.0f }, VelocityCase { 99, 64, 0.504f }, VelocityCase { -5, 0, 0.00175f }));

struct BendCase {
    int up;
    int down;
    float factor;
    float bendUp;
    float bendDown;
};

class ToneBend : public ToneMatrix, public testing::WithParamInterface<BendCase> { };

TEST_P(ToneBend, BendRangesComeFromTheInstrumentsSettings)
{
    const BendCase& c = GetParam();
    host.synGloIns[{ 0, 12 }] = c.up;
    host.synGloIns[{ 0, SynGloIns_c::PitchBendDown }] = c.down;
    host.bendFactor = c.factor;
    tone.prepProc(0, NoteC_c(60, 100, 0), false, false);
    EXPECT_NEAR(tone.bendUpV(), c.bendUp, 1e-6f);
    EXPECT_NEAR(tone.bendDownV(), c.bendDown, 1e-6f);
}

// Each range fits semitones × factor / 48: 12 at factor 0.5 gives 0.125. A down range of -1 takes
// the up range; 0 gives no bend down.
INSTANTIATE_TEST_SUITE_P(Ranges, ToneBend,
    testing::Values(BendCase { 2, -1, 1.0f, 2 * 0.02083333f, 2 * 0.02083333f },
        BendCase { 12, 24, 1.0f, 0.25f, 0.5f }, BendCase { 12, 0, 0.5f, 0.125f, 0.0f },
        BendCase { 24, -1, 2.0f, 1.0f, 1.0f }));

TEST_F(ToneMatrix, NoteStartTakesTheInstrumentsStateAndTheNote)
{
    instrument.aftertouch = 0.6f;
    instrument.alternate = -1.0f;
    tone.setAftertouch(0.1f);
    tone.prepProc(0, NoteC_c(64, 90, 5), false, false);
    EXPECT_EQ(tone.getVoiceIdx(), 0);
    EXPECT_EQ(tone.getInstrument(), &instrument);
    EXPECT_EQ(tone.getNote().note, 64);
    EXPECT_EQ(tone.getNote().channel, 5);
    EXPECT_EQ(tone.getTick(), 0);
    // No glide at the note start.
    EXPECT_FLOAT_EQ(tone.atSmoothV(), 0.6f);
    EXPECT_FLOAT_EQ(tone.atSmoothSubV(), -0.4f);
    EXPECT_FLOAT_EQ(tone.alternateV(), -1.0f);
    instrument.alternate = 1.0f;
    tone.prepProc(0, NoteC_c(64, 90, 5), false, false);
    EXPECT_FLOAT_EQ(tone.alternateV(), 1.0f);
}

TEST(Tone, NoteStartWithoutAPlugInObjectDoesNothing)
{
    TestTone t;
    t.prepProc(0, NoteC_c(64, 90, 5), false, false);
    EXPECT_EQ(t.getVoiceIdx(), -1);
    EXPECT_EQ(t.getNote().note, -1);
}

TEST(Tone, RandomValuesUseTheFullRangeAndDifferBetweenVoices)
{
    // A 15-bit generator would keep every uniform value below 2e-5.
    FakeToneInstrument ins;
    FakeToneHost host;
    host.instrument = &ins;
    MatrixPart part;
    TestTone a, b;
    ASSERT_TRUE(a.bind(&host, &part));
    ASSERT_TRUE(b.bind(&host, &part));
    float uniMin = 1.0f, uniMax = 0.0f, biMin = 1.0f, biMax = -1.0f;
    double uniSum = 0.0;
    int same = 0;
    constexpr int Notes = 400;
    for (int i = 0; i < Notes; ++i) {
        a.prepProc(0, NoteC_c(60, 100, 0), false, false);
        b.prepProc(0, NoteC_c(60, 100, 0), false, false);
        const float u = a.rndUniV();
        const float v = a.rndBiV();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        uniMin = std::fmin(uniMin, u);
        uniMax = std::fmax(uniMax, u);
        biMin = std::fmin(biMin, v);
        biMax = std::fmax(biMax, v);
        uniSum += u;
        same += u == b.rndUniV();
    }
    EXPECT_GT(uniMax, 0.95f);
    EXPECT_LT(uniMin, 0.05f);
    EXPECT_GT(biMax, 0.9f);
    EXPECT_LT(biMin, -0.9f);
    EXPECT_NEAR(uniSum / Notes, 0.5, 0.06);
    // Two voices drawing at the same notes never get the same value.
    EXPECT_EQ(same, 0);
}

TEST_F(ToneMatrix, TicksSmoothAftertouchAndMoveTheControllersOnEvery64Samples)
{
    tone.setSampleRate(44100.0f);
    tone.prepProc(0, NoteC_c(60, 100, 0), false, false);
    tone.setAftertouch(1.0f);
    const float k = tone.getAtCoef();
    // Each call adds 8 to the tick. Aftertouch is smoothed and controllers are updated only where
    // the tick is a multiple of 64.
    tone.modulateNoMatrix(); // tick 0: smooths
    EXPECT_FLOAT_EQ(tone.atSmoothV(), k);
    EXPECT_FLOAT_EQ(tone.atSmoothSubV(), k - 1.0f);
    for (int i = 0; i < 7; ++i)
        tone.modulateNoMatrix(); // ticks 8..56: no smoothing
    EXPECT_FLOAT_EQ(tone.atSmoothV(), k);
    EXPECT_EQ(instrument.ccUpdates, 1); // the tick reaching 64
    tone.modulate(); // tick 64 again smooths
    EXPECT_FLOAT_EQ(tone.atSmoothV(), k + (1.0f - k) * k);
    for (int i = 0; i < 8 * 9; ++i)
        tone.modulate();
    // The tick goes 64 → 72 → 72 + 72 × 8 = 648 = 8 × 81. Controller updates happen at 64, 128,
    // ... 640, ten in all.
    EXPECT_EQ(tone.getTick(), 8 * 81);
    EXPECT_EQ(instrument.ccUpdates, 10);
}

TEST_F(ToneMatrix, TheTickCounterWrapsWithoutLosingItsRhythm)
{
    // Where some 13 hours of modulation at 44.1 kHz bring the counter.
    tone.setTick(0x7ffffff8);
    for (int i = 0; i < 64; ++i) {
        tone.modulateNoMatrix();
        ASSERT_GE(tone.getTick(), 0);
        ASSERT_EQ(tone.getTick() % 8, 0);
    }
    EXPECT_EQ(instrument.ccUpdates, 8);
}

// "MW Source" / "AT Source" items and the controller each selects.
struct CCSourceCase {
    int item;
    ToneController_t mw; // the instrument's cell for "MW Source"
    ToneController_t at; // for "AT Source"
};

class ToneCCSources : public ToneMatrix, public testing::WithParamInterface<CCSourceCase> { };

// Item 1 points both pairs at the smoothed aftertouch cells. All four sources become pre and uni,
// and the odd ones sub.
TEST_P(ToneCCSources, SourcesPointAtTheChosenControllers)
{
    const CCSourceCase& c = GetParam();
    host.sysGlo[SysGlo_c::MWSource] = c.item;
    host.sysGlo[SysGlo_c::ATSource] = c.item;
    tone.setupDefinedCCSources(&instrument, 0, 10, 11, 12, 13);
    if (c.item == 1) {
        EXPECT_EQ(tone.sourcePtr(10), tone.atSmoothCell());
        EXPECT_EQ(tone.sourcePtr(11), tone.atSmoothSubCell());
    } else {
        EXPECT_EQ(tone.sourcePtr(10), instrument.getToneControllerPtr(c.mw, false));
        EXPECT_EQ(tone.sourcePtr(11), instrument.getToneControllerPtr(c.mw, true));
        EXPECT_EQ(tone.sourcePtr(12), instrument.getToneControllerPtr(c.at, false));
        EXPECT_EQ(tone.sourcePtr(13), instrument.getToneControllerPtr(c.at, true));
    }
    for (int s = 10; s < 14; ++s) {
        EXPECT_TRUE(tone.sourcePre(s));
        EXPECT_TRUE(tone.getModSourceIsUni(s));
        EXPECT_EQ(tone.getModSourceIsSub(s), s % 2 == 1);
    }
}

// Item 42 acts like 8 and -3 like 0.
INSTANTIATE_TEST_SUITE_P(Items, ToneCCSources,
    testing::Values(CCSourceCase { 0, ToneController_t::ModWheel, ToneController_t::ModWheel },
        CCSourceCase { 1, ToneController_t::ModWheel, ToneController_t::ModWheel },
        CCSourceCase { 2, ToneController_t::Breath, ToneController_t::Breath },
        CCSourceCase { 3, ToneController_t::Expression, ToneController_t::Expression },
        CCSourceCase { 4, ToneController_t::Foot, ToneController_t::Foot },
        CCSourceCase { 5, ToneController_t::SourceA, ToneController_t::SourceB },
        CCSourceCase { 8, ToneController_t::SourceA, ToneController_t::SourceB },
        // Stored values outside the items count as the nearest one.
        CCSourceCase { 42, ToneController_t::SourceA, ToneController_t::SourceB },
        CCSourceCase { -3, ToneController_t::ModWheel, ToneController_t::ModWheel }));

TEST_F(ToneMatrix, CCSourcesLeaveSourceNumbersOutsideTheRangeAlone)
{
    // "AT Source" at its default: aftertouch.
    tone.setupDefinedCCSources(&instrument, 0, Tone_c::MaxSources, -1, Tone_c::MaxSources - 1, -1);
    EXPECT_EQ(tone.sourcePtr(Tone_c::MaxSources - 1), tone.atSmoothCell());
    for (int s = TestTone::SourceCount; s < Tone_c::MaxSources - 1; ++s)
        EXPECT_EQ(tone.sourcePtr(s), tone.oneCell()) << s;
    // Without an instrument no source is changed.
    tone.setupDefinedCCSources(nullptr, 0, 20, 21, 22, 23);
    EXPECT_EQ(tone.sourcePtr(20), tone.oneCell());
}

} // namespace tone_test
