/*
 * Tests VekGlo_c's parameter table: the range, default, type, precision and unit of each column in
 * every instrument set, how raw values read back as numbers and volumes, the texts of the
 * modulation sources and destinations, and the chunk that saves and loads one set. The Glo helper
 * binds the part to a ParaSet_c table of a given number of sets, as the effect object does. Each
 * test sets raw values through the part and reads them back through the table's rows. Chunks are
 * written with the part's getChunk and loaded through the table's setChunk.
 */
#include "effect/VekGlo.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "tests/support/ColumnTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vek_glo_test {

using G = VekGlo_c;

// The part with its table of `sets` instruments, as the effect object binds it.
struct Glo {
    G part;
    ParaSet_c* table = nullptr;
    // getParaSetPtr fills `table`; every other helper dereferences it, so the constructor must
    // bind it first.
    explicit Glo(int sets = 1) { part.getParaSetPtr(&table, sets); }
    Parameter_c* row(int set = 0) { return table->getParaPtr(set); }
    std::string item(int column, int raw, int set = 0)
    {
        part.setParaVal(set, column, raw);
        // The buffer holds the widest enumerated text plus its terminator, and getEnuVal is told
        // that full size.
        char text[Parameter_c::MaxEnuWidth + 1];
        row(set)[column].getEnuVal(text, sizeof text);
        return text;
    }
    std::vector<int32_t> chunk(int set)
    {
        // getChunkSize counts bytes; the vector holds them as 32-bit words, and the check below
        // confirms getChunk wrote exactly that many bytes.
        std::vector<int32_t> words(static_cast<size_t>(part.getChunkSize(set)) / 4);
        EXPECT_EQ(part.getChunk(words.data(), static_cast<int>(words.size() * 4), set),
            static_cast<int>(words.size() * 4));
        return words;
    }
};

TEST(VekGlo, ParameterTable)
{
    Glo g(3);
    ASSERT_NE(g.table, nullptr);
    EXPECT_EQ(g.part.getChunkId(), 0x53594732); // 'SYG2'
    // 83 columns: column 0, which is undefined, plus the 82 rows checked below.
    EXPECT_EQ(g.table->getParaCount(), 83);
    EXPECT_EQ(g.table->getSetCount(), 3);
    Parameter_c* p = g.row();
    EXPECT_EQ(p[0].getType(), ParaType_t::Undefined);

    using T = ParaType_t;
    constexpr int Any = ColumnRow::Any;
    const ColumnRow rows[] = {
        // column, name, low, high, default, type, precision, unit
        { G::Unused, "Unused", 0, 1, 0, T::Num, 0, "" },
        { G::InputVol, "Input Vol.", -121, 120, 0, T::Volume, Any, "dB" },
        { G::OutputVol, "Output Vol.", -121, 120, 0, T::Volume, Any, "dB" },
        { G::ArpNoteLength1, "Arp Note Length", 1, 99, 50, T::Num, 0, "%" },
        { G::ArpNoteLength2, "Arp Note Length", 1, 99, 50, T::Num, 0, "%" },
        { G::Osc1Sym, "Osc 1 Sym", 1, 99, 50, T::Num, 2, "%" },
        { G::FxAmount, "Fx Amount", 0, 1000, 1000, T::Num, 3, "" },
        { G::CutterOnIndicator, "Cutter On Indicator", 0, 1, 0, T::OnOff, Any, "" },
        { G::OutHPOnIndicator, "Out HP On Indicator", 0, 1, 0, T::OnOff, Any, "" },
        { G::OutLPOnIndicator, "Out LP On Indicator", 0, 1, 0, T::OnOff, Any, "" },
    };
    std::vector<ColumnRow> all(std::begin(rows), std::end(rows));
    // Each modulation slot adds a source, an amount and a destination column, each kind in its own
    // consecutive run. With 10 fixed rows, 82 rows means 24 slots.
    for (int s = 0; s < G::Slots; ++s) {
        all.push_back({ G::ModSource + s, "Mod.Source", -1, 12, -1, T::Enu, Any, "" });
        all.push_back({ G::ModAmount + s, "Mod.Amount", -10000, 10000, 0, T::Num, 4, "" });
        all.push_back({ G::ModDest + s, "Mod.Dest.", -1, 25, -1, T::Enu, Any, "" });
    }
    ASSERT_EQ(all.size(), 82u);
    for (int set = 0; set < 3; ++set) {
        SCOPED_TRACE(set);
        // The same rows are checked in every set, so all sets share one layout.
        expectColumns(g.row(set), all);
    }
    // The numbers the voice and the instrument read.
    EXPECT_FLOAT_EQ(p[G::FxAmount].getFl(), 1.0f);
    // Precision 4 divides by 10000: -10000 reads as -1.0 and 2500 as 0.25.
    g.part.setParaVal(0, G::ModAmount, -10000);
    EXPECT_FLOAT_EQ(p[G::ModAmount].getFl(), -1.0f);
    g.part.setParaVal(0, G::ModAmount + 6, 2500);
    EXPECT_FLOAT_EQ(p[G::ModAmount + 6].getFl(), 0.25f);
    g.part.setParaVal(0, G::ArpNoteLength2, 99);
    // getFl01 maps the range 1..99 onto 0..1: 99 gives 1.0, 1 gives 0.0, and the default of 50
    // gives (50-1)/98 = 0.5.
    EXPECT_FLOAT_EQ(p[G::ArpNoteLength2].getFl01(), 1.0f);
    g.part.setParaVal(0, G::ArpNoteLength2, 1);
    EXPECT_FLOAT_EQ(p[G::ArpNoteLength2].getFl01(), 0.0f);
    // Volumes count in 0.2 dB steps of 2^(1/30) each, with silence one
    // step below -24 dB.
    EXPECT_FLOAT_EQ(p[G::OutputVol].getVol(), 1.0f);
    g.part.setParaVal(0, G::OutputVol, -121);
    EXPECT_EQ(p[G::OutputVol].getVol(), 0.0f);
    g.part.setParaVal(0, G::OutputVol, -120);
    // -120 steps of 0.2 dB is -24 dB, and 2^(-120/30) = 2^-4 = 0.0625; only -121 is silence.
    EXPECT_NEAR(p[G::OutputVol].getVol(), 0.0625f, 1e-5f);
    g.part.setParaVal(0, G::InputVol, 30);
    // 30 steps is +6 dB, and 2^(30/30) = 2.0.
    EXPECT_NEAR(p[G::InputVol].getVol(), 2.0f, 1e-5f);
    // Values beyond the range are pulled in.
    g.part.setParaVal(0, G::ModSource + 3, 13);
    // 13 is above the high end of 12, so it is clamped to 12; likewise -5 is raised to the low end
    // of -1.
    EXPECT_EQ(p[G::ModSource + 3].getVal(), 12);
    g.part.setParaVal(0, G::ModDest + 3, -5);
    EXPECT_EQ(p[G::ModDest + 3].getVal(), -1);
}

