// The three settings tables: every column's name, type, range and default,
// as a table of cases, and the displays whose items are built or packed.
#include "framework/ParaSet.h"
#include "framework/SynGlo.h"
#include "framework/SynGloIns.h"
#ifndef _WIN32
#include "framework/SysGlo.h"
#endif
#include "tests/support/ColumnTable.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using T = ParaType_t;

using Column = ColumnRow;

// Looks up the Parameter_c at set and the row's column, then checks it against the row with the
// ColumnRow overload; a missing parameter fails the test instead of being dereferenced.
void expectColumn(Part_c& part, int set, const Column& c)
{
    Parameter_c* p = part.getParaPtr(set, c.column);
    ASSERT_NE(p, nullptr);
    expectColumn(*p, c);
}

// Volume columns hold fifths of a dB, one below the range for minus infinity.
constexpr int VolLow = 5 * -24 - 1;
// Worked: VolLow is 5 * -24 - 1 = -121, the step below -24 dB that displays as -oo, and VolHigh is
// 30, that is +6 dB.
constexpr int VolHigh = 5 * 6;

// One row per column, in order: column, name, low, high, default and type. Its 35 rows match the
// parameter count ShapeAndIds expects.
const Column SynGloColumns[] = {
    { 0, "Version", 200, 9900, 200, T::Num },
    { 1, "Edit Ins", 0, 64, 0, T::Num },
    { 2, "Undo/Redo", 0, 1, 0, T::OnOff },
    { 3, "Glo Tune", 4153, 4662, 4400, T::Num },
    { 4, "Unused CCAssignActive", 0, 1, 0, T::OnOff },
    { 5, "Saved or Loaded Presets", 0, 1, 0, T::OnOff },
    { 6, "Unused CPU Load", 0, 1000, 0, T::Num },
    { 7, "Unused", 10, 100, 100, T::Num },
    { 8, "VelCurve", 0, 9, 5, T::Num },
    { 9, "Unused", 0, 1, 0, T::OnOff },
    { 10, "keyboard", 0, 1000000, 0, T::Num },
    { 11, "Unused Stereo Outs", 0, 1, 1, T::Num },
    { 12, "Unused Mono Outs", 0, 1, 0, T::Num },
    { 13, "Unused Slider Mode", 0, 2, 0, T::Enu },
    { 14, "Unused", 0, 2, 0, T::Enu },
    { 15, "Unused", 0, 1, 0, T::OnOff },
    { 16, "Generation Range", 0, 100, 5, T::Num },
    { 17, "ECS Save Path", 0, 0, 0, T::CharPtr },
    { 18, "ECS Load Path", 0, 0, 0, T::CharPtr },
    { 19, "Unused Version string to display", 0, 0, 0, T::CharPtr },
    { 20, "Unused System Error Code", 0, 65535, 0, T::Num },
    { 21, "Unused SynthEdited", 0, 1, 0, T::OnOff },
    { 22, "Choke", 0, 1, 1, T::OnOff },
    { 23, "Sample Display", 0, 1, 0, T::Enu },
    { 24, "Kit Name Display", 0, 0, 0, T::CharPtr },
    { 25, "Edit Page", 0, 99, 0, T::Num },
    { 26, "Unused Multi Program", 0, 207, 0, T::Num },
    { 27, "Unused Multi Bank", 0, 207, 0, T::Num },
    { 28, "Master Vol", VolLow, VolHigh, 0, T::Volume },
    { 29, "Unused Multi Save", 0, 0, 0, T::CharPtr },
    { 30, "Unused Multi Load", 0, 0, 0, T::CharPtr },
    { 31, "Pitch Bend Up Amount", 0, 24, 2, T::Num },
    { 32, "Pitch Bend Down Amount", -1, 24, -1, T::Enu },
    { 33, "MIDI CC Mode", 0, 1, 1, T::Enu },
    { 34, "Lock Arp to Song Position", 0, 1, 1, T::OnOff },
};

