/*
 * Builds the editor's pop-up menus for enumerated parameters out of the host's fixed-width entry
 * table. CMenuSimple lists one entry per value, and CMenuWithSub gathers runs of entries sharing a
 * name before '$' into CSubMenuQx groups. Both keep a map between a parameter's 0..1 value, the
 * value index and the entry index. CMenuECS draws a two-frame on/off picture instead of text, and
 * CMenuFileList lists the names of a FileList_c. Each menu is filled after the host's range,
 * precision and entry pointer are read.
 */
#include "editor/Menus.h"

#include "editor/BitmapFrames.h"
#include "editor/ControlHost.h"
#include "foundation/FileList.h"
#include "platform/vstgui/CBitmap.h"
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/CFrame.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

using namespace VSTGUI;

// ---- CMenuBase ----

CMenuBase::CMenuBase(const CRect& size, CControlListenerQx* listener, int tag, CBitmap* background,
    CBitmap* whenClicked, long style)
    : COptionMenu(size, listener, tag, background, whenClicked, style)
    , listenerQx(listener)
{
}

// Touch is reported before the popup runs, and the right-button flag is set before the selection
// can reach the listener.
CMouseEventResult CMenuBase::onMouseDown(CPoint& where, const long& buttons)
{
    const bool right = (buttons & kRButton) != 0;
    if (listenerQx != nullptr)
        listenerQx->touched(this, right);
    rightButton = right;
    COptionMenu::onMouseDown(where, buttons);
    if (CFrame* frame = getFrame())
        frame->doIdleStuff();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---- CMenuSimple ----

CMenuSimple::CMenuSimple(const CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host,
    CColor textColour, bool drawText, CBitmap* background, CBitmap* whenClicked, long style, bool fillNow,
    CHoriTxtAlign align)
    : CMenuBase(size, listener, tag, background, whenClicked, style)
    , host(host)
    , drawText(drawText)
{
    // Without a host the range, entry width and entries keep their defaults, and canFill refuses
    // to fill.
    if (host != nullptr) {
        lowValue = host->getParaLowValue(tag);
        highValue = host->getParaHighValue(tag);
        entryWidth = host->getParaPrecision(tag);
        enuValues = host->getParaEnuValPtr(tag);
    }
    COptionMenu::setFont(kNormalFontSmall);
    COptionMenu::setFontColor(textColour);
    COptionMenu::setHoriAlign(align);
    if (fillNow)
        fill();
}

bool CMenuSimple::canFill() const
{
    // Entries are read as entryWidth bytes each, so a width outside 1..MaxEntryWidth leaves the
    // menu unfilled.
    return host != nullptr && enuValues != nullptr && entryWidth >= 1 && entryWidth <= MaxEntryWidth;
}

float CMenuSimple::normalised(int valueIndex) const
{
    // For example, low 0 and high 4 put value index 2 at 0.5; an empty or inverted range gives 0.
    return highValue > lowValue ? float(valueIndex) / float(highValue - lowValue) : 0.0f;
}

std::string CMenuSimple::entryText(int valueIndex, int skip) const
{
    // A skip outside 0..entryWidth skips the whole entry and yields an empty text.
    if (skip < 0 || skip > entryWidth)
        skip = entryWidth;
    const char* start = entry(valueIndex) + skip;
    // The text ends at a NUL inside the width, then loses trailing blanks; an all-blank entry
    // becomes empty. The first '$' shows as a space, so "HP$Low" reads "HP Low", or "Low" with a
    // skip of 3.
    std::string text(start, strnlen(start, size_t(entryWidth - skip)));
    text.erase(text.find_last_not_of(' ') + 1);
    const size_t dollar = text.find('$');
    if (dollar != std::string::npos)
        text[dollar] = ' ';
    return text;
}

void CMenuSimple::addItemShift(CMenuBase* menu, int valueIndex, int entryIndex, int skip)
{
    // The value index must lie inside low..high counted from 0.
    if (menu == nullptr || !canFill() || valueIndex < 0 || entryIndex < 0
        || valueIndex >= highValue - lowValue + 1)
        return;
    menu->addEntry(entryText(valueIndex, skip).c_str(), entryIndex);
}

void CMenuSimple::fill()
{
    if (!canFill())
        return;
    removeAllEntry();
    for (int v = 0; v <= highValue - lowValue; ++v)
        addItem(this, v, v);
    // The host's integer value is turned into an entry index by subtracting the low value, which
    // selects and checks that entry.
    const int current = host->getParaVal(getTag()) - lowValue;
    setValue(float(current));
    checkEntryAlone(current);
}

void CMenuSimple::setQxValue(float value)
{
    // The 0.1 lifts a product that falls just short of a whole number, such as 1.9999 for 0.6666
    // of a range of 3, back above it.
    setValue(value * float(highValue - lowValue) + 0.1f);
}

float CMenuSimple::getValue()
{
    const int current = getCurrentIndex();
    return highValue > lowValue && current >= 0 ? float(current) / float(highValue - lowValue) : 0.0f;
}

void CMenuSimple::draw(CDrawContext* context)
{
    // With text drawing off the menu draws nothing, but it is still marked clean.
    if (drawText)
        COptionMenu::draw(context);
    setDirty(false);
}

// ---- CMenuWithSub ----

CMenuWithSub::CMenuWithSub(const CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host,
    CColor textColour, bool drawText, CBitmap* background, CBitmap* whenClicked, long style,
    bool stripGroupNames, CHoriTxtAlign align)
    : CMenuSimple(size, listener, tag, host, textColour, drawText, background, whenClicked,
        style & ~COptionMenu::kCheckStyle, false, align)
    , textColour(textColour)
    , stripGroupNames(stripGroupNames)
{
    // The check style is removed from this menu's style. The base class gets fillNow false, so
    // only this class's fill builds the entries once the maps are reset here.
    owner.fill(nullptr);
    itemValue.fill(-1.0f);
    itemIndex.fill(-1);
    setFontColor(textColour);
    setHoriAlign(align);
    fill();
}

CMenuWithSub::~CMenuWithSub()
{
    // Entries are removed before the sub-menus lose the reference that fill created them with.
    removeAllEntry();
    dropSubMenus();
}

void CMenuWithSub::dropSubMenus()
{
    for (CSubMenuQx*& menu : subMenus) {
        if (menu != nullptr)
            menu->forget();
        menu = nullptr;
    }
    subMenuCount = 0;
}

int CMenuWithSub::valueCount() const
{
    // The maps are indexed by value and by entry up to MaxValues, so values past it are never
    // listed.
    return std::min(highValue - lowValue + 1, MaxValues);
}

CSubMenuQx* CMenuWithSub::getGroupMenu(int index) const
{
    return index >= 0 && index < subMenuCount ? subMenus[size_t(index)] : nullptr;
}

COptionMenu* CMenuWithSub::getOwner(int valueIndex) const
{
    // The owner is the menu holding the value's entry; it is null for a value not placed.
    return valueIndex >= 0 && valueIndex < MaxValues ? owner[size_t(valueIndex)] : nullptr;
}

void CMenuWithSub::addItemShift(CMenuBase* menu, int valueIndex, int entryIndex, int skip)
{
    if (menu == nullptr || !canFill() || valueIndex < 0 || entryIndex < 0 || valueIndex >= valueCount()
        || entryIndex >= MaxValues)
        return;
    CMenuSimple::addItemShift(menu, valueIndex, entryIndex, skip);
    owner[size_t(valueIndex)] = menu;
    if (menu == this) {
        // Only main-menu entries get the entry-to-value and value-to-entry maps. An entry opening
        // a group keeps -1.
        itemValue[size_t(entryIndex)] = normalised(valueIndex);
        itemIndex[size_t(valueIndex)] = entryIndex;
    }
}

int CMenuWithSub::getSubMenuNameLen(int valueIndex)
{
    if (!canFill() || valueIndex < 0 || valueIndex >= valueCount())
        return 0;
    const char* start = entry(valueIndex);
    const void* dollar = std::memchr(start, '$', size_t(entryWidth));
    // The group name is the part before the first '$' within the width: 2 for "HP$Low", 0 with no
    // '$' or with '$' first.
    return dollar != nullptr ? int(static_cast<const char*>(dollar) - start) : 0;
}

bool CMenuWithSub::nextIsSame(int a, int b, int groupLength)
{
    // A group length of 0 never matches, so an entry without a group name stays in the main menu.
    if (groupLength <= 0 || b >= valueCount() || getSubMenuNameLen(b) != groupLength)
        return false;
    return std::memcmp(entry(a), entry(b), size_t(groupLength)) == 0;
}

void CMenuWithSub::fill()
{
    if (!canFill())
        return;
    removeAllEntry();
    dropSubMenus();
    owner.fill(nullptr);
    itemValue.fill(-1.0f);
    itemIndex.fill(-1);
    mainEntryCount = 0;
    const int n = valueCount();
    int v = 0;
    while (v < n) {
        const int groupLength = getSubMenuNameLen(v);
        // A group forms only when the next entry has the same name. With "HP$Low", "HP$High",
        // "Gain", values 0 and 1 go into sub-menu "HP" and "Gain" becomes main entry 1. Once
        // MaxSubMenus groups exist, later entries stay in the main menu.
        if (subMenuCount < MaxSubMenus && nextIsSame(v, v + 1, groupLength)) {
            auto* menu = new CSubMenuQx(size, this, getTag(), getBackground(), getBackgroundWhenClicked(),
                textColour, getStyle(), v, highValue - lowValue, getHoriAlign());
            menu->setName(std::string(entry(v), size_t(groupLength)));
            // When stripping, the name and its '$' are skipped, so the sub-menu shows "Low" rather
            // than "HP Low".
            const int skip = stripGroupNames ? groupLength + 1 : 0;
            int item = 0;
            do {
                addItemShift(menu, v, item++, skip);
                ++v;
            } while (nextIsSame(v - 1, v, groupLength));
            subMenus[size_t(subMenuCount++)] = menu;
            addEntry(menu, menu->getName().c_str());
            ++mainEntryCount;
            continue;
        }
        addItem(this, v, mainEntryCount++);
        ++v;
    }
    nameAmbiguousItems();
    select(host->getParaVal(getTag()) - lowValue);
}

namespace {
std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}
} // namespace