TEST(VekGlo, SourceAndDestinationTexts)
{
    Glo g;
    // Each list is indexed by raw + 1, because raw values start at -1, which means no source or
    // destination.
    const char* sources[] = { "      - - -     ", "Pitch-follow    ", "Volume-follow   ", "MIDI Note Number",
        "Pitch Wheel     ", "Modulation Wheel", "BreathController", "Foot Controller ", "ExpressionContr ",
        "LFO 1           ", "LFO 2           ", "Step Mod 1      ", "Step Mod 2      ", "Constant        " };
    const char* dests[] = { "      - - -         ", "Compress $Ratio     ", "In Filter$Freq      ",
        "In Filter$Leak      ", "CutFilter$High Cut  ", "CutFilter$Low Cut   ", "Pitch    $Pitch     ",
        "Pitch    $Fix       ", "Pitch    $Note      ", "Pitch    $Track     ", "Pitch    $Speed Up  ",
        "Pitch    $Speed Down", "Wave     $Repeat    ", "Wave     $Replace   ", "EQ Low   $Frequency ",
        "EQ Low   $Gain      ", "EQ High  $Frequency ", "EQ High  $Gain      ", "HP Filter$Cutoff    ",
        "HP Filter$Resonance ", "LP Filter$Cutoff    ", "LP Filter$Resonance ", "Output   $Volume    ",
        "Output   $Wet       ", "ModMatrix$Depth 1   ", "ModMatrix$Depth 2   ", "ModMatrix$Depth 3   " };
    // 14 sources cover raw values -1..12, and 27 destinations cover -1..25.
    EXPECT_EQ(g.part.getSourceList().getElements(), 14);
    EXPECT_EQ(g.part.getSourceList().getWidth(), 16);
    EXPECT_EQ(g.part.getDestList().getElements(), 27);
    EXPECT_EQ(g.part.getDestList().getWidth(), 20);
    EXPECT_EQ(g.part.getDestList().getCompatib(), nullptr);
    // The first, a middle and the last of the 24 slots all read from the same two lists.
    for (int s : { 0, 6, 23 }) {
        for (int raw = -1; raw <= 12; ++raw)
            EXPECT_EQ(g.item(G::ModSource + s, raw), sources[raw + 1]) << raw;
        for (int raw = -1; raw <= 25; ++raw)
            EXPECT_EQ(g.item(G::ModDest + s, raw), dests[raw + 1]) << raw;
    }
    // Texts find their items back, and so does the older files' text.
    Parameter_c* p = g.row();
    p[G::ModSource].setEnuVal("LFO 2           ");
    EXPECT_EQ(p[G::ModSource].getVal(), G::Lfo2);
    // This older text maps to NoSource rather than failing to match.
    p[G::ModSource].setEnuVal("  NOT YET USED  ");
    EXPECT_EQ(p[G::ModSource].getVal(), G::NoSource);
    p[G::ModDest].setEnuVal("Output   $Volume    ");
    // "Output   $Volume    " is at index 22 of the destination texts, so its raw value is 22 - 1 =
    // 21.
    EXPECT_EQ(p[G::ModDest].getVal(), 21);
}