// 39 rows, one per column of each instrument set, the count ShapeAndIds expects.
const Column SynGloInsColumns[] = {
    { 0, "Version", 200, 9900, 200, T::Num },
    { 1, "Program", 0, 127, 0, T::Num },
    { 2, "Unused", 0, 1, 1, T::OnOff },
    { 3, "Unused", 0, 99, 0, T::Num },
    { 4, "Mute", 0, 1, 0, T::OnOff },
    { 5, "Solo", 0, 1, 0, T::OnOff },
    { 6, "NotesOn", 0, 8, 0, T::Num },
    { 7, "Choke", 0, 12, 0, T::Enu },
    { 8, "InsChIdx", 0, 16, 16, T::Channel },
    { 9, "Unused", -99999999, 99999999, 0, T::Num },
    { 10, "Edited", 0, 1, 0, T::OnOff },
    { 11, "Legato", 0, 1, 0, T::OnOff },
    { 12, "Pitch Bend Up Amount", 0, 24, 2, T::Num },
    { 13, "Unused", 0, 0, 0, T::CharPtr },
    { 14, "Preset Load Path", 0, 0, 0, T::CharPtr },
    { 15, "Preset Save Path", 0, 0, 0, T::CharPtr },
    { 16, "Global Display", 0, 0, 0, T::CharPtr },
    { 17, "Trigger", 0, 127, 36, T::Note },
    { 18, "Bank", 0, 127, 0, T::Num },
    { 19, "Note Lo", 0, 127, 0, T::Note },
    { 20, "Note Lo", 0, 127, 127, T::Note },
    { 21, "Velo Lo", 1, 127, 1, T::Num },
    { 22, "Velo Hi", 1, 127, 127, T::Num },
    { 23, "Unused", -24, 24, 0, T::Num },
    { 24, "Unused", -127, 127, 0, T::Num },
    { 25, "Pitch Bend Down Amount", -1, 24, -1, T::Enu },
    { 26, "Unused", 0, 1, 1, T::OnOff },
    { 27, "Unused", 0, 1, 1, T::OnOff },
    { 28, "Unused", 0, 1, 1, T::OnOff },
    { 29, "Unused", 0, 1, 1, T::OnOff },
    { 30, "Master Vol", VolLow, VolHigh, 0, T::Volume },
    { 31, "Output Selection", 0, 0, 0, T::Enu },
    { 32, "MIDI Mod Wheel", 0, 127, 0, T::Num },
    { 33, "Usage Velocity", 0, 1, 0, T::OnOff },
    { 34, "Usage ModWheel", 0, 1, 0, T::OnOff },
    { 35, "Usage PitWheel", 0, 1, 0, T::OnOff },
    { 36, "Usage AT/Pressure", 0, 1, 0, T::OnOff },
    { 37, "Indicator Any-MIDI-Received", 0, 1, 0, T::OnOff },
    { 38, "Glo Display Active", 0, 1, 0, T::OnOff },
};

// Returns the text getDisplay gives for one column, so tests compare it with a literal.
std::string display(Part_c& part, int set, int column)
{
    Qua::String_c out;
    part.getDisplay(set, column, out);
    return out;
}

// As the product builds them.
struct Tables {
    Tables()
    {
        // The slots are taken with 1 and 4, matching the set counts ShapeAndIds expects.
        glo.getParaSetPtr(&gloSlot, 1);
        ins.getParaSetPtr(&insSlot, 4);
    }
    ParaSet_c* gloSlot = nullptr;
    ParaSet_c* insSlot = nullptr;
    SynGlo_c glo { 1 };
    // One stereo and no mono output, so the output selection offers only S01.
    SynGloIns_c ins { 1, 0, 128 };
};

class SynGloColumn : public testing::TestWithParam<Column> { };

