/*
 * Checks the set-and-column interface of ParaSet_c on a table whose first set is defined and then
 * copied to every set by spreadPara. The tests cover how out-of-range sets are ignored and
 * out-of-range columns clamped, that each set owns its text, the reset functions and the lock that
 * stops them, and that every set gets its own copy of the data when spread.
 */
#include "framework/ParaSet.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Three sets of a number, an enumeration, a switch and a file name.
class Table : public testing::Test {
protected:
    // Columns ends the list, so it equals the column count, 4.
    enum { Amount, Wave, Power, File, Columns };

    ParaSet_c table{0x54455354, 3, Columns};

    void SetUp() override
    {
        Parameter_c* row = table.getParaPtr(0);
        row[Amount].createNum("Amount", "%", 0.0f, 0, 100, 0, 25, 0);
        row[Wave].createEnu("Wave", "", 0, 3, 6, 1, "Sine  Saw   SquareNoise ", nullptr);
        row[Power].createOnOff("Power", 1);
        row[File].createCharPtr("File", true, false, "init.mod");
        // spreadPara copies the definitions of set 0 into sets 1 and 2. Every test starts from
        // three identical sets with Amount at 25.
        table.spreadPara();
    }
};

TEST_F(Table, SetsOutsideTheTableDoNothing)
{
    EXPECT_TRUE(table.isValidSet(0));
    EXPECT_TRUE(table.isValidSet(2));
    EXPECT_FALSE(table.isValidSet(3));
    EXPECT_FALSE(table.isValidSet(-1));
    EXPECT_FALSE(table.isValidSet(-32768));
    EXPECT_EQ(table.getParaPtr(-1), nullptr);
    EXPECT_EQ(table.getParaPtr(3), nullptr);

    for (int set : {-1, 3, 1000}) {
        table.setParaVal(set, Amount, 77);
        table.setPara01(set, Amount, 1.0f);
        // For a set outside the table, setters do nothing and number getters return 0. getParaName
        // leaves the buffer as it was, while getParaCharPtr empties it.
        EXPECT_EQ(table.getParaVal(set, Amount), 0);
        EXPECT_EQ(table.getPara01(set, Amount), 0.0f);
        EXPECT_EQ(table.getParaDef(set, Amount), 0.0f);
        char text[24] = "kept";
        table.getParaName(set, Amount, text);
        EXPECT_STREQ(text, "kept");
        table.getParaCharPtr(set, File, text, sizeof text);
        EXPECT_STREQ(text, ""); // emptied first
    }
    for (int set = 0; set < 3; ++set)
        EXPECT_EQ(table.getParaVal(set, Amount), 25);
}

TEST_F(Table, ColumnsOutsideTheTableAreClamped)
{
    // Column -5 is clamped to column 0, Amount, and column 99 to the last column, File.
    table.setParaVal(1, -5, 60);
    EXPECT_EQ(table.getParaVal(1, Amount), 60);
    table.setParaOn(1, 99, false);
    char text[24];
    table.getParaCharPtr(1, 99, text, sizeof text);
    EXPECT_STREQ(text, "init.mod");
    table.getParaName(1, 99, text);
    EXPECT_STREQ(text, "File");
    EXPECT_TRUE(table.getParaOn(1, Power)); // column 99 was the file, not the switch
}

TEST_F(Table, EverySetOwnsItsText)
{
    table.setParaCharPtr(1, File, "other.mod");
    char text[24];
    table.getParaCharPtr(0, File, text, sizeof text);
    EXPECT_STREQ(text, "init.mod");
    table.getParaCharPtr(1, File, text, sizeof text);
    EXPECT_STREQ(text, "other.mod");
    // A buffer of 5 bytes receives four characters and the terminator.
    table.getParaCharPtr(2, File, text, 5);
    EXPECT_STREQ(text, "init");
}

