// The three settings tables: every column's name, type, range and default,
// as a table of cases, and the displays whose items are built or packed.
#include "framework/ParaSet.h"
#include "framework/SynGlo.h"
#include "framework/SynGloIns.h"
#ifndef _WIN32
#include "framework/SysGlo.h"
#endif

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using T = ParaType_t;

struct Column {
    int column;
    const char* name;
    T type;
    int low;
    int high;
    int def;
};

std::ostream& operator<<(std::ostream& os, const Column& c)
{
    return os << c.column << " " << c.name;
}

void expectColumn(Part_c& part, int set, const Column& c)
{
    Parameter_c* p = part.getParaPtr(set, c.column);
    ASSERT_NE(p, nullptr);
    char name[64];
    p->getName(name, sizeof name);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(p->getType(), c.type);
    EXPECT_EQ(p->getLowValue(), c.low);
    EXPECT_EQ(p->getHighValue(), c.high);
    EXPECT_EQ(p->getVal(), c.def);
}

// Volume columns hold fifths of a dB, one below the range for minus infinity.
constexpr int VolLow = 5 * -24 - 1;
constexpr int VolHigh = 5 * 6;

const Column SynGloColumns[] = {
    { 0, "Version", T::Num, 200, 9900, 200 },
    { 1, "Edit Ins", T::Num, 0, 64, 0 },
    { 2, "Undo/Redo", T::OnOff, 0, 1, 0 },
    { 3, "Glo Tune", T::Num, 4153, 4662, 4400 },
    { 4, "Unused CCAssignActive", T::OnOff, 0, 1, 0 },
    { 5, "Saved or Loaded Presets", T::OnOff, 0, 1, 0 },
    { 6, "Unused CPU Load", T::Num, 0, 1000, 0 },
    { 7, "Unused", T::Num, 10, 100, 100 },
    { 8, "VelCurve", T::Num, 0, 9, 5 },
    { 9, "Unused", T::OnOff, 0, 1, 0 },
    { 10, "keyboard", T::Num, 0, 1000000, 0 },
    { 11, "Unused Stereo Outs", T::Num, 0, 1, 1 },
    { 12, "Unused Mono Outs", T::Num, 0, 1, 0 },
    { 13, "Unused Slider Mode", T::Enu, 0, 2, 0 },
    { 14, "Unused", T::Enu, 0, 2, 0 },
    { 15, "Unused", T::OnOff, 0, 1, 0 },
    { 16, "Generation Range", T::Num, 0, 100, 5 },
    { 17, "ECS Save Path", T::CharPtr, 0, 0, 0 },
    { 18, "ECS Load Path", T::CharPtr, 0, 0, 0 },
    { 19, "Unused Version string to display", T::CharPtr, 0, 0, 0 },
    { 20, "Unused System Error Code", T::Num, 0, 65535, 0 },
    { 21, "Unused SynthEdited", T::OnOff, 0, 1, 0 },
    { 22, "Choke", T::OnOff, 0, 1, 1 },
    { 23, "Sample Display", T::Enu, 0, 1, 0 },
    { 24, "Kit Name Display", T::CharPtr, 0, 0, 0 },
    { 25, "Edit Page", T::Num, 0, 99, 0 },
    { 26, "Unused Multi Program", T::Num, 0, 207, 0 },
    { 27, "Unused Multi Bank", T::Num, 0, 207, 0 },
    { 28, "Master Vol", T::Volume, VolLow, VolHigh, 0 },
    { 29, "Unused Multi Save", T::CharPtr, 0, 0, 0 },
    { 30, "Unused Multi Load", T::CharPtr, 0, 0, 0 },
    { 31, "Pitch Bend Up Amount", T::Num, 0, 24, 2 },
    { 32, "Pitch Bend Down Amount", T::Enu, -1, 24, -1 },
    { 33, "MIDI CC Mode", T::Enu, 0, 1, 1 },
    { 34, "Lock Arp to Song Position", T::OnOff, 0, 1, 1 },
};

