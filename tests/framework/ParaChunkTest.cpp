/*
 * Fixes the byte layout of the chunks ParaSet_c writes and reads for one set of parameter columns.
 * A chunk is a run of native 32-bit words: an id, the size in bytes and the order, then one word
 * per number column and a length-prefixed, word-padded text for each enumeration or file name. The
 * tests write chunks with getChunkSize and getChunk, read them back with setChunk, and cover
 * run-time columns, older layouts, locked tables and short buffers. ParaSetMCFACT_c writes the
 * same body under a header whose size word is scrambled and whose order word is complemented.
 */
#include "framework/ParaSet.h"
#include "tests/framework/fuzz/ChunkHarness.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Words = std::vector<int32_t>;

Words chunkOf(ParaSet_c& table, int set)
{
    const int size = table.getChunkSize(set);
    // The buffer is prefilled with a marker word, so any word the writer skips shows up in the
    // comparison.
    Words words(static_cast<size_t>(size) / 4, 0x7E7E7E7E);
    EXPECT_EQ(table.getChunk(words.data(), size, set), size);
    return words;
}

int32_t textWord(const char* four)
{
    int32_t w;
    // memcpy keeps the bytes in memory order, so the word compares equal to a chunk word holding
    // those four characters.
    std::memcpy(&w, four, 4);
    return w;
}

TEST(ParaChunk, LayoutOfNumberEnumerationAndSwitch)
{
    ParaSet_c table(0x53594730, 1, 3);
    Parameter_c* row = table.getParaPtr(0);
    row[0].createNum("n", "", 0.0f, 0, 1000, 0, 200, 0);
    row[1].createEnu("Wave", "", 0, 3, 6, 0, "Sine  Saw   SquareNoise ", nullptr);
    row[2].createOnOff("Power", 1);
    table.spreadPara();

    const Words words = chunkOf(table, 0);
    // 8 words make 32 bytes: the id, size 32, order 0, and the number 200. Next comes the
    // enumeration written as the text of its current item, with length 8 because the 6-character
    // item plus its terminator is rounded up to whole words. The switch value 1 comes last.
    const Words expected = {0x53594730, 32, 0, 200, 8, textWord("Sine"), textWord("  \0\0"), 1};
    EXPECT_EQ(words, expected);
    uint8_t first[4];
    std::memcpy(first, words.data(), 4);
    EXPECT_EQ(std::memcmp(first, "0GYS", 4), 0); // native little-endian word of 'SYG0'

    table.setOrder(7);
    EXPECT_EQ(chunkOf(table, 0)[2], 7);
}

// A run-time column (a counter, a lamp, a display text) is stored with
// its default, number or text, whatever the set holds; the set keeps its
// value, and the other columns are stored as they are.
TEST(ParaChunk, RunTimeColumnsAreStoredWithTheirDefault)
{
    ParaSet_c table(0x53594731, 2, 4);
    Parameter_c* row = table.getParaPtr(0);
    row[0].createNum("Count", "", 0.0f, 0, 8, 0, 0, 0);
    row[1].createCharPtr("Shown", false, false, "idle");
    row[2].createNum("Kept", "", 0.0f, 0, 1000, 0, 5, 0);
    row[3].createCharPtr("Name", false, false, nullptr);
    table.markRunTime(0);
    table.markRunTime(1);
    // Marking a column number that does not exist is ignored.
    table.markRunTime(99); // no such column: nothing
    table.spreadPara();
    const Words clean = chunkOf(table, 1);

    table.setParaVal(1, 0, 7);
    table.setParaCharPtr(1, 1, "Volume -6.02 dB and a longer text");
    EXPECT_EQ(chunkOf(table, 1), clean);
    EXPECT_EQ(table.getParaVal(1, 0), 7);

    table.setParaVal(1, 2, 6);
    table.setParaCharPtr(1, 3, "kept");
    const Words stored = chunkOf(table, 1);
    // 11 words make 44 bytes. Column 0 is written as its default 0 and column 1 as its default
    // text "idle", while column 2 is written with its value 6 and column 3 with "kept".
    const Words expected = { 0x53594731, 44, 0, 0, 8, textWord("idle"), 0, 6, 8, textWord("kept"), 0 };
    EXPECT_EQ(stored, expected);
}

