/*
 * Extension_c splits its source text at spaces into words, kept in order; an index past the end
 * gives "", the source text is kept verbatim, and setExtensions or copying replaces the whole
 * list.
 */
#include "foundation/Extension.h"

#include <gtest/gtest.h>

using Tool::Disk::Extension_c;

namespace {

TEST(Extension, KeepsTheWordsOfItsSourceInOrder)
{
    // Leading, trailing and doubled spaces make no empty words: three words come out.
    const Extension_c list(Qua::String_c(" *.fxp  FXP *.* "));
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list[0], "*.fxp");
    EXPECT_EQ(list[1], "FXP");
    EXPECT_EQ(list[2], "*.*");
    EXPECT_EQ(list[3], "");
    EXPECT_EQ(list[1000], "");
    EXPECT_EQ(list.getSource(), " *.fxp  FXP *.* ");
}

TEST(Extension, SettingAgainReplacesTheList)
{
    Extension_c list(Qua::String_c("*.a *.b"));
    list.setExtensions("*.tun");
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list[0], "*.tun");

    Extension_c other;
    other.setExtensions(list);
    EXPECT_EQ(other.getSource(), "*.tun");
    EXPECT_EQ(other[0], "*.tun");

    const Extension_c copy(other);
    EXPECT_EQ(copy[0], "*.tun");
    EXPECT_EQ(Extension_c()[0], "");
}

} // namespace
