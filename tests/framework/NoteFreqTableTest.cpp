// The tuning table: equal temperament, the note and frequency look-ups,
// .tun files, the step measurement, its chunk, and what it does with values
// that no tuning has. Files live in a temporary folder of each test's own.
#include "framework/NoteFreqTable.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using Tool::Disk::Path_c;

namespace {

// Notes and frequencies that no tuning has, fed to the look-ups, the array and the chunk.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// What equal temperament gives for note n, and what c cents above note 0 give,
// rounded as the table stores them.
float equalHz(double n)
{
    // Note 69 must give exactly 440, since the fresh table equals equalTable and f[69] is 440;
    // that puts note 0 near 8.1758 Hz.
    return static_cast<float>(NoteFreqTable_c::Note0Hz * std::exp2(n / 12.0));
}
float centsHz(double c)
{
    // 1200 cents to the octave, so "NOTE 69 = 6900" is 5.75 octaves above note 0, which is 440 Hz,
    // the same as equalHz(69).
    return static_cast<float>(NoteFreqTable_c::Note0Hz * std::exp2(c / 1200.0));
}

std::vector<float> equalTable()
{
    std::vector<float> t;
    // The tests read index 128, one past the highest MIDI note, so the table holds at least 129
    // entries.
    for (int i = 0; i < NoteFreqTable_c::NoteCount; ++i)
        t.push_back(equalHz(i));
    return t;
}

std::vector<float> tableOf(const NoteFreqTable_c& t)
{
    // The copy lets whole tables be compared with EXPECT_EQ, which needs exact floats, so expected
    // values are rounded to float as the table rounds them.
    return std::vector<float>(t.getFreq(), t.getFreq() + NoteFreqTable_c::NoteCount);
}

// A folder of the test's own under the system's temporary folder, removed
// at the end.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        // create_directory returns false when the name exists, so a name taken by another run is
        // retried; if all 100 attempts fail, dir stays empty and ok() reports it.
        for (int attempt = 0; attempt < 100 && dir.empty(); ++attempt) {
            const auto candidate
                = std::filesystem::temp_directory_path() / ("mirandel-tun-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                dir = candidate;
        }
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(dir, ignored);
    }
    bool ok() const { return !dir.empty(); }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    Path_c write(const std::string& name, const std::string& content) const
    {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before anything loads it.
        std::ofstream(at(name), std::ios::binary) << content;
        return Path_c(at(name));
    }

    std::filesystem::path dir;
};

// A table as the plug-in object builds it: the slot empty, the table made.
class Tuning : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok());
        // Only after this call does the table exist; TuningWithoutTable shows getFreq as null
        // without it.
        table.getParaSetPtr(&slot);
        ASSERT_NE(table.getFreq(), nullptr);
    }

    std::string pathColumn()
    {
        // One more char than the longest text, for the terminator.
        char text[Parameter_c::MaxCharPtrLength + 1];
        table.getParaCharPtr(0, NoteFreqTable_c::TunFilePath, text, sizeof text);
        return text;
    }
    bool load(const std::string& content)
    {
        // Each load overwrites the same t.tun.
        Path_c path = folder.write("t.tun", content);
        return table.loadTunFile(path);
    }
    std::vector<int> chunk()
    {
        // getChunkSize counts bytes; the chunk is read as 4-byte words.
        std::vector<int> words(static_cast<size_t>(table.getChunkSize(0)) / 4);
        EXPECT_GT(table.getChunk(words.data(), static_cast<int>(words.size() * 4), 0), 0);
        return words;
    }

    TempFolder folder;
    ParaSet_c* slot = nullptr;
    NoteFreqTable_c table;
};

// ---- equal temperament and the look-ups --------------------------------------

TEST_F(Tuning, StartsAsEqualTemperamentAtA440)
{
    const float* f = table.getFreq();
    EXPECT_FLOAT_EQ(f[69], 440.0f);
    EXPECT_NEAR(f[60], 261.6256f, 1e-3f);
    // Index 128 follows equal temperament too.
    EXPECT_NEAR(f[128], 13289.75f, 1e-2f);
    EXPECT_NEAR(f[0], 8.175799f, 1e-5f);
    EXPECT_EQ(tableOf(table), equalTable());
    EXPECT_EQ(pathColumn(), "12 Tone Equal");
    EXPECT_TRUE(table.getFlagReady());
    EXPECT_EQ(table.getChunkId(), 0x54554E30); // 'TUN0'
    EXPECT_EQ(table.getSemiSteps(), 12);
    EXPECT_FLOAT_EQ(table.getSemiScale(), 1.0f);
}

