#include "foundation/OsLib.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The store's block format: stored settings of every build must read back.
TEST(OsLibHex, WritesUpperCaseHighNibbleFirst)
{
    const unsigned char block[] = { 0x00, 0x9F, 0xFF, 0x5A, 0x01 };
    char text[2 * sizeof block + 1];
    std::memset(text, '#', sizeof text);
    OsLib_c::encodeHex(block, 3, text);
    EXPECT_STREQ(text, "009FFF");
    OsLib_c::encodeHex(block + 3, 2, text);
    EXPECT_STREQ(text, "5A01");
}

struct HexCase {
    const char* text;
    std::vector<unsigned char> bytes;
};

class OsLibHexDecode : public ::testing::TestWithParam<HexCase> { };

// Only upper-case digits count; every other character reads as 0.
TEST_P(OsLibHexDecode, ReadsDigitsAndTakesOthersAsZero)
{
    const HexCase& c = GetParam();
    std::vector<unsigned char> out(c.bytes.size() + 1, 0xEE);
    OsLib_c::decodeHex(c.text, static_cast<int>(c.bytes.size()), out.data());
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end() - 1), c.bytes);
    EXPECT_EQ(out.back(), 0xEE) << "wrote past the block";
}

INSTANTIATE_TEST_SUITE_P(Table, OsLibHexDecode,
    ::testing::Values(HexCase { "009FFF", { 0x00, 0x9F, 0xFF } }, HexCase { "009fff", { 0x00, 0x90, 0x00 } },
        HexCase { "0A1", { 0x0A } }, // the odd last character is not read
        HexCase { "G1 Z-", { 0x01, 0x00 } }, HexCase { "7FEDCBA98", { 0x7F, 0xED, 0xCB, 0xA9 } }));

} // namespace
