/*
 * Checks the two note records: NoteC_c holds note, velocity and channel, while Note_c holds only
 * note and velocity. Each case runs through the validity tests, the note-off and note-on limits
 * and the call operators, and the remaining tests cover init, the three-argument call on a plain
 * note and isSame.
 */
#include "framework/Note.h"

#include <gtest/gtest.h>

namespace {

struct NoteCase {
    int note, velocity, channel;
    bool validOn, validOff;
    int offNote, offVelocity, offChannel; // after limitOff
    // Expected velocity after limitOn, which lifts velocity to at least 1, so 0 and -1 both become
    // 1 while 128 becomes 127.
    int onVelocity; // after limitOn
};

std::ostream& operator<<(std::ostream& os, const NoteCase& c)
{
    return os << c.note << "/" << c.velocity << "/" << c.channel;
}

class NoteRanges : public testing::TestWithParam<NoteCase> { };

TEST_P(NoteRanges, ValidityAndLimits)
{
    const NoteCase& c = GetParam();
    NoteC_c n(c.note, c.velocity, c.channel);
    EXPECT_EQ(n.validOn(), c.validOn);
    EXPECT_EQ(n.validOff(), c.validOff);
    // Each limit is applied to a separate copy, so the note-on check never sees a note already
    // clamped by limitOff.
    NoteC_c off = n;
    off.limitOff();
    EXPECT_EQ(off.note, c.offNote);
    EXPECT_EQ(off.velocity, c.offVelocity);
    EXPECT_EQ(off.channel, c.offChannel);
    NoteC_c on = n;
    on.limitOn();
    EXPECT_EQ(on.velocity, c.onVelocity);
    EXPECT_TRUE(on.validOn());

    // The call operators store, then limit into the note-off ranges.
    NoteC_c set;
    set(c.note, c.velocity, c.channel);
    EXPECT_TRUE(set.isSame(off));
    EXPECT_EQ(set.channel, c.offChannel);
    Note_c plain;
    plain(c.note, c.velocity);
    EXPECT_EQ(plain.note, c.offNote);
    EXPECT_EQ(plain.velocity, c.offVelocity);
}

// Reading the second case: velocity 0 makes a note valid for note-off but not for note-on. The
// third case shows limitOff clamping -1 to 0 in all three fields, and the fourth shows 128, 128
// and 16 capped at 127, 127 and 15.
INSTANTIATE_TEST_SUITE_P(Cases, NoteRanges,
    testing::Values(NoteCase { 60, 100, 0, true, true, 60, 100, 0, 100 },
        NoteCase { 60, 0, 15, false, true, 60, 0, 15, 1 }, NoteCase { -1, -1, -1, false, false, 0, 0, 0, 1 },
        NoteCase { 128, 128, 16, false, false, 127, 127, 15, 127 },
        NoteCase { 0, 127, 3, true, true, 0, 127, 3, 127 },
        NoteCase { 60, 100, 16, false, false, 60, 100, 15, 100 }));

TEST(Note, UnsetUntilSetAndInitUnsetsAgain)
{
    NoteC_c n;
    EXPECT_EQ(n.note, -1);
    EXPECT_EQ(n.velocity, -1);
    EXPECT_EQ(n.channel, -1);
    n(60, 100, 2);
    n.init();
    EXPECT_EQ(n.note, -1);
    EXPECT_EQ(n.velocity, -1);
    EXPECT_EQ(n.channel, -1);
}

TEST(Note, AThreeArgumentCallOnAPlainNoteDoesNothing)
{
    Note_c n(5, 6);
    Note_c& ref = n;
    // The call goes through a Note_c reference, and the note stays 5/6: the three-argument call on
    // a plain note stores nothing.
    ref(60, 100, 3);
    EXPECT_EQ(n.note, 5);
    EXPECT_EQ(n.velocity, 6);
}

TEST(Note, SameNoteIgnoresTheChannel)
{
    EXPECT_TRUE(NoteC_c(60, 100, 1).isSame(NoteC_c(60, 100, 9)));
    EXPECT_FALSE(NoteC_c(60, 100, 1).isSame(NoteC_c(60, 99, 1)));
    EXPECT_FALSE(Note_c(61, 100).isSame(Note_c(60, 100)));
}

} // namespace
