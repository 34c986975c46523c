#pragma once

// The system pop-up menus of the Windows frame window, built from option
// menus. Windows only; user-interface thread only.
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace VSTGUI {

class COptionMenu;

// A toolkit text (UTF-8) as a menu item's text: UTF-16, each '&' doubled so
// that it shows as itself instead of marking the next letter as the item's
// key. Empty for a null text.
std::wstring menuItemText(const char* text);

// The pop-up menu of an option menu and its sub-menus, in columns of at
// most the rows the screen holds. Each item that can be picked is
// numbered from 1 in the order of `items`, which names its menu and entry.
// The caller destroys the menu (DestroyMenu takes the sub-menus with it).
HMENU buildPopupMenu(COptionMenu* menu, int screenRows, std::vector<std::pair<COptionMenu*, int>>& items);

} // namespace VSTGUI

#endif