void CMenuWithSub::nameAmbiguousItems()
{
    for (std::string& text : closedText)
        text.clear();
    // closedText is only set when group names are stripped, and stays empty otherwise.
    if (!stripGroupNames)
        return;
    // Each value as the closed menu would show it without its group, and
    // the group it lies in (none for the main menu's entries).
    const int n = valueCount();
    std::vector<std::string> shown(static_cast<size_t>(n));
    std::vector<std::string> group(static_cast<size_t>(n));
    for (int v = 0; v < n; ++v) {
        const bool inGroup = owner[size_t(v)] != nullptr && owner[size_t(v)] != this;
        const int groupLength = inGroup ? getSubMenuNameLen(v) : 0;
        shown[size_t(v)] = CDrawContext::withoutOuterBlanks(entryText(v, inGroup ? groupLength + 1 : 0));
        group[size_t(v)] = std::string(entry(v), size_t(groupLength));
    }
    for (int v = 0; v < n; ++v) {
        if (group[size_t(v)].empty())
            continue;
        // The group's words that not every other group holding the same
        // item has: "HP" of "HP Filter" beside "LP Filter".
        std::vector<std::string> telling;
        bool ambiguous = false;
        for (const std::string& word : wordsOf(group[size_t(v)])) {
            bool shared = true;
            for (int w = 0; w < n; ++w) {
                // Only other values showing the same text make this one ambiguous. A word is
                // telling unless every such other group holds it, and a main-menu value holds
                // none.
                if (w == v || shown[size_t(w)] != shown[size_t(v)])
                    continue;
                ambiguous = true;
                const std::vector<std::string> others = wordsOf(group[size_t(w)]);
                shared = shared && std::find(others.begin(), others.end(), word) != others.end();
            }
            if (!shared)
                telling.push_back(word);
        }
        if (!ambiguous)
            continue;
        // When the groups share all their words, the whole group name is used.
        if (telling.empty())
            telling = wordsOf(group[size_t(v)]);
        // With "HP Filter$Cut" beside "LP Filter$Cut", the first one's closed text becomes "HP
        // Cut".
        for (const std::string& word : telling)
            closedText[size_t(v)] += word + ' ';
        closedText[size_t(v)] += shown[size_t(v)];
    }
}

