// The host parameter table: entries, the host index split, resolving an
// entry to its part, links, and the texts handed to a host.
#include "framework/EPAS.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A part with a numeric Time parameter in row 0 and an on/off Power parameter in row 1, which the
// resolve, link and text cases point entries at.
class UnitPart : public Part_c {
public:
    UnitPart()
    {
        createParaSet(&slot, 2, 2);
        Parameter_c* row = rowToDefine();
        row[0].createNum("Time", "milliseconds long unit", 0.0f, 0, 1000, 0, 250, 0);
        row[1].createOnOff("Power", 1);
        paraSet->spreadPara();
    }
    int getChunkId() override { return 0x54455354; }
    ParaSet_c* slot = nullptr;
};

TEST(EPAS, SetStoresFieldsAndIgnoresANullName)
{
    Part_c part;
    EPAS_c e;
    EXPECT_EQ(e.groupType, -1);
    // A null name makes set do nothing: index and part keep the new entry's 0 and null.
    e.set(3, nullptr, true, 5, 0, &part, 2, true, 7, nullptr);
    EXPECT_EQ(e.index, 0);
    EXPECT_EQ(e.part, nullptr);

    // groupType keeps its default of -1. Instrument code -1 makes resolve use the caller's
    // instrument, as the next case shows.
    e.set(3, "Delay Time", true, -1, 0, &part, 2, true, -1, nullptr);
    EXPECT_EQ(e.index, 3);
    EXPECT_EQ(e.name, "Delay Time");
    EXPECT_TRUE(e.globalDisplay);
    EXPECT_EQ(e.instrumentCode, -1);
    EXPECT_TRUE(e.instrumentSpecific);
    EXPECT_EQ(e.part, &part);
    EXPECT_EQ(e.parameter, 2);
    EXPECT_TRUE(e.readOnly);

    const std::string long40(40, 'x');
    // Names longer than 32 characters are cut to 32, and instrument code 1002 is stored as 2.
    e.set(3, long40.c_str(), false, 1002, 0, &part, 2, false, -1, nullptr);
    EXPECT_EQ(e.name, std::string(32, 'x'));
    EXPECT_EQ(e.instrumentCode, 2);
    EXPECT_FALSE(e.instrumentSpecific);
}

TEST(EPAS, HostIndexSplitsIntoInstrumentAndLocal)
{
    // With 128 entries per instrument, the instrument is h/128 clamped to the last instrument, and
    // the local index is h%128. For example, 131 with 4 instruments gives 1 and 3, and 641 gives
    // 5, clamped to 3, with local 1. -1 stays -1 as no entry, and INT_MIN gives 0 and 0.
    const struct {
        int h, instruments, instrument, local;
    } cases[] = {
        { 3, 1, 0, 3 },
        { 48, 1, 0, 48 },
        { 49, 1, 0, 49 },
        { 128 + 3, 1, 0, 3 }, // one instrument: clamped
        { 128 + 3, 4, 1, 3 },
        { 5 * 128 + 1, 4, 3, 1 },
        { -1, 4, 0, -1 }, // no entry
        { INT_MIN, 4, 0, 0 },
        { INT_MAX, 4, 3, 127 },
    };
    for (const auto& c : cases) {
        // The -7 sentinels show both outputs are written in every case.
        int instrument = -7, local = -7;
        EPASTable_c::splitHostIndex(c.h, 128, c.instruments, &instrument, &local);
        EXPECT_EQ(instrument, c.instrument) << c.h;
        EXPECT_EQ(local, c.local) << c.h;
    }
}

TEST(EPAS, ResolveGivesTheEntryOrNothing)
{
    UnitPart part;
    EPASTable_c table(8);
    // Entry 1 names instrument 2, entry 2 takes the caller's, entry 3 is set with index 5 while in
    // slot 3, and entry 4 has no parameter.
    table.getEntry(1)->set(1, "Fixed", false, 2, 0, &part, 0, false, -1, nullptr);
    table.getEntry(2)->set(2, "Caller", false, -1, 0, &part, 1, false, -1, nullptr);
    table.getEntry(3)->set(5, "Misplaced", false, 0, 0, &part, 1, false, -1, nullptr);
    table.getEntry(4)->set(4, "NoParameter", false, 0, 0, &part, -1, false, -1, nullptr);

    Part_c* p = nullptr;
    int para = 0, ins = 0;
    EXPECT_TRUE(table.resolve(1, 0, 4, &p, &para, &ins));
    EXPECT_EQ(p, &part);
    EXPECT_EQ(para, 0);
    EXPECT_EQ(ins, 2);
    // Caller instrument 9 clamps to 3 with 4 instruments, and -5 clamps to 0.
    EXPECT_TRUE(table.resolve(2, 9, 4, &p, &para, &ins));
    EXPECT_EQ(ins, 3); // the caller's instrument, clamped
    EXPECT_TRUE(table.resolve(2, -5, 4, &p, &para, &ins));
    EXPECT_EQ(ins, 0);
    // Unset slots, the slot whose index disagrees, and indexes outside 0..7 fail. On failure the
    // part is set to null and both numbers to -1.
    for (int unset : { -1, 3, 8, 200, INT_MIN }) {
        EXPECT_FALSE(table.resolve(unset, 0, 4, &p, &para, &ins)) << unset;
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(para, -1);
        EXPECT_EQ(ins, -1);
    }
    // An entry without a parameter fails, and so does a fresh entry without a part.
    EXPECT_FALSE(table.resolve(4, 0, 4, &p, &para, &ins));
    EXPECT_FALSE(table.resolve(0, 0, 4, &p, &para, &ins)); // a new entry has no part
    EXPECT_EQ(table.getEntry(8), nullptr);
    EXPECT_EQ(table.getEntry(-1), nullptr);
}