TEST_F(Tuning, TonewheelStretchesEachPitchClass)
{
    // init(true) chooses the tonewheel tuning: note 61 sits 0.00883 semitone sharp and note 67
    // 0.00023 flat, while note 0 stays where it was.
    table.init(true);
    EXPECT_FLOAT_EQ(table.getFreq()[0], equalHz(0));
    EXPECT_FLOAT_EQ(table.getFreq()[61], equalHz(61.00883));
    EXPECT_FLOAT_EQ(table.getFreq()[67], equalHz(66.99977));
    EXPECT_EQ(pathColumn(), "Tonewheel");
}

struct GetCase {
    float note;
    float expected;
};

class TuningGet : public Tuning, public testing::WithParamInterface<GetCase> { };

TEST_P(TuningGet, InterpolatesFoldsAndExtends)
{
    // The tolerance is relative: 1e-5 of the expected frequency.
    EXPECT_NEAR(table.get(GetParam().note), GetParam().expected, GetParam().expected * 1e-5f);
}

// Worked cases: -12.5 is -0.5 folded one octave, so half of the -0.5 answer; 200 is 74 steps of
// the 126-to-127 slope past note 126.
INSTANTIATE_TEST_SUITE_P(Notes, TuningGet,
    testing::Values(GetCase { 69.0f, 440.0f }, GetCase { 60.0f, equalHz(60) },
        GetCase { 60.5f, (equalHz(60) + equalHz(61)) / 2 },
        GetCase { 0.25f, equalHz(0) + (equalHz(1) - equalHz(0)) / 4 },
        // Below 0 whole octaves fold up: an integer note is equal temperament
        // again, one octave below -12 two octaves are folded.
        GetCase { -12.0f, equalHz(0) / 2 }, GetCase { -1.0f, equalHz(-1) }, GetCase { -13.0f, equalHz(-13) },
        GetCase { -0.5f, equalHz(0) - (equalHz(1) - equalHz(0)) / 2 },
        GetCase { -12.5f, (equalHz(0) - (equalHz(1) - equalHz(0)) / 2) / 2 },
        // Above 127 the line from 126 to 127 goes on.
        GetCase { 127.0f, equalHz(127) }, GetCase { 128.0f, 2 * equalHz(127) - equalHz(126) },
        GetCase { 200.0f, equalHz(126) + 74 * (equalHz(127) - equalHz(126)) }));

TEST_F(Tuning, GetAnswersPlainNumbersForAnyNote)
{
    // A NaN note answers note 60's frequency.
    EXPECT_FLOAT_EQ(table.get(NaN), table.getFreq()[60]);
    for (float note : { Inf, -Inf, 1e30f, -1e30f, 3e9f, -3e9f, std::numeric_limits<float>::max() }) {
        const float f = table.get(note);
        EXPECT_TRUE(std::isfinite(f)) << note;
        EXPECT_GE(f, 0.0f) << note;
    }
    // Far below: octaves folded down toward silence, never a denormal.
    const float low = table.get(-1e30f);
    // numeric_limits<float>::min() is the smallest normal float, so anything non-zero below it
    // would be a denormal.
    EXPECT_TRUE(low == 0.0f || std::fabs(low) >= std::numeric_limits<float>::min());
}

struct NoteNrCase {
    float hz;
    int expected;
};

class TuningNoteNr : public Tuning, public testing::WithParamInterface<NoteNrCase> { };

TEST_P(TuningNoteNr, EndsOnAnEvenNoteOr127)
{
    EXPECT_EQ(table.getNoteNr(GetParam().hz), GetParam().expected);
}

// Frequencies between notes end on an even one: 440 Hz gives 70 and 439 Hz gives 68. Zero,
// negative and -Inf give 0, anything past the top gives 127, and NaN gives 60.
INSTANTIATE_TEST_SUITE_P(Frequencies, TuningNoteNr,
    testing::Values(NoteNrCase { 440.0f, 70 }, NoteNrCase { 439.0f, 68 }, NoteNrCase { 261.6256f, 60 },
        NoteNrCase { 20000.0f, 127 }, NoteNrCase { 1.0f, 0 }, NoteNrCase { 0.0f, 0 },
        NoteNrCase { -440.0f, 0 }, NoteNrCase { 1e30f, 127 }, NoteNrCase { Inf, 127 }, NoteNrCase { -Inf, 0 },
        NoteNrCase { NaN, 60 }));

