/*
 * Tests Part_c: binding to a host, readiness, sharing and writing the parameter table, the
 * recompute callbacks, values derived from the rate, note start with velocity and keyboard
 * scaling, output buffers, couplings between two columns, morph lists, and the sample-memory
 * allocator. Most tests use the Bound fixture, which builds three Module parts. Two of them share
 * one table through a common slot and the third has its own. Each is bound to a FakePartHost that
 * records cache, editor and route calls. Each RecordingPart appends lines prefixed with its name
 * to a shared log, so tests compare exact call orders.
 */
#include "FakePartHost.h"
#include "RecordingPart.h"

#include "framework/ParaSet.h"
#include "framework/SampleMem.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int TestId = 0x54455354; // 'TEST'

// A module as the registry binds it: table created (or shared) through a
// slot, columns defined once, plug-in object bound, sample rate set.
class Module : public RecordingPart {
public:
    // Column indices of the one row defined below; Columns is 5, the count, and also the first
    // index outside the row.
    enum { Freq, Sync, Level, Alt, Spare, Columns };

    // createParaSet fills *slot on first use and hands the same table to later callers, so the
    // getParaDefined check lets only the first Module define the columns. Defaults used later:
    // Freq 500 in 0..1000, Level 10, Alt 20, Spare 30.
    Module(std::string name, std::vector<std::string>* log, ParaSet_c** slot, int sets = 3)
        : RecordingPart(std::move(name), log, TestId)
    {
        createParaSet(slot, sets, Columns);
        if (!paraSet->getParaDefined()) {
            Parameter_c* row = paraSet->getParaPtr(0);
            row[Freq].createNum("Freq", "Hz", 0.0f, 0, 1000, 0, 500, 0);
            row[Sync].createEnu("Sync", "", 0, 4, 4, 0, "off 1/4 1/8 1/16", nullptr);
            row[Level].createNum("Level", "", 0.0f, 0, 100, 0, 10, 0);
            row[Alt].createNum("Alt", "", 0.0f, 0, 100, 0, 20, 0);
            row[Spare].createNum("Spare", "", 0.0f, 0, 100, 0, 30, 0);
            paraSet->spreadPara();
        }
    }
};

// a and b share the slot "shared" and c uses "other". Members are built in declaration order, so a
// creates the table that b then finds.
class Bound : public testing::Test {
protected:
    std::vector<std::string> log;
    FakePartHost host;
    ParaSet_c* shared = nullptr;
    ParaSet_c* other = nullptr;
    Module a { "a", &log, &shared };
    Module b { "b", &log, &shared };
    Module c { "c", &log, &other };

    void SetUp() override
    {
        // Each part is bound to the host, created, given a rate and registered with the host,
        // which makes it ready. The log is then cleared, so tests see only their own calls.
        for (Module* m : { &a, &b, &c }) {
            m->setSynthPtr(&host);
            m->create(&host, nullptr);
            m->setSampleRate(44100.0f);
            host.registerPart(m);
        }
        log.clear();
    }
};

TEST_F(Bound, TheFirstPartCreatesTheTableAndTheOthersShareIt)
{
    EXPECT_EQ(a.getParaSet(), shared);
    EXPECT_EQ(b.getParaSet(), shared);
    // Only the part that created the table owns it.
    EXPECT_TRUE(a.ownsTable());
    EXPECT_FALSE(b.ownsTable());
    EXPECT_NE(c.getParaSet(), shared);
    EXPECT_STREQ(a.getChunkName(), "TEST");
    EXPECT_EQ(shared->getChunkId(), TestId);
}

TEST_F(Bound, AWriteMakesEveryPartOfThatTableRecompute)
{
    // b writes Level in set 1 of the shared table: b postprocesses set 1, column 2. Both parts on
    // that table then get a cache call for the same set and column, in table order. The host
    // records a single cache call, for the writer.
    b.setParaVal(1, Module::Level, 40);
    EXPECT_EQ(a.getParaVal(1, Module::Level), 40);
    EXPECT_EQ(log, (std::vector<std::string> { "b:postprocess(1,2)", "a:cache(1,1,2)", "b:cache(1,1,2)" }));
    ASSERT_EQ(host.cacheCalls.size(), 1u);
    EXPECT_EQ(host.cacheCalls[0].part, &b);
}

