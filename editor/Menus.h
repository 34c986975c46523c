#pragma once

#include "editor/CControlListenerQx.h"
#include "platform/vstgui/COptionMenu.h"

#include <array>
#include <string>

class ControlHost_i;
class FileList_c;
class CSubMenuQx;

// The editor's pop-up menus. A menu over an enumerated parameter lists the
// parameter's fixed-width entries (trailing blanks cut); entries that share
// a group name before a dollar sign go into a sub-menu of that name. A
// choice reaches the editor as valueChanged of the menu that holds it (the
// main menu or a sub-menu, both with the parameter's tag), whose getValue
// is then the parameter's normalised value. A menu over a file list shows
// the list's names.
//
// User-interface thread only.

// The press of every menu: the listener hears touched, then the pop-up
// opens; no untouched follows.
class CMenuBase : public VSTGUI::COptionMenu {
public:
    CMenuBase(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, VSTGUI::CBitmap* background,
        VSTGUI::CBitmap* backgroundWhenClicked, long style);

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;

    int getFirstValueIndex() const { return firstValueIndex; }
    bool isRightButton() const { return rightButton; }
    CControlListenerQx* getListenerQx() const { return listenerQx; }

protected:
    int firstValueIndex = 0;

private:
    bool rightButton = false;
    CControlListenerQx* listenerQx;
};

// A flat menu over an enumerated parameter: entry i is value low + i.
class CMenuSimple : public CMenuBase {
public:
    // Longest entry, in characters.
    static constexpr int MaxEntryWidth = 319;

    CMenuSimple(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host,
        VSTGUI::CColor textColour, bool drawText, VSTGUI::CBitmap* background,
        VSTGUI::CBitmap* backgroundWhenClicked, long style, bool fill, VSTGUI::CHoriTxtAlign align);

    // The editor's refresh with the parameter's normalised value.
    virtual void setQxValue(float value);
    // Entry valueIndex of the parameter, from character skip on, as entry
    // entryIndex of menu; nothing for indexes outside the values.
    virtual void addItemShift(CMenuBase* menu, int valueIndex, int entryIndex, int skip);
    void addItem(CMenuBase* menu, int valueIndex, int entryIndex)
    {
        addItemShift(menu, valueIndex, entryIndex, 0);
    }
    virtual void fill();

    // Current entry / (high - low); 0 without a current entry.
    float getValue() override;
    void draw(VSTGUI::CDrawContext* context) override;

    int getLowValue() const { return lowValue; }
    int getHighValue() const { return highValue; }

protected:
    // The menu has what it needs to list entries.
    bool canFill() const;
    // Entry valueIndex as the menu shows it: from skip on, trailing blanks
    // cut, the first dollar sign as a blank.
    std::string entryText(int valueIndex, int skip) const;
    const char* entry(int valueIndex) const { return enuValues + size_t(valueIndex) * size_t(entryWidth); }
    float normalised(int valueIndex) const;

    ControlHost_i* host;
    bool drawText;
    int lowValue = 0;
    int highValue = 0;
    int entryWidth = 0;
    const char* enuValues = nullptr;
};

// A menu over an enumerated parameter whose groups become sub-menus.
class CMenuWithSub : public CMenuSimple, public CControlListenerQx {
public:
    static constexpr int MaxSubMenus = 32;
    static constexpr int MaxValues = 256;

    // stripGroupNames: sub-menu entries show only the part after the
    // dollar sign.
    CMenuWithSub(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host,
        VSTGUI::CColor textColour, bool drawText, VSTGUI::CBitmap* background,
        VSTGUI::CBitmap* backgroundWhenClicked, long style, bool stripGroupNames,
        VSTGUI::CHoriTxtAlign align);
    ~CMenuWithSub() override;

