#include "framework/ParaSet.h"
#include "tests/framework/fuzz/ChunkHarness.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ChunkHarness;
using Words = std::vector<int32_t>;

// Word positions of the entries in the chunk that validChunk() writes.
enum At {
    NumAt = 3,
    EnuAt = 4, // length 8, "Square" and a zero
    OnOffAt = 7,
    ChannelAt = 8,
    NoteAt = 9,
    VolumeAt = 10,
    CharPtrAt = 11, // length 8, "a.mod" and a zero
    FloatArrayAt = 14,
    PanAt = 20, // the None column has no entry
    StringAt = 21, // 1000003, 'x', 'y', 'z'
    LogNumAt = 25,
    EndAt = 26
};

Words validChunk()
{
    ParaSet_c table(ChunkId, 1, ColumnCount);
    defineColumns(table);
    Parameter_c* row = table.getParaPtr(0);
    row[NumColumn].setVal(4500);
    row[EnuColumn].setVal(2);
    row[OnOffColumn].setVal(0);
    row[ChannelColumn].setVal(3);
    row[NoteColumn].setVal(6100);
    row[VolumeColumn].setVal(-20);
    row[CharPtrColumn].setCharPtr("a.mod");
    for (int i = 0; i < FloatCount; ++i)
        row[FloatArrayColumn].setFloatArray(i, 0.5f + static_cast<float>(i));
    row[PanColumn].setVal(20);
    row[StringColumn].setString("xyz");
    row[LogNumColumn].setVal(777);
    Words words(static_cast<size_t>(table.getChunkSize(0)) / 4);
    table.getChunk(words.data(), static_cast<int>(words.size() * 4), 0);
    return words;
}

// A table whose set 0 holds values that no chunk above carries, so that
// what a read touched shows.
class Hostile : public testing::Test {
protected:
    ParaSet_c table{ChunkId, 1, ColumnCount};
    Words chunk = validChunk();

    void SetUp() override
    {
        ASSERT_EQ(chunk.size(), static_cast<size_t>(EndAt));
        ASSERT_EQ(chunk[EnuAt], 8);
        ASSERT_EQ(chunk[CharPtrAt], 8);
        ASSERT_EQ(chunk[FloatArrayAt], FloatCount);
        ASSERT_EQ(chunk[StringAt], 1000003);
        defineColumns(table);
        Parameter_c* row = table.getParaPtr(0);
        row[NumColumn].setVal(4200);
        row[EnuColumn].setVal(3);
        row[OnOffColumn].setVal(1);
        row[ChannelColumn].setVal(1);
        row[NoteColumn].setVal(100);
        row[VolumeColumn].setVal(10);
        row[CharPtrColumn].setCharPtr("sentinel");
        row[FloatArrayColumn].setFloatArray(0, 9.0f);
        row[PanColumn].setVal(-9);
        row[StringColumn].setString("sentinel");
        row[LogNumColumn].setVal(5);
    }

    // Reads the chunk cut to `bytes` (all of it when negative) from a block
    // of exactly that size, so that AddressSanitizer sees any read past it.
    int read(int bytes = -1)
    {
        const size_t n = bytes < 0 ? chunk.size() * 4 : static_cast<size_t>(bytes);
        std::vector<uint8_t> block(n);
        if (n > 0)
            std::memcpy(block.data(), chunk.data(), n);
        return table.setChunk(block.empty() ? nullptr : block.data(), static_cast<int>(n), 0);
    }

    int val(int column) { return table.getParaVal(0, column); }
    std::string text(int column)
    {
        Qua::String_c s;
        table.getParaString(0, column, &s);
        return s;
    }
};

TEST_F(Hostile, ValidChunkReadsWhole)
{
    EXPECT_EQ(read(), EndAt * 4);
    EXPECT_EQ(val(NumColumn), 4500);
    EXPECT_EQ(val(EnuColumn), 2);
    EXPECT_EQ(text(CharPtrColumn), "a.mod");
    EXPECT_EQ(table.getParaPtr(0)[FloatArrayColumn].getFloatArray(4), 4.5f);
    EXPECT_EQ(val(PanColumn), 20);
    EXPECT_EQ(text(StringColumn), "xyz");
    EXPECT_EQ(val(LogNumColumn), 777);
}

// Every cut of a valid chunk reads the whole entries before the cut and
// nothing after it.
TEST_F(Hostile, TruncatedAtEveryByte)
{
    const Words full = chunk;
    for (int bytes = 0; bytes < EndAt * 4; ++bytes) {
        SetUp();
        read(bytes);
        const int words = bytes / 4;
        EXPECT_EQ(val(NumColumn), words > NumAt ? 4500 : 4200) << bytes;
        EXPECT_EQ(val(LogNumColumn), 5) << bytes; // the last entry is never whole
        if (words > OnOffAt && words <= ChannelAt) {
            EXPECT_EQ(val(ChannelColumn), 1) << bytes;
        }
        if (words > StringAt && words < LogNumAt) {
            EXPECT_EQ(text(StringColumn), "") << bytes; // reset, then the entry ran past the end
        }
    }
}

struct EntryCase {
    const char* what;
    int at;        // word to replace
    int32_t value; // its new content
    int cut;       // bytes handed to the reader, -1 for all
};

class HostileEntry : public Hostile, public testing::WithParamInterface<EntryCase> {};

