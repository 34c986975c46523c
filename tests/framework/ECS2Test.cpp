// The MIDI-learn table: learning from controllers and NRPNs, matching,
// the two mappings between controller and parameter values, clearing, the
// learn menu's modes, and what it does with controllers for the host. The
// plug-in object is a double (FakeLearnHost.h).

#include "framework/ECS2.h"
#include "framework/ParaSet.h"
#include "tests/framework/FakeLearnHost.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Builds a binding on instrument 0 with an optional MIDI channel. The other fields keep the empty
// record's values.
CCAss_c binding(int key, int entry, int channel = 0)
{
    CCAss_c a = CCAss_c::empty();
    a.key = key;
    a.editIdx = entry;
    a.insIdx = 0;
    a.midiCh = channel;
    a.mode = 1;
    return a;
}

class Learn : public testing::Test {
protected:
    // host is declared before ecs, so &host points at a built object. getParaSetPtr gives the
    // table its parameter set; without it every call is refused, as
    // WithoutTableEverythingIsRefused shows.
    Learn()
        : ecs(&host, "mirandel")
    {
        ecs.getParaSetPtr(&slot);
    }

    // Goes through setParaVal so each mode's side effects run, as a menu choice would.
    void setMode(int mode) { ecs.setParaVal(0, ECS2_c::Mode, mode); }
    // Reads one field of one record through the column that ECS2_c::column computes.
    int field(int record, int f) { return ecs.getParaVal(0, ECS2_c::column(record, f)); }
    // Counts all Records slots instead of stopping at the first unused one, so a gap left inside
    // the table would still be counted.
    int usedRecords()
    {
        int n = 0;
        for (int r = 0; r < ECS2_c::Records; ++r)
            n += ecs.getByIdx(r, nullptr, nullptr, nullptr, nullptr) ? 1 : 0;
        return n;
    }
    // Every record that cc on channel matches, in order.
    std::vector<int> matches(int channel, int cc, int value)
    {
        std::vector<int> out;
        int record = -1;
        int instrument = 0, entry = 0;
        ECSCtrlUse_t use;
        float speed = 0.0f;
        bool negative = false;
        while (ecs.requestCC(channel, cc, value, &record, &instrument, &entry, &use, &speed, &negative))
            out.push_back(record);
        return out;
    }

    FakeLearnHost host;
    ParaSet_c* slot = nullptr;
    ECS2_c ecs;
};

// ---- controller value <-> parameter value ----

struct MapCase {
    // Used as the generated test name by the instantiation below.
    const char* name;
    int minCC, maxCC; // the highest controller value itself
    float minPar, maxPar;
    int cc;
    float expected;
};

// Each case runs on a fresh fixture with one binding in record 0.
class LearnMapping : public Learn, public testing::WithParamInterface<MapCase> { };

TEST_P(LearnMapping, ControllerToParameter)
{
    const MapCase& c = GetParam();
    CCAss_c a = binding(7, 3);
    a.minCC = c.minCC;
    a.maxCC = c.maxCC;
    a.minPar = c.minPar;
    a.maxPar = c.maxPar;
    ecs.Cache2Para(0, a);
    // requestFl01 maps a controller value through record 0's ranges.
    EXPECT_NEAR(ecs.requestFl01(0, c.cc), c.expected, 1e-5f);
}

