// UTF-8 in the program, UTF-16 at the Windows calls: the conversions both
// ways, their sizes, and counted texts with terminators inside.
#include "foundation/String.h"

#include <cstdlib>
#include <cwchar>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using Qua::String_c;

namespace {

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using Wide = std::unique_ptr<wchar_t, FreeDeleter>;

struct TextCase {
    const char* utf8;
    const wchar_t* utf16;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << "'" << c.utf8 << "'";
}

class Utf16RoundTrip : public testing::TestWithParam<TextCase> { };
TEST_P(Utf16RoundTrip, ConvertsBothWaysWithSize)
{
    const String_c text(GetParam().utf8);
    const std::wstring expected(GetParam().utf16);
    EXPECT_EQ(text.getUTF16ByteSize(), static_cast<int>((expected.size() + 1) * sizeof(wchar_t)));

    const Wide copy(text.createUTF16());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::wstring(copy.get()), expected);

    String_c back("old");
    back.setFromUTF16(copy.get());
    EXPECT_EQ(back, text);

    const Wide free(createUTF16FromUTF8(text.c_str()));
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(std::wstring(free.get()), expected);
}
INSTANTIATE_TEST_SUITE_P(Table, Utf16RoundTrip,
    testing::Values(TextCase { "", L"" }, TextCase { "Preset 1", L"Preset 1" },
        TextCase { "Kl\xC3\xA4nge", L"Kl\u00E4nge" },
        TextCase { "\xE9\x9F\xB3\xE8\x89\xB2", L"\u97F3\u8272" },
        TextCase { "\xF0\x9F\x8E\xB9 keys", L"\U0001F3B9 keys" })); // a surrogate pair

TEST(Utf16, NullAndEmptyInputGiveTheEmptyText)
{
    String_c text("something");
    text.setFromUTF16(nullptr);
    EXPECT_EQ(text, "");
    text = "something";
    text.setFromUTF16(L"");
    EXPECT_EQ(text, "");
    EXPECT_EQ(String_c().getUTF16ByteSize(), 2);
}

// The file chooser's filter is pairs of texts, each ended by a terminator,
// the whole ended by one more: a counted conversion keeps every one of them.
TEST(Utf16, CountedTextKeepsItsTerminators)
{
    static const char filter[] = "Pr\xC3\xA4sets\0*.fxp\0";
    const int count = static_cast<int>(sizeof(filter)); // with the closing terminator
    const Wide converted(createUTF16FromUTF8(filter, count));
    ASSERT_NE(converted, nullptr);
    const std::wstring expected(L"Pr\u00E4sets\0*.fxp\0\0", 15);
    EXPECT_EQ(std::wstring(converted.get(), 15), expected);

    // Counted without terminator: exactly the counted bytes (and a zero
    // behind them that nobody counted on).
    const Wide part(createUTF16FromUTF8("abc", 2));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::wstring(part.get()), L"ab");
}

TEST(Utf16, RefusalsGiveNull)
{
    EXPECT_EQ(createUTF16FromUTF8(nullptr), nullptr);
    EXPECT_EQ(createUTF16FromUTF8(nullptr, 3), nullptr);
    EXPECT_EQ(createUTF16FromUTF8("abc", 0), nullptr);
    EXPECT_EQ(createUTF16FromUTF8("abc", -2), nullptr);
}

// Bytes that are no UTF-8 (an old Latin-1 name) still give a text, with the
// replacement character in their place, rather than losing the whole name.
TEST(Utf16, IllFormedBytesBecomeReplacementCharacters)
{
    const Wide converted(String_c("caf\xE9.fxp").createUTF16());
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(std::wstring(converted.get()), L"caf\uFFFD.fxp");
}

} // namespace