// With no getParaSetPtr call there is no table: get answers 0, getNoteNr answers 60, and the other
// calls must return without touching anything.
TEST(TuningWithoutTable, AnswersNeutrallyAndChangesNothing)
{
    NoteFreqTable_c table;
    EXPECT_EQ(table.get(60.0f), 0.0f);
    EXPECT_EQ(table.getNoteNr(440.0f), 60);
    table.init(false);
    table.fixSongLoad();
    table.determineSemiScale();
    Path_c path("/tmp/none.tun");
    EXPECT_FALSE(table.loadTunFile(path));
    EXPECT_EQ(table.getFreq(), nullptr);
    EXPECT_FALSE(table.getFlagReady());
}

// ---- .tun files ---------------------------------------------------------------

struct TunCase {
    const char* name;
    std::string content;
    bool result;
    std::vector<std::pair<int, float>> set; // notes and their new frequency
};

class TunLines : public Tuning, public testing::WithParamInterface<TunCase> { };

// The result is false as soon as one line is malformed, yet every good line in the same file still
// applies.
TEST_P(TunLines, GoodLinesApplyTheRestIsIgnored)
{
    const TunCase& c = GetParam();
    std::vector<float> expected = equalTable();
    for (auto [note, hz] : c.set)
        expected[static_cast<size_t>(note)] = hz;
    EXPECT_EQ(load(c.content), c.result);
    EXPECT_EQ(tableOf(table), expected);
}

// A value of 300 digits, far past any range.
const std::string nines(300, '9');

// Accepted are values from -8000 to 13500 cents, a comma as the decimal mark, a bare trailing
// comma, and a note number with leading zeros; a note above 127 is clamped to 127. Rejected are
// ".5", "--5", "nan", "inf", "1e3", 99999 and a missing note number.
INSTANTIATE_TEST_SUITE_P(Files, TunLines,
    testing::Values(TunCase { "OneNote", "NOTE 69 = 6900\n", true, { { 69, 440.0f } } },
        TunCase { "CaseAndBlanksMakeNoDifference", "note 60 = 6000.5\nNOTE 61=-100\n", true,
            { { 60, centsHz(6000.5) }, { 61, centsHz(-100) } } },
        TunCase { "TabsCrLfAndCommaDecimals", "  \tNoTe\t 62   =   6200,25  \r\nnOtE 63=6300,\r\n", true,
            { { 62, centsHz(6200.25) }, { 63, centsHz(6300) } } },
        TunCase { "OtherLinesAreIgnored", "; a comment\n[Tuning]\n\nBaseFreq = 8.17\nNOTE 64 = 6300\n", true,
            { { 64, centsHz(6300) } } },
        TunCase { "NoTrailingNewline", "NOTE 65 = 6400", true, { { 65, centsHz(6400) } } },
        TunCase { "TheNoteIsClamped", "NOTE 300 = 100\nNOTE 0000 = 0\n", true,
            { { 127, centsHz(100) }, { 0, centsHz(0) } } },
        TunCase { "LaterLinesWin", "NOTE 66 = 100\nNOTE 66 = 200\n", true, { { 66, centsHz(200) } } },
        TunCase { "EmptyFile", "", true, {} },
        TunCase { "TrailingJunk", "NOTE 62 = 62x\nNOTE 63 = 6400\n", false, { { 63, centsHz(6400) } } },
        TunCase { "NoValue", "NOTE 64\nNOTE 65 = 6600\n", false, { { 65, centsHz(6600) } } },
        TunCase { "NothingAfterTheSign", "NOTE 64 =\nNOTE 65 = 6600\n", false, { { 65, centsHz(6600) } } },
        TunCase { "NoNoteNumber", "NOTE = 6600\nNOTE 65 = 6600\n", false, { { 65, centsHz(6600) } } },
        TunCase { "NoDigitsBeforeThePoint", "NOTE 64 = -.5\nNOTE 64 = .5\nNOTE 65 = 6600\n", false,
            { { 65, centsHz(6600) } } },
        TunCase { "TwoSigns", "NOTE 64 = --5\n", false, {} },
        TunCase { "NotANumber", "NOTE 64 = nan\nNOTE 65 = inf\nNOTE 66 = 1e3\n", false, {} },
        // Beyond what anyone hears: ignored like a malformed line.
        TunCase { "OutOfRange",
            "NOTE 70 = 99999\nNOTE 71 = -99999\nNOTE 72 = " + nines + "\nNOTE 73 = 7100\n", false,
            { { 73, centsHz(7100) } } },
        TunCase { "JustInsideTheRange", "NOTE 10 = -8000\nNOTE 11 = 13500\n", true,
            { { 10, centsHz(-8000) }, { 11, centsHz(13500) } } }),
    [](const testing::TestParamInfo<TunCase>& info) { return std::string(info.param.name); });