// On 0..127 the lower half divides by 64 and the upper half by 63: 63 gives 63/64*0.5 and 65 gives
// 0.5+0.5/63. The 0..126 range is linear, with 64 giving 64/126. Values outside the range clamp, a
// single-value range always gives 0.5, and reversed ranges mirror.
INSTANTIATE_TEST_SUITE_P(Cases, LearnMapping,
    testing::Values(MapCase { "FullLow", 0, 127, 0.0f, 1.0f, 0, 0.0f },
        MapCase { "FullHigh", 0, 127, 0.0f, 1.0f, 127, 1.0f },
        MapCase { "FullMiddle64", 0, 127, 0.0f, 1.0f, 64, 0.5f },
        MapCase { "FullBelowMiddle63", 0, 127, 0.0f, 1.0f, 63, 63.0f / 64.0f * 0.5f },
        MapCase { "FullAboveMiddle65", 0, 127, 0.0f, 1.0f, 65, 1.0f / 63.0f * 0.5f + 0.5f },
        MapCase { "UpperHalfLow", 64, 127, 0.0f, 1.0f, 64, 0.0f },
        MapCase { "UpperHalfHigh", 64, 127, 0.0f, 1.0f, 127, 1.0f },
        MapCase { "UpperHalfBelowRangeClamps", 64, 127, 0.0f, 1.0f, 10, 0.0f },
        MapCase { "OddRangeMiddle", 0, 126, 0.0f, 1.0f, 63, 0.5f },
        MapCase { "OddRange64", 0, 126, 0.0f, 1.0f, 64, 64.0f / 126.0f },
        MapCase { "OddRangeAboveClamps", 0, 126, 0.0f, 1.0f, 127, 1.0f },
        MapCase { "SingleValueIsTheMiddle", 60, 60, 0.0f, 1.0f, 99, 0.5f },
        MapCase { "TwoValuesLow", 10, 11, 0.0f, 1.0f, 10, 0.0f },
        MapCase { "TwoValuesHigh", 10, 11, 0.0f, 1.0f, 11, 0.5f },
        MapCase { "ParameterRange", 0, 127, 0.2f, 0.8f, 127, 0.8f },
        MapCase { "ParameterRangeMiddle", 0, 127, 0.2f, 0.8f, 64, 0.5f },
        MapCase { "ReversedParameters", 0, 127, 0.8f, 0.2f, 0, 0.8f },
        MapCase { "ReversedParametersHigh", 0, 127, 0.8f, 0.2f, 127, 0.2f },
        MapCase { "ReversedControllersAtMinCC", 127, 0, 0.0f, 1.0f, 127, 0.0f },
        MapCase { "ReversedControllersAtTop", 127, 0, 0.0f, 1.0f, 0, 1.0f },
        MapCase { "ReversedControllersMiddle", 127, 0, 0.0f, 1.0f, 64, 0.5f },
        MapCase { "ReversedNarrow", 100, 20, 0.1f, 0.9f, 100, 0.1f }),
    [](const testing::TestParamInfo<MapCase>& i) { return std::string(i.param.name); });

// The parameter-to-controller counterpart of MapCase: p goes in, expected controller value comes
// out.
struct SendCase {
    const char* name;
    int minCC, maxCC;
    float minPar, maxPar;
    float p;
    int expected;
};

class LearnSendMapping : public Learn, public testing::WithParamInterface<SendCase> { };

TEST_P(LearnSendMapping, ParameterToController)
{
    const SendCase& c = GetParam();
    CCAss_c a = binding(7, 3);
    a.minCC = c.minCC;
    a.maxCC = c.maxCC;
    a.minPar = c.minPar;
    a.maxPar = c.maxPar;
    ecs.Cache2Para(0, a);
    // requestCCVal maps a parameter value back to a controller value through record 0.
    EXPECT_EQ(ecs.requestCCVal(0, c.p), c.expected);
}

// 0.5 gives 64 on 0..127 but 63 on 0..126. Parameters outside minPar..maxPar clamp, equal minPar
// and maxPar send the top, NaN sends the bottom, and reversed controllers swap the ends.
INSTANTIATE_TEST_SUITE_P(Cases, LearnSendMapping,
    testing::Values(SendCase { "FullLow", 0, 127, 0.0f, 1.0f, 0.0f, 0 },
        SendCase { "FullMiddle", 0, 127, 0.0f, 1.0f, 0.5f, 64 },
        SendCase { "FullHigh", 0, 127, 0.0f, 1.0f, 1.0f, 127 },
        SendCase { "UpperHalfLow", 64, 127, 0.0f, 1.0f, 0.0f, 64 },
        SendCase { "UpperHalfHigh", 64, 127, 0.0f, 1.0f, 1.0f, 127 },
        SendCase { "OddRangeHigh", 0, 126, 0.0f, 1.0f, 1.0f, 126 },
        SendCase { "OddRangeMiddle", 0, 126, 0.0f, 1.0f, 0.5f, 63 },
        SendCase { "OutsideParameterRangeClamps", 0, 127, 0.2f, 0.8f, 0.95f, 127 },
        SendCase { "BelowParameterRangeClamps", 0, 127, 0.2f, 0.8f, 0.05f, 0 },
        SendCase { "EqualParametersSendTheTop", 0, 127, 0.4f, 0.4f, 0.4f, 127 },
        SendCase { "NotANumberSendsTheBottom", 0, 127, 0.0f, 1.0f, NAN, 0 },
        SendCase { "ReversedAtMinPar", 127, 0, 0.0f, 1.0f, 0.0f, 127 },
        SendCase { "ReversedAtMaxPar", 127, 0, 0.0f, 1.0f, 1.0f, 0 },
        SendCase { "ReversedMiddle", 127, 0, 0.0f, 1.0f, 0.5f, 64 }),
    [](const testing::TestParamInfo<SendCase>& i) { return std::string(i.param.name); });

