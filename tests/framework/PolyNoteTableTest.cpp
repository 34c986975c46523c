// The note table against two recording instruments and a plug-in object
// whose millisecond clock the tests set. Each case is a script of table
// calls with the result, the calls the table made and the states of the
// entries after every step.
#include "framework/PolyNoteTable.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Gathers calls from both fakes in order. take joins them with ", " and empties the list, so each
// step is compared only with its own calls.
class Recorder {
public:
    std::vector<std::string> calls;
    std::string take()
    {
        std::string all;
        for (const std::string& c : calls)
            all += (all.empty() ? "" : ", ") + c;
        calls.clear();
        return all;
    }
};

// An instrument as the table sees it: counts the table keeps up to date, a voice limit,
// per-channel first-note flags, and a log line when the table drops one of its notes.
class FakeOwner : public NoteOwner_i {
public:
    FakeOwner(const char* name_, Recorder* rec_)
        : name(name_)
        , rec(rec_)
    {
    }
    NoteCounts_c& getNoteCounts() override { return counts; }
    void setFlagFirstNoteActive(int channel, bool on) override { firstNote[channel] = on; }
    // Mono mode needs both the flag and a voice limit of 1.
    bool getFlagMonoMode() override { return mono && limit == 1; }
    int getVoiceLimit() override { return limit; }
    void noteVanishes(int voice, int note) override
    {
        rec->calls.push_back(name + " vanish " + std::to_string(voice) + " " + std::to_string(note));
    }

    std::string name;
    Recorder* rec;
    NoteCounts_c counts;
    bool mono = false;
    int limit = 2;
    // One first-note flag per channel, 0..15.
    bool firstNote[16] = {};
};

class FakeHost : public NoteTableHost_i {
public:
    explicit FakeHost(Recorder* rec_)
        : rec(rec_)
    {
    }
    int getMilliseconds() override { return clock; }
    // A fade the table asks for is logged as "fade N" and then applied to the table, so the entry
    // reads as fading afterwards.
    void quickFadeOutVoice(int voice) override
    {
        rec->calls.push_back("fade " + std::to_string(voice));
        table->quickFadeOut(voice);
    }

    Recorder* rec;
    // Set by Bench after construction, because the table is built with this host.
    PolyNoteTable_c* table = nullptr;
    int clock = 1000;
};

class Bench {
public:
    Bench(int entries, bool singleVoice)
        : host(&rec)
        , table(entries, singleVoice, &host)
        , a("A", &rec)
        , b("B", &rec)
    {
        // Links the host back to the table, which host.table needs before any fade request
        // arrives.
        host.table = &table;
    }

    // The clock wraps at 32 bits as the real one does.
    void advance(int ms)
    {
        // Adding as unsigned wraps without signed overflow: 2147483647 + 10 becomes -2147483639.
        host.clock = static_cast<int>(static_cast<uint32_t>(host.clock) + static_cast<uint32_t>(ms));
    }

    std::string states() const
    {
        std::string s;
        for (int i = 0; i < table.getEntryCount(); ++i)
            s += "-HOKQ"[static_cast<int>(table.getState(i))];
        return s;
    }

    static std::string counts(const NoteCounts_c& c)
    {
        return std::to_string(c.sounding) + "/" + std::to_string(c.held);
    }

    // One step: "on I N C", "off I N C" (the clock moves 10 ms first), "fade E",
    // "free E", "keep E", "clock T", "tick D", "reuse I N C", "shutdown I",
    // "last", "late E", "counts" (result 0, the counts of A, B and the table as
    // the calls). Returns the call's result.
    int run(const std::string& step)
    {
        std::istringstream in(step);
        std::string op;
        int x = 0, y = 0, z = 0;
        in >> op >> x >> y >> z;
        // Only "on" uses the owner: instrument 1 is B and any other number is A.
        FakeOwner* owner = x == 1 ? &b : &a;
        if (op == "on") {
            advance(10);
            bool reused = false;
            // Velocity 100 on channel z. When the table reports a reuse, "reused" is logged after
            // the table's own calls, as in "A vanish 0 60, reused".
            const int r = table.noteOn(x, owner, NoteC_c(y, 100, z), &reused, false);
            if (reused)
                rec.calls.push_back("reused");
            return r;
        }
        if (op == "off") {
            advance(10);
            return table.noteOff(x, NoteC_c(y, 0, z));
        }
        if (op == "fade")
            table.quickFadeOut(x);
        else if (op == "free")
            table.setNoteStatusUnused(x);
        else if (op == "keep")
            table.setNoteStatusInst(x);
        else if (op == "clock")
            host.clock = x;
        else if (op == "tick")
            advance(x);
        else if (op == "reuse")
            return table.reusePolyNote(x, y, z);
        else if (op == "shutdown")
            return table.findNoteToShutdown(x, false);
        else if (op == "last")
            return table.getLastTriggered();
        else if (op == "late")
            return table.getEntry(x).late ? 1 : 0;
        else if (op == "counts")
            rec.calls.push_back("A " + counts(a.counts) + " B " + counts(b.counts) + " T "
                + std::to_string(table.getSoundingCount()) + "/" + std::to_string(table.getHeldCount()));
        else
            ADD_FAILURE() << "unknown step " << step;
        return 0;
    }