TEST_F(Tuning, RefusedPathsChangeNothing)
{
    // An empty path, a bare file name, the two built-in names, a missing file and a folder must
    // all be refused.
    std::vector<Path_c> paths { Path_c(""), Path_c("t.tun"), Path_c("12 Tone Equal"), Path_c("Tonewheel"),
        Path_c(folder.at("missing.tun")), Path_c(folder.dir.string()) };
#ifndef _WIN32
    // A FIFO would hold the host until someone writes to it.
    ASSERT_EQ(mkfifo(folder.at("fifo.tun").c_str(), 0600), 0);
    paths.push_back(Path_c(folder.at("fifo.tun")));
#endif
    for (Path_c& path : paths) {
        EXPECT_FALSE(table.loadTunFile(path)) << path;
        EXPECT_EQ(tableOf(table), equalTable()) << path;
    }
}

TEST_F(Tuning, AFileLongerThanATuningIsRefusedWhole)
{
    std::string content = "NOTE 69 = 7000\n";
    // Exactly MaxTunLines lines: one NOTE line and MaxTunLines - 1 comment lines.
    for (int i = 1; i < NoteFreqTable_c::MaxTunLines; ++i)
        content += ";\n";
    EXPECT_TRUE(load(content));
    EXPECT_FLOAT_EQ(table.getFreq()[69], centsHz(7000));

    // init(false) restores equal temperament first, so that the second load's refusal shows.
    table.init(false);
    // One line past the limit refuses the whole file, its NOTE line included.
    EXPECT_FALSE(load(content + ";\n"));
    EXPECT_EQ(tableOf(table), equalTable());
}

// ---- step size ----------------------------------------------------------------

struct ScaleCase {
    const char* name;
    double stepCents; // per note, around note 60
    int first, last; // the notes the file names
    float semiScale;
    int semiSteps;
};

class TuningScale : public Tuning, public testing::WithParamInterface<ScaleCase> { };

TEST_P(TuningScale, MeasuresTheStepAndTheOctave)
{
    const ScaleCase& c = GetParam();
    std::string content;
    // Step 150 from note 30 gives 1500 cents up to 13500 cents at note 110, the top of the
    // accepted range; the octave is then 1200 / 150 = 8 steps.
    for (int n = c.first; n <= c.last; ++n)
        content += "NOTE " + std::to_string(n) + " = " + std::to_string(6000 + (n - 60) * c.stepCents) + "\n";
    ASSERT_TRUE(load(content));
    table.determineSemiScale();
    EXPECT_NEAR(table.getSemiScale(), c.semiScale, 1e-4f);
    EXPECT_EQ(table.getSemiSteps(), c.semiSteps);
}