// Sending what a controller set gives that controller back (within one step,
// the two mappings round differently on the upper half).
TEST_F(Learn, ControllerValuesComeBackWhenSent)
{
    struct Range {
        int lo, hi;
    };
    // Covers full, upper-half, odd, reversed and narrow reversed ranges. Each pass rebinds record
    // 0.
    for (Range r : { Range { 0, 127 }, Range { 64, 127 }, Range { 0, 126 }, Range { 127, 0 }, Range { 90, 30 } }) {
        CCAss_c a = binding(7, 3);
        a.minCC = r.lo;
        a.maxCC = r.hi;
        ecs.Cache2Para(0, a);
        // Each controller value in the range must come back within one after requestFl01 and then
        // requestCCVal.
        for (int c = std::min(r.lo, r.hi); c <= std::max(r.lo, r.hi); ++c)
            EXPECT_NEAR(ecs.requestCCVal(0, ecs.requestFl01(0, c)), c, 1) << r.lo << ".." << r.hi << " at " << c;
    }
}

// ---- learning ----

TEST_F(Learn, TouchedControlThenControllerMakesABinding)
{
    setMode(ECS2_c::ModeLearn);
    // Learn mode switches On/Off on and also arms.
    ASSERT_TRUE(ecs.isArmed());
    // Touching entry 7 of instrument 0 makes it the target, and the next valid controller binds
    // it.
    ecs.setEditIdx(0, 7);
    ecs.processCC(3, 20, 99);
    ASSERT_EQ(usedRecords(), 1);
    // The new record takes channel 3 and controller 20; everything else is as in binding(20, 7,
    // 3).
    EXPECT_EQ(ecs.Para2Cache(0), [] {
        CCAss_c a = binding(20, 7, 3);
        return a;
    }());
    int instrument = 0, entry = 0;
    ecs.getLearnTarget(&instrument, &entry);
    EXPECT_EQ(entry, -1) << "the target is used once";
    // The target is used up, so controller 21 learns nothing.
    ecs.processCC(3, 21, 99);
    EXPECT_EQ(usedRecords(), 1);

    // The same entry learned again takes its record, not a new one.
    ecs.setEditIdx(0, 7);
    // Touching entry 7 again and learning on channel 5 overwrites record 0, so channel 3 with
    // controller 20 no longer matches.
    ecs.processCC(5, 30, 0);
    ASSERT_EQ(usedRecords(), 1);
    EXPECT_EQ(field(0, ECS2_c::RecKey), 30);
    EXPECT_EQ(field(0, ECS2_c::RecMidiCh), 5);
    EXPECT_EQ(matches(5, 30, 10), std::vector<int> { 0 });
    EXPECT_TRUE(matches(3, 20, 10).empty());
}

TEST_F(Learn, RelearningKeepsTheRanges)
{
    CCAss_c a = binding(20, 7);
    a.minCC = 10;
    a.maxCC = 100;
    a.minPar = 0.25f;
    ecs.Cache2Para(0, a);
    setMode(ECS2_c::ModeLearn);
    ecs.setEditIdx(0, 7);
    // Relearning replaces the key but keeps minCC, maxCC and minPar.
    ecs.processCC(0, 40, 0);
    CCAss_c now = ecs.Para2Cache(0);
    EXPECT_EQ(now.key, 40);
    EXPECT_EQ(now.minCC, 10);
    EXPECT_EQ(now.maxCC, 100);
    EXPECT_FLOAT_EQ(now.minPar, 0.25f);
}

TEST_F(Learn, NothingIsLearnedWithoutArmingTargetOrValidChannel)
{
    setMode(ECS2_c::ModeLearn);
    ecs.processCC(0, 20, 0);
    EXPECT_EQ(usedRecords(), 0) << "no target";
    // Entry 51 (the learn menu), an entry the host excludes, instrument 1 (which this host lacks)
    // and instrument -1 each make the target unusable.
    ecs.setEditIdx(0, 51);
    ecs.processCC(0, 20, 0);
    host.excludedToo = 60;
    ecs.setEditIdx(0, 60);
    ecs.processCC(0, 20, 0);
    ecs.setEditIdx(1, 7);
    ecs.processCC(0, 20, 0);
    ecs.setEditIdx(-1, 7);
    ecs.processCC(0, 20, 0);
    EXPECT_EQ(usedRecords(), 0) << "learn menu, excluded entry, missing instrument";
    // assignCC refuses the same cases directly and returns Records.
    EXPECT_EQ(ecs.assignCC(0, 20, 0, 51, false, 0), ECS2_c::Records);
    EXPECT_EQ(ecs.assignCC(0, 20, 2, 7, false, 0), ECS2_c::Records);

    ecs.setEditIdx(0, 7);
    // Channels 16 and -1 and controller -5 lie outside the MIDI ranges and are ignored.
    ecs.processCC(16, 20, 0);
    ecs.processCC(-1, 20, 0);
    ecs.processCC(0, -5, 0);
    EXPECT_EQ(usedRecords(), 0) << "channel or controller outside";

    // After ModeOff, entry 7 is still the touched entry, yet nothing is learned.
    setMode(ECS2_c::ModeOff);
    ecs.processCC(0, 20, 0);
    EXPECT_EQ(usedRecords(), 0) << "not armed";
}