// A broken entry ends the read: the columns before it hold the chunk's
// values, the broken column its default, every later column its old value.
TEST_P(HostileEntry, EndsTheReadAtTheBrokenEntry)
{
    const EntryCase& c = GetParam();
    chunk[static_cast<size_t>(c.at)] = c.value;
    EXPECT_EQ(read(c.cut), c.cut < 0 ? EndAt * 4 : c.cut);
    EXPECT_EQ(val(NumColumn), 4500);
    EXPECT_EQ(val(LogNumColumn), 5);
    if (c.at == EnuAt) {
        EXPECT_EQ(val(EnuColumn), 1); // its default
        EXPECT_EQ(val(OnOffColumn), 1);
        EXPECT_EQ(text(CharPtrColumn), "sentinel");
    }
    if (c.at == CharPtrAt || c.at == CharPtrAt + 1 || c.at == CharPtrAt + 2) {
        EXPECT_EQ(val(VolumeColumn), -20);
        EXPECT_EQ(text(CharPtrColumn), "default.mod");
        EXPECT_EQ(table.getParaPtr(0)[FloatArrayColumn].getFloatArray(0), 9.0f);
    }
    if (c.at == FloatArrayAt) {
        EXPECT_EQ(text(CharPtrColumn), "a.mod");
        EXPECT_EQ(table.getParaPtr(0)[FloatArrayColumn].getFloatArray(0), 0.0f);
        EXPECT_EQ(val(PanColumn), -9);
    }
    if (c.at == StringAt) {
        EXPECT_EQ(val(PanColumn), 20);
        EXPECT_EQ(text(StringColumn), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Chunks, HostileEntry,
    testing::Values(EntryCase{"enumeration length negative", EnuAt, -8, -1},
        EntryCase{"enumeration length minimum", EnuAt, INT32_MIN, -1},
        EntryCase{"enumeration length zero", EnuAt, 0, -1}, EntryCase{"enumeration length three", EnuAt, 3, -1},
        EntryCase{"enumeration length huge", EnuAt, INT32_MAX, -1},
        EntryCase{"enumeration length past the end", EnuAt, 4 * (EndAt - EnuAt), -1},
        EntryCase{"file length past the cut", CharPtrAt, 8, 4 * (CharPtrAt + 2)},
        EntryCase{"file without its zero", CharPtrAt + 2, 0x646F6D2E, -1}, // "a.mo.mod": eight bytes, no zero
        EntryCase{"file length negative", CharPtrAt, -4, -1},
        EntryCase{"floats negative count", FloatArrayAt, -1, -1},
        EntryCase{"floats count huge", FloatArrayAt, INT32_MAX, -1},
        EntryCase{"floats past the end", FloatArrayAt, EndAt - FloatArrayAt, -1},
        EntryCase{"string length huge", StringAt, INT32_MAX, -1},
        EntryCase{"string past the end", StringAt, 1000000 + (EndAt - StringAt), -1},
        EntryCase{"older string form minus four", StringAt, -4, -1},
        EntryCase{"older string form minus eight", StringAt, -8, -1},
        EntryCase{"older string form zero", StringAt, 0, -1},
        EntryCase{"older string form past the end", StringAt, 4 * (EndAt - StringAt), -1},
        EntryCase{"older string form minimum", StringAt, INT32_MIN, -1}),
    [](const testing::TestParamInfo<EntryCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

// The header's size word is the caller's business: the reader goes by the
// size it is handed.
TEST_F(Hostile, SizeWordLargerThanTheData)
{
    chunk[1] = 1 << 30;
    chunk.resize(StringAt + 2); // the string entry says three bytes, the block holds one
    read();
    EXPECT_EQ(val(PanColumn), 20);
    EXPECT_EQ(text(StringColumn), "");
    EXPECT_EQ(val(LogNumColumn), 5);
}

// A non-number in a float table would reach the sound.
TEST_F(Hostile, FloatsThatAreNoNumbersBecomeZero)
{
    const uint32_t nan = 0x7FC00000, inf = 0x7F800000;
    std::memcpy(&chunk[FloatArrayAt + 1], &nan, 4);
    std::memcpy(&chunk[FloatArrayAt + 2], &inf, 4);
    read();
    EXPECT_EQ(table.getParaPtr(0)[FloatArrayColumn].getFloatArray(0), 0.0f);
    EXPECT_EQ(table.getParaPtr(0)[FloatArrayColumn].getFloatArray(1), 0.0f);
    EXPECT_EQ(table.getParaPtr(0)[FloatArrayColumn].getFloatArray(2), 2.5f);
    EXPECT_EQ(val(LogNumColumn), 777);
}

TEST_F(Hostile, NoBufferOrNoWordsReadsNothing)
{
    EXPECT_EQ(table.setChunk(nullptr, 100, 0), 0);
    EXPECT_EQ(read(11), 11);
    EXPECT_EQ(table.setChunk(chunk.data(), -40, 0), -40);
    EXPECT_EQ(table.setChunkSE(chunk.data(), EndAt * 4, 0, 0, 3, 0), 0); // a step of 0
    EXPECT_EQ(val(NumColumn), 4200);
    EXPECT_EQ(text(StringColumn), "sentinel");
}

// The harness's promises hold for the hand-made cases too, and for every
// input the fuzzer kept (compiled in from tests/fuzz/corpus/ParaChunk).
struct CorpusEntry {
    const char* name;
    std::vector<uint8_t> bytes;
};

const CorpusEntry Corpus[] = {
#include "ChunkCorpus.inc"
    {"empty", {}},
};

TEST(ChunkCorpus, EveryEntryKeepsThePromises)
{
    for (const CorpusEntry& entry : Corpus)
        EXPECT_TRUE(feed(entry.bytes.data(), entry.bytes.size())) << entry.name;
    const Words valid = validChunk();
    for (size_t bytes = 0; bytes <= valid.size() * 4; ++bytes)
        EXPECT_TRUE(feed(reinterpret_cast<const uint8_t*>(valid.data()), bytes)) << bytes;
}

} // namespace