TEST_F(Bound, EveryWriterPostprocesses)
{
    a.setPara01(0, Module::Level, 0.5f);
    a.setParaOn(0, Module::Level, true);
    a.setParaCharPtr(0, Module::Level, "x");
    a.setParaString(0, Module::Level, Qua::String_c("x"));
    a.setParaPath(0, Module::Level, Tool::Disk::Path_c("x"));
    a.dupPara(0, -1, Module::Level, &c, Module::Alt);
    a.dupPara(0, Module::Freq, Module::Level, &c, Module::Alt); // not the one asked for
    EXPECT_EQ(host.cacheCalls.size(), 6u);
    // The range setters change set-up only, so the host count stays where the writers left it.
    a.setParaHiVal(0, Module::Level, 50); // set-up only
    a.setParaLoVal(0, Module::Level, 5);
    EXPECT_EQ(host.cacheCalls.size(), 6u);
}

TEST_F(Bound, DupParaCopiesTheNormalisedValue)
{
    // 0.25 of Level's 0..100 range in set 2 is copied into c's Alt column of another table, and
    // reads back as the same fraction.
    a.setPara01(2, Module::Level, 0.25f);
    a.dupPara(2, Module::Level, Module::Level, &c, Module::Alt);
    EXPECT_FLOAT_EQ(c.getPara01(2, Module::Alt), 0.25f);
}

TEST_F(Bound, ResetParaResetsTheChildrenAndTheSetsThenPostprocessesEach)
{
    std::vector<std::string> childLog;
    RecordingPart child { "child", &childLog };
    a.definePart(0, &child);
    // All three sets start at 77, and the logs are cleared so only the reset's effects are
    // checked.
    for (int s = 0; s < 3; ++s)
        a.setParaVal(s, Module::Level, 77);
    host.cacheCalls.clear();
    log.clear();

    // The range is end-exclusive: sets 0 and 1 go back to the default 10 and set 2 keeps 77. The
    // child's first logged call is its reset. One whole-set cache call (column -1) follows for
    // each reset set.
    a.resetPara(0, 2);
    EXPECT_EQ(a.getParaVal(0, Module::Level), 10);
    EXPECT_EQ(a.getParaVal(1, Module::Level), 10);
    EXPECT_EQ(a.getParaVal(2, Module::Level), 77);
    EXPECT_EQ(childLog.front(), "child:resetPara");
    ASSERT_EQ(host.cacheCalls.size(), 2u);
    EXPECT_EQ(host.cacheCalls[0].set, 0);
    EXPECT_EQ(host.cacheCalls[1].set, 1);
    EXPECT_EQ(host.cacheCalls[1].column, -1);

    host.cacheCalls.clear();
    // The bounds are clamped into 0..3, so all three sets are reset, each with its own cache call.
    a.resetPara(-5, 2000000000); // only the three sets there are
    EXPECT_EQ(host.cacheCalls.size(), 3u);
    EXPECT_EQ(a.getParaVal(2, Module::Level), 10);
}

// parent has a host but no rate, so it is not ready. A whole-set change (column -1) is still
// forwarded to the child, yet nothing reaches the host's cache hook.
TEST(Part, AWholeSetChangeOnAPartNotReadyReachesTheChildrenButCachesNothing)
{
    std::vector<std::string> log;
    FakePartHost host;
    RecordingPart parent { "parent", &log };
    RecordingPart child { "child", &log };
    parent.setSynthPtr(&host);
    host.registerPart(&parent);
    parent.definePart(0, &child);
    parent.postprocessParaChange(2, -1);
    EXPECT_EQ(log, (std::vector<std::string> { "parent:postprocess(2,-1)", "child:postprocess(2,-1)" }));
    EXPECT_TRUE(host.cacheCalls.empty());
}

