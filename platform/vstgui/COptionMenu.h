#pragma once

#include "platform/vstgui/CControl.h"
#include "platform/vstgui/CFontDesc.h"

#include <functional>
#include <string>
#include <vector>

namespace VSTGUI {

// A pop-up menu: a list of entries, some of which open sub-menus. The
// control shows its current entry; a press opens the pop-up, and the choice
// becomes the current entry of the menu that holds it. Then the listener of
// the menu that was opened hears valueChanged with that menu (the opened one
// or one of its sub-menus).
//
// The toolkit value is the index of the current entry (a fraction is cut);
// a value outside the entries selects none.
//
// The pop-up itself is asked through the pop-up hook, or without one from
// the window of the menu's frame; without either (no windowing system
// behind the toolkit) a press chooses nothing.
//
// User-interface thread only.
class COptionMenu : public CControl {
public:
    // Entries are checked by the user's choice when this style bit is set.
    static constexpr long kCheckStyle = 1024;

    COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
        CBitmap* backgroundWhenClicked = nullptr, long style = 0);
    ~COptionMenu() override;

    // Entry flags: a disabled entry or a title cannot be chosen; a checked
    // entry starts checked.
    enum EntryFlags { kDisabled = 1, kTitle = 2, kChecked = 4 };

    // index within 0..count inserts there; any other index appends. A null
    // text adds nothing.
    virtual bool addEntry(const char* text, int index = -1, int flags = 0);
    // An entry titled title that opens the sub-menu (the menu remembers it).
    virtual bool addEntry(COptionMenu* subMenu, const char* title);
    virtual void removeAllEntry();
    int getNbEntries() const { return int(entries.size()); }
    // Null outside the entries.
    const char* getEntry(int index) const;
    COptionMenu* getSubMenu(int index) const;
    bool checkEntry(int index, bool state);
    // Checks the entry and unchecks all others; false outside the entries.
    bool checkEntryAlone(int index);
    bool isCheckEntry(int index) const;
    // -1 when the value names no entry.
    int getCurrentIndex() const;
    // The entry becomes the current one (checked alone under the check
    // style); false outside the entries.
    bool setCurrent(int index);
    int getEntryFlags(int index) const;
    // Not disabled, not a title and opening no sub-menu.
    bool isChoosable(int index) const;

    long getStyle() const { return style; }
    void setStyle(long newStyle) { style = newStyle; }
    void setNbItemsPerColumn(int count) { itemsPerColumn = count; }
    int getNbItemsPerColumn() const { return itemsPerColumn; }

    virtual void setFont(CFontDesc* newFont);
    CFontDesc* getFont() const { return font; }
    virtual void setFontColor(CColor color);
    const CColor& getFontColor() const { return fontColor; }
    virtual void setHoriAlign(CHoriTxtAlign align) { horiAlign = align; }
    CHoriTxtAlign getHoriAlign() const { return horiAlign; }
    CBitmap* getBackgroundWhenClicked() const { return backgroundWhenClicked; }

    // The background (when set), then the current entry's text.
    void draw(CDrawContext* context) override;
    // The background (when set), then a text in the place and look of the
    // current entry's (nothing for a null text).
    void drawShowing(CDrawContext* context, const char* text);
    // Opens the pop-up.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;

    // Shows the pop-up of this menu; true when the user chose an entry.
    bool popup();

    // The answer of a pop-up: the menu holding the chosen entry (this menu
    // or one of its sub-menus, at any depth) and the entry's index; false
    // when the user chose nothing.
    using PopupHook = std::function<bool(COptionMenu* opened, COptionMenu*& chosenMenu, int& chosenIndex)>;
    static void setPopupHook(PopupHook hook);

    bool isTypeOf(const char* type) const override
    {
        return std::strcmp(type, "COptionMenu") == 0 || CControl::isTypeOf(type);
    }

private:
    // The pop-up (or the test hook in its place) and the person's answer.
    bool waitForChoice(COptionMenu*& chosen, int& index);
    struct Entry {
        std::string text;
        COptionMenu* subMenu = nullptr;
        bool checked = false;
        int flags = 0;
    };

    bool holds(const COptionMenu* menu) const;

    // Pixels the shown entry keeps clear at each side.
    static constexpr int TextMargin = 2;

    std::vector<Entry> entries;
    long style;
    int itemsPerColumn = -1;
    CFontDesc* font = nullptr;
    CColor fontColor = kWhiteCColor;
    CHoriTxtAlign horiAlign = kCenterText;
    CBitmap* backgroundWhenClicked = nullptr;
};

} // namespace VSTGUI