INSTANTIATE_TEST_SUITE_P(Steps, TuningScale,
    testing::Values(ScaleCase { "Equal", 100, 0, 127, 1.0f, 12 },
        // Notes above 110 would pass 20 kHz: they stay as they were.
        ScaleCase { "OneAndAHalf", 150, 30, 110, 1.5f, 8 }, ScaleCase { "Quarter", 50, 0, 127, 0.5f, 24 }),
    [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

// Steps that differ by more than 3 % have no one size; the octave is still found.
TEST_F(Tuning, UnevenStepsKeepTheEqualStep)
{
    // Only note 50 moves 80 cents, so the step from 49 is 180 cents and the step to 51 is 20
    // cents.
    ASSERT_TRUE(load("NOTE 50 = 5080\n"));
    table.determineSemiScale();
    EXPECT_FLOAT_EQ(table.getSemiScale(), 1.0f);
    EXPECT_EQ(table.getSemiSteps(), 12);
}

// ---- reactions ----------------------------------------------------------------

TEST_F(Tuning, TheLoadCommandNamesAndLoadsTheFile)
{
    // Note n sits at n * 50 cents, so note 84 is at 4200 cents.
    std::string content;
    for (int n = 0; n <= 127; ++n)
        content += "NOTE " + std::to_string(n) + " = " + std::to_string(n * 50) + "\n";
    const Path_c path = folder.write("quarter.tun", content);
    table.setParaCharPtr(0, NoteFreqTable_c::LoadCommand, path.c_str());
    EXPECT_EQ(pathColumn(), std::string(path.c_str()));
    EXPECT_FLOAT_EQ(table.getFreq()[84], centsHz(4200));
    // The load command measures the step too, without a call to determineSemiScale.
    EXPECT_EQ(table.getSemiSteps(), 24);
    EXPECT_NEAR(table.getSemiScale(), 0.5f, 1e-4f);
}

TEST_F(Tuning, BuiltInNamesAreNeverLookedUpInTheWorkingFolder)
{
    // Files named like the built-in tunings, placed in the folder that becomes the working folder.
    folder.write("12 Tone Equal", "NOTE 69 = 7000\n");
    folder.write("Tonewheel", "NOTE 69 = 7000\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.dir);
    table.setParaCharPtr(0, NoteFreqTable_c::TunFilePath, "12 Tone Equal");
    table.setParaCharPtr(0, NoteFreqTable_c::LoadCommand, "Tonewheel");
    table.postprocessParaChange(0, -1);
    // The working folder is restored before the checks, so the tests that follow run in it as
    // before.
    std::filesystem::current_path(before);
    EXPECT_EQ(tableOf(table), equalTable());
}

TEST_F(Tuning, AResetIsEqualTemperament)
{
    ASSERT_TRUE(load("NOTE 69 = 7000\n"));
    table.resetPara();
    EXPECT_EQ(tableOf(table), equalTable());
    ASSERT_TRUE(load("NOTE 69 = 7000\n"));
    // The ranged reset brings back equal temperament and its name, just as the plain reset does.
    table.resetPara(0, 1);
    EXPECT_EQ(tableOf(table), equalTable());
    EXPECT_EQ(pathColumn(), "12 Tone Equal");
}

// ---- chunks -------------------------------------------------------------------

TEST_F(Tuning, TheTableTravelsInItsChunk)
{
    // Three notes away from equal temperament, so the chunk has to carry frequencies that no
    // built-in tuning has.
    const Path_c path = folder.write("t.tun", "NOTE 60 = 6050\nNOTE 127 = 20\nNOTE 1 = -1000\n");
    table.setParaCharPtr(0, NoteFreqTable_c::LoadCommand, path.c_str());
    ASSERT_FLOAT_EQ(table.getFreq()[60], centsHz(6050));
    std::vector<float> loaded = tableOf(table);
    std::vector<int> words = chunk();
    // The file is gone when the bank comes back: the chunk's frequencies stay.
    std::filesystem::remove(folder.at("t.tun"));

    ParaSet_c* otherSlot = nullptr;
    NoteFreqTable_c other;
    other.getParaSetPtr(&otherSlot);
    // setChunk returns the bytes it consumed, which must be the whole chunk.
    ASSERT_EQ(other.getParaSet()->setChunk(words.data(), static_cast<int>(words.size() * 4), 0),
        static_cast<int>(words.size() * 4));
    // The whole-set reaction, then the fix after a song load, in that order, as after a bank load.
    other.postprocessParaChange(0, -1);
    other.fixSongLoad();
    EXPECT_EQ(tableOf(other), loaded);
    char text[Parameter_c::MaxCharPtrLength + 1];
    other.getParaCharPtr(0, NoteFreqTable_c::TunFilePath, text, sizeof text);
    // The file's path comes back with the chunk, though the file itself is gone.
    EXPECT_STREQ(text, path.c_str());
}

struct HostileCase {
    int note;
    float value;
};

class TuningHostile : public Tuning, public testing::WithParamInterface<HostileCase> {
protected:
    // The bank's chunk with one frequency replaced; the chunk is header,
    // version, on/off, the array's count, then the floats.
    std::vector<int> hostileChunk()
    {
        std::vector<int> words = chunk();
        // Word 5 holds the array's count, so the floats start at word 6.
        EXPECT_EQ(words[5], NoteFreqTable_c::NoteCount);
        // memcpy puts the float's bits into an int word without reading the float through an int
        // pointer.
        std::memcpy(&words[6 + static_cast<size_t>(GetParam().note)], &GetParam().value, 4);
        return words;
    }
    void readChunk(std::vector<int>& words)
    {
        table.getParaSet()->setChunk(words.data(), static_cast<int>(words.size() * 4), 0);
    }
    void expectEqual()
    {
        EXPECT_EQ(tableOf(table), equalTable());
        EXPECT_EQ(table.getSemiSteps(), 12);
        EXPECT_NEAR(table.getSemiScale(), 1.0f, 1e-4f);
        // Halfway between the bad note and the note above it, so interpolation touches the bad
        // value.
        EXPECT_FALSE(std::isnan(table.get(GetParam().note + 0.5f)));
    }
    void SetUp() override
    {
        // The base SetUp must run first, since it makes the table that init then tunes.
        Tuning::SetUp();
        // A tuning of its own, so that falling back shows.
        table.init(true);
    }
};

TEST_P(TuningHostile, ABankWithTheValueFallsBackAfterTheLoad)
{
    std::vector<int> words = hostileChunk();
    readChunk(words);
    table.fixSongLoad();
    expectEqual();
}

TEST_P(TuningHostile, TheWholeSetReactionFallsBackToo)
{
    std::vector<int> words = hostileChunk();
    readChunk(words);
    table.postprocessParaChange(0, -1);
    expectEqual();
}

TEST_P(TuningHostile, AValueWrittenStraightIntoTheArrayDoesNotPassTheFix)
{
    // setFloatArray stores the value directly, skipping every check.
    table.getParaPtr(0, NoteFreqTable_c::Frequencies)->setFloatArray(GetParam().note, GetParam().value);
    table.fixSongLoad();
    expectEqual();
}

// 0.009 and 20001 lie just outside the 0.01 and 20000 that ASaneBankIsKeptAsItIs keeps.
INSTANTIATE_TEST_SUITE_P(Values, TuningHostile,
    testing::Values(HostileCase { 0, NaN }, HostileCase { 64, NaN }, HostileCase { 128, NaN },
        HostileCase { 64, Inf }, HostileCase { 64, -Inf }, HostileCase { 0, 0.0f }, HostileCase { 127, 0.0f },
        HostileCase { 64, 1e30f }, HostileCase { 64, -440.0f }, HostileCase { 64, 0.009f },
        HostileCase { 64, 20001.0f }, HostileCase { 128, std::numeric_limits<float>::denorm_min() }));

TEST_F(Tuning, ASaneBankIsKeptAsItIs)
{
    table.init(true);
    // 20000 Hz and 0.01 Hz are the edges a bank may hold and still be kept.
    table.getParaPtr(0, NoteFreqTable_c::Frequencies)->setFloatArray(128, 20000.0f);
    table.getParaPtr(0, NoteFreqTable_c::Frequencies)->setFloatArray(0, 0.01f);
    const std::vector<float> before = tableOf(table);
    std::vector<int> words = chunk();
    // Equal temperament in between, so only the chunk can bring back the stored frequencies.
    table.init(false);
    table.getParaSet()->setChunk(words.data(), static_cast<int>(words.size() * 4), 0);
    table.fixSongLoad();
    EXPECT_EQ(tableOf(table), before);
}

TEST_F(Tuning, ACorruptedTableStillAnswersPlainNumbers)
{
    // Between a chunk read and its fix the audio thread may look.
    for (int i = 0; i < NoteFreqTable_c::NoteCount; ++i)
        table.getParaPtr(0, NoteFreqTable_c::Frequencies)->setFloatArray(i, i % 2 == 0 ? 0.0f : 1e30f);
    for (float note : { -1000.0f, -13.5f, -0.5f, 0.0f, 60.5f, 127.5f, 1000.0f, NaN }) {
        const float f = table.get(note);
        EXPECT_TRUE(std::isfinite(f)) << note;
    }
    // Each frequency must map to a note in 0..127, even against this table.
    for (float hz : { 0.0f, 440.0f, 1e31f, NaN }) {
        const int n = table.getNoteNr(hz);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 127);
    }
}

} // namespace