TEST_F(Learn, NrpnAddressThenDataIncrementLearnsTheNrpnKey)
{
    setMode(ECS2_c::ModeLearn);
    ecs.setEditIdx(0, 9);
    // Controllers 99 and 98 carry the NRPN address 1/2. A binding forms only on the data step.
    ecs.processCC(0, 99, 1);
    ecs.processCC(0, 98, 2);
    EXPECT_EQ(usedRecords(), 0) << "the address alone binds nothing";
    ecs.processCC(0, 96, 77);
    ASSERT_EQ(usedRecords(), 1);
    // The key learned for this address is 130.
    EXPECT_EQ(field(0, ECS2_c::RecKey), 130);
    EXPECT_EQ(field(0, ECS2_c::RecEditIdx), 9);

    // Any data increment value now steps the entry.
    int record = -1, instrument = 0, entry = 0;
    ECSCtrlUse_t use = ECSCtrlUse_t::None;
    float speed = 1.0f;
    bool negative = true;
    // Data increment 96 with any value matches the NRPN record and reports Increment.
    ASSERT_TRUE(ecs.requestCC(0, 96, 5, &record, &instrument, &entry, &use, &speed, &negative));
    EXPECT_EQ(record, 0);
    EXPECT_EQ(entry, 9);
    EXPECT_EQ(use, ECSCtrlUse_t::Increment);
    EXPECT_FALSE(negative);
    // A second call finds no further match and leaves the cursor at Records.
    EXPECT_FALSE(ecs.requestCC(0, 96, 5, &record, &instrument, &entry, &use, &speed, &negative));
    EXPECT_EQ(record, ECS2_c::Records);
    record = -1;
    // Controller 97 on the same record is the data decrement.
    ASSERT_TRUE(ecs.requestCC(0, 97, 120, &record, &instrument, &entry, &use, &speed, &negative));
    EXPECT_EQ(use, ECSCtrlUse_t::Decrement);
    record = -1;
    // A new address byte on 99 matches nothing and reports use None.
    EXPECT_FALSE(ecs.requestCC(0, 99, 3, &record, &instrument, &entry, &use, &speed, &negative));
    EXPECT_EQ(use, ECSCtrlUse_t::None);
}

TEST_F(Learn, DataStepWithoutNrpnUsesItsValueAsKey)
{
    ecs.Cache2Para(0, binding(64, 4));
    // Without an NRPN address, a data step matches a record whose key equals the step's value: 64
    // matches key 64, and 63 does not.
    EXPECT_EQ(matches(0, 96, 64), std::vector<int> { 0 });
    EXPECT_TRUE(matches(0, 96, 63).empty());
    EXPECT_EQ(matches(0, 97, 64), std::vector<int> { 0 });
    // Controller 64 itself matches too, as a plain controller.
    EXPECT_EQ(matches(0, 64, 1), std::vector<int> { 0 });
}

TEST_F(Learn, FullTableTakesNoNewBinding)
{
    // Fills every record. Record r binds entry r % 50, so entry 3 first appears in record 3.
    for (int r = 0; r < ECS2_c::Records; ++r)
        ecs.Cache2Para(r, binding(r % 100, r % 50));
    // Entry 77 has no record, and no record is free.
    EXPECT_EQ(ecs.assignCC(0, 5, 0, 77, false, 0), ECS2_c::Records);
    EXPECT_EQ(ecs.assignCC(0, 5, 0, 3, true, 0), ECS2_c::Records) << "free records only";
    // Without the free-only flag, an entry that is already bound reuses its first record.
    EXPECT_EQ(ecs.assignCC(0, 5, 0, 3, false, 0), 3) << "the entry's own record";
}

// ---- matching ----