const std::string& CMenuWithSub::getClosedText(int valueIndex) const
{
    static const std::string none;
    return valueIndex >= 0 && valueIndex < MaxValues ? closedText[size_t(valueIndex)] : none;
}

void CMenuWithSub::select(int valueIndex)
{
    COptionMenu* holder = getOwner(valueIndex);
    // A value not placed in any menu leaves the selection and currentValueIndex unchanged.
    if (holder == nullptr)
        return;
    currentValueIndex = valueIndex;
    if (holder == this) {
        // The 0.001 keeps the float just above the whole entry index. A value inside a group is
        // set on its sub-menu, counted from that group's first value.
        setValue(float(itemIndex[size_t(valueIndex)]) + 0.001f);
        checkEntryAlone(itemIndex[size_t(valueIndex)]);
        return;
    }
    auto* menu = static_cast<CSubMenuQx*>(holder);
    menu->setValue(float(valueIndex - menu->getFirstValueIndex()) + 0.001f);
}

void CMenuWithSub::setQxValue(float value)
{
    setDirty();
    if (lowValue >= highValue)
        return;
    // A value far outside 0..1 (a host's, or a corrupt chunk's) names no
    // entry, and is no int either: refused like any index past the entries.
    const float index = float(highValue - lowValue) * value + 0.1f;
    // This also refuses NaN, which fails both comparisons. 2147483520 is the largest float below
    // 2^31, so int(index) is defined. For example, a range of 4 and 0.5 give 2.1, which selects
    // value 2.
    if (!(index > -1.0f && index < 2147483520.0f))
        return;
    select(int(index));
}

float CMenuWithSub::getValue()
{
    const int current = getCurrentIndex();
    if (current < 0 || current >= MaxValues)
        return 0.0f;
    // The map gives -1 when the current entry opens a group.
    return itemValue[size_t(current)];
}