    Recorder rec;
    FakeHost host;
    PolyNoteTable_c table;
    FakeOwner a;
    FakeOwner b;
};

// calls is the joined recorder output expected for the step, empty when the step makes no calls.
struct Step {
    const char* op;
    int result;
    const char* calls;
    const char* states; // nullptr: not checked
};

// monoA and limitA configure A; B always gets a limit of 16.
struct Script {
    const char* name;
    int entries;
    bool singleVoice;
    bool monoA;
    int limitA;
    std::vector<Step> steps;
};

class NoteTableScript : public testing::TestWithParam<Script> { };

TEST_P(NoteTableScript, StepsGiveTheirResultsCallsAndStates)
{
    const Script& s = GetParam();
    Bench bench(s.entries, s.singleVoice);
    bench.a.mono = s.monoA;
    bench.a.limit = s.limitA;
    bench.b.limit = 16;
    for (const Step& step : s.steps) {
        // Labels any failure with the step that caused it.
        SCOPED_TRACE(step.op);
        EXPECT_EQ(bench.run(step.op), step.result);
        EXPECT_EQ(bench.rec.take(), step.calls);
        if (step.states) {
            EXPECT_EQ(bench.states(), step.states);
        }
    }
}

// Each script runs on a fresh Bench. In PolyLimitTwoFadesTheOldestHeld, A's limit is 2, so the
// third note fades entry 0 and the fourth fades entry 1. With four entries then sounding, the
// fifth frees the oldest still-held entry, 2, at once (logged as vanish), reuses it for note 67,
// and fades entry 3, leaving QQHQ.
const Script scripts[] = {
    { "MonoSingleVoiceReusesItsEntry", 1, true, true, 1,
        {
            { "on 0 60 0", 0, "", "H" },
            { "on 0 64 0", 0, "A vanish 0 60, reused", "H" },
            { "counts", 0, "A 1/1 B 0/0 T 1/1", nullptr },
            { "off 0 64 0", 0, "", "O" },
            { "on 0 67 0", 0, "A vanish 0 64, reused", "H" },
            { "free 0", 0, "", "-" },
            // Nothing sounds any more: a fresh entry, not a reuse.
            { "on 0 69 0", 0, "", "H" },
            { "counts", 0, "A 1/1 B 0/0 T 1/1", nullptr },
        } },
    { "MonoWithSeveralEntries", 4, false, true, 1,
        {
            { "on 0 60 0", 0, "", "H---" },
            { "on 0 64 0", 0, "A vanish 0 60, reused", "H---" },
            { "off 0 64 0", 0, "", "O---" },
            // No key down: the sounding note fades, the next entry is taken.
            { "on 0 67 0", 1, "fade 0", "QH--" },
            { "counts", 0, "A 2/1 B 0/0 T 2/1", nullptr },
        } },
    { "MonoReuseThatFindsNothingFails", 1, true, true, 1,
        {
            { "on 0 60 0", 0, "", "H" },
            { "fade 0", 0, "", "Q" },
            // Fading entries are not reused and there is no free one.
            { "on 0 64 0", -1, "", "Q" },
            { "counts", 0, "A 1/0 B 0/0 T 1/0", nullptr },
        } },
    { "PolyLimitTwoFadesTheOldestHeld", 8, false, false, 2,
        {
            { "on 0 60 0", 0, "", "H-------" },
            { "on 0 62 0", 1, "", "HH------" },
            { "on 0 64 0", 2, "fade 0", "QHH-----" },
            { "on 0 65 0", 3, "fade 1", "QQHH----" },
            { "counts", 0, "A 4/2 B 0/0 T 4/2", nullptr },
            // Four sound: the oldest held one (no off one) is freed at once,
            // then the next oldest held one fades.
            { "on 0 67 0", 2, "A vanish 2 64, fade 3", "QQHQ----" },
            { "counts", 0, "A 4/1 B 0/0 T 4/1", nullptr },
        } },
    { "PolyFreesTheOldestOffEntryFirst", 8, false, false, 2,
        {
            { "on 0 60 0", 0, "", nullptr },
            { "on 0 62 0", 1, "", nullptr },
            { "off 0 60 0", 0, "", "OH------" },
            { "on 0 64 0", 2, "fade 0", "QHH-----" },
            { "on 0 65 0", 3, "fade 1", "QQHH----" },
            { "off 0 65 0", 3, "", "QQHO----" },
            { "off 0 64 0", 2, "", "QQOO----" },
            { "on 0 67 0", 3, "A vanish 3 65, fade 2", "QQQH----" },
        } },
    { "PolyStealsOnlyFromItsOwnInstrument", 2, false, false, 2,
        {
            { "on 1 60 0", 0, "", "H-" },
            { "on 1 62 0", 1, "", "HH" },
            { "on 0 64 0", -1, "", "HH" },
            { "counts", 0, "A 0/0 B 2/2 T 2/2", nullptr },
        } },
    { "PolyFullTableFreesOwnNote", 2, false, false, 4,
        {
            { "on 0 60 0", 0, "", nullptr },
            { "on 1 62 0", 1, "", "HH" },
            { "on 0 64 0", 0, "A vanish 0 60", "HH" },
            { "counts", 0, "A 1/1 B 1/1 T 2/2", nullptr },
        } },
    { "ReuseOrder", 8, false, false, 8,
        {
            { "on 1 60 0", 0, "", nullptr }, // any instrument, held
            { "on 1 61 0", 1, "", nullptr },
            { "off 1 61 0", 1, "", nullptr }, // any instrument, off
            { "on 0 62 1", 2, "", nullptr }, // own, other channel
            { "on 0 63 0", 3, "", nullptr }, // own channel, held
            { "on 0 64 0", 4, "", nullptr }, // own note, held
            { "on 0 65 0", 5, "", nullptr },
            { "off 0 65 0", 5, "", nullptr }, // own channel, off
            { "on 0 64 0", 6, "", nullptr }, // own note again, held
            { "off 0 64 0", 4, "", nullptr }, // own note, off
            { "off 0 64 0", 6, "", "HOHHOOO-" },
            { "reuse 0 64 0", 4, "", nullptr }, // same note off, the older off
            { "reuse 0 64 16", 4, "", nullptr }, // channel 16 matches every channel
            { "reuse 0 66 0", 5, "", nullptr }, // channel off, oldest
            { "reuse 0 63 0", 5, "", nullptr },
            { "reuse 0 62 1", 2, "", nullptr }, // no off on channel 1: held same note
            { "reuse 0 70 1", 2, "", nullptr },
            { "reuse 2 70 0", 1, "", nullptr }, // unknown instrument: any off, oldest
            { "free 1", 0, "", nullptr },
            { "free 4", 0, "", nullptr },
            { "free 5", 0, "", nullptr },
            { "free 6", 0, "", "H-HH----" },
            { "reuse 2 70 0", 0, "", nullptr }, // any held, oldest
            { "shutdown 0", 2, "", nullptr }, // own oldest held
            { "shutdown 1", 0, "", nullptr },
            { "shutdown 2", -1, "", nullptr },
        } },
    { "OrderHoldsAcrossTheClockWrap", 4, false, false, 4,
        {
            { "clock 2147483627", 0, "", nullptr },
            { "on 0 60 0", 0, "", nullptr }, // 2147483637
            { "on 0 61 0", 1, "", nullptr }, // 2147483647
            { "on 0 62 0", 2, "", nullptr }, // wrapped: -2147483639
            { "last", 2, "", nullptr },
            { "shutdown 0", 0, "", nullptr },
            { "off 0 62 0", 2, "", nullptr },
            { "off 0 60 0", 0, "", "OHO-" },
            { "shutdown 0", 2, "", nullptr }, // went off first, across the wrap
            { "reuse 0 70 0", 2, "", nullptr },
            { "tick 100", 0, "", nullptr },
            { "on 0 63 0", 3, "", nullptr },
            { "late 3", 1, "", nullptr },
            { "last", 3, "", nullptr },
        } },
    { "LateFlagAfterThirtyMilliseconds", 6, false, false, 6,
        {
            { "on 0 60 0", 0, "", nullptr },
            { "on 0 61 0", 1, "", nullptr }, // 10 ms later
            { "late 1", 0, "", nullptr },
            { "on 0 62 0", 2, "", nullptr }, // 20 ms after the first
            { "late 2", 0, "", nullptr },
            { "on 0 63 1", 3, "", nullptr }, // another channel
            { "late 3", 0, "", nullptr },
            { "off 0 62 0", 2, "", nullptr },
            { "tick 1", 0, "", nullptr },
            { "on 0 64 0", 4, "", nullptr }, // 41 ms after the first
            { "late 4", 1, "", nullptr },
        } },
    { "StateChangesKeepTheCounts", 4, false, false, 4,
        {
            { "on 0 60 0", 0, "", nullptr },
            { "on 1 61 0", 1, "", nullptr },
            { "off 1 61 0", 1, "", "HO--" },
            { "counts", 0, "A 1/1 B 1/0 T 2/1", nullptr },
            { "fade 0", 0, "", "QO--" }, // held -> fading
            { "counts", 0, "A 1/0 B 1/0 T 2/0", nullptr },
            { "keep 0", 0, "", "KO--" }, // fading -> kept
            { "counts", 0, "A 0/0 B 1/0 T 1/0", nullptr },
            { "on 0 62 0", 2, "", "KOH-" }, // the kept entry is not free
            { "counts", 0, "A 1/1 B 1/0 T 2/1", nullptr },
            { "free 1", 0, "", "K-H-" }, // off -> free
            { "counts", 0, "A 1/1 B 0/0 T 1/1", nullptr },
            { "free 2", 0, "", "K---" }, // held -> free
            { "counts", 0, "A 0/0 B 0/0 T 0/0", nullptr },
        } },
};