TEST_F(Learn, MatchingFindsEveryBindingOfTheControllerInItsGroup)
{
    // Record 1 binds another controller, record 2 is in group 2, record 3 binds negative entry -4,
    // and record 4 listens on channel 1.
    ecs.Cache2Para(0, binding(20, 1));
    ecs.Cache2Para(1, binding(21, 2));
    CCAss_c inGroup2 = binding(20, 3);
    inGroup2.group = 2;
    ecs.Cache2Para(2, inGroup2);
    CCAss_c negative = binding(20, 4);
    negative.editIdx = -4;
    ecs.Cache2Para(3, negative);
    ecs.Cache2Para(4, binding(20, 5, 1));

    // Records keeping the empty record's group match under both active groups. Record 2 matches
    // only once group 2 is active.
    EXPECT_EQ(matches(0, 20, 10), (std::vector<int> { 0, 3 }));
    ecs.setParaVal(0, ECS2_c::ActiveGroup, 2);
    EXPECT_EQ(matches(0, 20, 10), (std::vector<int> { 0, 2, 3 }));
    EXPECT_EQ(matches(1, 20, 10), std::vector<int> { 4 });

    // The cursor starts at 2, so the search resumes after record 2 and finds record 3.
    int record = 2, instrument = 0, entry = 0;
    ECSCtrlUse_t use;
    float speed;
    bool isNegative = false;
    // Value 500 lies beyond the MIDI range but still matches.
    ASSERT_TRUE(ecs.requestCC(0, 20, 500, &record, &instrument, &entry, &use, &speed, &isNegative));
    EXPECT_EQ(record, 3);
    EXPECT_EQ(entry, 4);
    // A negative binding reports its positive entry and sets isNegative.
    EXPECT_TRUE(isNegative);
}

TEST_F(Learn, FasterStepsGoFurther)
{
    ecs.Cache2Para(0, binding(96, 6));
    int record = -1, instrument = 0, entry = 0;
    ECSCtrlUse_t use;
    float speed = -1.0f;
    bool negative = false;
    // Each step sets the fake clock, matches the data increment on record 0 and returns the speed
    // requestCC reports.
    auto step = [&](int at) {
        host.now = at;
        record = -1;
        EXPECT_TRUE(ecs.requestCC(0, 96, 96, &record, &instrument, &entry, &use, &speed, &negative));
        return speed;
    };
    EXPECT_EQ(step(1000), 0.0f) << "the first step has nothing to compare with";
    EXPECT_FLOAT_EQ(step(1010), 1.0f) << "10 ms apart: full speed";
    // Speed is ((25/ms - 0.05)/0.95)^2, clamped to 0..1. At 10 ms, 2.5 clamps to 1. At 50 ms it is
    // (0.45/0.95)^2, about 0.224. At 100 ms it is (0.2/0.95)^2, about 0.044. At 540 ms, 25/540 is
    // below 0.05, giving 0.
    EXPECT_NEAR(step(1060), std::pow((25.0f / 50.0f - 0.05f) / 0.95f, 2.0f), 1e-6f);
    EXPECT_NEAR(step(1160), std::pow((25.0f / 100.0f - 0.05f) / 0.95f, 2.0f), 1e-6f);
    EXPECT_EQ(step(1700), 0.0f) << "540 ms apart: the slowest";
    // A wrapped clock is still a short step.
    host.now = -10;
    // Setting the clock to -10 after 1700 steps it backwards. From there, 5 is 15 ms on, which
    // gives a positive speed.
    step(-10);
    EXPECT_GT(step(5), 0.0f);
}

TEST_F(Learn, StepSizeGrowsWithSpeedAndNeverFallsBelowTheParametersOwn)
{
    // Slow steps are 1.00001 divided by the step count, unless the parameter's own step is larger.
    // Full speed gives 0.05 whatever the count. The count is limited to 1..512, so 0 gives about 1
    // and 100000 gives 1.00001/512. NaN input still yields a finite step.
    EXPECT_FLOAT_EQ(ECS2_c::incrementStep(0.0f, 100, 0.01001f), 0.01001f);
    EXPECT_NEAR(ECS2_c::incrementStep(0.0f, 100, 0.0f), 1.00001f / 100.0f, 1e-7f);
    EXPECT_NEAR(ECS2_c::incrementStep(1.0f, 100, 0.01f), 0.05f, 1e-7f);
    EXPECT_NEAR(ECS2_c::incrementStep(1.0f, 10000, 0.0f), 0.05f, 1e-7f);
    EXPECT_NEAR(ECS2_c::incrementStep(0.0f, 0, 0.0f), 1.0f, 1e-4f) << "steps limited to 1..512";
    EXPECT_NEAR(ECS2_c::incrementStep(0.0f, 100000, 0.0f), 1.00001f / 512.0f, 1e-7f);
    EXPECT_TRUE(std::isfinite(ECS2_c::incrementStep(NAN, 100, NAN)));
}

// ---- learned controllers at work ----