// Copies a link list into a vector so it can be compared.
std::vector<int> links(const EPASTable_c& table, int local)
{
    const EPASTable_c::Links_c l = table.getLinks(local);
    return std::vector<int>(l.begin(), l.end());
}

TEST(EPAS, LinksFillSixteenSlotsAndDropTheRest)
{
    EPASTable_c table(40);
    // The seventeenth link to entry 0 is dropped.
    for (int b = 1; b <= 17; ++b)
        table.storeInEPASAdd(0, b);
    std::vector<int> first16;
    for (int b = 1; b <= 16; ++b)
        first16.push_back(b);
    EXPECT_EQ(links(table, 0), first16);

    // In a table of 40 entries, a local index or target outside 0..39 is ignored.
    table.storeInEPASAdd(1, 40); // out of range either way
    table.storeInEPASAdd(-1, 2);
    table.storeInEPASAdd(1, -2);
    EXPECT_TRUE(table.getLinks(1).empty());
    EXPECT_TRUE(table.getLinks(40).empty());
    EXPECT_TRUE(table.getLinks(-3).empty());

    // Mut links both ways, and Mut3 links each of three entries to the other two.
    table.storeInEPASAddMut(20, 21);
    EXPECT_EQ(links(table, 20), std::vector<int>({ 21 }));
    EXPECT_EQ(links(table, 21), std::vector<int>({ 20 }));
    table.storeInEPASAddMut3(22, 23, 24);
    EXPECT_EQ(links(table, 22), std::vector<int>({ 23, 24 }));
    EXPECT_EQ(links(table, 23), std::vector<int>({ 22, 24 }));
    EXPECT_EQ(links(table, 24), std::vector<int>({ 22, 23 }));
    // The list ends at -1, so 33, which comes after it, is never linked.
    const int list[] = { 30, 31, 32, -1, 33 };
    table.storeInEPASAddMutX(list);
    EXPECT_EQ(links(table, 30), std::vector<int>({ 31, 32 }));
    EXPECT_EQ(links(table, 32), std::vector<int>({ 30, 31 }));
    EXPECT_TRUE(table.getLinks(33).empty());
}

TEST(EPAS, EntriesOfTheSameValueLinkToANewOne)
{
    UnitPart part;
    EPASTable_c table(6);
    // Entries 0, 2 and 3 point at parameter 1 of part for instrument 1, and entry 4 points at it
    // for instrument 0.
    for (int i : { 0, 2, 3 })
        table.getEntry(i)->set(i, "Same", false, 1, 0, &part, 1, false, -1, nullptr);
    table.getEntry(4)->set(4, "OtherIns", false, 0, 0, &part, 1, false, -1, nullptr);
    // Every entry with the same part, parameter and instrument is linked to entry 3, except entry
    // 3 itself. Entry 4 has another instrument and gets no link.
    table.storeInEPASAdd(&part, 1, 1, 3);
    EXPECT_EQ(links(table, 0), std::vector<int>({ 3 }));
    EXPECT_EQ(links(table, 2), std::vector<int>({ 3 }));
    EXPECT_TRUE(table.getLinks(3).empty());
    EXPECT_TRUE(table.getLinks(4).empty());
}

TEST(EPAS, HostTextsFitTheBufferAndAreTerminated)
{
    UnitPart part;
    EPASTable_c table(4);
    table.getEntry(0)->set(0, "Delay Time", false, 0, 0, &part, 0, false, -1, nullptr);
    // Entry 1 has no part, and entry 2 has an empty name.
    table.getEntry(1)->set(1, "-", false, 0, 0, nullptr, -1, false, -1, nullptr);
    table.getEntry(2)->set(2, "", false, 0, 0, &part, 1, false, -1, nullptr);

    const struct {
        int local;
        int size;
        const char* name;
    } names[] = {
        { 0, 64, "Delay Time" },
        { 0, 6, "Delay" },
        { 1, 64, "hidden/reserved" },
        { 2, 64, "hidden/reserved" },
        { 3, 64, "hidden/reserved" },
        { -1, 64, "hidden/reserved" },
        { 99, 8, "hidden/" },
        { 0, 1, "" },
    };
    for (const auto& c : names) {
        char text[80];
        // Every byte is filled with a sentinel, so a write at text[size] shows.
        std::memset(text, 0x7E, sizeof text);
        table.getName(c.local, text, c.size);
        EXPECT_STREQ(text, c.name) << c.local << "/" << c.size;
        EXPECT_EQ(text[c.size], 0x7E) << "written past the buffer";
    }

    char label[80];
    std::memset(label, 0x7E, sizeof label);
    // The label of entry 0 fills 9 of the 10 bytes and stops there.
    table.getLabel(0, 0, label, 10);
    EXPECT_EQ(std::strlen(label), 9u);
    EXPECT_EQ(label[10], 0x7E);
    table.getLabel(1, 0, label, 10);
    EXPECT_STREQ(label, "-");
    // The entry without a part and a negative index both read "-".
    table.getLabel(-4, 0, label, 10);
    EXPECT_STREQ(label, "-");

    Qua::String_c display;
    // After 480 is set, the display text for entry 0 must contain 480.
    part.setParaVal(1, 0, 480);
    table.getDisplay(0, 1, display);
    EXPECT_NE(display.find("480"), std::string::npos) << display;
    // An unknown entry displays "-".
    table.getDisplay(77, 0, display);
    EXPECT_EQ(display, "-");
    // A null buffer must be ignored.
    table.getName(0, nullptr, 10); // nothing to write into
}

} // namespace
