/*
 * Checks how a group passes calls on to its child parts and how it stores them. A parameterised
 * suite runs each forwarded call against two kinds of parent: a plain PartGroup_c, and a
 * RecordingPart used through its group base. The parent holds an active child in slot 0 and an
 * inactive one in slot 2, and the test reads the shared log to see which children were reached.
 * Separate tests cover slot clamping, the refusal of a part as its own child, and the sample-rate
 * getters before and after a rate is set.
 */
#include "RecordingPart.h"

#include "framework/ParaSet.h"
#include "framework/PartGroup.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One forwarded call: a name for test output, the exact text a child logs after its colon, the
// call made on the parent, and whether the inactive child must see it too.
struct Forwarding {
    const char* call;
    const char* childCall; // as the children log it
    std::function<void(PartGroup_c&)> invoke;
    bool reachesInactive;
};

// Prints only the call name, so gtest can label each parameter readably.
std::ostream& operator<<(std::ostream& os, const Forwarding& f)
{
    return os << f.call;
}

// Children in slots 0 and 2 (slot 1 left empty), the one in slot 2 inactive;
// the same table holds for a plain group and for a part as the parent.
class GroupForwarding : public testing::TestWithParam<std::tuple<Forwarding, bool>> {
protected:
    // Written only by the two children; each line starts with the child's name and a colon, which
    // the test splits on.
    std::vector<std::string> log;
    RecordingPart active { "a", &log };
    RecordingPart inactive { "b", &log };
    PartGroup_c group;
    // Logs to nullptr, so the parent's own calls never mix with the children's lines; it is used
    // only when the tuple's bool is true.
    RecordingPart parentPart { "parent", nullptr };
    ParaSet_c* parentTable = nullptr;

    // Gives parentPart a table of one set and one column, which the ranged resetPara(0, 1) in the
    // table below then works on.
    void SetUp() override { parentPart.createParaSet(&parentTable, 1, 1); }

    // The second tuple element picks the parent; the cast lets both branches of the conditional
    // share one type.
    PartGroup_c& parent() { return std::get<1>(GetParam()) ? static_cast<PartGroup_c&>(parentPart) : group; }
};

TEST_P(GroupForwarding, ReachesEveryChildOrOnlyTheActiveOnes)
{
    const Forwarding& f = std::get<0>(GetParam());
    parent().definePart(0, &active);
    parent().definePart(2, &inactive);
    inactive.setInactive();
    // Slot 1 stays empty, so the count is 3 and forwarding has to step over a null child.
    ASSERT_EQ(parent().getPartCount(), 3);
    ASSERT_EQ(parent().getPart(1), nullptr);

    f.invoke(parent());

    std::vector<std::string> calls;
    // Keeps the name of every line whose text after the colon equals childCall exactly, so
    // "a:postprocess(0,-1)" yields "a".
    for (const std::string& line : log) {
        const size_t colon = line.find(':');
        if (line.compare(colon + 1, std::string::npos, f.childCall, 0, std::strlen(f.childCall)) == 0)
            calls.push_back(line.substr(0, colon));
    }
    // The active child is always expected; the inactive one only for calls that ignore activity.
    std::vector<std::string> expected { "a" };
    if (f.reachesInactive)
        expected.push_back("b");
    EXPECT_EQ(calls, expected);
}

// The first five calls must reach both children; prepProc, NoteOff and quickFadeOut must skip the
// inactive one.
const Forwarding forwardings[] = {
    { "setSampleRate", "setSampleRate", [](PartGroup_c& g) { g.setSampleRate(48000.0f); }, true },
    { "suspend", "suspend", [](PartGroup_c& g) { g.suspend(); }, true },
    { "resume", "resume", [](PartGroup_c& g) { g.resume(); }, true },
    // A part resets only its own table in resetPara (); its ranged reset
    // takes the children along.
    { "resetPara", "resetPara",
        [](PartGroup_c& g) {
            if (auto* p = dynamic_cast<Part_c*>(&g))
                p->resetPara(0, 1);
            else
                g.resetPara();
        },
        true },
    { "postprocessParaChangeGroup", "postprocess(0,-1)",
        [](PartGroup_c& g) { g.postprocessParaChangeGroup(0); }, true },
    { "prepProc", "prepProc", [](PartGroup_c& g) { g.prepProc(0, Note_c(60, 100), false, false); }, false },
    { "NoteOff", "NoteOff", [](PartGroup_c& g) { g.NoteOff(0, Note_c(60, 0)); }, false },
    { "quickFadeOut", "quickFadeOut", [](PartGroup_c& g) { g.quickFadeOut(); }, false },
};

// Eight calls times two parents gives 16 cases.
INSTANTIATE_TEST_SUITE_P(
    Calls, GroupForwarding, testing::Combine(testing::ValuesIn(forwardings), testing::Bool()));

TEST(PartGroup, DefinePartClampsTheSlotAndSetsTheParent)
{
    PartGroup_c group;
    RecordingPart p { "p", nullptr };
    RecordingPart q { "q", nullptr };
    // Slot 200 is clamped to 127, and the count grows to 128 to cover it.
    group.definePart(200, &p);
    EXPECT_EQ(group.getPart(127), &p);
    EXPECT_EQ(group.getPartCount(), 128);
    EXPECT_EQ(p.getParent(), &group);
    // A negative slot clamps to 0 and replaces nothing at 127.
    group.definePart(-4, &q);
    EXPECT_EQ(group.getPart(0), &q);
    EXPECT_EQ(group.getPartCount(), 128); // never shrinks
}

TEST(PartGroup, APartIsNotItsOwnChild)
{
    std::vector<std::string> log;
    RecordingPart p { "p", &log };
    // The self-definition is refused, so the count stays 0 and suspend reaches only p itself.
    p.definePart(0, &p);
    EXPECT_EQ(p.getPartCount(), 0);
    p.suspend(); // would recurse for ever
    EXPECT_EQ(log, std::vector<std::string> { "p:suspend" });
}

TEST(PartGroup, SampleRateAndTimeUntilSetAndAfter)
{
    PartGroup_c group;
    // -1 from both getters means no rate has been set yet.
    EXPECT_EQ(group.getSampleRate(), -1.0f);
    EXPECT_EQ(group.getSampleTime(), -1.0f);
    group.setSampleRate(48000.0f);
    EXPECT_EQ(group.getSampleRate(), 48000.0f);
    EXPECT_FLOAT_EQ(group.getSampleTime(), 1.0f / 48000.0f);
    group.setSampleRate(0.0f);
    EXPECT_EQ(group.getSampleTime(), 1e9f); // no division by zero
}

} // namespace