TEST(Part, BindingAndReadiness)
{
    std::vector<std::string> log;
    FakePartHost host;
    RecordingPart p { "p", &log, 0x4D4C3032 }; // 'ML02'
    // Without a host, create returns 0 and binds nothing; with one, it returns the part's id.
    EXPECT_EQ(p.create(nullptr, nullptr), 0);
    EXPECT_EQ(p.getSynth(), nullptr);
    EXPECT_EQ(p.create(&host, nullptr), 0x4D4C3032);
    EXPECT_STREQ(p.getChunkName(), "ML02");
    EXPECT_FALSE(p.getFlagReady());
    p.notifyBPMChange(); // not ready: nothing
    EXPECT_TRUE(log.empty());
    // Readiness needs both a host and a rate, so setting the rate flips the flag and logs one
    // cache call.
    p.setSampleRate(44100.0f);
    EXPECT_TRUE(p.getFlagReady());
    EXPECT_EQ(log, (std::vector<std::string> { "p:setSampleRate", "p:cache(6,-1,-1)" }));
    log.clear();
    // Once ready, a BPM change logs the cache(5,…) line and setActive the cache(3,…) line; the BPM
    // change while inactive adds nothing.
    p.notifyBPMChange();
    p.setInactive();
    p.notifyBPMChange(); // inactive: nothing
    p.setActive();
    EXPECT_EQ(log, (std::vector<std::string> { "p:cache(5,-1,-1)", "p:cache(3,-1,-1)" }));
    log.clear();
    // suspend reinitialises the buffer after the part's own suspend.
    p.suspend();
    EXPECT_EQ(log, (std::vector<std::string> { "p:suspend", "p:initBuffer" }));
}

// twoByRate is 2/rate. The cases fit rateRatio = 44100/rate capped at 1, so 88200 gives 0.5 and
// 22050 stays at 1. Rate 0 gives the 1e9 sentinel and a ratio of 1.
struct RateCase {
    float rate;
    float twoByRate;
    float rateRatio;
};

class PartRates : public testing::TestWithParam<RateCase> { };

TEST_P(PartRates, DerivedRateValues)
{
    RecordingPart p { "p", nullptr };
    p.setSampleRate(GetParam().rate);
    EXPECT_FLOAT_EQ(p.getTwoByRate(), GetParam().twoByRate);
    EXPECT_FLOAT_EQ(p.getRateRatio(), GetParam().rateRatio);
}

INSTANTIATE_TEST_SUITE_P(Rates, PartRates,
    testing::Values(RateCase { 44100.0f, 2.0f / 44100.0f, 1.0f },
        RateCase { 22050.0f, 2.0f / 22050.0f, 1.0f }, RateCase { 88200.0f, 2.0f / 88200.0f, 0.5f },
        RateCase { 96000.0f, 2.0f / 96000.0f, 44100.0f / 96000.0f }, RateCase { 0.0f, 1e9f, 1.0f }));

// The default is 60 and set values clamp into 24..96: 10 becomes 24, 120 becomes 96, and the
// bounds themselves pass through.
TEST(Part, CenterKeyIsClamped)
{
    RecordingPart p { "p", nullptr };
    EXPECT_EQ(p.getCenterKey(), 60);
    for (auto [in, out] : { std::pair { 10, 24 }, { 120, 96 }, { 24, 24 }, { 96, 96 }, { 72, 72 } }) {
        p.setCenterKey(in);
        EXPECT_EQ(p.getCenterKey(), out) << in;
    }
}

// ---- note start and scaling ----

struct VelocityCase {
    int velocity;
    float amount;
    float in;
    float out;
};

std::ostream& operator<<(std::ostream& os, const VelocityCase& c)
{
    return os << "velocity " << c.velocity << " amount " << c.amount << " in " << c.in;
}

class VelocityScaling : public testing::TestWithParam<VelocityCase> { };

// prepProc stores the note's velocity factor, which applyVelocityScaling then uses. The cases fit
// a multiplier of 1 + amount × (factor − 1), with a negative amount dividing by 1 + |amount| ×
// (factor − 1). For example, at velocity 127 and amount 0.5 the multiplier is 1 + 0.5 × 3.02 =
// 2.51, so 2 becomes 5.02. An input of 1e9 is left alone, and negative or NaN inputs become 0.
TEST_P(VelocityScaling, ScalesByTheVelocityFactor)
{
    const VelocityCase& c = GetParam();
    RecordingPart p { "p", nullptr };
    p.prepProc(0, Note_c(60, c.velocity), false);
    float v = c.in;
    p.applyVelocityScaling(&v, c.amount);
    // The sentinel results 0 and 1e9 are compared exactly, the others within 1 percent.
    if (c.out == 0.0f || c.out == 1e9f)
        EXPECT_EQ(v, c.out);
    else
        EXPECT_NEAR(v, c.out, std::fabs(c.out) * 0.01f);
}