TEST(VekGlo, ChunkRoundTrip)
{
    Glo from(2);
    const struct {
        int column, raw;
    } edits[] = { { G::Unused, 1 }, { G::InputVol, -120 }, { G::OutputVol, 35 }, { G::ModSource, G::Lfo1 },
        { G::ModSource + 6, G::Constant }, { G::ModSource + 23, G::PitchFollow }, { G::ModAmount, -10000 },
        { G::ModAmount + 6, 1234 }, { G::ModAmount + 23, 10000 }, { G::ModDest, 0 }, { G::ModDest + 6, 25 },
        { G::ModDest + 23, 21 }, { G::ArpNoteLength1, 1 }, { G::ArpNoteLength2, 99 }, { G::Osc1Sym, 17 },
        { G::FxAmount, 333 }, { G::CutterOnIndicator, 1 }, { G::OutLPOnIndicator, 1 } };
    // Only set 1 is edited, so set 0 keeps its defaults, as checked at the end of this test.
    for (const auto& e : edits)
        from.part.setParaVal(1, e.column, e.raw);
    const std::vector<int32_t> words = from.chunk(1);
    EXPECT_EQ(words[0], G::ChunkId);

    Glo to(1);
    std::vector<int32_t> copy = words;
    // The chunk from set 1 loads into set 0 of a one-set table, so a chunk does not depend on the
    // set it came from; setChunk returns the number of bytes it read.
    ASSERT_EQ(to.table->setChunk(copy.data(), static_cast<int>(copy.size() * 4), 0),
        static_cast<int>(copy.size() * 4));
    // The loop starts at 1 because column 0 is undefined.
    for (int c = 1; c < G::Columns; ++c)
        EXPECT_EQ(to.row()[c].getVal(), from.row(1)[c].getVal()) << c;
    // Saving the loaded set again gives the same words, bit for bit.
    EXPECT_EQ(to.chunk(0), words);
    // The untouched set of the source kept its defaults.
    EXPECT_EQ(from.row(0)[G::ModSource].getVal(), G::NoSource);
    EXPECT_EQ(from.row(0)[G::FxAmount].getVal(), 1000);
}

// An older program file wrote "  NOT YET USED  " where today's source name
// stands: loading it leaves the slot without a source.
TEST(VekGlo, OlderFilesSourceTextMeansNone)
{
    Glo from;
    from.part.setParaVal(0, G::ModSource + 2, G::PitchFollow);
    std::vector<int32_t> words = from.chunk(0);
    char* bytes = reinterpret_cast<char*>(words.data());
    const size_t size = words.size() * 4;
    const char* name = "Pitch-follow    ";
    // The source is stored in the chunk as its 16-character text, so it can be found and
    // overwritten there.
    char* at = std::search(bytes, bytes + size, name, name + 16);
    ASSERT_NE(at, bytes + size);
    std::memcpy(at, "  NOT YET USED  ", 16);

    Glo to;
    // The target slot is first given another source, so a NoSource result shows the load overwrote
    // it.
    to.part.setParaVal(0, G::ModSource + 2, G::StepMod2);
    to.table->setChunk(words.data(), static_cast<int>(size), 0);
    EXPECT_EQ(to.row()[G::ModSource + 2].getVal(), G::NoSource);
    // Slot 1 was never set in the source either, and it loads as NoSource too.
    EXPECT_EQ(to.row()[G::ModSource + 1].getVal(), G::NoSource);
}

} // namespace vek_glo_test