TEST_F(Learn, LearnedControllerWritesItsEntries)
{
    // Three bindings share controller 20: entry 1 with the full range, entry 2 negative with range
    // 0.2..0.4, and entry 200, which the host lacks.
    ecs.Cache2Para(0, binding(20, 1));
    CCAss_c narrow = binding(20, 2);
    narrow.minPar = 0.2f;
    narrow.maxPar = 0.4f;
    narrow.editIdx = -2;
    ecs.Cache2Para(1, narrow);
    ecs.Cache2Para(2, binding(20, 200)); // no such entry: skipped
    // Value 127 gives 1.0 for entry 1 and maxPar 0.4 for entry 2, written in record order.
    ecs.CCsetParameter(0, 20, 127);
    ASSERT_EQ(host.writes.size(), 2u);
    EXPECT_EQ(host.writes[0].entry, 1);
    EXPECT_FLOAT_EQ(host.writes[0].v, 1.0f);
    EXPECT_EQ(host.writes[1].entry, 2);
    EXPECT_FLOAT_EQ(host.writes[1].v, 0.4f);
    EXPECT_TRUE(host.writes[1].negative);
    // No record binds controller 21, so nothing is written.
    ecs.CCsetParameter(0, 21, 127);
    EXPECT_EQ(host.writes.size(), 2u);
}

TEST_F(Learn, IncrementsTenMillisecondsApartStepFurtherThanHalfASecondApart)
{
    ecs.Cache2Para(0, binding(96, 6));
    auto stepAt = [&](int at) {
        host.now = at;
        const float before = host.value;
        ecs.CCsetParameter(0, 96, 96);
        return host.value - before;
    };
    // The knob's own change for one step, taken as a positive size.
    const float own = std::fabs(host.knob.getParaStepChangeFl(0, 1));
    stepAt(1000);
    // Steps 500 ms apart have speed 0, so the change equals the own step.
    EXPECT_NEAR(stepAt(1500), own, 1e-6f);
    // Steps 10 ms apart have full speed, and the change exceeds twice the own step.
    EXPECT_GT(stepAt(1510), own * 2.0f);
    host.now = 3000;
    const float before = host.value;
    // The jump to 3000 keeps this step slow; only its direction is checked.
    ecs.CCsetParameter(0, 97, 96);
    EXPECT_LT(host.value, before) << "controller 97 steps down";
}

TEST_F(Learn, SendingGivesOneControllerPerBindingWhileSending)
{
    ecs.Cache2Para(0, binding(20, 5, 2));
    ecs.Cache2Para(1, binding(21, 6));
    ecs.Cache2Para(2, binding(22, 5, 9));
    ecs.Cache2Para(3, binding(130, 5)); // an NRPN has no controller to send
    host.value = 0.5f;
    // Only entry 5's bindings send, each on its own channel. 0.5 becomes 64, and the NRPN in
    // record 3 is left out.
    ecs.sendParameterCC(0, 5);
    EXPECT_EQ(host.sent, (std::vector<FakeLearnHost::Sent> { { 2, 20, 64 }, { 9, 22, 64 } }));

    host.sent.clear();
    host.value = 1.0f;
    // Without arguments, every plain-controller binding sends, in record order.
    ecs.sendParameterCC();
    EXPECT_EQ(host.sent,
        (std::vector<FakeLearnHost::Sent> { { 2, 20, 127 }, { 0, 21, 127 }, { 9, 22, 127 } }));

    host.sent.clear();
    // With the host's sends flag off, neither form sends anything.
    host.sends = false;
    ecs.sendParameterCC(0, 5);
    ecs.sendParameterCC();
    EXPECT_TRUE(host.sent.empty());
}

// ---- clearing and the learn menu ----

TEST_F(Learn, ClearRemovesEveryBindingOfTheTouchedEntry)
{
    ecs.Cache2Para(0, binding(20, 1));
    ecs.Cache2Para(1, binding(21, 5));
    ecs.Cache2Para(2, binding(22, 5));
    ecs.Cache2Para(3, binding(23, 2));
    CCAss_c negative = binding(24, 5);
    negative.editIdx = -5;
    ecs.Cache2Para(4, negative);
    // Clear mode arms and waits for the next touched entry.
    setMode(ECS2_c::ModeClear);
    EXPECT_TRUE(ecs.isClearPending());
    EXPECT_TRUE(ecs.isArmed());
    // Touching entry 5 removes both records for entry 5 and the one for -5.
    ecs.setEditIdx(0, 5);
    ASSERT_EQ(usedRecords(), 2);
    EXPECT_EQ(field(0, ECS2_c::RecKey), 20);
    EXPECT_EQ(field(1, ECS2_c::RecKey), 23) << "records behind move up";
    // The slot freed at the end must read back as an empty record.
    CCAss_c freed = CCAss_c::empty();
    freed.insIdx = 0; // the table keeps no instrument as 0
    EXPECT_EQ(ecs.Para2Cache(2), freed);
}