// The factor is about 0.25 at velocity 0, 1 in the middle and 4 at 127;
// a negative amount divides by it, so it turns soft notes up.
INSTANTIATE_TEST_SUITE_P(Cases, VelocityScaling,
    testing::Values(VelocityCase { 127, 1.0f, 1.0f, 4.02f }, VelocityCase { 127, -1.0f, 1.0f, 1.0f / 4.02f },
        VelocityCase { 0, 1.0f, 1.0f, 0.25f }, VelocityCase { 0, -1.0f, 1.0f, 3.987f },
        VelocityCase { 127, 0.5f, 2.0f, 2.0f * 2.51f }, VelocityCase { 64, 1.0f, 3.0f, 3.033f },
        VelocityCase { 127, 0.0f, 3.0f, 3.0f }, VelocityCase { 127, 1.0f, 1e9f, 1e9f },
        VelocityCase { 127, 1.0f, -5.0f, 0.0f }, VelocityCase { 127, 1.0f, NAN, 0.0f },
        VelocityCase { 300, 1.0f, 1.0f, 4.02f } /* clamped into 0..127 */));

TEST(Part, VelocityFactorAtTheEnds)
{
    RecordingPart p { "p", nullptr };
    p.prepProc(0, Note_c(60, 127), false);
    // getVelScale reads the stored factor directly: about 4 at velocity 127 and 0.25 at velocity
    // 0.
    EXPECT_NEAR(p.getVelScale(), 4.0f, 0.05f);
    p.prepProc(0, Note_c(60, 0), false);
    EXPECT_NEAR(p.getVelScale(), 0.25f, 0.01f);
}

struct KeyCase {
    int centerKey;
    int note;
    float amount;
    float factor;
};

class KeyboardScaling : public testing::TestWithParam<KeyCase> { };