void CMenuWithSub::draw(CDrawContext* context)
{
    COptionMenu* holder = getOwner(currentValueIndex);
    // A value held by a sub-menu shows its closed text when one was built, otherwise the
    // sub-menu's own drawing.
    if (holder != nullptr && currentValueIndex <= highValue - lowValue && drawText) {
        if (holder == this)
            COptionMenu::draw(context);
        else if (!getClosedText(currentValueIndex).empty())
            holder->drawShowing(context, getClosedText(currentValueIndex).c_str());
        else
            holder->draw(context);
    }
    setDirty(false);
}

bool CMenuWithSub::onWheel(const CPoint&, const float&, const long&)
{
    // The wheel is claimed, so it never changes the selection.
    return true;
}

void CMenuWithSub::setFont(CFontDesc* font)
{
    COptionMenu::setFont(font);
    // Font, colour and alignment are passed on to every sub-menu, so a group drawn closed matches
    // the main menu.
    for (int i = 0; i < subMenuCount; ++i)
        subMenus[size_t(i)]->setFont(font);
}

void CMenuWithSub::setFontColor(CColor color)
{
    COptionMenu::setFontColor(color);
    for (int i = 0; i < subMenuCount; ++i)
        subMenus[size_t(i)]->setFontColor(color);
}

void CMenuWithSub::setHoriAlign(CHoriTxtAlign align)
{
    COptionMenu::setHoriAlign(align);
    for (int i = 0; i < subMenuCount; ++i)
        subMenus[size_t(i)]->setHoriAlign(align);
}

// ---- CSubMenuQx ----

CSubMenuQx::CSubMenuQx(const CRect& size, CControlListenerQx* listener, int tag, CBitmap* background,
    CBitmap* whenClicked, CColor colour, long style, int first, int valueCount, CHoriTxtAlign align)
    : CMenuBase(size, listener, tag, background, whenClicked, style)
    , valueCount(valueCount)
{
    firstValueIndex = first;
    setFont(kNormalFontSmall);
    setFontColor(colour);
    setHoriAlign(align);
}

float CSubMenuQx::getValue()
{
    const int current = getCurrentIndex();
    if (valueCount < 1 || current < 0)
        return 0.0f;
    // This matches CMenuWithSub's normalised value. With first value 3, current 1 and a range of
    // 8, it gives 4/8 = 0.5.
    return float(current + firstValueIndex) / float(valueCount);
}

// ---- CMenuECS ----

CMenuECS::CMenuECS(
    const CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host, CColor colour)
    : CMenuWithSub(size, listener, tag, host, colour, false, nullptr, nullptr, 0, false, kCenterText)
{
}

CMenuECS::~CMenuECS()
{
    if (bitmap != nullptr)
        bitmap->forget();
}

void CMenuECS::setBitmap(CBitmap* newBitmap)
{
    exchangeReference(bitmap, newBitmap);
    setDirty();
}

bool CMenuECS::isOn() const
{
    // The menu counts as on from 0.5 up.
    return value >= 0.5f;
}

void CMenuECS::draw(CDrawContext* context)
{
    // The picture is drawn only when BitmapFrames::divides accepts it as two frames: frame 1 when
    // on, frame 0 when off.
    if (BitmapFrames::divides(bitmap, 2))
        BitmapFrames::drawFrame(bitmap, context, size, isOn() ? 1 : 0, 2, false);
    setDirty(false);
}

// ---- CMenuFileList ----

CMenuFileList::CMenuFileList(const CRect& size, CControlListenerQx* listener, int tag, CBitmap* background,
    FileList_c* list, int listIndex, ControlHost_i* host, const char* emptyText)
    : COptionMenu(size, listener, tag, background, nullptr, COptionMenu::kCheckStyle)
    , list(list)
    , listIndex(listIndex)
    , host(host)
    , emptyText(emptyText != nullptr ? emptyText : "")
{
    setNbItemsPerColumn(ItemsPerColumn);
}

void CMenuFileList::fill(int current)
{
    if (list == nullptr || host == nullptr)
        return;
    const int n = int(list->count());
    removeAllEntry();
    // An empty list shows just the empty text.
    if (n == 0) {
        addEntry(emptyText.c_str());
    } else {
        // A current index outside a non-empty list leaves the menu with no entries.
        if (current < 0 || current >= n)
            return;
        for (int i = 0; i < n; ++i) {
            // Names are cut to MaxName characters, and an empty one shows as "unknown".
            std::string name = list->getFilenameDisplay(unsigned(i)).substr(0, MaxName);
            addEntry(name.empty() ? "unknown" : name.c_str());
        }
    }
    setValue(float(current));
    checkEntryAlone(current);
    setDirty();
}