TEST_F(Table, ResetsClampTheirSetsAndStopWhileLocked)
{
    for (int set = 0; set < 3; ++set)
        table.setParaVal(set, Amount, 90);
    // Set 7 is beyond the table, so nothing is reset and set 2 keeps 90.
    table.reset(7); // clamped: nothing beyond the table, set 2 is the last
    EXPECT_EQ(table.getParaVal(2, Amount), 90);
    // The first set, -4, is clamped to 0, and a count of 1 resets only set 0.
    table.resetSSE(-4, 1);
    EXPECT_EQ(table.getParaVal(0, Amount), 25);
    EXPECT_EQ(table.getParaVal(1, Amount), 90);

    table.setParaVal(0, Amount, 90);
    table.lockPara(true);
    table.resetAll();
    table.resetSE(1, 0, Columns - 1, 1);
    EXPECT_EQ(table.getParaVal(0, Amount), 90);
    EXPECT_EQ(table.getParaVal(1, Amount), 90);
    table.lockPara(false);

    table.setParaVal(1, Wave, 3);
    // The arguments are the set, the first and last columns and a step: from Amount (0) to Power
    // (2) in steps of 2 touches columns 0 and 2 and skips Wave.
    table.resetSE(1, Amount, Power, 2); // Amount and Power only
    EXPECT_EQ(table.getParaVal(1, Amount), 25);
    EXPECT_EQ(table.getParaVal(1, Wave), 3);
    table.resetSE(1, 2, 1, 1); // invalid ranges do nothing
    table.resetSE(1, 0, Columns, 1);
    table.resetSE(1, 0, 1, 0);
    EXPECT_EQ(table.getParaVal(1, Wave), 3);
    table.resetAll();
    for (int set = 0; set < 3; ++set)
        EXPECT_EQ(table.getParaVal(set, Amount), 25);
}

TEST_F(Table, StepSizeIsMeasuredOnTheFirstSet)
{
    table.setParaVal(0, Amount, 0);
    table.setParaVal(1, Amount, 50);
    // The step is measured on set 0, where Amount is 0, and measuring does not change that value.
    EXPECT_NEAR(table.getParaStepChangeFl(Amount, 1), 0.01001f, 1e-7f);
    EXPECT_EQ(table.getParaVal(0, Amount), 0);
}

TEST(ParaSet, SpreadGivesEverySetItsOwnData)
{
    ParaSet_c table(1, 3, 3);
    Parameter_c* row = table.getParaPtr(0);
    row[0].createString("Name", false, false);
    row[0].setString("first");
    row[1].createFloatArray("Table", 4);
    row[2].createNum("n", "", 0.0f, 0, 100, 0, 50, 0);
    // The low value is changed on row 0 before spreading, and set 1 later shows the copied 10.
    row[2].setLoVal(10); // a private description before spreading
    EXPECT_FALSE(table.getParaDefined());
    table.spreadPara();
    EXPECT_TRUE(table.getParaDefined());

    table.setParaString(2, 0, "changed");
    table.getParaPtr(2)[1].setFloatArray(0, 3.0f);
    Qua::String_c text;
    table.getParaString(0, 0, &text);
    EXPECT_EQ(text, "first");
    table.getParaString(1, 0, &text);
    EXPECT_EQ(text, "first");
    EXPECT_EQ(table.getParaPtr(0)[1].getFloatArray(0), 0.0f);
    // Changing the high value of set 1 leaves set 0 at 100, so each set owns its description.
    table.setParaHiVal(1, 2, 20);
    EXPECT_EQ(table.getParaPtr(0)[2].getHighValue(), 100);
    EXPECT_EQ(table.getParaPtr(1)[2].getLowValue(), 10);
    // Spreading again copies set 0 over the other sets, which brings set 2's string back to
    // "first".
    table.spreadPara(); // spreading again frees what the sets held
    table.getParaString(2, 0, &text);
    EXPECT_EQ(text, "first");
    // The destructor frees every copy once (AddressSanitizer watches).
}

TEST(ParaSet, SizesAreRaisedToOne)
{
    // Zero sets and -3 columns are both raised to 1, and a new table's order is -1.
    ParaSet_c table(1, 0, -3);
    EXPECT_EQ(table.getSetCount(), 1);
    EXPECT_EQ(table.getParaCount(), 1);
    EXPECT_NE(table.getParaPtr(0), nullptr);
    EXPECT_EQ(table.getOrder(), -1);
}

} // namespace
