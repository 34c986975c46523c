// The Windows frame's pop-up menus as the system holds them: the texts of
// the toolkit's menus, sub-menus and entries, whatever their letters.
#ifdef _WIN32
#include "platform/vstgui/window/WinMenu.h"
#include "platform/vstgui/COptionMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace VSTGUI;

namespace {

std::wstring itemText(HMENU menu, int position)
{
    wchar_t text[256] = {};
    const int length = GetMenuStringW(menu, UINT(position), text, 256, MF_BYPOSITION);
    return std::wstring(text, size_t(length > 0 ? length : 0));
}

struct Forget {
    void operator()(COptionMenu* menu) const { menu->forget(); }
};

} // namespace

// Program and bank names are UTF-8 and may hold any letter and '&': the
// menu shows them as they are, and an '&' marks no key.
TEST(WinPopupMenu, ShowsEveryLetterAndAmpersandAsItIs)
{
    std::unique_ptr<COptionMenu, Forget> menu(new COptionMenu(CRect(0, 0, 50, 14), nullptr, 1));
    auto* bank = new COptionMenu(CRect(0, 0, 50, 14), nullptr, 2);
    bank->addEntry("Gr\xC3\xB6\xC3\x9F"
                   "e & Weite");
    bank->addEntry("\xE6\x97\xA5\xE6\x9C\xAC && \xF0\x9F\x8E\xB8");
    menu->addEntry("Caf\xC3\xA9 Cr\xC3\xA8me");
    menu->addEntry(bank, "Rock & Roll");
    menu->addEntry("&");
    menu->addEntry("plain");
    bank->forget(); // the menu keeps it

    std::vector<std::pair<COptionMenu*, int>> items;
    HMENU shown = buildPopupMenu(menu.get(), 40, items);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(GetMenuItemCount(shown), 4);
    EXPECT_EQ(itemText(shown, 0), L"Caf\u00E9 Cr\u00E8me");
    EXPECT_EQ(itemText(shown, 1), L"Rock && Roll");
    EXPECT_EQ(itemText(shown, 2), L"&&");
    EXPECT_EQ(itemText(shown, 3), L"plain");
    HMENU sub = GetSubMenu(shown, 1);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(itemText(sub, 0), L"Gr\u00F6\u00DFe && Weite");
    EXPECT_EQ(itemText(sub, 1), L"\u65E5\u672C &&&& \U0001F3B8");
    // The entries that can be picked, in the order their numbers count.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], std::make_pair(menu.get(), 0));
    EXPECT_EQ(items[1].second, 0);
    EXPECT_EQ(items[2].second, 1);
    DestroyMenu(shown);
}

TEST(WinPopupMenu, ItemTextOfNothingIsEmpty)
{
    EXPECT_EQ(menuItemText(nullptr), L"");
    EXPECT_EQ(menuItemText(""), L"");
    EXPECT_EQ(menuItemText("a&b&&c"), L"a&&b&&&&c");
}

#endif