// The cases fit a multiplier of 2^(amount × (note − centerKey) / 12). Note 72 over centre 60 at
// amount 0.5 gives 2^0.5 = √2. A centre of 10 is clamped to 24, so note 36 is one octave up. Note
// 200 is clamped to 127, giving 2^(67/12).
TEST_P(KeyboardScaling, AnOctavePerTwelveKeysAtFullAmount)
{
    const KeyCase& c = GetParam();
    RecordingPart p { "p", nullptr };
    p.setCenterKey(c.centerKey);
    p.prepProc(0, Note_c(c.note, 100), false);
    float v = 440.0f;
    p.applyKeyboardScaling(&v, c.amount);
    EXPECT_NEAR(v, 440.0f * c.factor, 440.0f * c.factor * 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyboardScaling,
    testing::Values(KeyCase { 60, 72, 1.0f, 2.0f }, KeyCase { 60, 48, 1.0f, 0.5f },
        KeyCase { 60, 60, 1.0f, 1.0f }, KeyCase { 60, 72, 0.5f, std::sqrt(2.0f) },
        KeyCase { 60, 72, -1.0f, 0.5f }, KeyCase { 60, 84, 0.0f, 1.0f },
        KeyCase { 10 /* clamped to 24 */, 36, 1.0f, 2.0f },
        KeyCase { 60, 200 /* 127 */, 1.0f, std::exp2(67.0f / 12.0f) }));

TEST_F(Bound, NoteStartAndEnd)
{
    // The note clamps to 127 and the velocity to 0. The output index is the one given, the render
    // row is that set's row of the shared table, and every per-note work word starts at 0.
    a.prepProc(1, Note_c(200, -5), false);
    EXPECT_EQ(a.getNote().note, 127);
    EXPECT_EQ(a.getNote().velocity, 0);
    EXPECT_EQ(a.getOutIdx(), 1);
    EXPECT_EQ(a.getRenderPara(), shared->getParaPtr(1));
    EXPECT_TRUE(a.isPrepared());
    for (int w = 0; w < Part_c::NoteWorkWords; ++w)
        EXPECT_EQ(a.getNoteWork()[w], 0);
    // NoteOff clears the prepared flag.
    a.NoteOff(1, Note_c(60, 0));
    EXPECT_FALSE(a.isPrepared());

    // An index beyond the table still sets an output index, clamped to 439, but the render row is
    // null because there are only three sets; a negative index clamps to 0.
    a.prepProc(500, Note_c(60, 100), false);
    EXPECT_EQ(a.getOutIdx(), 439);
    EXPECT_EQ(a.getRenderPara(), nullptr); // no such set
    a.prepProc(-3, Note_c(60, 100), false);
    EXPECT_EQ(a.getOutIdx(), 0);
    EXPECT_TRUE(host.routeCalls.empty()); // not routed
}

TEST_F(Bound, ARoutedPartFetchesItsBuffersPerNoteUnlessFixed)
{
    a.setRouted(true);
    // A routed part asks the host for its buffers on each prepProc, passing the note's index.
    a.prepProc(7, Note_c(60, 100), false);
    ASSERT_EQ(host.routeCalls.size(), 1u);
    EXPECT_EQ(host.routeCalls[0].part, &a);
    EXPECT_EQ(host.routeCalls[0].idx, 7);

    auto* x = reinterpret_cast<InBuffer2_c*>(0x1000);
    auto* y = reinterpret_cast<InBuffer2_c*>(0x2000);
    // setOutBuf applies only when its index matches the current note, 7, so buffers sent for 6
    // leave the part without any.
    a.setOutBuf(6, x, y); // another note's
    EXPECT_EQ(a.getOutBuf(true), nullptr);
    a.setOutBuf(7, x, y);
    EXPECT_EQ(a.getOutBuf(true), x);
    EXPECT_EQ(a.getOutBuf(false), y);

    // Fixed buffers replace routing: the next note makes no host route call and keeps the fixed
    // pair.
    a.fixOutBufs(y, x);
    a.prepProc(8, Note_c(60, 100), false);
    EXPECT_EQ(host.routeCalls.size(), 1u);
    EXPECT_EQ(a.getOutBuf(true), y);
}

TEST(Part, WriteOutAddsAndWriteOutRReplaces)
{
    RecordingPart p { "p", nullptr };
    float buf[3] = { 1.0f, 1.0f, 1.0f };
    float* w = buf;
    // writeOut adds into the sample and writeOutR overwrites it. Both advance the pointer, so
    // after the two calls the third sample is untouched.
    p.writeOut(w, 0.5f);
    p.writeOutR(w, 0.25f);
    EXPECT_EQ(w, buf + 2);
    EXPECT_EQ(buf[0], 1.5f);
    EXPECT_EQ(buf[1], 0.25f);
    EXPECT_EQ(buf[2], 1.0f);
}

TEST(Part, WithoutATableAccessIsNeutral)
{
    // No createParaSet was called, so there is no table: writes are dropped, reads give 0 or null,
    // text reads give an empty string, and the reset and morph calls must simply return.
    RecordingPart p { "p", nullptr };
    p.setParaVal(0, 0, 5);
    p.setPara01(0, 0, 0.5f);
    EXPECT_EQ(p.getParaVal(0, 0), 0);
    EXPECT_EQ(p.getPara01(0, 0), 0.0f);
    EXPECT_EQ(p.getParaPtr(0, 0), nullptr);
    EXPECT_EQ(p.getRenderParaPtr(0), nullptr);
    EXPECT_EQ(p.getChunkSize(0), 0);
    char text[8] = "kept";
    p.getParaCharPtr(0, 0, text, sizeof text);
    EXPECT_STREQ(text, "");
    p.resetPara(0, 3);
    p.holdMorphPara(0, false);
    p.unholdMorphPara(0, false);
}

TEST_F(Bound, GetParaPtrRefusesSetsAndColumnsOutsideTheTable)
{
    // Sets outside 0..2 and columns outside 0..4, including -1, give null instead of a pointer
    // outside the table.
    EXPECT_EQ(a.getParaPtr(1, Module::Alt), shared->getParaPtr(1) + Module::Alt);
    EXPECT_EQ(a.getParaPtr(3, 0), nullptr);
    EXPECT_EQ(a.getParaPtr(-1, 0), nullptr);
    EXPECT_EQ(a.getParaPtr(0, Module::Columns), nullptr);
    EXPECT_EQ(a.getParaPtr(0, -1), nullptr);
}

// ---- fraction relations ----

class Fraction : public Bound, public testing::WithParamInterface<bool> { };

// Runs once for a time relation (true) and once for a frequency relation (false) between Freq and
// Sync.
TEST_P(Fraction, CouplesWhileTheSteppedColumnIsOn)
{
    const bool isTime = GetParam();
    if (isTime)
        a.setTimeFractRelation(9 /* clamped to 3 */, Module::Freq, Module::Sync);
    else
        a.setFreqFractRelation(-2 /* clamped to 0 */, Module::Freq, Module::Sync);

    // Sync at its lowest (off): the columns are not coupled.
    a.setPara01(1, Module::Freq, 0.8f);
    EXPECT_EQ(a.getParaVal(1, Module::Sync), 0);
    EXPECT_TRUE(host.editorCalls.empty());

    // On: the sync's position moves the frequency (inverted for a time).
    a.setParaVal(1, Module::Sync, 1);
    // With Sync at 1, the frequency relation puts Freq at 250 and the time relation puts it at
    // 750, that is 1000 − 250 on Freq's 0..1000 range. The editor is told Freq moved.
    EXPECT_EQ(a.getParaVal(1, Module::Freq), isTime ? 750 : 250);
    ASSERT_EQ(host.editorCalls.size(), 1u);
    EXPECT_EQ(host.editorCalls[0].column, Module::Freq);
    host.editorCalls.clear();
    host.cacheCalls.clear();

    // And the frequency moves the sync over its values above off:
    // 0.8 f + 0.2 of the way, f inverted for a time.
    a.setPara01(1, Module::Freq, 0.9f);
    EXPECT_EQ(a.getParaVal(1, Module::Sync), isTime ? 1 : 3);
    ASSERT_EQ(host.editorCalls.size(), 1u);
    EXPECT_EQ(host.editorCalls[0].part, &a);
    EXPECT_EQ(host.editorCalls[0].column, Module::Sync);
    EXPECT_EQ(host.editorCalls[0].set, 1);
    EXPECT_FALSE(host.editorCalls[0].now);
    EXPECT_TRUE(host.editorCalls[0].withLinks);
    // The Freq write and the coupled Sync update each make a cache call, in that order.
    ASSERT_EQ(host.cacheCalls.size(), 2u);
    EXPECT_EQ(host.cacheCalls[1].column, Module::Sync);

    // Other sets and other columns stay untouched.
    EXPECT_EQ(a.getParaVal(0, Module::Sync), 0);
    host.editorCalls.clear();
    a.setParaVal(1, Module::Level, 3);
    EXPECT_TRUE(host.editorCalls.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, Fraction, testing::Bool());

TEST_F(Bound, FractionRelationWithColumnsOutsideTheTableDoesNothing)
{
    // Column 40 lies outside the five-column row, so neither relation is taken up.
    a.setFreqFractRelation(0, Module::Freq, 40);
    a.setFreqFractRelation(1, 40, Module::Sync);
    const auto table = [this] {
        std::vector<int> values;
        for (int set = 0; set < 3; ++set)
            for (int column = 0; column < Module::Columns; ++column)
                values.push_back(a.getParaVal(set, column));
        return values;
    };

    // Each write moves its own column alone, with the sync on.
    a.setParaVal(0, Module::Sync, 2);
    a.setParaVal(0, Module::Freq, 100);
    EXPECT_EQ(a.getParaVal(0, Module::Sync), 2);
    EXPECT_EQ(a.getParaVal(0, Module::Freq), 100);
    EXPECT_TRUE(host.editorCalls.empty());
    ASSERT_EQ(host.cacheCalls.size(), 2u);
    EXPECT_EQ(host.cacheCalls[0].column, Module::Sync);
    EXPECT_EQ(host.cacheCalls[1].column, Module::Freq);

    // A set the table does not have moves nothing.
    const std::vector<int> before = table();
    // Set 9 does not exist, so the update must change no cell, tell no editor and add no cache
    // call.
    a.updateFreqFract(9, Module::Freq, Module::Freq, Module::Sync, false);
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(host.editorCalls.empty());
    EXPECT_EQ(host.cacheCalls.size(), 2u);
}

// ---- morph lists ----

TEST_F(Bound, MorphHoldAndRelease)
{
    const int list[] = { Module::Level, -1 };
    a.defineMorphParaList(list);
    // Unholding with the same flag writes back the saved Alt value of 20, undoing the write of 99.
    a.holdMorphPara(0, true); // holds Alt (Level + 1)
    a.setParaVal(0, Module::Alt, 99);
    a.unholdMorphPara(0, true);
    EXPECT_EQ(a.getParaVal(0, Module::Alt), 20);

    a.copyMorphPara(0, true); // Level into Alt
    EXPECT_EQ(a.getParaVal(0, Module::Alt), 10);
    a.setParaVal(0, Module::Alt, 44);
    a.copyMorphPara(0, false); // Alt into Level
    EXPECT_EQ(a.getParaVal(0, Module::Level), 44);
}

TEST_F(Bound, ReleasingAfterTheListGrewWritesOnlyWhatWasHeld)
{
    const int shortList[] = { Module::Level, -1 };
    const int longList[] = { Module::Freq, Module::Sync, Module::Level, Module::Alt, -1 };
    // The hold records only the columns listed at that moment. After the list grows, unhold
    // restores Level to 10 and leaves Freq at 123.
    a.defineMorphParaList(shortList);
    a.holdMorphPara(0, false);
    a.defineMorphParaList(longList);
    a.setParaVal(0, Module::Level, 55);
    a.setParaVal(0, Module::Freq, 123);
    a.unholdMorphPara(0, false);
    EXPECT_EQ(a.getParaVal(0, Module::Level), 10);
    EXPECT_EQ(a.getParaVal(0, Module::Freq), 123);
}

TEST_F(Bound, MorphColumnsPastTheTableAreSkipped)
{
    // Spare is the last column, so its partner and the entry 200 are skipped. The hold on set 5
    // records nothing, so the unhold after it writes nothing, and Spare keeps its default of 30.
    const int list[] = { Module::Spare, 200, -1 }; // Spare + 1 and 200 are outside
    a.defineMorphParaList(list);
    a.copyMorphPara(0, true);
    a.copyMorphPara(0, false);
    a.holdMorphPara(0, true);
    a.unholdMorphPara(0, true);
    a.holdMorphPara(5, false); // no such set: no hold
    a.unholdMorphPara(0, false);
    EXPECT_EQ(a.getParaVal(0, Module::Spare), 30);
}

// ---- sample memory ----

class SampleMem : public testing::TestWithParam<std::pair<int, long long>> { };

// Each listed size is the first odd multiple of 16 strictly above 4n + 64. For 4 floats, 80 is
// itself one and is passed over, giving 112; 100 floats pass over 464 and give 496.
TEST_P(SampleMem, SizeIsAnOddMultipleOf16WithAMargin)
{
    const auto [n, bytes] = GetParam();
    EXPECT_EQ(sampleMemBytes(n), bytes);
    EXPECT_EQ(bytes % 32, 16);
    EXPECT_GE(bytes, 4LL * n + 64);
    float* mem = allocSampleMem(n);
    ASSERT_NE(mem, nullptr);
    // Every float of the block, margin included, must read as zero.
    for (long long i = 0; i < bytes / 4; ++i)
        ASSERT_EQ(mem[i], 0.0f);
    std::free(mem);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SampleMem,
    testing::Values(std::pair { 0, 80LL }, std::pair { 1, 80LL }, std::pair { 4, 112LL },
        std::pair { 8, 112LL }, std::pair { 12, 144LL }, std::pair { 100, 496LL },
        std::pair { 4096, 16464LL }));

TEST(SampleMemRefusal, NegativeCountsGetNothing)
{
    // A negative count gets no block and a size of 0.
    EXPECT_EQ(allocSampleMem(-1), nullptr);
    EXPECT_EQ(sampleMemBytes(-100), 0);
}

} // namespace