    void setQxValue(float value) override;
    void addItemShift(CMenuBase* menu, int valueIndex, int entryIndex, int skip) override;
    // Beyond 256 values the rest is left out; beyond 32 groups the entries
    // of further groups stay in the main menu.
    void fill() override;
    // A sub-menu's choice reaches the editor through the main menu's
    // listener, not through this one.
    void valueChanged(VSTGUI::CControl* control) override { (void)control; }
    // Length of the group name of entry valueIndex; 0 without one.
    virtual int getSubMenuNameLen(int valueIndex);
    // Entries a and b start with the same group of that length.
    virtual bool nextIsSame(int a, int b, int groupLength);

    float getValue() override;
    void draw(VSTGUI::CDrawContext* context) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    void setFont(VSTGUI::CFontDesc* font) override;
    void setFontColor(VSTGUI::CColor color) override;
    void setHoriAlign(VSTGUI::CHoriTxtAlign align) override;

    int getSubMenuCount() const { return subMenuCount; }
    CSubMenuQx* getGroupMenu(int index) const;
    int getCurrentValueIndex() const { return currentValueIndex; }
    // The menu that holds the entry of value i; null outside.
    VSTGUI::COptionMenu* getOwner(int valueIndex) const;

    // What the closed menu shows for value i when the item alone would not
    // tell it from another value's (a stripped "Cutoff" of two filters):
    // the words of its group that tell it apart, then the item ("LP
    // Cutoff"); empty where the item alone is unique.
    const std::string& getClosedText(int valueIndex) const;

private:
    void dropSubMenus();
    void select(int valueIndex);
    int valueCount() const;
    void nameAmbiguousItems();

    VSTGUI::CColor textColour;
    std::array<CSubMenuQx*, MaxSubMenus> subMenus {};
    std::array<VSTGUI::COptionMenu*, MaxValues> owner {};
    std::array<float, MaxValues> itemValue {};
    std::array<int, MaxValues> itemIndex {};
    std::array<std::string, MaxValues> closedText {};
    bool stripGroupNames;
    int mainEntryCount = 0;
    int subMenuCount = 0;
    int currentValueIndex = -1;
};

// The sub-menu of one group: entry i is value firstValueIndex + i.
class CSubMenuQx : public CMenuBase {
public:
    static constexpr int MaxName = 79;

    CSubMenuQx(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, VSTGUI::CBitmap* background,
        VSTGUI::CBitmap* backgroundWhenClicked, VSTGUI::CColor colour, long style, int firstValueIndex,
        int valueCount, VSTGUI::CHoriTxtAlign align);

    // (current entry + first value index) / value count; 0 without a
    // current entry.
    float getValue() override;

    void setName(const std::string& text) { name = text.substr(0, MaxName); }
    const std::string& getName() const { return name; }

private:
    std::string name;
    int valueCount;
};

// The MIDI-learn menu: its modes as entries, drawn as a lamp (two frames
// stacked) that is lit while learning is on (any mode but the first).
class CMenuECS : public CMenuWithSub {
public:
    CMenuECS(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host,
        VSTGUI::CColor textColour);
    ~CMenuECS() override;

    void setBitmap(VSTGUI::CBitmap* bitmap);
    void draw(VSTGUI::CDrawContext* context) override;
    bool isOn() const;

private:
    VSTGUI::CBitmap* bitmap = nullptr;
};

// A menu over the names of a file list (bank folders, program files).
class CMenuFileList : public VSTGUI::COptionMenu {
public:
    static constexpr int ItemsPerColumn = 26;
    static constexpr int MaxName = 335;

    CMenuFileList(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag,
        VSTGUI::CBitmap* background, FileList_c* list, int listIndex, ControlHost_i* host,
        const char* emptyText);

    // Lists the names with entry current selected; an empty list shows the
    // empty text, and a current entry outside the list leaves the menu empty.
    void fill(int current);

    int getListIndex() const { return listIndex; }

private:
    FileList_c* list;
    int listIndex;
    ControlHost_i* host;
    std::string emptyText;
};
