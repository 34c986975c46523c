/*
 * Keeps a menu's entries as text, an optional sub-menu, a check state and flags, and turns a press
 * into a pop-up whose answer becomes a current entry. Sub-menus are remembered when added and
 * forgotten when the entries are cleared, the destructor included. The current entry is the
 * control's float value, read by getCurrentIndex and written by setCurrent, which under the check
 * style also checks it alone. popup takes a menu and index from waitForChoice, accepts them only
 * if that menu lies in this tree and the entry is choosable, then makes it current and tells the
 * opened menu's listener.
 */
#include "platform/vstgui/COptionMenu.h"

#include "foundation/PersonWait.h"
#include "platform/vstgui/CBitmap.h"
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/CFrame.h"
#include "platform/vstgui/PlatformWindow.h"

namespace VSTGUI {

namespace {
// A function-local static, so one hook is shared by every menu and made on first use.
COptionMenu::PopupHook& popupHook()
{
    static COptionMenu::PopupHook hook;
    return hook;
}
} // namespace

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
    CBitmap* whenClicked, long style)
    : CControl(size, listener, tag, background)
    , style(style)
{
    // Both references are released with forget in the destructor.
    exchangeReference(font, kNormalFont);
    exchangeReference(backgroundWhenClicked, whenClicked);
    // -1 starts the menu with no current entry, so draw shows only the background until
    // setCurrent.
    value = -1.0f;
}

COptionMenu::~COptionMenu()
{
    removeAllEntry();
    if (font != nullptr)
        font->forget();
    if (backgroundWhenClicked != nullptr)
        backgroundWhenClicked->forget();
}

bool COptionMenu::addEntry(const char* text, int index, int flags)
{
    if (text == nullptr)
        return false;
    Entry entry { text, nullptr, (flags & kChecked) != 0, flags };
    // An index equal to the count appends like -1 does; with 3 entries, index 3 and index 7 both
    // put the entry at position 3.
    if (index >= 0 && index <= getNbEntries())
        entries.insert(entries.begin() + index, std::move(entry));
    else
        entries.push_back(std::move(entry));
    return true;
}

bool COptionMenu::addEntry(COptionMenu* subMenu, const char* title)
{
    // An entry opening its own menu would make holds recurse into this menu without end.
    if (subMenu == nullptr || subMenu == this || title == nullptr)
        return false;
    subMenu->remember();
    entries.push_back(Entry { title, subMenu, false, 0 });
    return true;
}

void COptionMenu::removeAllEntry()
{
    // Swapped out first, so entries is already empty while each sub-menu is forgotten.
    std::vector<Entry> gone;
    gone.swap(entries);
    for (Entry& entry : gone)
        if (entry.subMenu != nullptr)
            entry.subMenu->forget();
}

const char* COptionMenu::getEntry(int index) const
{
    return index >= 0 && index < getNbEntries() ? entries[size_t(index)].text.c_str() : nullptr;
}

COptionMenu* COptionMenu::getSubMenu(int index) const
{
    return index >= 0 && index < getNbEntries() ? entries[size_t(index)].subMenu : nullptr;
}

bool COptionMenu::checkEntry(int index, bool state)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    entries[size_t(index)].checked = state;
    return true;
}

bool COptionMenu::checkEntryAlone(int index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    for (int i = 0; i < getNbEntries(); ++i)
        entries[size_t(i)].checked = i == index;
    return true;
}

bool COptionMenu::isCheckEntry(int index) const
{
    return index >= 0 && index < getNbEntries() && entries[size_t(index)].checked;
}

int COptionMenu::getCurrentIndex() const
{
    // Compared as a float first: a huge value must not overflow the cast.
    if (!(value >= 0.0f) || value >= float(getNbEntries()))
        return -1;
    return int(value);
}

bool COptionMenu::setCurrent(int index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    setValue(float(index));
    // Under the check style the new current entry ends up as the only checked one.
    if ((style & kCheckStyle) != 0)
        checkEntryAlone(index);
    setDirty();
    return true;
}

int COptionMenu::getEntryFlags(int index) const
{
    return index >= 0 && index < getNbEntries() ? entries[size_t(index)].flags : 0;
}

bool COptionMenu::isChoosable(int index) const
{
    return index >= 0 && index < getNbEntries() && entries[size_t(index)].subMenu == nullptr
        && (entries[size_t(index)].flags & (kDisabled | kTitle)) == 0;
}

void COptionMenu::setFont(CFontDesc* newFont)
{
    exchangeReference(font, newFont);
    setDirty();
}

void COptionMenu::setFontColor(CColor color)
{
    fontColor = color;
    setDirty();
}

void COptionMenu::draw(CDrawContext* context)
{
    drawShowing(context, getEntry(getCurrentIndex()));
}

void COptionMenu::drawShowing(CDrawContext* context, const char* entry)
{
    if (CBitmap* background = getBackground())
        background->draw(context, size);
    if (entry != nullptr) {
        context->setFont(font);
        context->setFontColor(fontColor);
        // Centred text drops its outer blanks so it centres on its visible characters.
        const std::string text = horiAlign == kCenterText ? CDrawContext::withoutOuterBlanks(entry) : entry;
        // Two pixels clear at each side: the rim of the field the menu lies
        // on, and one pixel of the field.
        context->drawString(
            context->fitString(text, size.width() - 2 * TextMargin).c_str(), size, true, horiAlign);
    }
    setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const long& buttons)
{
    // Either the left or the right button opens the pop-up; popup returns only after the choice,
    // so no moves or release are needed.
    if ((buttons & (kLButton | kRButton)) == 0)
        return kMouseEventNotHandled;
    popup();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COptionMenu::holds(const COptionMenu* menu) const
{
    if (menu == this)
        return true;
    // Searched through sub-menus at every depth, so a choice in any nested menu counts as held.
    for (const Entry& entry : entries)
        if (entry.subMenu != nullptr && entry.subMenu->holds(menu))
            return true;
    return false;
}

bool COptionMenu::popup()
{
    if (entries.empty())
        return false;
    COptionMenu* chosen = nullptr;
    int index = -1;
    if (!waitForChoice(chosen, index))
        return false;
    // Only an entry that a user could have picked counts: one of this menu
    // tree that opens no sub-menu.
    if (chosen == nullptr || !holds(chosen) || !chosen->isChoosable(index))
        return false;
    // The chosen menu, possibly a sub-menu, takes the index, while this opened menu is also marked
    // dirty for redraw.
    chosen->setCurrent(index);
    setDirty();
    if (listener != nullptr)
        listener->valueChanged(chosen);
    return true;
}

bool COptionMenu::waitForChoice(COptionMenu*& chosen, int& index)
{
    // The pop-up waits for as long as the person looks: the host's other
    // threads go on meanwhile, and the choice is applied once this thread
    // holds again what it held.
    PersonWait_c person;
    // A set hook takes the place of the window's pop-up entirely.
    if (popupHook())
        return popupHook()(this, chosen, index);
    // The frame's own window shows the pop-up where there is one.
    PlatformWindow_i* window = getFrame() != nullptr ? getFrame()->getPlatformWindow() : nullptr;
    return window != nullptr && window->popup(this, chosen, index);
}

void COptionMenu::setPopupHook(PopupHook hook)
{
    popupHook() = std::move(hook);
}

} // namespace VSTGUI
