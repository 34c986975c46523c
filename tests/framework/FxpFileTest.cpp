// Program files: the byte layout written, what the reader accepts and
// refuses (as a table of damaged files), and the file names that outside
// text may give.
#include "framework/FxpFile.h"
#include "framework/ChunkId.h"
#include "tests/framework/ScratchFolder.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Tool::Disk::Path_c;

namespace fxp_file_test {

// OurId is the packed form of the four-character id, and IdList is a list with that id as its only
// entry.
constexpr int32_t OurId = chunkIdOf("QmV0");
constexpr const char* IdList = "QmV0";

// Byte i is i*7+3 cut to 8 bits, so i=0 gives 3, i=36 gives 255 and i=37 wraps to 6. A shifted or
// truncated copy therefore fails the comparison.
std::vector<uint8_t> chunkOf(int n)
{
    std::vector<uint8_t> chunk(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i)
        chunk[size_t(i)] = uint8_t(i * 7 + 3);
    return chunk;
}

// Writes v big-endian at offsets at..at+3, so 37 becomes 0,0,0,37; the vector must already be at
// least at+4 bytes long.
void putBig(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    bytes[at] = uint8_t(v >> 24);
    bytes[at + 1] = uint8_t(v >> 16);
    bytes[at + 2] = uint8_t(v >> 8);
    bytes[at + 3] = uint8_t(v);
}

TEST(FxpFile, WrittenLayoutIsTheHeaderAndTheChunk)
{
    const std::vector<uint8_t> chunk = chunkOf(37);
    const std::vector<uint8_t> file = FxpFile_c::build(OurId, "Warm Pad", chunk.data(), 37);
    ASSERT_EQ(file.size(), 60u + 37u);
    // Layout by offset: 0..3 the magic, 4..7 a zero size, 8..11 the program kind, 12..15 version
    // 1, 16..19 the id, 20..23 version 1, 24..27 one parameter, 28..55 the name padded with zeros,
    // and 56..59 the chunk length big-endian (37).
    const uint8_t expected[60] = { 'C', 'c', 'n', 'K', 0, 0, 0, 0, 'F', 'P', 'C', 'h', 0, 0, 0, 1, 'Q', 'm',
        'V', '0', 0, 0, 0, 1, 0, 0, 0, 1, 'W', 'a', 'r', 'm', ' ', 'P', 'a', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 37 };
    EXPECT_EQ(
        std::vector<uint8_t>(file.begin(), file.begin() + 60), std::vector<uint8_t>(expected, expected + 60));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 60, file.end()), chunk);
}

TEST(FxpFile, LongNameKeepsItsFirst27BytesAndAZero)
{
    // The 28-byte name field holds 27 name bytes and a zero at offset 55, and the file is still 60
    // + 4 bytes long.
    const std::string name(40, 'n');
    const std::vector<uint8_t> chunk = chunkOf(4);
    const std::vector<uint8_t> file = FxpFile_c::build(OurId, name.c_str(), chunk.data(), 4);
    ASSERT_EQ(file.size(), 64u);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(file[size_t(28 + i)], 'n');
    EXPECT_EQ(file[28 + 27], 0);
    EXPECT_EQ(FxpFile_c::nameOf(file.data()), std::string(27, 'n'));
}

TEST(FxpFile, NothingIsBuiltWithoutAChunk)
{
    const uint8_t byte = 1;
    // A null chunk, a zero length and a negative length each produce an empty vector.
    EXPECT_TRUE(FxpFile_c::build(OurId, "x", nullptr, 4).empty());
    EXPECT_TRUE(FxpFile_c::build(OurId, "x", &byte, 0).empty());
    EXPECT_TRUE(FxpFile_c::build(OurId, "x", &byte, -5).empty());
}

TEST(FxpFile, ExportThenImportGivesBackTheChunkFromA60PlusNByteFile)
{
    ScratchFolder folder("mirandel-fxp-");
    ASSERT_TRUE(folder.ok());
    // Lengths of 1, 12 and 1001 cover one byte, a small chunk and a length above 255 that needs
    // more than one byte of the size word.
    for (int n : { 1, 12, 1001 }) {
        const std::vector<uint8_t> chunk = chunkOf(n);
        const Path_c path = folder.path("p" + std::to_string(n) + ".fxp");
        ASSERT_TRUE(FxpFile_c::writeFile(path, OurId, "Round", chunk.data(), n));
        const std::vector<uint8_t> bytes = folder.read("p" + std::to_string(n) + ".fxp");
        ASSERT_EQ(bytes.size(), size_t(60 + n));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), std::vector<uint8_t>(4, 0));
        EXPECT_EQ(std::memcmp(bytes.data() + 16, "QmV0", 4), 0);

        std::vector<uint8_t> back;
        EXPECT_EQ(FxpFile_c::readFile(path, IdList, &back), FxpFile_c::Ok);
        EXPECT_EQ(back, chunk);
    }
}