TEST_F(Learn, ClearTouchesNothingWhileOffAndNeverSpinsOnFreeRecords)
{
    ecs.Cache2Para(0, binding(20, 5));
    // While learning is off, clearAssignment leaves binding 5 in place.
    ecs.clearAssignment(0, 5);
    EXPECT_EQ(usedRecords(), 1) << "only while On/Off is on";
    setMode(ECS2_c::ModeLearn);
    // Entry 0 has no binding, so the call must return with the table unchanged.
    ecs.clearAssignment(0, 0);
    EXPECT_EQ(usedRecords(), 1);
}

TEST_F(Learn, ClearAllAndFactoryAskFirst)
{
    ecs.Cache2Para(0, binding(20, 5));
    // A refused question leaves the table as it was and sets the mode back to Off. Each question
    // is recorded in the order asked.
    host.answer = false;
    setMode(ECS2_c::ModeClearAll);
    EXPECT_EQ(usedRecords(), 1);
    EXPECT_EQ(ecs.getParaVal(0, ECS2_c::Mode), ECS2_c::ModeOff);
    setMode(ECS2_c::ModeRestFact);
    EXPECT_EQ(usedRecords(), 1);
    EXPECT_EQ(host.asked, (std::vector<std::string> { "Clear ECS", "Restore Factory ECS" }));

    host.answer = true;
    // Once confirmed, ClearAll empties the table. Restoring the factory table here leaves no
    // records and disarms learning.
    setMode(ECS2_c::ModeClearAll);
    EXPECT_EQ(usedRecords(), 0);
    ecs.Cache2Para(0, binding(20, 5));
    setMode(ECS2_c::ModeRestFact);
    EXPECT_EQ(usedRecords(), 0);
    EXPECT_FALSE(ecs.isArmed());
}

TEST_F(Learn, ModesArmAndDisarm)
{
    setMode(ECS2_c::ModeLearn);
    EXPECT_TRUE(ecs.getParaOn(0, ECS2_c::OnOff));
    EXPECT_TRUE(ecs.isArmed());
    EXPECT_EQ(ecs.getParaVal(0, ECS2_c::Mode), ECS2_c::ModeLearn);
    // Changing the active group keeps learning armed.
    ecs.setParaVal(0, ECS2_c::ActiveGroup, 3);
    EXPECT_TRUE(ecs.isArmed()) << "other changes keep learning on";
    setMode(ECS2_c::ModeOff);
    EXPECT_FALSE(ecs.isArmed());
    // On/Off by itself arms and disarms, whatever the mode.
    ecs.setParaOn(0, ECS2_c::OnOff, true);
    EXPECT_TRUE(ecs.isArmed());
    ecs.setParaOn(0, ECS2_c::OnOff, false);
    EXPECT_FALSE(ecs.isArmed());
    setMode(ECS2_c::ModeClear);
    EXPECT_TRUE(ecs.isClearPending());
    // Any other parameter change drops a pending clear.
    ecs.setParaVal(0, ECS2_c::ActiveGroup, 2);
    EXPECT_FALSE(ecs.isClearPending()) << "any other change ends a pending clear";
}

TEST_F(Learn, LoadAndSaveGoThroughTheModuleFiles)
{
    setMode(ECS2_c::ModeSave);
    setMode(ECS2_c::ModeLoad);
    // The save reaches the host's module file call first, then the load; both leave the mode Off
    // and learning disarmed.
    EXPECT_EQ(host.fileCalls, (std::vector<std::string> { "1:ECS", "0:ECS" }));
    EXPECT_EQ(ecs.getParaVal(0, ECS2_c::Mode), ECS2_c::ModeOff);
    EXPECT_FALSE(ecs.isArmed());
}

