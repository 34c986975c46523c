// The MIDI intake decisions: which host bytes make a message, and which
// notes an instrument's filter lets through.
#include "framework/MidiIntake.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One decode case: the four bytes the host hands over, and the expected output as three upper-case
// hex bytes separated by spaces, or "refused" when decode returns false.
struct Bytes {
    unsigned char in[4];
    const char* out; // the three bytes in hex, or "refused"
};

class MidiDecode : public testing::TestWithParam<Bytes> { };

// The output is filled with 0xEE first, so any byte that decode leaves unwritten shows up as EE.
// The cases therefore prove that decode writes all three bytes, zeroing the ones a message does
// not use.
TEST_P(MidiDecode, KeepsWellFormedMessagesOnly)
{
    const Bytes& b = GetParam();
    unsigned char out[3] = { 0xEE, 0xEE, 0xEE };
    std::string got = "refused";
    // Only a true return is formatted. On refusal the contents of out are not looked at, so decode
    // may or may not have touched them.
    if (MidiIntake_c::decode(b.in, out)) {
        char text[16];
        // With %02X, note 60 becomes 3C and velocity 100 becomes 64, which gives "90 3C 64" for
        // the first case.
        std::snprintf(text, sizeof text, "%02X %02X %02X", out[0], out[1], out[2]);
        got = text;
    }
    EXPECT_EQ(got, b.out);
}

// The cases fit these rules. A first byte below 0x80 is refused, and so are 0xF0 and 0xF7. A data
// byte that the message uses is refused when its high bit is set (0x80, 0xFF, 0xB0, 0x85, 0xA0).
// Data bytes the message does not use are written as 00 even when they have the high bit set. So
// C2, D1 and F1 keep one data byte, FF and F8 keep none, and "FF 90 90" still decodes.
INSTANTIATE_TEST_SUITE_P(Bytes, MidiDecode,
    testing::Values(Bytes { { 0x90, 60, 100, 0 }, "90 3C 64" }, // note-on
        Bytes { { 0x9F, 127, 0, 0x55 }, "9F 7F 00" }, // the fourth byte never counts
        Bytes { { 0x83, 0x80, 10, 0 }, "refused" }, // status where the key belongs
        Bytes { { 0x93, 10, 0xFF, 0 }, "refused" }, // status where the velocity belongs
        Bytes { { 0xB0, 7, 0xB0, 0 }, "refused" },
        Bytes { { 0xE5, 0, 0x40, 0 }, "E5 00 40" }, // pitch bend centre
        Bytes { { 0xC2, 5, 0x99, 0x99 }, "C2 05 00" }, // program change: one data byte
        Bytes { { 0xD0, 0x85, 0, 0 }, "refused" }, Bytes { { 0xD1, 64, 0xAA, 0 }, "D1 40 00" },
        Bytes { { 0x3C, 64, 0, 0 }, "refused" }, // running status has no place in an event
        Bytes { { 0x00, 0, 0, 0 }, "refused" }, Bytes { { 0xF0, 1, 2, 3 }, "refused" }, // exclusive
        Bytes { { 0xF7, 0, 0, 0 }, "refused" }, Bytes { { 0xF2, 0x10, 0x20, 0 }, "F2 10 20" },
        Bytes { { 0xF2, 0x10, 0xA0, 0 }, "refused" }, Bytes { { 0xF1, 0x7F, 0x80, 0 }, "F1 7F 00" },
        Bytes { { 0xFF, 0x90, 0x90, 0 }, "FF 00 00" }, // system reset has no data
        Bytes { { 0xF8, 0, 0, 0 }, "F8 00 00" }));

// A null input or a null output makes decode return false.
TEST(MidiDecode, NullBytesAreRefused)
{
    // The input is a well-formed note-on, so each refusal below can come only from the null
    // pointer.
    unsigned char in[4] = { 0x90, 1, 2, 0 }, out[3];
    EXPECT_FALSE(MidiIntake_c::decode(nullptr, out));
    EXPECT_FALSE(MidiIntake_c::decode(in, nullptr));
}

// One filter case. The name becomes the test's name through the lambda at the end of the
// instantiation.
struct FilterCase {
    const char* name;
    NoteFilter_c filter;
    NoteC_c note;
    bool wanted;
};

class InstrumentWants : public testing::TestWithParam<FilterCase> { };

TEST_P(InstrumentWants, ChannelKeyAndVelocityRanges)
{
    EXPECT_EQ(GetParam().filter.wants(GetParam().note), GetParam().wanted);
}

// Builds a filter from default construction and sets only these five fields. Any other field of
// NoteFilter_c keeps its default.
NoteFilter_c filter(int channel, int keyLo, int keyHi, int veloLo, int veloHi)
{
    NoteFilter_c f;
    f.insChIdx = channel;
    f.keyLo = keyLo;
    f.keyHi = keyHi;
    f.veloLo = veloLo;
    f.veloHi = veloHi;
    return f;
}