TEST(FxpFile, FileThatCannotBeCreatedWritesNothing)
{
    ScratchFolder folder("mirandel-fxp-");
    ASSERT_TRUE(folder.ok());
    const std::vector<uint8_t> chunk = chunkOf(8);
    // A path under folders that do not exist and an empty path both fail.
    EXPECT_FALSE(FxpFile_c::writeFile(folder.path("no/such/folder/x.fxp"), OurId, "x", chunk.data(), 8));
    EXPECT_FALSE(FxpFile_c::writeFile(Path_c(), OurId, "x", chunk.data(), 8));
}

// Damaged and foreign files: each is refused with its reason and leaves the
// caller's chunk as it was; a reversed fxID is ours.
struct BadFile {
    const char* what;
    // Written big-endian at offset 56 by putBig, whatever the real chunk length.
    int32_t sizeWord;
    int chunkBytes; // bytes really after the header
    // Copied over offsets 16..19 in file order.
    const char* idBytes;
    FxpFile_c::Result_t expected;
};

class FxpBadFiles : public testing::TestWithParam<BadFile> { };

TEST_P(FxpBadFiles, AreRefusedWithTheirReasonAndLeaveTheChunk)
{
    const BadFile& c = GetParam();
    // Built from a valid 16-byte chunk, then grown with 0x5A filler or cut down to 60 +
    // chunkBytes, so the size word and the real byte count can disagree.
    std::vector<uint8_t> bytes = FxpFile_c::build(OurId, "bad", chunkOf(16).data(), 16);
    bytes.resize(size_t(60 + c.chunkBytes), 0x5A);
    std::memcpy(bytes.data() + 16, c.idBytes, 4);
    putBig(bytes, 56, uint32_t(c.sizeWord));

    const std::vector<uint8_t> before = { 9, 9, 9 };
    std::vector<uint8_t> chunk = before;
    // Held in an exactly sized block, so a read past it is caught.
    const std::vector<uint8_t> exact(bytes);
    EXPECT_EQ(FxpFile_c::parse(exact.data(), exact.size(), IdList, &chunk), c.expected) << c.what;
    if (c.expected != FxpFile_c::Ok) {
        EXPECT_EQ(chunk, before) << c.what;
    } else {
        // On success the chunk has exactly sizeWord bytes, so in the case with 40 bytes present
        // only the first 16 are taken.
        EXPECT_EQ(chunk.size(), size_t(c.sizeWord)) << c.what;
    }

    ScratchFolder folder("mirandel-fxp-");
    ASSERT_TRUE(folder.ok());
    chunk = before;
    // The same bytes go through readFile from disk and must give the same result as parse.
    EXPECT_EQ(FxpFile_c::readFile(folder.write("bad.fxp", bytes), IdList, &chunk), c.expected) << c.what;
    if (c.expected != FxpFile_c::Ok) {
        EXPECT_EQ(chunk, before) << c.what;
    }
}

// Size words of 0, below zero or INT_MIN give BadSize. Any size larger than the bytes present,
// such as 17 against 16, INT_MAX, or 1 against none, gives ShortChunk.
INSTANTIATE_TEST_SUITE_P(Table, FxpBadFiles,
    testing::Values(BadFile { "n of 0", 0, 16, "QmV0", FxpFile_c::BadSize },
        BadFile { "negative n", -16, 16, "QmV0", FxpFile_c::BadSize },
        BadFile { "n larger than the file", 17, 16, "QmV0", FxpFile_c::ShortChunk },
        BadFile { "n of INT_MAX", INT_MAX, 16, "QmV0", FxpFile_c::ShortChunk },
        BadFile { "n of INT_MIN", INT_MIN, 16, "QmV0", FxpFile_c::BadSize },
        BadFile { "foreign id", 16, 16, "ABCD", FxpFile_c::ForeignId },
        BadFile { "id off by one byte", 16, 16, "QmV1", FxpFile_c::ForeignId },
        BadFile { "id in another order", 16, 16, "mQ0V", FxpFile_c::ForeignId },
        BadFile { "reversed fxID", 16, 16, "0VmQ", FxpFile_c::Ok },
        BadFile { "bytes after the chunk", 16, 40, "QmV0", FxpFile_c::Ok },
        BadFile { "no chunk at all", 1, 0, "QmV0", FxpFile_c::ShortChunk }));