// Names each instance after its script.
INSTANTIATE_TEST_SUITE_P(Scripts, NoteTableScript, testing::ValuesIn(scripts),
    [](const testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

TEST(PolyNoteTable, TakeoverMovesTheCountsToTheNewOwner)
{
    Bench bench(4, false);
    bench.b.limit = 4;
    bench.a.limit = 4;
    bench.run("on 0 60 3");
    // Entry 0 goes over to B: A's sounding and held counts move to B, B becomes the owner, and B's
    // first-note flag for channel 3 is set.
    bench.table.setStateNoteOn(1, &bench.b, 0, NoteC_c(62, 90, 3));
    EXPECT_EQ(Bench::counts(bench.a.counts), "0/0");
    EXPECT_EQ(Bench::counts(bench.b.counts), "1/1");
    EXPECT_EQ(bench.table.getEntry(0).owner, &bench.b);
    EXPECT_TRUE(bench.b.firstNote[3]);
    // An off entry taken over moves its sounding count and is held again.
    bench.run("off 1 62 3");
    bench.table.setStateNoteOn(0, &bench.a, 0, NoteC_c(64, 90, 3));
    EXPECT_EQ(Bench::counts(bench.a.counts), "1/1");
    EXPECT_EQ(Bench::counts(bench.b.counts), "0/0");
    EXPECT_TRUE(bench.a.counts.noteStarted);
}

TEST(PolyNoteTable, FirstNoteFlagOnlyForTheFirstHeldNoteOfTheChannel)
{
    Bench bench(4, false);
    bench.a.limit = 4;
    // The first held note on channel 2 sets the flag. The test clears it by hand to show that a
    // second note on the same channel does not set it again, while channel 5's first note does.
    bench.run("on 0 60 2");
    EXPECT_TRUE(bench.a.firstNote[2]);
    bench.a.firstNote[2] = false;
    bench.run("on 0 62 2");
    EXPECT_FALSE(bench.a.firstNote[2]);
    bench.run("on 0 64 5");
    EXPECT_TRUE(bench.a.firstNote[5]);
}

TEST(PolyNoteTable, SwitchToHeldWithoutOwnerDoesNothing)
{
    Bench bench(2, false);
    // Switching to held without an owner is ignored, and noteOn without an owner returns -1.
    bench.table.switchState(0, NoteState_t::Held, nullptr);
    EXPECT_EQ(bench.states(), "--");
    EXPECT_EQ(bench.table.getSoundingCount(), 0);
    EXPECT_EQ(bench.table.noteOn(0, nullptr, NoteC_c(60, 100, 0), nullptr, false), -1);
}

TEST(PolyNoteTable, EntryArgumentsAreClampedToTheEntriesInUse)
{
    Bench bench(3, false);
    bench.a.limit = 4;
    bench.run("on 0 60 0");
    bench.run("on 0 61 0");
    bench.run("on 0 62 0");
    int instrument = -1, note = -1;
    // Three entries are in use; indices below 0 clamp to entry 0 and those above clamp to entry 2,
    // for isOn, quickFadeOut and getNote alike.
    EXPECT_TRUE(bench.table.isOn(-5, &instrument, &note));
    EXPECT_EQ(note, 60);
    EXPECT_TRUE(bench.table.isOn(500, &instrument, &note));
    EXPECT_EQ(note, 62);
    bench.table.quickFadeOut(1000);
    EXPECT_EQ(bench.states(), "HHQ");
    NoteC_c got;
    EXPECT_TRUE(bench.table.getNote(PolyNoteTable_c::MaxEntries, &got));
    EXPECT_EQ(got.note, 62);
}

TEST(PolyNoteTable, ActiveNotesIterateOverTheInstrumentsEntries)
{
    Bench bench(6, false);
    bench.a.limit = 6;
    bench.b.limit = 6;
    int note = -1;
    // -3 means no entry is in use; -2 means entries exist but none is A's.
    EXPECT_EQ(bench.table.getFirstActiveNote(0, &note), -3);
    bench.run("on 1 50 0");
    EXPECT_EQ(bench.table.getFirstActiveNote(0, &note), -2);
    bench.run("on 0 60 0");
    bench.run("on 1 51 0");
    bench.run("on 0 61 0");
    bench.run("off 0 61 0");
    std::vector<int> seen;
    // Visits A's entries in order, held or off alike, each encoded as entry × 1000 + note; -1 ends
    // the walk.
    for (int e = bench.table.getFirstActiveNote(0, &note); e >= 0;
         e = bench.table.getNextActiveNote(0, &note))
        seen.push_back(e * 1000 + note);
    EXPECT_EQ(seen, (std::vector<int> { 1060, 3061 }));
    EXPECT_EQ(bench.table.getNextActiveNote(0, &note), -1);
}

TEST(PolyNoteTable, QuickFadeOutLookupEndsOnceEveryEntryFades)
{
    Bench bench(4, false);
    bench.a.limit = 4;
    bench.run("on 0 60 0");
    bench.run("on 0 61 0");
    bench.run("off 0 61 0");
    bench.run("on 1 62 0");
    bench.run("keep 3"); // a free entry kept: not the instrument's
    int rounds = 0;
    // Each lookup returns one of A's entries that is not yet fading. Fading them one by one ends
    // after two rounds, leaving B's held entry and the kept entry alone. The round cap only stops
    // a lookup that never ends.
    for (int e = bench.table.findPolyNoteEntryQuickFadeOut(0); e >= 0 && rounds < 10;
         e = bench.table.findPolyNoteEntryQuickFadeOut(0), ++rounds)
        bench.table.quickFadeOut(e);
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(bench.states(), "QQHK");
}

TEST(PolyNoteTable, ResetWithOwnersClearsTheirCounts)
{
    Bench bench(4, false);
    bench.a.limit = 4;
    bench.run("on 0 60 0");
    bench.run("on 1 61 0");
    bench.run("off 1 61 0");
    // reset(false) frees every entry but leaves the owners' counts. reset(true) also zeroes those
    // counts, the table's counts and the last-triggered entry.
    bench.table.reset(false);
    EXPECT_EQ(bench.states(), "----");
    EXPECT_EQ(Bench::counts(bench.a.counts), "1/1");
    bench.run("on 0 60 0");
    bench.run("on 1 61 0");
    bench.table.reset(true);
    EXPECT_EQ(Bench::counts(bench.a.counts), "0/0");
    EXPECT_EQ(Bench::counts(bench.b.counts), "0/0");
    EXPECT_EQ(bench.table.getSoundingCount(), 0);
    EXPECT_EQ(bench.table.getLastTriggered(), -1);
    EXPECT_EQ(bench.table.findPolyNoteEntry(0, 60, 0), -1);
}

TEST(PolyNoteTable, NoteOffOnChannelSixteenEndsTheNoteOnAnyChannel)
{
    Bench bench(4, false);
    bench.a.limit = 4;
    bench.run("on 0 60 7");
    // Channel 3 does not match the note on channel 7, so the off fails with -1; channel 16 matches
    // any channel. The entry keeps channel 7 and its velocity drops to 0.
    EXPECT_EQ(bench.run("off 0 60 3"), -1);
    EXPECT_EQ(bench.run("off 0 60 16"), 0);
    EXPECT_EQ(bench.table.getEntry(0).velocity, 0);
    EXPECT_EQ(bench.table.findPolyNoteEntry(0, 60, 7), 0);
}

} // namespace