const Column SynGloInsColumns[] = {
    { 0, "Version", T::Num, 200, 9900, 200 },
    { 1, "Program", T::Num, 0, 127, 0 },
    { 2, "Unused", T::OnOff, 0, 1, 1 },
    { 3, "Unused", T::Num, 0, 99, 0 },
    { 4, "Mute", T::OnOff, 0, 1, 0 },
    { 5, "Solo", T::OnOff, 0, 1, 0 },
    { 6, "NotesOn", T::Num, 0, 8, 0 },
    { 7, "Choke", T::Enu, 0, 12, 0 },
    { 8, "InsChIdx", T::Channel, 0, 16, 16 },
    { 9, "Unused", T::Num, -99999999, 99999999, 0 },
    { 10, "Edited", T::OnOff, 0, 1, 0 },
    { 11, "Legato", T::OnOff, 0, 1, 0 },
    { 12, "Pitch Bend Up Amount", T::Num, 0, 24, 2 },
    { 13, "Unused", T::CharPtr, 0, 0, 0 },
    { 14, "Preset Load Path", T::CharPtr, 0, 0, 0 },
    { 15, "Preset Save Path", T::CharPtr, 0, 0, 0 },
    { 16, "Global Display", T::CharPtr, 0, 0, 0 },
    { 17, "Trigger", T::Note, 0, 127, 36 },
    { 18, "Bank", T::Num, 0, 127, 0 },
    { 19, "Note Lo", T::Note, 0, 127, 0 },
    { 20, "Note Lo", T::Note, 0, 127, 127 },
    { 21, "Velo Lo", T::Num, 1, 127, 1 },
    { 22, "Velo Hi", T::Num, 1, 127, 127 },
    { 23, "Unused", T::Num, -24, 24, 0 },
    { 24, "Unused", T::Num, -127, 127, 0 },
    { 25, "Pitch Bend Down Amount", T::Enu, -1, 24, -1 },
    { 26, "Unused", T::OnOff, 0, 1, 1 },
    { 27, "Unused", T::OnOff, 0, 1, 1 },
    { 28, "Unused", T::OnOff, 0, 1, 1 },
    { 29, "Unused", T::OnOff, 0, 1, 1 },
    { 30, "Master Vol", T::Volume, VolLow, VolHigh, 0 },
    { 31, "Output Selection", T::Enu, 0, 0, 0 },
    { 32, "MIDI Mod Wheel", T::Num, 0, 127, 0 },
    { 33, "Usage Velocity", T::OnOff, 0, 1, 0 },
    { 34, "Usage ModWheel", T::OnOff, 0, 1, 0 },
    { 35, "Usage PitWheel", T::OnOff, 0, 1, 0 },
    { 36, "Usage AT/Pressure", T::OnOff, 0, 1, 0 },
    { 37, "Indicator Any-MIDI-Received", T::OnOff, 0, 1, 0 },
    { 38, "Glo Display Active", T::OnOff, 0, 1, 0 },
};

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
        glo.getParaSetPtr(&gloSlot, 1);
        ins.getParaSetPtr(&insSlot, 4);
    }
    ParaSet_c* gloSlot = nullptr;
    ParaSet_c* insSlot = nullptr;
    SynGlo_c glo { 1 };
    SynGloIns_c ins { 1, 0, 128 };
};

class SynGloColumn : public testing::TestWithParam<Column> { };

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
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        expectColumn(t.ins, s, GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SynGloInsColumn, testing::ValuesIn(SynGloInsColumns));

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
    auto chunkOf = [](Tables& t, int set) {
        std::vector<int32_t> words(static_cast<size_t>(t.insSlot->getChunkSize(set)) / 4);
        t.insSlot->getChunk(words.data(), static_cast<int>(words.size() * 4), set);
        return words;
    };
    Tables fresh;
    const std::vector<int32_t> clean = chunkOf(fresh, 1);
    ASSERT_FALSE(clean.empty());

    Tables t;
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
    for (const auto& c : state) {
        Tables u;
        u.ins.setParaVal(1, c.column, c.value);
        EXPECT_NE(chunkOf(u, 1), clean) << c.column;
    }
}