TEST(FxpFile, ShortAndMissingFilesAreRefused)
{
    const std::vector<uint8_t> whole = FxpFile_c::build(OurId, "x", chunkOf(8).data(), 8);
    // Cuts of 0, 17 and 59 bytes are all shorter than the 60-byte header. parse accepts a null
    // chunk pointer here.
    for (size_t cut : { size_t(0), size_t(17), size_t(59) }) {
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        EXPECT_EQ(FxpFile_c::parse(bytes.data(), bytes.size(), IdList, nullptr), FxpFile_c::ShortHeader)
            << cut;
    }
    ScratchFolder folder("mirandel-fxp-");
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(FxpFile_c::readFile(
                  folder.write("short.fxp", std::vector<uint8_t>(whole.begin(), whole.begin() + 59)), IdList,
                  nullptr),
        FxpFile_c::ShortHeader);
    EXPECT_EQ(FxpFile_c::readFile(folder.path("missing.fxp"), IdList, nullptr), FxpFile_c::NoFile);
    // A folder path and an empty path both give NoFile, the same as a missing file.
    EXPECT_EQ(
        FxpFile_c::readFile(Path_c(folder.dir.string()), IdList, nullptr), FxpFile_c::NoFile); // a folder
    EXPECT_EQ(FxpFile_c::readFile(Path_c(), IdList, nullptr), FxpFile_c::NoFile);
}

TEST(FxpFile, IdListMatchesEitherByteOrderUntilAShortEntry)
{
    const struct {
        const char* list;
        const char* word;
        bool valid;
    } cases[] = {
        { "QmV0", "QmV0", true },
        { "QmV0", "0VmQ", true },
        { "QmV0", "QmV1", false },
        { "Abcd QmV0", "QmV0", true },
        { "Abcd,QmV0,", "0VmQ", true },
        { "Abc QmV0", "QmV0", false }, // a short entry ends the list
        { "", "QmV0", false },
        { "Abcd", "Abc\0", false },
    };
    for (const auto& c : cases) {
        int32_t word;
        // Copies the four characters into the word in memory order, the same way the reader takes
        // them from the file.
        std::memcpy(&word, c.word, 4);
        EXPECT_EQ(FxpFile_c::ChunkIdValid(c.list, word), c.valid) << c.list << " / " << c.word;
    }
    EXPECT_FALSE(FxpFile_c::ChunkIdValid(nullptr, OurId));
}

TEST(FxpFile, OutsideNamesStayALeafInsideTheFolder)
{
    const Path_c folder("/lib/Bank A");
    const std::string sep(1, Path_c::PathSeparator);
    const Path_c inside = Path_c("/lib/Bank A/x.fxp");
    EXPECT_EQ(FxpFile_c::leafInFolder(folder, "x.fxp"), inside);
    // Parent steps, absolute paths and inner folders all reduce to the final name inside the
    // folder.
    EXPECT_EQ(FxpFile_c::leafInFolder(folder, "../../etc/x.fxp"), inside);
    EXPECT_EQ(FxpFile_c::leafInFolder(folder, "/etc/x.fxp"), inside);
    EXPECT_EQ(FxpFile_c::leafInFolder(folder, "a" + sep + ".." + sep + "x.fxp"), inside);
    // A question mark becomes an underscore.
    EXPECT_EQ(FxpFile_c::leafInFolder(folder, "what?.fxp"), Path_c("/lib/Bank A/what_.fxp"));
    // Names with no usable final part give an empty Path_c, and so does an empty folder.
    for (const char* refused : { "", ".", "..", "a/..", "/" })
        EXPECT_EQ(FxpFile_c::leafInFolder(folder, refused), Path_c()) << refused;
    EXPECT_EQ(FxpFile_c::leafInFolder(Path_c(), "x.fxp"), Path_c());
#ifdef _WIN32
    // On Windows a backslash also separates parts, and the colon of a drive prefix is dropped.
    EXPECT_EQ(FxpFile_c::leafInFolder(folder, "..\\..\\x.fxp"), inside);
    EXPECT_EQ(FxpFile_c::leafInFolder(folder, "C:x.fxp"), Path_c("/lib/Bank A/Cx.fxp")); // no drive, no colon
#endif
}

} // namespace fxp_file_test