// Each row of SynGloColumns becomes its own test case, checked on set 0 of a fresh Tables.
TEST_P(SynGloColumn, DefinedAsListed)
{
    Tables t;
    expectColumn(t.glo, 0, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Settings, SynGloColumn, testing::ValuesIn(SynGloColumns));

class SynGloInsColumn : public testing::TestWithParam<Column> { };

// Every instrument's set gets the same defaults.
TEST_P(SynGloInsColumn, DefinedAsListedInEverySet)
{
    Tables t;
    // Each of the four sets is checked, and SCOPED_TRACE names the set in any failure.
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        expectColumn(t.ins, s, GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SynGloInsColumn, testing::ValuesIn(SynGloInsColumns));

// The per-column tests only visit listed rows, so a column added to a table without a row above is
// caught here by the parameter counts.
TEST(SettingsTables, ShapeAndIds)
{
    Tables t;
    EXPECT_EQ(t.gloSlot->getChunkId(), 0x53594730);
    EXPECT_EQ(t.gloSlot->getSetCount(), 1);
    EXPECT_EQ(t.gloSlot->getParaCount(), 35);
    EXPECT_EQ(t.insSlot->getChunkId(), 0x53594731);
    EXPECT_EQ(t.insSlot->getSetCount(), 4);
    EXPECT_EQ(t.insSlot->getParaCount(), 39);
    EXPECT_EQ(t.glo.create(nullptr, nullptr), 0);
}

TEST(SettingsTables, PackedItemsShowAsListed)
{
    Tables t;
    // Worked displays: PitchBendDown -1 shows link, 0 and 24 show padded numbers; MasterVol 0
    // shows 0.0 and VolLow shows -oo; Choke 0 shows a dash and 12 shows 9.
    EXPECT_EQ(display(t.glo, 0, SynGlo_c::MidiCCMode), "receive+send");
    t.glo.setParaVal(0, SynGlo_c::MidiCCMode, 0);
    EXPECT_EQ(display(t.glo, 0, SynGlo_c::MidiCCMode), "receive only");
    EXPECT_EQ(display(t.glo, 0, SynGlo_c::PitchBendDown), "link");
    t.glo.setParaVal(0, SynGlo_c::PitchBendDown, 0);
    EXPECT_EQ(display(t.glo, 0, SynGlo_c::PitchBendDown), "  0 ");
    t.glo.setParaVal(0, SynGlo_c::PitchBendDown, 24);
    EXPECT_EQ(display(t.glo, 0, SynGlo_c::PitchBendDown), " 24 ");
    EXPECT_EQ(display(t.glo, 0, SynGlo_c::MasterVol), "0.0");
    t.glo.setParaVal(0, SynGlo_c::MasterVol, VolLow);
    EXPECT_EQ(display(t.glo, 0, SynGlo_c::MasterVol), "-oo");
    // Set 2 has the default output 0, which is the first item S01 of the one-stereo-output list.
    EXPECT_EQ(display(t.ins, 2, SynGloIns_c::OutputSelection), "S01");
    EXPECT_EQ(display(t.ins, 0, SynGloIns_c::Choke), " - ");
    t.ins.setParaVal(1, SynGloIns_c::Choke, 12);
    EXPECT_EQ(display(t.ins, 1, SynGloIns_c::Choke), " 9 ");
    EXPECT_EQ(display(t.ins, 1, SynGloIns_c::PitchBendDown), "link");
}

// What the notes, the MIDI lamp and the global display leave in the
// instrument settings is not stored: the chunk of a set holding them equals
// the chunk of a fresh one. The columns that are state are stored.
TEST(SettingsTables, RunTimeColumnsStayOutOfTheChunk)
{
    // Reads a set's chunk as 32-bit words: getChunkSize gives bytes, so a 40-byte chunk becomes 10
    // words, and getChunk is told the same byte count back.
    auto chunkOf = [](Tables& t, int set) {
        std::vector<int32_t> words(static_cast<size_t>(t.insSlot->getChunkSize(set)) / 4);
        t.insSlot->getChunk(words.data(), static_cast<int>(words.size() * 4), set);
        return words;
    };
    Tables fresh;
    const std::vector<int32_t> clean = chunkOf(fresh, 1);
    // Comparing against an empty chunk would prove nothing, so the test stops there.
    ASSERT_FALSE(clean.empty());

    Tables t;
    // Each run-time column gets a non-default value; none of them may change the stored words.
    t.ins.setParaVal(1, SynGloIns_c::NotesOn, 3);
    t.ins.setParaOn(1, SynGloIns_c::AnyMidiReceived, true);
    t.ins.setParaOn(1, SynGloIns_c::GloDisplayActive, true);
    t.insSlot->setParaCharPtr(1, SynGloIns_c::GlobalDisplay, "Volume -6.02 dB");
    EXPECT_EQ(chunkOf(t, 1), clean);
    EXPECT_EQ(t.ins.getParaVal(1, SynGloIns_c::NotesOn), 3); // the value itself stays

    const struct {
        int column;
        int value;
    } state[] = { { SynGloIns_c::Program, 5 }, { SynGloIns_c::Mute, 1 }, { SynGloIns_c::Solo, 1 },
        { 10, 1 } /* Edited */, { SynGloIns_c::NoteHi, 100 } };
    // A fresh Tables per column, so each changed value alone must alter the chunk; the streamed
    // column names the one that failed.
    for (const auto& c : state) {
        Tables u;
        u.ins.setParaVal(1, c.column, c.value);
        EXPECT_NE(chunkOf(u, 1), clean) << c.column;
    }
}

// Items stored by older versions are still understood when read back.
TEST(SettingsTables, ChokeReadsItsOlderItems)
{
    // setEnuVal takes an item text and sets the index it maps to: P maps to 2, 9xx to 12, nxt to
    // 3, and getEnuIdx maps me to 1.
    Tables t;
    Parameter_c* p = t.ins.getParaPtr(0, SynGloIns_c::Choke);
    ASSERT_NE(p, nullptr);
    p->setEnuVal("P  ");
    EXPECT_EQ(p->getVal(), 2);
    p->setEnuVal("9xx");
    EXPECT_EQ(p->getVal(), 12);
    p->setEnuVal("nxt");
    EXPECT_EQ(p->getVal(), 3);
    EXPECT_EQ(t.ins.getEnuIdx(0, SynGloIns_c::Choke, "me "), 1);
}

// One output layout: stereo and mono counts and the item text expected, three characters per
// output.
struct OutSelCase {
    int stereo;
    int mono;
    const char* items;
};

class OutputSelectionItems : public testing::TestWithParam<OutSelCase> { };

TEST_P(OutputSelectionItems, StereoThenMono)
{
    const OutSelCase& c = GetParam();
    // The third argument is kept at 128 as in Tables; only the output counts vary.
    SynGloIns_c ins(c.stereo, c.mono, 128);
    EXPECT_STREQ(ins.getOutSelStr(), c.items);
    EXPECT_EQ(ins.getOutCount(), c.stereo + c.mono);
    ParaSet_c* slot = nullptr;
    ins.getParaSetPtr(&slot, 1);
    Parameter_c* p = ins.getParaPtr(0, SynGloIns_c::OutputSelection);
    ASSERT_NE(p, nullptr);
    // The high value is the last output index, e.g. 2 stereo plus 2 mono gives 3; with no outputs
    // it is 0, and the items are three spaces.
    EXPECT_EQ(p->getHighValue(), c.stereo + c.mono > 0 ? c.stereo + c.mono - 1 : 0);
    // The same text stays: the table's description points into it.
    EXPECT_EQ(ins.getOutSelStr(), ins.getOutSelStr());
}

// Cases cover stereo only, mixed, mono only, twelve two-digit stereo numbers, and the empty
// layout.
INSTANTIATE_TEST_SUITE_P(Settings, OutputSelectionItems,
    testing::Values(OutSelCase { 1, 0, "S01" }, OutSelCase { 2, 2, "S01S02M01M02" },
        OutSelCase { 0, 3, "M01M02M03" }, OutSelCase { 12, 0, "S01S02S03S04S05S06S07S08S09S10S11S12" },
        OutSelCase { 0, 0, "   " }));

#ifndef _WIN32

// 28 rows, the count SystemSettingsKeysAndDisplays expects; built only where _WIN32 is not
// defined, like the SysGlo include.
const Column SysGloColumns[] = {
    { 0, "Version", 200, 9900, 200, T::Num },
    { 1, "", 0, 0, 0, T::CharPtr },
    { 2, "unused", 0, 1, 1, T::Enu },
    { 3, "NoteDisplayType", 0, 1, 0, T::OnOff },
    { 4, "Pad Velocity", 0, 1, 1, T::OnOff },
    { 5, "PanMode", 0, 1, 1, T::Enu },
    { 6, "Jump To Save Dir", 0, 1, 1, T::OnOff },
    { 7, "unused", 0, 2, 0, T::Enu },
    { 8, "Default Preset Path", 0, 0, 0, T::CharPtr },
    { 9, "", 0, 0, 0, T::CharPtr },
    { 10, "unused", 0, 9, 0, T::Num },
    { 11, "Data Path", 0, 0, 0, T::CharPtr },
    { 12, "Version string to display", 0, 0, 0, T::CharPtr },
    { 13, "", 0, 1, 0, T::OnOff },
    { 14, "EditIns follows Morp", 0, 1, 0, T::OnOff },
    { 15, "ECS follows EditIns", 0, 1, 0, T::OnOff },
    { 16, "Default Library Path", 0, 0, 0, T::String },
    { 17, "Unused", 0, 1, 1, T::OnOff },
    { 18, "Close on Preset Select", 0, 1, 1, T::OnOff },
    { 19, "GUI Resolution", 0, 1, 0, T::Enu },
    { 20, "Switch Env With Gen", 0, 1, 1, T::OnOff },
    { 21, "Allow Host to set program", 0, 1, 1, T::OnOff },
    { 22, "Vel Curve", 0, 9, 9, T::Num },
    { 23, "MW Source", 0, 8, 0, T::Enu },
    { 24, "AT Source", 0, 8, 1, T::Enu },
    { 25, "Accept Program Change", 0, 1, 1, T::OnOff },
    { 26, "Accept MIDI Vol CC 7", 0, 1, 1, T::OnOff },
    { 27, "Load Startup Patch", 0, 1, 1, T::OnOff },
};

class SysGloColumn : public testing::TestWithParam<Column> { };

TEST_P(SysGloColumn, DefinedAsListed)
{
    // The second constructor argument decides whether an SPP key exists: true gives prefix_SPP,
    // false an empty key.
    SysGlo_c sys("mirandel", true);
    ParaSet_c* slot = nullptr;
    sys.getParaSetPtr(&slot);
    expectColumn(sys, 0, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Settings, SysGloColumn, testing::ValuesIn(SysGloColumns));

TEST(SettingsTables, SystemSettingsKeysAndDisplays)
{
    SysGlo_c sys("mirandel", true);
    ParaSet_c* slot = nullptr;
    sys.getParaSetPtr(&slot);
    EXPECT_EQ(slot->getChunkId(), 0x53595053);
    EXPECT_EQ(slot->getParaCount(), 28);
    EXPECT_EQ(slot->getOrder(), 0);
    // The store key is the prefix followed by SysGlo, and a freshly built object reports it was
    // not recalled.
    EXPECT_EQ(sys.getStoreKey(), "mirandelSysGlo");
    EXPECT_EQ(sys.getSppKey(), "mirandel_SPP");
    EXPECT_EQ(SysGlo_c("mirandel", false).getSppKey(), "");
    EXPECT_FALSE(sys.wasRecalled());
    // Default values shown as their item texts; column 7 is addressed by its number.
    EXPECT_EQ(display(sys, 0, SysGlo_c::PanMode), "EqPow");
    EXPECT_EQ(display(sys, 0, SysGlo_c::GuiResolution), "M ");
    EXPECT_EQ(display(sys, 0, SysGlo_c::ATSource), "Aftertouch   ");
    EXPECT_EQ(display(sys, 0, 7), "Red     ");
}

#endif

} // namespace
