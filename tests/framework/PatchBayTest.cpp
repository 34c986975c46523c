/*
 * Tests AudioPatchBay_c, which hands buffers to the parts of a module record by route, and
 * AudioBufferList_c, which lists buffers once and prepares them per pass or per voice.
 * FakeModuleRecords maps a record number to its parts. A fixed route applies at once to every part
 * of its record. A conditional route has a row range and can depend on a selector part's column
 * value, and applies when doRoute runs for a row or setRoute runs for one part.
 */
#include "FakeModuleRecords.h"

#include "framework/AudioBufferList.h"
#include "framework/InBuffer2.h"
#include "framework/PatchBay.h"

#include <gtest/gtest.h>

namespace {

class Routes : public testing::Test {
protected:
    FakeModuleRecords records;
    RoutedPart a, b, c;
    RoutedPart selector;
    InBuffer2_c buf1, buf2, buf3, buf4;
    // One capacity for each kind of route; the limits test shows a bay of 1 and 1 takes one of
    // each.
    AudioPatchBay_c bay { 700, 700, &records };

    void SetUp() override
    {
        // Record 2 holds parts a and b, record 3 only c.
        records.records[2] = { &a, &b };
        records.records[3] = { &c };
    }
};

TEST_F(Routes, FixedRouteReachesEveryPartOfTheRecordAtOnce)
{
    // With no selector the route is fixed and sets both buffers on every part of record 2
    // immediately; c, in record 3, is untouched.
    ASSERT_TRUE(bay.registerRoute("Splitter", 2, &buf1, &buf2, nullptr, -1, -1));
    EXPECT_EQ(bay.getFixedCount(), 1);
    EXPECT_EQ(bay.getCondCount(), 0);
    for (Part_c* p : { &a, &b }) {
        EXPECT_EQ(p->getOutBuf(true), &buf1);
        EXPECT_EQ(p->getOutBuf(false), &buf2);
    }
    EXPECT_EQ(c.getOutBuf(true), nullptr);
    // The same route again is not listed twice.
    EXPECT_FALSE(bay.registerRoute("Splitter", 2, &buf1, &buf3, nullptr, -1, -1));
    EXPECT_EQ(bay.getFixedCount(), 1);
}

TEST_F(Routes, ConditionalRoutesHoldForTheirRowsAndParameterValue)
{
    // Record 2 gets buf1 in rows 0..3 when the selector's column 5 is 1,
    // buf2 in rows 0..3 when it is 2, and buf3 in rows 4 and above.
    ASSERT_TRUE(bay.registerRouteInd("one", 2, 0, 3, &buf1, nullptr, &selector, 5, 1));
    ASSERT_TRUE(bay.registerRouteInd("two", 2, 0, 3, &buf2, nullptr, &selector, 5, 2));
    // A last row of -1 leaves the range open, so row 400 still matches buf3.
    ASSERT_TRUE(bay.registerRouteInd("high", 2, 4, -1, &buf3, nullptr, nullptr, -1, -1));
    EXPECT_EQ(bay.getCondCount(), 3);
    EXPECT_EQ(bay.getFixedCount(), 0);

    struct {
        int row;
        int value;
        InBuffer2_c* want;
    } cases[] = {
        { 0, 1, &buf1 },
        { 3, 2, &buf2 },
        { 2, 7, nullptr }, // no condition holds
        { 4, 1, &buf3 },
        { 400, 2, &buf3 },
    };
    // Fresh parts in each case keep earlier routes from leaking in. Only x is routed for the row
    // passed to doRoute, so y must stay empty.
    for (auto& k : cases) {
        RoutedPart x, y;
        records.records[2] = { &x, &y };
        x.setNoteIndex(k.row);
        y.setNoteIndex(k.row + 1); // routed for another row
        // The selector's values are keyed by row and column, so each case sets column 5 for its
        // own row.
        selector.values[{ k.row, 5 }] = k.value;
        bay.doRoute(k.row);
        EXPECT_EQ(x.getOutBuf(true), k.want) << k.row << " " << k.value;
        EXPECT_EQ(y.getOutBuf(true), nullptr) << k.row;
    }
}

TEST_F(Routes, SetRouteServesOnlyTheAskingPart)
{
    // Rows -1 to -1 serve row 6, as any row would.
    ASSERT_TRUE(bay.registerRouteInd("any", 2, -1, -1, &buf1, &buf2, &selector, 0, 0));
    ASSERT_TRUE(bay.registerRouteInd("c", 3, -1, -1, &buf3, nullptr, &selector, 0, 0));
    a.setNoteIndex(6);
    b.setNoteIndex(6);
    // setRoute serves only the part named; a shares b's record and row but gets nothing.
    bay.setRoute(&b, 6);
    EXPECT_EQ(b.getOutBuf(true), &buf1);
    EXPECT_EQ(b.getOutBuf(false), &buf2);
    EXPECT_EQ(a.getOutBuf(true), nullptr);
    c.setNoteIndex(6);
    bay.setRoute(&c, 6);
    EXPECT_EQ(c.getOutBuf(true), &buf3);
    // A part of no record gets nothing.
    RoutedPart stray;
    stray.setNoteIndex(6);
    bay.setRoute(&stray, 6);
    EXPECT_EQ(stray.getOutBuf(true), nullptr);
}

TEST_F(Routes, EqualRoutesAreThoseThatOverlap)
{
    // With the same name, record, buffer, selector column and value, a second route is refused
    // when its rows overlap the first; any single difference lets it in.
    ASSERT_TRUE(bay.registerRouteInd("r", 2, 0, 3, &buf1, nullptr, &selector, 1, 1));
    EXPECT_FALSE(bay.registerRouteInd("r", 2, 3, 8, &buf1, &buf2, &selector, 1, 1)); // rows overlap
    EXPECT_FALSE(bay.registerRouteInd("r", 2, -1, 1, &buf1, nullptr, &selector, 1, 1)); // any row
    EXPECT_TRUE(bay.registerRouteInd("r", 2, 4, 8, &buf1, nullptr, &selector, 1, 1)); // rows apart
    EXPECT_TRUE(bay.registerRouteInd("r", 2, 0, 3, &buf2, nullptr, &selector, 1, 1)); // other buffer
    EXPECT_TRUE(bay.registerRouteInd("r", 2, 0, 3, &buf1, nullptr, &selector, 1, 2)); // other value
    EXPECT_TRUE(bay.registerRouteInd("r", 3, 0, 3, &buf1, nullptr, &selector, 1, 1)); // other record
    EXPECT_EQ(bay.getCondCount(), 5);
}

TEST(RoutesLimits, FullTablesAndBadArgumentsAreRefused)
{
    FakeModuleRecords records;
    InBuffer2_c buf;
    AudioPatchBay_c small(1, 1, &records);
    // Each kind has room for one route; a second is refused even for another record, and records
    // -1 and 70000 are refused too.
    EXPECT_TRUE(small.registerRoute("a", 0, &buf, nullptr, nullptr, -1, -1));
    EXPECT_FALSE(small.registerRoute("b", 1, &buf, nullptr, nullptr, -1, -1));
    EXPECT_TRUE(small.registerRouteInd("c", 0, 1, 1, &buf, nullptr, nullptr, -1, -1));
    EXPECT_FALSE(small.registerRouteInd("d", 0, 2, 2, &buf, nullptr, nullptr, -1, -1));
    EXPECT_FALSE(small.registerRoute("e", -1, &buf, nullptr, nullptr, -1, -1));
    EXPECT_FALSE(small.registerRouteInd("f", 70000, 0, 0, &buf, nullptr, nullptr, -1, -1));
    EXPECT_EQ(small.getFixedCount(), 1);
    EXPECT_EQ(small.getCondCount(), 1);

    // Without a registry the bay does nothing.
    AudioPatchBay_c none(700, 700, nullptr);
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(none.registerRoute("a", 0, &buf, nullptr, nullptr, -1, -1));
    // These calls must simply return on a bay without a registry.
    none.doRoute(0);
    none.setRoute(nullptr, 0);
}

TEST(BufferList, ListsEachBufferOnceAndHandsItToTheRecordsParts)
{
    FakeModuleRecords records;
    RoutedPart a, b;
    records.records[4] = { &a, &b };
    InBuffer2_c in, alt;
    AudioBufferList_c list;
    // A repeat registration is accepted but listed once. With the flag false the buffer goes to
    // each part's getInBuf(true); the last argument picks one part by index, and -1 means every
    // part.
    EXPECT_TRUE(list.registerBuffer(&records, 4, &in, false, -1));
    EXPECT_TRUE(list.registerBuffer(&records, 4, &in, false, -1));
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_EQ(a.getInBuf(true), &in);
    EXPECT_EQ(b.getInBuf(true), &in);
    // Flag true with part 1 fills only b's second input.
    EXPECT_TRUE(list.registerBuffer(&records, 4, &alt, true, 1));
    EXPECT_EQ(a.getInBuf(false), nullptr);
    EXPECT_EQ(b.getInBuf(false), &alt);
    // A part the record does not have: listed, given to nobody.
    InBuffer2_c third;
    EXPECT_TRUE(list.registerBuffer(&records, 4, &third, false, 9));
    EXPECT_EQ(a.getInBuf(true), &in);
    EXPECT_EQ(list.getCount(), 3);
    EXPECT_FALSE(list.registerBuffer(&records, -2, &third, false, -1));
    EXPECT_FALSE(list.registerBuffer(&records, 0, nullptr, false, -1));

    // The list already holds three, so some of these are refused once it is full and the count
    // stops at MaxBuffers; a buffer already listed is still accepted.
    std::vector<InBuffer2_c> many(AudioBufferList_c::MaxBuffers);
    for (auto& x : many)
        list.registerBuffer(&records, -1, &x, false, -1);
    EXPECT_EQ(list.getCount(), AudioBufferList_c::MaxBuffers);
    EXPECT_TRUE(list.registerBuffer(&records, -1, &in, false, -1)); // already listed
}

TEST(BufferList, PreparesByTheBuffersFlags)
{
    initAudioCopyBuffers();
    InBuffer2_c voice, pass;
    // The flags passed to create decide the kind: voice is prepared only by prepPerVoice and pass
    // only by prepPerPass, each with the frame count given.
    ASSERT_TRUE(voice.create("v", MaxBlockSize, 1, NullBuffer, true, false));
    ASSERT_TRUE(pass.create("p", MaxBlockSize, 1, NullBuffer, false, true));
    AudioBufferList_c list;
    list.registerBuffer(nullptr, -1, &voice, false, -1);
    list.registerBuffer(nullptr, -1, &pass, false, -1);
    list.prepPerPass(20);
    EXPECT_EQ(pass.getPassFrames(), 20);
    EXPECT_EQ(voice.getPassFrames(), 0);
    list.prepPerVoice(30);
    EXPECT_EQ(voice.getPassFrames(), 30);
    EXPECT_EQ(pass.getPassFrames(), 20);
}

} // namespace