// Channel 16 takes notes on any channel from 0 to 15; any other channel takes only its own. A
// channel-15 filter accepts a note on channel 40, so that channel is matched as 15. Key and
// velocity bounds include both ends: with keys 48..72, 47 and 73 are refused, and with velocities
// 40..90, 39 and 91 are refused.
INSTANTIATE_TEST_SUITE_P(Filters, InstrumentWants,
    testing::Values(
        FilterCase { "AllChannelsTakesChannel0", filter(16, 0, 127, 1, 127), NoteC_c(60, 100, 0), true },
        FilterCase { "AllChannelsTakesChannel15", filter(16, 0, 127, 1, 127), NoteC_c(60, 100, 15), true },
        FilterCase { "ChannelThreeTakesThree", filter(3, 0, 127, 1, 127), NoteC_c(60, 100, 3), true },
        FilterCase { "ChannelThreeRefusesFour", filter(3, 0, 127, 1, 127), NoteC_c(60, 100, 4), false },
        FilterCase { "ChannelIsPulledIntoRange", filter(15, 0, 127, 1, 127), NoteC_c(60, 100, 40), true },
        FilterCase { "LowestKeyIncluded", filter(16, 48, 72, 1, 127), NoteC_c(48, 100, 0), true },
        FilterCase { "HighestKeyIncluded", filter(16, 48, 72, 1, 127), NoteC_c(72, 100, 0), true },
        FilterCase { "BelowTheKeys", filter(16, 48, 72, 1, 127), NoteC_c(47, 100, 0), false },
        FilterCase { "AboveTheKeys", filter(16, 48, 72, 1, 127), NoteC_c(73, 100, 0), false },
        FilterCase { "LowestVelocityIncluded", filter(16, 0, 127, 40, 90), NoteC_c(60, 40, 0), true },
        FilterCase { "HighestVelocityIncluded", filter(16, 0, 127, 40, 90), NoteC_c(60, 90, 0), true },
        FilterCase { "TooSoft", filter(16, 0, 127, 40, 90), NoteC_c(60, 39, 0), false },
        FilterCase { "TooHard", filter(16, 0, 127, 40, 90), NoteC_c(60, 91, 0), false }),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// One choke case: the index of the sounding instrument, the choke value of each instrument in
// order, and the expected text.
struct ChokeCase {
    int instrument;
    std::vector<int> chokes;
    const char* result; // the instruments faded, "<" first when before the note
};

class DrumChoke : public testing::TestWithParam<ChokeCase> { };

// before stays false unless chokeTargets sets it. Only the first n entries of out are read, and
// out has room for eight.
TEST_P(DrumChoke, FadesTheInstrumentsItsChokeNames)
{
    const ChokeCase& c = GetParam();
    int out[8] = {};
    bool before = false;
    const int n = MidiIntake_c::chokeTargets(
        c.instrument, c.chokes.data(), static_cast<int>(c.chokes.size()), out, &before);
    std::string got = before ? "<" : "";
    for (int i = 0; i < n; ++i)
        got += (i ? " " : "") + std::to_string(out[i]);
    EXPECT_EQ(got, c.result);
}

// Value 2 fades the previous instrument and 3 the next, both wrapping around the list: instrument
// 0 of three gets 2, and instrument 2 gets 0. Value 1 fades the instrument itself, before its
// note. Equal values 5 or 8 fade the other instruments sharing the value, for example 0 and 3
// around instrument 1. Values 4, 9, 12, negatives and 40 fade nothing here, and neither does an
// index past the list.
INSTANTIATE_TEST_SUITE_P(Chokes, DrumChoke,
    testing::Values(ChokeCase { 1, { 0, 0, 0 }, "" }, // none
        ChokeCase { 1, { 0, 1, 0 }, "<1" }, // itself, before its note
        ChokeCase { 0, { 2, 0, 0 }, "2" }, // previous, wrapping
        ChokeCase { 1, { 0, 2, 0 }, "0" }, ChokeCase { 2, { 0, 0, 3 }, "0" }, // next, wrapping
        ChokeCase { 0, { 3, 0, 0 }, "1" },
        ChokeCase { 1, { 5, 5, 6, 5 }, "0 3" }, // group 2: every other member
        ChokeCase { 0, { 8, 7, 8 }, "2" }, ChokeCase { 0, { 4 }, "" },
        ChokeCase { 0, { 9, 9, 9 }, "" }, // 6..9 only name a group
        ChokeCase { 0, { 12, 12 }, "" }, ChokeCase { 0, { -3, 1 }, "" }, ChokeCase { 0, { 40, 40 }, "" },
        ChokeCase { 5, { 1, 1 }, "" })); // no such instrument

// One editor note: the note handed in, the pad flag, the four bytes expected, and the note's key,
// velocity and channel after the call.
struct EditorNote {
    NoteC_c note;
    bool pad;
    const char* bytes;
    const char* written; // note velocity channel after the call
};

class EditorNotes : public testing::TestWithParam<EditorNote> { };

// Filling out with 0xEE shows that the fourth byte is written as 00. Passing the note by address
// lets the call store clamped values back, which written checks.
TEST_P(EditorNotes, BytesAndTheNoteWrittenBack)
{
    NoteC_c note = GetParam().note;
    unsigned char out[4] = { 0xEE, 0xEE, 0xEE, 0xEE };
    MidiIntake_c::editorNoteBytes(&note, GetParam().pad, out);
    char bytes[16], written[32];
    std::snprintf(bytes, sizeof bytes, "%02X %02X %02X %02X", out[0], out[1], out[2], out[3]);
    std::snprintf(written, sizeof written, "%d %d %d", note.note, note.velocity, note.channel);
    EXPECT_EQ(std::string(bytes), GetParam().bytes);
    EXPECT_EQ(std::string(written), GetParam().written);
}

// The status is 0x90 plus the channel, or 0x80 plus the channel when the velocity is 0. With pad
// set, the velocity passes through (40 is 28); without it, a nonzero velocity goes out as 7F while
// the note keeps 40. Out-of-range values are clamped and written back: 300 and 200 become 127, and
// channel 40 becomes 15. Negative values become 0, which also makes the message a note-off.
INSTANTIATE_TEST_SUITE_P(Notes, EditorNotes,
    testing::Values(EditorNote { NoteC_c(60, 40, 0), true, "90 3C 28 00", "60 40 0" },
        EditorNote { NoteC_c(60, 40, 0), false, "90 3C 7F 00", "60 40 0" }, // full velocity
        EditorNote { NoteC_c(60, 0, 2), false, "82 3C 00 00", "60 0 2" }, // 0 stays a note-off
        EditorNote { NoteC_c(300, 200, 40), true, "9F 7F 7F 00", "127 127 15" },
        EditorNote { NoteC_c(-5, -5, -5), true, "80 00 00 00", "0 0 0" }));

// One zone case: each instrument's velocity range (low, high, muted), with index 0 as the
// instrument asking, the velocity v, and the expected overlapHi and overlapLo results.
struct ZoneCase {
    const char* name;
    std::vector<ZoneRange_c> ranges;
    int v;
    int hi;
    int lo;
};

class ZoneOverlap : public testing::TestWithParam<ZoneCase> { };

// Both calls pass instrument 0 as the asking one and bounds 1 and 127. The same table is checked
// against both functions.
TEST_P(ZoneOverlap, OtherInstrumentsRanges)
{
    const ZoneCase& z = GetParam();
    const int n = static_cast<int>(z.ranges.size());
    EXPECT_EQ(Zones_c::overlapHi(z.ranges.data(), n, 0, z.v, 1, 127), z.hi);
    EXPECT_EQ(Zones_c::overlapLo(z.ranges.data(), n, 0, z.v, 1, 127), z.lo);
}

// With no counting range, hi is v+1 and lo is v-1, so 65 and 63 for 64. Full 1..127 ranges, muted
// ranges and the instrument's own range do not count. A range 40..90 gives hi 40 and lo 90. Adding
// 30..70 gives hi 30, the smallest low, and lo 90, the greatest high. A range 64..90 lowers hi to
// 64 but leaves lo at 63, while 40..64 raises lo to 64 and leaves hi at 65.
INSTANTIATE_TEST_SUITE_P(Zones, ZoneOverlap,
    testing::Values(ZoneCase { "Alone", { { 1, 127, false } }, 64, 65, 63 },
        ZoneCase { "FullRangesDoNotCount", { { 1, 127, false }, { 1, 127, false } }, 64, 65, 63 },
        ZoneCase { "InsideAnother", { { 1, 127, false }, { 40, 90, false } }, 64, 40, 90 },
        ZoneCase { "SmallestLowAndGreatestHigh", { { 1, 127, false }, { 40, 90, false }, { 30, 70, false } },
            64, 30, 90 },
        ZoneCase { "MutedDoNotCount", { { 1, 127, false }, { 40, 90, true } }, 64, 65, 63 },
        ZoneCase { "OwnRangeDoesNotCount", { { 40, 90, false } }, 64, 65, 63 },
        ZoneCase { "AtTheLowEnd", { { 1, 127, false }, { 64, 90, false } }, 64, 64, 63 },
        ZoneCase { "AtTheHighEnd", { { 1, 127, false }, { 40, 64, false } }, 64, 65, 64 }),
    [](const testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.name); });

} // namespace
