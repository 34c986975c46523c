// The value-entry dialog: its texts, and the dialog answered through its
// hook in the place of a user.
#include "windows/WinValueDialog.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// One row of the formatting table: the value, whether it is shown in the time form, and the text
// expected. In the time form the value times 48 is split into its whole part and hundredths: (24 +
// 0.5) / 48 times 48 is 24.5, shown as "24:50".
struct FormatCase {
    float value;
    bool timeForm;
    const char* shown;
};
class ValueText : public testing::TestWithParam<FormatCase> { };
TEST_P(ValueText, IsShownAs)
{
    EXPECT_EQ(WinValueDialog::formatValue(GetParam().value, GetParam().timeForm), GetParam().shown);
}
INSTANTIATE_TEST_SUITE_P(Table, ValueText,
    testing::Values(FormatCase { 0.5f, true, "24:00" }, FormatCase { -0.5f, true, "-24:00" },
        FormatCase { 0.0f, true, "0:00" }, FormatCase { (24.0f + 0.5f) / 48.0f, true, "24:50" },
        FormatCase { (3.0f + 0.07f) / 48.0f, true, "3:07" },
        FormatCase { -(1.0f + 0.25f) / 48.0f, true, "-1:25" },
        // Below one whole the sign would otherwise be lost.
        FormatCase { -0.48f / 48.0f, true, "-0:48" }, FormatCase { 0.48f / 48.0f, true, "0:48" },
        FormatCase { 0.25f, false, "0.2500" }, FormatCase { -1.0f, false, "-1.0000" },
        FormatCase { 123.45678f, false, "123.4568" }));

TEST(ValueText, ValuesOutsideTheTimeRangeAreShownWithoutFault)
{
    // Values past the range are clamped: 1e30 times 48 shows as the bound 2000000000, and NaN
    // shows as zero rather than failing.
    EXPECT_EQ(WinValueDialog::formatValue(1e30f, true), "2000000000:00");
    EXPECT_EQ(WinValueDialog::formatValue(-1e30f, true), "-2000000000:00");
    EXPECT_EQ(WinValueDialog::formatValue(std::numeric_limits<float>::quiet_NaN(), true), "0:00");
    EXPECT_FALSE(WinValueDialog::formatValue(std::numeric_limits<float>::max(), false).empty());
}

// One row of the parsing table: the text typed, the form it is read in and the value expected.
// Text that gives no number, and in the time form a number without its colon such as "24", reads
// as 0.
struct ParseCase {
    const char* typed;
    bool timeForm;
    float value;
};
class TypedText : public testing::TestWithParam<ParseCase> { };
TEST_P(TypedText, GivesTheValue)
{
    // EXPECT_FLOAT_EQ allows a few units of rounding, since values like (24 + 0.5) / 48 are not
    // exact in a float.
    EXPECT_FLOAT_EQ(WinValueDialog::parseValue(GetParam().typed, GetParam().timeForm), GetParam().value)
        << GetParam().typed;
}
INSTANTIATE_TEST_SUITE_P(Table, TypedText,
    testing::Values(ParseCase { "24:50", true, (24.0f + 0.5f) / 48.0f }, ParseCase { "24:00", true, 0.5f },
        ParseCase { "-24:50", true, -(24.0f + 0.5f) / 48.0f }, ParseCase { "-0:48", true, -0.48f / 48.0f },
        ParseCase { " -0:48", true, -0.48f / 48.0f }, ParseCase { "0:48", true, 0.48f / 48.0f },
        ParseCase { "abc", true, 0.0f }, ParseCase { "24", true, 0.0f }, ParseCase { "", true, 0.0f },
        ParseCase { "1e-3", false, 0.001f }, ParseCase { "0.25", false, 0.25f },
        ParseCase { "-7", false, -7.0f }, ParseCase { "abc", false, 0.0f }, ParseCase { "", false, 0.0f },
        // No value that is not finite reaches the parameter.
        ParseCase { "1e39", false, 0.0f }, ParseCase { "nan", false, 0.0f },
        ParseCase { "inf:0", true, 0.0f }));