TEST(ParaChunk, TextEntriesAreRoundedToWords)
{
    const struct {
        int width;
        const char* items;
        int length;
    } cases[] = {{3, "Off On ", 4}, {4, "ab  cd  ", 8}, {7, "seven  eleven ", 8}, {8, "eight   nine    ", 12}};
    for (const auto& c : cases) {
        ParaSet_c table(1, 1, 1);
        table.getParaPtr(0)->createEnu("e", "", 0, 1, c.width, 1, c.items, nullptr);
        table.spreadPara();
        const Words words = chunkOf(table, 0);
        ASSERT_EQ(words.size(), 4u + c.length / 4) << c.items;
        EXPECT_EQ(words[3], c.length) << c.items;
        // Default 1 selects the second item, so the stored text must match the items string
        // starting at offset width, followed by a zero byte.
        EXPECT_EQ(std::memcmp(&words[4], c.items + c.width, static_cast<size_t>(c.width)), 0);
        EXPECT_EQ(reinterpret_cast<const char*>(&words[4])[c.width], 0);
    }
}

TEST(ParaChunk, StringEntryAndItsOlderForm)
{
    ParaSet_c table(1, 1, 1);
    Parameter_c* para = table.getParaPtr(0);
    para->createString("Name", false, false);
    table.spreadPara();
    para->setString("ab");
    const Words words = chunkOf(table, 0);
    // Each character of a string column takes a word of its own, as 97 and 98 show for "ab".
    EXPECT_EQ(words, (Words{1, 24, 0, 1000002, 97, 98}));

    Words older = {4, textWord("ab\0\0"), 12345};
    para->setString("zz");
    // The older form is read from its three words, and the call returns 2, the length of the text
    // it set. The string set just before is replaced.
    EXPECT_EQ(table.copyToString(older.data(), 3, *para), 2);
    Qua::String_c text;
    para->getString(&text);
    EXPECT_EQ(text, "ab");

    // Bytes of 0x80 and above go out sign-extended and come back as they were.
    para->setString("\xC3\xA9\x80");
    const Words high = chunkOf(table, 0);
    // The first byte, 0xC3, is written as -61 and the third byte, 0x80, as -128, because each byte
    // is sign-extended into its word.
    EXPECT_EQ(high[4], -61);
    EXPECT_EQ(high[6], -128);
}

// A table of every column type, written, read into another set and written
// again: the two chunks are the same bytes.
TEST(ParaChunk, EveryColumnTypeRoundTripsByteForByte)
{
    using namespace ChunkHarness;
    ParaSet_c table(ChunkId, 3, ColumnCount);
    defineColumns(table);
    Parameter_c* row = table.getParaPtr(1);
    row[NumColumn].setVal(4662);
    row[EnuColumn].setVal(3);
    row[OnOffColumn].setVal(0);
    row[ChannelColumn].setVal(9);
    row[NoteColumn].setVal(6050);
    row[VolumeColumn].setVal(-121);
    row[CharPtrColumn].setCharPtr((std::string("f\xC3\xBCr/") + std::string(400, 'q')).c_str());
    for (int i = 0; i < FloatCount; ++i)
        row[FloatArrayColumn].setFloatArray(i, -1.25f * static_cast<float>(i) + 0.1f);
    row[PanColumn].setVal(-40);
    row[StringColumn].setString(Qua::String_c("na\xEF\xBF\xBDme\x01\x7F\xFF", 10));
    row[LogNumColumn].setVal(12345);
    table.setOrder(-1);

    const Words first = chunkOf(table, 1);
    EXPECT_EQ(first[2], 0); // a negative order is written as 0
    // The file-name text of 405 bytes is kept at 319.
    EXPECT_EQ(std::strlen(row[CharPtrColumn].getCharPtrText()), 319u);
    // setChunk returns the number of bytes it consumed. Reading the chunk into set 2 and writing
    // that set again must reproduce the exact words of set 1.
    ASSERT_EQ(table.setChunk(const_cast<int32_t*>(first.data()), static_cast<int>(first.size() * 4), 2),
        static_cast<int>(first.size() * 4));
    EXPECT_EQ(chunkOf(table, 2), first);
    for (int c = 0; c < ColumnCount; ++c)
        EXPECT_EQ(table.getParaVal(2, c), table.getParaVal(1, c)) << c;
    EXPECT_EQ(table.getParaPtr(2)[FloatArrayColumn].getFloatArray(4), -4.9f);
}