// Items stored by older versions are still understood when read back.
TEST(SettingsTables, ChokeReadsItsOlderItems)
{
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

struct OutSelCase {
    int stereo;
    int mono;
    const char* items;
};

class OutputSelectionItems : public testing::TestWithParam<OutSelCase> { };

TEST_P(OutputSelectionItems, StereoThenMono)
{
    const OutSelCase& c = GetParam();
    SynGloIns_c ins(c.stereo, c.mono, 128);
    EXPECT_STREQ(ins.getOutSelStr(), c.items);
    EXPECT_EQ(ins.getOutCount(), c.stereo + c.mono);
    ParaSet_c* slot = nullptr;
    ins.getParaSetPtr(&slot, 1);
    Parameter_c* p = ins.getParaPtr(0, SynGloIns_c::OutputSelection);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getHighValue(), c.stereo + c.mono > 0 ? c.stereo + c.mono - 1 : 0);
    // The same text stays: the table's description points into it.
    EXPECT_EQ(ins.getOutSelStr(), ins.getOutSelStr());
}

INSTANTIATE_TEST_SUITE_P(Settings, OutputSelectionItems,
    testing::Values(OutSelCase { 1, 0, "S01" }, OutSelCase { 2, 2, "S01S02M01M02" },
        OutSelCase { 0, 3, "M01M02M03" }, OutSelCase { 12, 0, "S01S02S03S04S05S06S07S08S09S10S11S12" },
        OutSelCase { 0, 0, "   " }));

#ifndef _WIN32

const Column SysGloColumns[] = {
    { 0, "Version", T::Num, 200, 9900, 200 },
    { 1, "", T::CharPtr, 0, 0, 0 },
    { 2, "unused", T::Enu, 0, 1, 1 },
    { 3, "NoteDisplayType", T::OnOff, 0, 1, 0 },
    { 4, "Pad Velocity", T::OnOff, 0, 1, 1 },
    { 5, "PanMode", T::Enu, 0, 1, 1 },
    { 6, "Jump To Save Dir", T::OnOff, 0, 1, 1 },
    { 7, "unused", T::Enu, 0, 2, 0 },
    { 8, "Default Preset Path", T::CharPtr, 0, 0, 0 },
    { 9, "", T::CharPtr, 0, 0, 0 },
    { 10, "unused", T::Num, 0, 9, 0 },
    { 11, "Data Path", T::CharPtr, 0, 0, 0 },
    { 12, "Version string to display", T::CharPtr, 0, 0, 0 },
    { 13, "", T::OnOff, 0, 1, 0 },
    { 14, "EditIns follows Morp", T::OnOff, 0, 1, 0 },
    { 15, "ECS follows EditIns", T::OnOff, 0, 1, 0 },
    { 16, "Default Library Path", T::String, 0, 0, 0 },
    { 17, "Unused", T::OnOff, 0, 1, 1 },
    { 18, "Close on Preset Select", T::OnOff, 0, 1, 1 },
    { 19, "GUI Resolution", T::Enu, 0, 1, 0 },
    { 20, "Switch Env With Gen", T::OnOff, 0, 1, 1 },
    { 21, "Allow Host to set program", T::OnOff, 0, 1, 1 },
    { 22, "Vel Curve", T::Num, 0, 9, 9 },
    { 23, "MW Source", T::Enu, 0, 8, 0 },
    { 24, "AT Source", T::Enu, 0, 8, 1 },
    { 25, "Accept Program Change", T::OnOff, 0, 1, 1 },
    { 26, "Accept MIDI Vol CC 7", T::OnOff, 0, 1, 1 },
    { 27, "Load Startup Patch", T::OnOff, 0, 1, 1 },
};

class SysGloColumn : public testing::TestWithParam<Column> { };

TEST_P(SysGloColumn, DefinedAsListed)
{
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
    EXPECT_EQ(sys.getStoreKey(), "mirandelSysGlo");
    EXPECT_EQ(sys.getSppKey(), "mirandel_SPP");
    EXPECT_EQ(SysGlo_c("mirandel", false).getSppKey(), "");
    EXPECT_FALSE(sys.wasRecalled());
    EXPECT_EQ(display(sys, 0, SysGlo_c::PanMode), "EqPow");
    EXPECT_EQ(display(sys, 0, SysGlo_c::GuiResolution), "M ");
    EXPECT_EQ(display(sys, 0, SysGlo_c::ATSource), "Aftertouch   ");
    EXPECT_EQ(display(sys, 0, 7), "Red     ");
}

#endif

} // namespace