TEST(TypedText, NullGivesZero)
{
    EXPECT_EQ(WinValueDialog::parseValue(nullptr, false), 0.0f);
}

// ---- the dialog, answered by the hook --------------------------------------

std::wstring sShown;
std::wstring sTyped;
bool sConfirm = false;
int sCapacity = 0;
float sNestedResult = 0.0f;

// Stands in for the user. It records the text shown and the capacity, copies sTyped into the
// buffer, and returns sConfirm as the answer: true for OK, false for closing.
bool answer(const wchar_t* shown, wchar_t* typed, int capacity)
{
    sShown = shown;
    sCapacity = capacity;
    // A text as long as the buffer fills it without terminator; the dialog
    // reads no further than the field would give.
    sTyped.copy(typed, std::min<size_t>(sTyped.size(), static_cast<size_t>(capacity)));
    // The terminator goes in only when there is room. With a capacity of 20, a 22-character text
    // fills all 20 units and gets none.
    if (sTyped.size() < static_cast<size_t>(capacity))
        typed[sTyped.size()] = L'\0';
    return sConfirm;
}

// Opens a second dialog from inside the first before answering, so the test can see what a query
// made while one is open gives.
bool answerNested(const wchar_t* shown, wchar_t* typed, int capacity)
{
    sNestedResult = WinValueDialog::query(0.75f, false);
    return answer(shown, typed, capacity);
}

class ValueDialog : public testing::Test {
protected:
    // Each test starts with no shown or typed text and with the answering hook installed. sConfirm
    // is not reset here, so every test sets it itself.
    void SetUp() override
    {
        sShown.clear();
        sTyped.clear();
        WinValueDialog::setHook(answer);
    }
    void TearDown() override { WinValueDialog::setHook(nullptr); }
};

TEST_F(ValueDialog, OkTakesTheTypedValue)
{
    sConfirm = true;
    sTyped = L"24:50";
    EXPECT_FLOAT_EQ(WinValueDialog::query(0.5f, true), (24.0f + 0.5f) / 48.0f);
    EXPECT_EQ(sShown, L"24:00");
    sTyped = L"1e-3";
    EXPECT_FLOAT_EQ(WinValueDialog::query(0.25f, false), 0.001f);
    EXPECT_EQ(sShown, L"0.2500");
    // Text that is no number confirms 0.
    sTyped = L"\u00E4bc";
    EXPECT_EQ(WinValueDialog::query(0.25f, false), 0.0f);
}

TEST_F(ValueDialog, ClosingKeepsTheValue)
{
    sConfirm = false;
    sTyped = L"0.9";
    // Closing returns the value passed in, whatever was typed.
    EXPECT_EQ(WinValueDialog::query(0.25f, false), 0.25f);
    EXPECT_EQ(WinValueDialog::query(-0.5f, true), -0.5f);
    EXPECT_EQ(sShown, L"-24:00");
}

TEST_F(ValueDialog, ReadsAtMostNineteenCharacters)
{
    sConfirm = true;
    sTyped = L"1000000000000000000000"; // 1e21; 19 characters are 1e18
    EXPECT_FLOAT_EQ(WinValueDialog::query(0.0f, false), 1e18f);
    // The capacity offered is one unit more than MaxTypedChars, which leaves room for a terminator
    // after the last character read.
    EXPECT_EQ(sCapacity, WinValueDialog::MaxTypedChars + 1);
}

TEST_F(ValueDialog, OnlyOneDialogAtATime)
{
    WinValueDialog::setHook(answerNested);
    sConfirm = true;
    sTyped = L"0.5";
    EXPECT_FLOAT_EQ(WinValueDialog::query(0.25f, false), 0.5f);
    // The inner call showed nothing and kept its value; the outer one's state
    // was left alone.
    EXPECT_EQ(sNestedResult, 0.75f);
    EXPECT_EQ(sShown, L"0.2500");
}

} // namespace