// Readers of older layouts: fewer columns, changed items, numbers where texts are now.
constexpr int OldColumns = 35;
// An alternative item list for the enumeration, in the same six-character layout, which the reader
// uses to match item texts from older chunks.
const char* const OldNames[] = {"Sinus SaegezQuadr Rausch", nullptr};

// Numbers everywhere (set to 99) but an enumeration in column 1 (default 2)
// and a file name in column 2.
void defineOld(ParaSet_c& table, bool withAlternatives)
{
    Parameter_c* row = table.getParaPtr(0);
    for (int c = 0; c < OldColumns; ++c)
        row[c].createNum("n", "", 0.0f, -100, 100, 0, c, 0);
    row[1].createEnu("Wave", "", 0, 3, 6, 2, "Sine  Saw   SquareNoise ", withAlternatives ? OldNames : nullptr);
    row[2].createCharPtr("File", false, false, "init");
    table.spreadPara();
    for (int c = 0; c < OldColumns; ++c)
        if (c != 1 && c != 2)
            table.setParaVal(0, c, 99);
}

TEST(OldChunk, ShortChunkSetsOnlyItsColumns)
{
    ParaSet_c table(1, 1, OldColumns);
    defineOld(table, false);
    Words chunk = {1, 16, 0, -42};
    // A 16-byte chunk holds the header and one value, so only column 0 is set and every later
    // column keeps its earlier value.
    EXPECT_EQ(table.setChunk(chunk.data(), 16, 0), 16);
    EXPECT_EQ(table.getParaVal(0, 0), -42);
    EXPECT_EQ(table.getParaVal(0, 1), 2); // untouched
    for (int c = 3; c < OldColumns; ++c)
        EXPECT_EQ(table.getParaVal(0, c), 99) << c;
}

TEST(OldChunk, ValuesAreClampedAndUnknownItemsResolved)
{
    const struct {
        bool alternatives;
        const char* item;
        int expected;
    } cases[] = {{false, "Noise ", 3}, {false, "Pulse ", 2}, {true, "Saegez", 1}, {true, "Rausch", 3},
        {true, "Pulse ", 2}};
    for (const auto& c : cases) {
        ParaSet_c table(1, 1, OldColumns);
        defineOld(table, c.alternatives);
        // The enumeration is set to 0 first, so a result of 2 can only come from its default.
        table.setParaVal(0, 1, 0);
        // The size word is 0, the number 5000 is clamped to the column's maximum 100, and the item
        // text is copied into the two words that follow the length 8.
        Words chunk = {1, 0, 0, 5000, 8, 0, 0};
        std::memcpy(&chunk[5], c.item, 6);
        table.setChunk(chunk.data(), static_cast<int>(chunk.size() * 4), 0);
        EXPECT_EQ(table.getParaVal(0, 0), 100) << c.item; // clamped
        EXPECT_EQ(table.getParaVal(0, 1), c.expected) << c.item;
    }
}

TEST(OldChunk, NumberWhereATextIsNowEndsTheRead)
{
    ParaSet_c table(1, 1, OldColumns);
    defineOld(table, false);
    table.setParaVal(0, 1, 0);
    Words chunk = {1, 0, 0, 7, 3, 55, 66};
    table.setChunk(chunk.data(), static_cast<int>(chunk.size() * 4), 0);
    EXPECT_EQ(table.getParaVal(0, 0), 7);
    EXPECT_EQ(table.getParaVal(0, 1), 2); // reset to its default, then the read ended
    char text[8];
    table.getParaCharPtr(0, 2, text, sizeof text);
    EXPECT_STREQ(text, "init");
    // The file name and the number columns after the enumeration keep their earlier values,
    // because the read stopped at the enumeration.
    EXPECT_EQ(table.getParaVal(0, 3), 99);
}

TEST(ParaChunk, LockedTableReadsNothing)
{
    ParaSet_c table(1, 1, 1);
    table.getParaPtr(0)->createNum("n", "", 0.0f, 0, 100, 0, 5, 0);
    table.spreadPara();
    table.lockPara(true);
    Words chunk = {1, 16, 0, 50};
    // While the table is locked, setChunk still reports all 16 bytes as consumed but leaves the
    // value at 5.
    EXPECT_EQ(table.setChunk(chunk.data(), 16, 0), 16);
    EXPECT_EQ(table.getParaVal(0, 0), 5);
}