// A module file is outside data: bindings to instruments the plug-in lacks
// or to entries never learned are dropped, and it never arms learning.
TEST_F(Learn, LoadedModuleFileDropsBindingsNoControllerMayHave)
{
    {
        // A wider host with 8 instruments lets the writer keep record 1 on instrument 5.
        FakeLearnHost other;
        other.instruments = 8;
        ECS2_c writer(&other, "mirandel");
        ParaSet_c* s = nullptr;
        writer.getParaSetPtr(&s);
        writer.Cache2Para(0, binding(20, 1));
        CCAss_c farInstrument = binding(21, 2);
        farInstrument.insIdx = 5;
        writer.Cache2Para(1, farInstrument);
        writer.Cache2Para(2, binding(22, 51));
        CCAss_c menuNegative = binding(23, 51);
        menuNegative.editIdx = -51;
        writer.Cache2Para(3, menuNegative);
        writer.Cache2Para(4, binding(24, 3));
        // On/Off and ModeClearAll are set through the parameter set s rather than the writer, so
        // the file carries an armed, clearing menu state.
        s->setParaVal(0, ECS2_c::OnOff, 1);
        s->setParaVal(0, ECS2_c::Mode, ECS2_c::ModeClearAll);
        // The double hands fileChunk to this fixture's load below.
        host.fileChunk.resize(static_cast<size_t>(s->getChunkSize(0)));
        ASSERT_GT(s->getChunk(reinterpret_cast<int*>(host.fileChunk.data()), static_cast<int>(host.fileChunk.size()), 0), 0);
    }
    setMode(ECS2_c::ModeLoad);
    // Bindings to instrument 5 and to entry 51 in either sign are dropped, so keys 20 and 24 move
    // up to records 0 and 1.
    ASSERT_EQ(usedRecords(), 2);
    EXPECT_EQ(field(0, ECS2_c::RecKey), 20);
    EXPECT_EQ(field(1, ECS2_c::RecKey), 24);
    EXPECT_FALSE(ecs.isArmed());
    EXPECT_EQ(ecs.getParaVal(0, ECS2_c::Mode), ECS2_c::ModeOff);
    // No question is asked, so the ClearAll stored in the file is never acted on.
    EXPECT_TRUE(host.asked.empty()) << "a loaded menu value is never acted on";
}

// A paste reads a chunk straight into the set and reports a whole-set change.
TEST_F(Learn, PastedTableNeverArmsLearning)
{
    std::vector<uint8_t> chunk;
    {
        FakeLearnHost other;
        ECS2_c writer(&other, "mirandel");
        ParaSet_c* s = nullptr;
        writer.getParaSetPtr(&s);
        // Entry 51 is the learn menu, so only binding 21 survives the paste.
        writer.Cache2Para(0, binding(20, 51));
        writer.Cache2Para(1, binding(21, 4));
        s->setParaVal(0, ECS2_c::OnOff, 1);
        s->setParaVal(0, ECS2_c::Mode, ECS2_c::ModeLearn);
        chunk.resize(static_cast<size_t>(s->getChunkSize(0)));
        ASSERT_GT(s->getChunk(reinterpret_cast<int*>(chunk.data()), static_cast<int>(chunk.size()), 0), 0);
    }
    ASSERT_GT(slot->setChunk(chunk.data(), static_cast<int>(chunk.size()), 0), 0);
    ecs.postprocessParaChange(0, -1);
    // The pasted On/Off and ModeLearn do not arm learning.
    EXPECT_FALSE(ecs.isArmed());
    EXPECT_FALSE(ecs.getParaOn(0, ECS2_c::OnOff));
    EXPECT_EQ(ecs.getParaVal(0, ECS2_c::Mode), ECS2_c::ModeOff);
    ASSERT_EQ(usedRecords(), 1);
    EXPECT_EQ(field(0, ECS2_c::RecKey), 21);
}

TEST_F(Learn, WithoutOwnerNothingIsAskedOrStored)
{
    // Built without an owner; each call below only has to return.
    ECS2_c lone(nullptr, "mirandel");
    ParaSet_c* s = nullptr;
    lone.getParaSetPtr(&s);
    lone.Cache2Para(0, binding(20, 5));
    // With no host to ask, ClearAll keeps binding 20.
    lone.setParaVal(0, ECS2_c::Mode, ECS2_c::ModeClearAll);
    EXPECT_TRUE(lone.getByIdx(0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(lone.recall());
    lone.CCsetParameter(0, 20, 1);
    lone.sendParameterCC();
}

TEST_F(Learn, WithoutTableEverythingIsRefused)
{
    // getParaSetPtr is never called, so bare has no table.
    ECS2_c bare(&host, "mirandel");
    bare.processCC(0, 20, 1);
    EXPECT_EQ(bare.assignCC(0, 20, 0, 1, false, 0), ECS2_c::Records);
    int record = -1;
    EXPECT_FALSE(bare.requestCC(0, 20, 1, &record, nullptr, nullptr, nullptr, nullptr, nullptr));
    // A refused match leaves the cursor at Records.
    EXPECT_EQ(record, ECS2_c::Records);
    EXPECT_EQ(bare.requestFl01(0, 64), 0.0f);
    EXPECT_EQ(bare.requestCCVal(0, 0.5f), 0);
    EXPECT_FALSE(bare.recall());
    bare.store();
    bare.CCsetParameter(0, 20, 1);
}

} // namespace