// A buffer smaller than the chunk gets nothing written into it.
TEST(ParaChunk, WriterKeepsToTheBuffer)
{
    ParaSet_c table(1, 1, 2);
    table.getParaPtr(0)[0].createCharPtr("File", false, false, "abc");
    table.getParaPtr(0)[1].createNum("n", "", 0.0f, 0, 100, 0, 5, 0);
    table.spreadPara();
    const int size = table.getChunkSize(0);
    // The size is a 12-byte header, 8 bytes for "abc" and its terminator rounded to words, and 4
    // bytes for the number.
    EXPECT_EQ(size, 12 + 8 + 4);
    table.setParaCharPtr(0, 0, "a much longer name"); // changed after sizing
    // The buffer is two words longer than the stated size, so any write past the size would show
    // in the extra words.
    Words buffer(static_cast<size_t>(size) / 4 + 2, 0x55555555);
    EXPECT_EQ(table.getChunk(buffer.data(), size, 0), 0);
    for (int32_t w : buffer)
        EXPECT_EQ(w, 0x55555555);
    // A null buffer also yields 0. The range forms given these arguments write nothing and report
    // size 0.
    EXPECT_EQ(table.getChunk(nullptr, 1000, 0), 0);
    EXPECT_EQ(table.getChunkSE(buffer.data(), size, 0, 1, 0, 1), 0);
    EXPECT_EQ(table.getChunkSizeSE(0, 0, 2, 1), 0);
    EXPECT_EQ(table.getChunkSizeSE(0, -1, 1, 1), 0);
}

TEST(ScrambledHeader, DecodeUndoesEncode)
{
    for (int x : {0, 1, 12, 32, 4096, 65532, 262140, 524287, 1 << 20, 0x7FFFFFFF, -1, -4096, INT32_MIN})
        EXPECT_EQ(ParaSetMCFACT_c::decodeInt32(ParaSetMCFACT_c::encodeInt32(x)), x) << x;
    // Every multiple of 4 below 2^19 is checked, which covers all word-aligned sizes the
    // scrambling touches.
    for (int x = 0; x < (1 << 19); x += 4)
        ASSERT_EQ(ParaSetMCFACT_c::decodeInt32(ParaSetMCFACT_c::encodeInt32(x)), x) << x;
    EXPECT_NE(ParaSetMCFACT_c::encodeInt32(32), 32);
    // Bits above the lowest 19 keep their place.
    EXPECT_EQ(ParaSetMCFACT_c::encodeInt32(0x12340000) & ~0x7FFFF, 0x12340000 & ~0x7FFFF);
}

TEST(ScrambledHeader, ChunkCarriesTheScrambledSizeAndComplementedOrder)
{
    ParaSetMCFACT_c table(0x53594731, 1, 2);
    table.getParaPtr(0)[0].createNum("n", "", 0.0f, 0, 100, 0, 5, 0);
    table.getParaPtr(0)[1].createOnOff("p", 1);
    table.spreadPara();
    table.setOrder(3);
    Words words(5);
    EXPECT_EQ(table.getChunk(words.data(), 20, 0), 20);
    EXPECT_EQ(words[0], 0x53594731);
    EXPECT_EQ(ParaSetMCFACT_c::decodeInt32(words[1]), 20);
    // The order is stored complemented, so order 3 is written as ~3, a negative word.
    EXPECT_LT(words[2], 0);
    EXPECT_EQ(~words[2], 3);
    EXPECT_EQ(words[3], 5);
    // A reader that undoes the header reads the body as a plain chunk.
    ParaSet_c plain(0x53594731, 1, 2);
    plain.getParaPtr(0)[0].createNum("n", "", 0.0f, 0, 100, 0, 0, 0);
    plain.getParaPtr(0)[1].createOnOff("p", 0);
    plain.spreadPara();
    // The size is decoded before the chunk is handed to a plain table, which then reads the body
    // of column values exactly as its own format.
    EXPECT_EQ(plain.setChunk(words.data(), ParaSetMCFACT_c::decodeInt32(words[1]), 0), 20);
    EXPECT_EQ(plain.getParaVal(0, 0), 5);
    EXPECT_EQ(plain.getParaVal(0, 1), 1);
}

} // namespace
