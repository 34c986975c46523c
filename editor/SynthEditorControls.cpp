// The editor's control registry, the factories that place each kind of
// control, and the values' way between the controls and the plug-in object.
#include "editor/SynthEditor.h"

#include "editor/CommandControls.h"
#include "editor/GroupDeltaValue.h"
#include "editor/Menus.h"
#include "editor/ValueControls.h"
#include "foundation/FileDialog.h"
#include "framework/Synth.h"
#include "platform/vstgui/CParamDisplay.h"
#include "platform/vstgui/CVuMeter.h"

#ifdef _WIN32
#include "windows/WinValueDialog.h"
#endif

#include <algorithm>
#include <string>

using namespace VSTGUI;

namespace {

// Keeps one record per edit index (the control shown there and how its value travels), creates
// each kind of control at the current resolution, and carries values both ways between the
// controls and the plug-in object. Every factory sets the record's kind first, then hands the
// control to createGeneralQx, createGeneralQxCore or createGeneralVSTGUI, which store it in the
// record, give it the parameter's default, show the current value and add it to the frame. A
// user's change comes back through valueChanged, whose path depends on the record's kind, and
// reaches the plug-in object's parameter through editMap. Marks from any thread collect in the
// dirty list under a lock that is only tried, and idle drains that list on the editor's thread
// into updateEdit, or into updateAllEdits when a full refresh is pending.
float clamp01(float v)
{
    // Keeps a control's value in 0..1: -0.2 gives 0, 1.5 gives 1, and a NaN also gives 0 because
    // the comparison with zero fails.
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
}

// Programs of the plug-in object's memory; a file-list menu's value is its
// chosen item over one less than this.
constexpr int Programs = 128;

// A control that asks for a typed value asks the editor's dialog.
class ValueDialog_c : public ValueQuery_i {
public:
    explicit ValueDialog_c(SynthEditor_c& editor)
        : editor(editor)
    {
    }
    // Always reports an answer, so a depth display takes the returned value even where no dialog
    // is shown, in which case that value is the one it passed in.
    bool queryValue(float shown, bool timeForm, float& answer) override
    {
        answer = editor.queryValue(shown, timeForm);
        return true;
    }

private:
    SynthEditor_c& editor;
};

} // namespace

// ---- Registry ----

int SynthEditor_c::clampEdit(int editIdx) const
{
    // Keeps every record and edit access inside the fixed tables: 8192 becomes 8191 and -3 becomes
    // 0.
    return std::clamp(editIdx, 0, EditCount - 1);
}

int SynthEditor_c::clampTag(long tag) const
{
    // A tag is limited to the last control: with 500 controls, tag 700 becomes 499. With no
    // controls at all the range shrinks to index 0.
    return int(std::clamp(tag, 0L, long(std::max(controlCount, 1) - 1)));
}

const SynthEditor_c::ControlRecord& SynthEditor_c::getRecord(int editIdx) const
{
    // An index out of range yields the record at the nearest end rather than reading outside the
    // table.
    return records[size_t(clampEdit(editIdx))];
}

void SynthEditor_c::registerAt(int editIdx, CControlQx* qx, CControl* toolkit, int kind)
{
    // Overwrites whatever the record held: a control of several values is registered once for each
    // of its indices, so that each index finds the same control.
    ControlRecord& record = records[size_t(clampEdit(editIdx))];
    record.qx = qx;
    record.toolkit = toolkit;
    record.kind = kind;
}

void SynthEditor_c::createGeneralQx(CControlQx* control, int editIdx, CModulFrameQx* holder)
{
    if (synth == nullptr || control == nullptr || holder == nullptr)
        return;
    // An index at the edit count stands for the last one, as a tag there does.
    const int e = clampEdit(std::clamp(editIdx, 0, controlCount));
    // Setting the toolkit pointer to null leaves the record with only the Qx control; the kind was
    // already set by the factory.
    ControlRecord& record = records[size_t(e)];
    record.qx = control;
    record.toolkit = nullptr;
    // The default comes from the plug-in object's parameter that editMap gives for this index, not
    // from the index itself.
    control->setDefaultValue(synth->getParaDef(editMap[size_t(e)]), 0);
    // Shows the parameter's current value before the control goes on the frame, so it is never
    // drawn with a stale value.
    updateEdit(e, false);
    holder->addView(control);
}

void SynthEditor_c::createGeneralQxCore(
    CControlQx* control, const int* editList, int count, CModulFrameQx* holder)
{
    if (synth == nullptr || control == nullptr || holder == nullptr || editList == nullptr)
        return;
    // On-off controls are recorded as KindOnOff, and every other Qx control of several values as
    // KindQx.
    const int kind = control->getType() == kOnOffType ? KindOnOff : KindQx;
    // At least one slot is registered, even when count is zero or negative, so editList must hold
    // at least one entry.
    for (int j = 0; j < std::max(count, 1); ++j) {
        const int e = clampEdit(std::clamp(editList[j], 0, controlCount));
        registerAt(e, control, nullptr, kind);
        control->setEditIdx(e, j);
        control->setDefaultValue(synth->getParaDef(editMap[size_t(e)]), j);
    }
    // One update through the first index is enough: for a control of several values, updateEdit
    // also refreshes the other slots.
    updateEdit(clampEdit(editList[0]), false);
    holder->addView(control);
}

void SynthEditor_c::createGeneralVSTGUI(CControl* control, int editIdx, CModulFrameQx* holder)
{
    if (synth == nullptr || control == nullptr || holder == nullptr)
        return;
    const int e = clampEdit(editIdx);
    ControlRecord& record = records[size_t(e)];
    // The record holds only the toolkit control; updateEdit then picks the toolkit branch for this
    // kind.
    record.qx = nullptr;
    record.toolkit = control;
    control->setDefaultValue(synth->getParaDef(editMap[size_t(e)]));
    updateEdit(e, false);
    holder->addView(control);
}

// ---- Factories ----

void SynthEditor_c::createSlider(
    int editIdx, int x, int y, int w, int h, CBitmap* handle, CModulFrameQx* holder)
{
    if (handle == nullptr || !handle->isLoaded())
        return;
    CRect r(scale(x), scale(y), scale(x + w), scale(y + h));
    const int sw = r.width();
    const int sh = r.height();
    // The handle rides on the track: the control grows by half of what
    // the handle is wider (and taller) than the track.
    if (h < w) {
        // A horizontal track (h < w): the control widens by half the handle width less 2 on each
        // side and grows vertically by half the difference between the handle and the track
        // height. A 20×30 handle on a 100×10 track gives dx 9 and dy 10.
        const int dx = (handle->getWidth() - 2) / 2;
        const int dy = (handle->getHeight() - sh) / 2;
        r = CRect(r.left - dx, r.top - dy, r.right + dx, r.bottom + dy);
    } else {
        // A vertical track: the roles swap, so the width grows by half the difference between the
        // handle and the track width, and the height by half the handle height less 2.
        const int dx = (handle->getWidth() - sw) / 2;
        const int dy = (handle->getHeight() - 2) / 2;
        r = CRect(r.left - dx, r.top - dy, r.right + dx, r.bottom + dy);
    }
    auto* slider = new CSliderQx(r, this, editIdx, handle);
    records[size_t(clampEdit(editIdx))].kind = KindQx;
    createGeneralQx(slider, editIdx, holder);
}

void SynthEditor_c::createOnOff(
    CModulFrameQx* holder, int editIdx, int x, int y, CBitmap* bitmap, bool transparent)
{
    if (synth == nullptr || bitmap == nullptr || !bitmap->isLoaded())
        return;
    // The bitmap holds one picture per state, stacked from top to bottom: a parameter from 0 to 2
    // has 3 states, and a 60-pixel-high bitmap then gives a 20-pixel-high button. A high value
    // below the low one still yields 1 state.
    const int states = std::max(synth->getParaHighValue(editMap[size_t(clampEdit(editIdx))])
            - synth->getParaLowValue(editMap[size_t(clampEdit(editIdx))]) + 1,
        1);
    const int sx = scale(x);
    const int sy = scale(y);
    auto* button
        = new COnOffButtonQx(CRect(sx, sy, sx + bitmap->getWidth(), sy + bitmap->getHeight() / states), this,
            editIdx, bitmap, states);
    button->setDrawTransparent(transparent);
    button->setType(kOnOffType);
    records[size_t(clampEdit(editIdx))].kind = KindOnOff;
    createGeneralQx(button, editIdx, holder);
}

void SynthEditor_c::createOnLight(CModulFrameQx* holder, int editIdx, int x, int y, CBitmap* bitmap, int mode)
{
    if (bitmap == nullptr || !bitmap->isLoaded())
        return;
    const int sx = scale(x);
    const int sy = scale(y);
    // The lamp's bitmap holds two pictures stacked, so the control is half its height.
    auto* lamp = new COnLightQx(
        CRect(sx, sy, sx + bitmap->getWidth(), sy + bitmap->getHeight() / 2), this, editIdx, bitmap, mode);
    lamp->setType(kOnOffType);
    records[size_t(clampEdit(editIdx))].kind = KindOnOff;
    createGeneralQx(lamp, editIdx, holder);
}

void SynthEditor_c::createVarDisplay(
    CModulFrameQx* holder, int editIdx, int x, int y, int w, int h, CColor colour)
{
    const CRect r(scale(x), scale(y), scale(x + w), scale(y + h));
    auto* display = new CVarDisplay(r, this, editIdx, access.get());
    // The font is chosen from the height at 100 per cent, here the unscaled h.
    display->setFont(textFont(h));
    display->setHoriAlign(kCenterText);
    display->setDrawColor(colour);
    records[size_t(clampEdit(editIdx))].kind = KindVarDisplay;
    createGeneralQx(display, editIdx, holder);
}

void SynthEditor_c::createDepthNoScale(CModulFrameQx* holder, int editIdx, int x, int y, int w, int h)
{
    auto* depth = new CModDepthDisp(CRect(x, y, x + w, y + h), this, editIdx, access.get());
    // One value dialog is created on first use and shared by every depth display of this editor.
    if (valueDialog == nullptr)
        valueDialog = std::make_unique<ValueDialog_c>(*this);
    depth->setValueQuery(valueDialog.get());
    // h is already in pixels of the current resolution, so it is unscaled back before a font is
    // chosen.
    depth->setFont(textFont(unscale(h)));
    depth->setHoriAlign(kCenterText);
    depth->setDrawColor(textColour);
    records[size_t(clampEdit(editIdx))].kind = KindDepth;
    createGeneralQx(depth, editIdx, holder);
}

void SynthEditor_c::createDepth(CModulFrameQx* holder, int editIdx, int x, int y, int w, int h)
{
    // The size is taken as the difference of the scaled edges, so the right and bottom edges land
    // where scale(x + w) and scale(y + h) put them, as for controls built from corner coordinates.
    createDepthNoScale(holder, editIdx, scale(x), scale(y), scale(x + w) - scale(x), scale(y + h) - scale(y));
}

void SynthEditor_c::createMenuS(CModulFrameQx* holder, int editIdx, int x, int y, int w, int h, CColor colour,
    CBitmap* bitmap, CHoriTxtAlign align, bool drawText, bool stripGroupNames, bool checkStyle)
{
    const int sx = scale(x);
    const int sy = scale(y);
    // Only x and y are scaled: w and h arrive in pixels of the current resolution, as createMenu
    // passes them.
    auto* menu = new CMenuWithSub(CRect(sx, sy, sx + w, sy + h), this, editIdx, access.get(), colour,
        drawText, bitmap, nullptr, checkStyle ? COptionMenu::kCheckStyle : 0, stripGroupNames, align);
    menu->setFont(textFont(unscale(h)));
    records[size_t(clampEdit(editIdx))].kind = KindMenu;
    createGeneralVSTGUI(menu, editIdx, holder);
}

void SynthEditor_c::createMenu(CModulFrameQx* holder, int editIdx, int x, int y, int w, int h, CColor colour,
    bool drawText, bool stripGroupNames, CHoriTxtAlign align)
{
    // Converts the size at 100 per cent into scaled edge differences before createMenuS, which
    // scales only the position.
    createMenuS(holder, editIdx, x, y, scale(x + w) - scale(x), scale(y + h) - scale(y), colour, nullptr,
        align, drawText, stripGroupNames, false);
}

void SynthEditor_c::createMenuECS(
    CModulFrameQx* holder, int editIdx, int x, int y, CColor colour, CBitmap* bitmap)
{
    if (bitmap == nullptr || !bitmap->isLoaded())
        return;
    const int sx = scale(x);
    const int sy = scale(y);
    // Sized from the bitmap, which holds two pictures stacked, so the menu is half its height.
    auto* menu = new CMenuECS(CRect(sx, sy, sx + bitmap->getWidth(), sy + bitmap->getHeight() / 2), this,
        editIdx, access.get(), colour);
    menu->setBitmap(bitmap);
    menu->setFont(textFont(unscale(bitmap->getHeight() / 2)));
    records[size_t(clampEdit(editIdx))].kind = KindMenu;
    createGeneralVSTGUI(menu, editIdx, holder);
}

void SynthEditor_c::createMenuFileList(CModulFrameQx* holder, int editIdx, int instrument, CBitmap* bitmap,
    int x, int y, int w, int h, bool banks, const char* emptyText)
{
    if (synth == nullptr)
        return;
    // The list depends on banks: it is the instrument's bank list or its preset list.
    FileList_c* list = banks ? synth->getBankList(instrument) : synth->getPresetList(instrument);
    const CRect r(scale(x), scale(y), scale(x + w), scale(y + h));
    auto* menu = new CMenuFileList(r, this, editIdx, bitmap, list, instrument, access.get(), emptyText);
    // The font is chosen from the unscaled h.
    menu->setFont(textFont(h));
    menu->setFontColor(textColour);
    records[size_t(clampEdit(editIdx))].kind = KindFileList;
    createGeneralVSTGUI(menu, editIdx, holder);
}

void SynthEditor_c::createTextEdit(CModulFrameQx* holder, int editIdx, int x, int y, int w, int h,
    CColor colour, int textFace, CHoriTxtAlign align, bool custom)
{
    const CRect r(scale(x), scale(y), scale(x + w), scale(y + h));
    auto* field = new CTextEdit(r, this, editIdx, "");
    // The face goes on a font of the field's own: the shared fonts keep
    // their style.
    const CFontDesc* base = textFont(h);
    // The copy takes the name and size of the shared font, and textFace as its style.
    auto* face = new CFontDesc(base->getName().c_str(), base->getSize(), textFace);
    face->setFace(base->getFace());
    field->setFont(face);
    // Releases this function's own reference; the field holds on to the font after setFont.
    face->forget();
    field->setTransparency(true);
    field->setFontColor(colour);
    field->setHoriAlign(align);
    // The place on the page as the layout gives it, at 100 per cent.
    field->setBackOffset(CPoint(x, y));
    records[size_t(clampEdit(editIdx))].kind = custom ? KindCustomText : KindTextEdit;
    createGeneralVSTGUI(field, editIdx, holder);
}

void SynthEditor_c::createVUMeter(
    CModulFrameQx* holder, int editIdx, int x, int y, CBitmap* on, CBitmap* off, int leds, long style)
{
    if (on == nullptr || !on->isLoaded())
        return;
    const int sx = scale(x);
    const int sy = scale(y);
    auto* meter
        = new CVuMeter(CRect(sx, sy, sx + on->getWidth(), sy + on->getHeight()), on, off, leds, style);
    meter->setTag(editIdx);
    meter->setMouseEnabled(false);
    records[size_t(clampEdit(editIdx))].kind = KindMeter;
    createGeneralVSTGUI(meter, editIdx, holder);
}

void SynthEditor_c::createTouchControl(CModulFrameQx* holder, int editIdx, int command, int a, int b, int x,
    int y, int w, int h, bool repeat, CBitmap* bitmap, int count)
{
    const int sx = scale(x);
    const int sy = scale(y);
    CRect r(sx, sy, scale(x + w), scale(y + h));
    // A width of -1 with a loaded bitmap takes the size from the bitmap at half its height, so the
    // passed w and h are ignored.
    if (bitmap != nullptr && bitmap->isLoaded() && w == -1)
        r = CRect(sx, sy, sx + bitmap->getWidth(), sy + bitmap->getHeight() / 2);
    auto* touch = new CTouchAreaQx(r, this, editIdx, access.get(), command, a, b, repeat, bitmap, count);
    records[size_t(clampEdit(editIdx))].kind = KindQx;
    createGeneralQx(touch, editIdx, holder);
}

void SynthEditor_c::createInfo(CModulFrameQx* holder, int editIdx, int x, int y, int w, int h)
{
    // An information area is a touch control that runs CmdOptionsPage, with -1 for both of its
    // arguments, no repeat and no bitmap.
    createTouchControl(holder, editIdx, CmdOptionsPage, -1, -1, x, y, w, h, false, nullptr, 1);
}

void SynthEditor_c::createWD(CModulFrameQx* holder, int editIdx, int x, int y, CBitmap* bitmap,
    const float* const* table, int length, CColor colour, bool normalise)
{
    if (bitmap == nullptr || !bitmap->isLoaded())
        return;
    const int sx = scale(x);
    const int sy = scale(y);
    auto* display = new CWaveDisplay_c(CRect(sx, sy, sx + bitmap->getWidth(), sy + bitmap->getHeight()), this,
        editIdx, bitmap, table, length, colour);
    display->setNormalise(normalise);
    records[size_t(clampEdit(editIdx))].kind = KindQx;
    createGeneralQx(display, editIdx, holder);
}

CControlQx* SynthEditor_c::createFileControlCore(CModulFrameQx* holder, int editIdx, const char* title,
    const char* typeText, const char* extensions, const char* settingsKey, const char* startPath,
    int openMode, CBitmap* bitmap, int x, int y, int w, int h)
{
    const int sx = scale(x);
    const int sy = scale(y);
    auto* button = new CFileDialog4Qx(CRect(sx, sy, sx + w, sy + h), this, editIdx, access.get(), bitmap);
    FileDialog_c* chooser = button->getFileDialog();
    chooser->title = title != nullptr ? title : "";
    chooser->typeText = typeText != nullptr ? typeText : "";
    // Modes outside 0..2 are clamped to the nearest end; an empty start path leaves the chooser's
    // path as it is.
    chooser->mode = FileDialog_c::tOpenMode(std::clamp(openMode, 0, 2));
    if (extensions != nullptr)
        chooser->setExt(extensions);
    if (settingsKey != nullptr)
        chooser->setRegKey(settingsKey);
    if (startPath != nullptr && startPath[0] != '\0')
        chooser->setPath(Tool::Disk::Path_c(startPath));
    records[size_t(clampEdit(editIdx))].kind = KindQx;
    createGeneralQx(button, editIdx, holder);
    return button;
}

CControlQx* SynthEditor_c::createFileControlImg(CModulFrameQx* holder, int editIdx, const char* title,
    const char* typeText, const char* extensions, const char* startPath, int openMode, int x, int y,
    CBitmap* bitmap)
{
    if (bitmap == nullptr || !bitmap->isLoaded())
        return nullptr;
    // The button's size comes from the bitmap, half its height, and no settings key is used.
    return createFileControlCore(holder, editIdx, title, typeText, extensions, nullptr, startPath, openMode,
        bitmap, x, y, bitmap->getWidth(), bitmap->getHeight() / 2);
}

// ---- The user's changes ----

void SynthEditor_c::valueChanged(CControl* control)
{
    if (synth == nullptr || control == nullptr)
        return;
    Synth::HostCall call(synth);
    // The tag indexes both editMap and records: i is the record's index and e the plug-in object's
    // parameter.
    const int i = clampTag(control->getTag());
    const int e = editMap[size_t(i)];
    const ControlRecord& record = records[size_t(i)];
    switch (record.kind) {
    case KindMenu: {
        // A right click on a menu also sends a product update with no delta, after the value is
        // set.
        synth->setParameterAutomated(e, clamp01(control->getValue()));
        auto* menu = dynamic_cast<CMenuBase*>(record.toolkit);
        if (menu != nullptr && menu->isRightButton())
            synth->ProductSpecificUpdate(e, nullptr);
        break;
    }
    case KindFileList: {
        auto* menu = dynamic_cast<COptionMenu*>(control);
        // A menu with a single entry, or with nothing chosen, sends nothing. Otherwise the value
        // is the chosen index over 127: item 64 gives about 0.504.
        if (menu != nullptr && menu->getNbEntries() != 1 && menu->getCurrentIndex() >= 0)
            synth->setParameterAutomated(e, clamp01(float(menu->getCurrentIndex()) / float(Programs - 1)));
        break;
    }
    case KindTextEdit:
    case KindCustomText: {
        auto* field = dynamic_cast<CTextEdit*>(control);
        if (field == nullptr)
            break;
        std::string typed = field->getText();
        // The text is cut to MaxTypedText characters before it is passed on.
        if (typed.size() > size_t(MaxTypedText))
            typed.resize(size_t(MaxTypedText));
        if (record.kind == KindTextEdit)
            synth->setParaString(e, Qua::String_c(typed));
        else
            handleCustomTextEdit(i, Qua::String_c(typed));
        break;
    }
    default:
        if (auto* qx = dynamic_cast<CControlQx*>(control)) {
            handleUserInput(qx);
            // The control is redrawn after the plug-in object has taken the change.
            qx->setDirty();
        }
        break;
    }
}

void SynthEditor_c::handleUserInput(CControlQx* control)
{
    if (synth == nullptr || control == nullptr)
        return;
    Synth::HostCall call(synth);
    const int t = clampTag(control->getTag());
    const int e = editMap[size_t(t)];
    // There are three paths: a step moves the parameter by one, a command control sends its text,
    // and any other control reports each changed value in turn. Each path passes the old value to
    // the group handling.
    if (control->getStepUp() || control->getStepDown()) {
        const float old = synth->getParameterQx(e);
        synth->stepParameterAutomated(e, control->getStepUp() ? 1 : -1);
        handleUserInputGroup(control, t, old);
    } else if (control->isCommandControl()) {
        const float old = synth->getParameterQx(e);
        synth->setParaString(e, control->getText());
        handleUserInputGroup(control, t, old);
    } else {
        int editIdx = 0;
        float value = 0.0f;
        // getValue yields pairs of index and value until it returns false, so a control of several
        // values can change several parameters in one call.
        while (control->getValue(&editIdx, &value)) {
            const int m = editMap[size_t(clampEdit(editIdx))];
            const float old = synth->getParameterQx(m);
            synth->setParameterAutomated(m, clamp01(value));
            // The group handling gets the edit index, clamped, and maps it through editMap itself.
            handleUserInputGroup(control, clampEdit(editIdx), old);
        }
    }
}

void SynthEditor_c::handleUserInputGroup(CControlQx* control, int editIdx, float oldValue)
{
    // Only a right-button change affects the group.
    if (synth == nullptr || control == nullptr || !control->isRightButton())
        return;
    const int e = editMap[size_t(clampEdit(editIdx))];
    if (control->isCtrlClick()) {
        // A control-click sends the update with no delta.
        synth->ProductSpecificUpdate(e, nullptr);
        return;
    }
    // The delta is the parameter's change from this input: from 0.25 to 0.40 gives 0.15.
    GroupDeltaValue_c delta(synth->getParameterQx(e) - oldValue);
    synth->ProductSpecificUpdate(e, &delta);
}

void SynthEditor_c::handleCustomTextEdit(int, const Qua::String_c&) { }

float SynthEditor_c::queryValue(float value, bool timeForm)
{
#ifdef _WIN32
    return WinValueDialog::query(value, timeForm);
#else
    // Mac OS X has no value dialog.
    (void)timeForm;
    return value;
#endif
}

void SynthEditor_c::touched(CControl* control, bool rightButton)
{
    if (synth != nullptr && control != nullptr)
        synth->touchedControl(editMap[size_t(clampTag(control->getTag()))], rightButton);
}

void SynthEditor_c::untouched(CControl* control)
{
    if (synth != nullptr && control != nullptr)
        synth->untouchedControl(editMap[size_t(clampTag(control->getTag()))]);
}

void SynthEditor_c::tracedMouseOver(CControlQx*, CPoint&)
{
    // The plug-in object follows no mouse over the controls.
}

// ---- Settings passed to the controls of an index ----

void SynthEditor_c::setMouseEnabled(int editIdx, bool enable)
{
    const ControlRecord& record = getRecord(editIdx);
    if (record.qx != nullptr)
        record.qx->setMouseEnabled(enable);
    if (record.toolkit != nullptr)
        record.toolkit->setMouseEnabled(enable);
}

namespace {

// The control of a record that shows text (the menus' and the text field's
// toolkit control, the value and depth displays' own), handed to apply.
template <typename Apply> void withTextControl(const SynthEditor_c::ControlRecord& record, Apply apply)
{
    // Only the kinds listed here receive the call; any other kind leaves its control unchanged.
    switch (record.kind) {
    case SynthEditor_c::KindMenu:
    case SynthEditor_c::KindFileList:
        if (auto* menu = dynamic_cast<COptionMenu*>(record.toolkit))
            apply(menu);
        break;
    case SynthEditor_c::KindTextEdit:
        // A text field is reached as a CParamDisplay, the toolkit base that carries font and
        // alignment.
        if (auto* field = dynamic_cast<CParamDisplay*>(record.toolkit))
            apply(field);
        break;
    case SynthEditor_c::KindVarDisplay:
    case SynthEditor_c::KindDepth:
        if (record.qx != nullptr)
            apply(record.qx);
        break;
    default:
        break;
    }
}

} // namespace

void SynthEditor_c::setFont(int editIdx, CFontDesc* font)
{
    withTextControl(getRecord(editIdx), [font](auto* control) { control->setFont(font); });
}

void SynthEditor_c::setHoriAlign(int editIdx, CHoriTxtAlign align)
{
    withTextControl(getRecord(editIdx), [align](auto* control) { control->setHoriAlign(align); });
}

void SynthEditor_c::mouseUpAllControls()
{
    if (!opened)
        return;
    for (int i = 0; i < std::min(controlCount, int(EditCount)); ++i) {
        // Both the control bound to the edit and the record's Qx control are released, so a press
        // on either kind ends.
        if (CControlQx* bound = edits[size_t(i)].getControl())
            bound->forceMouseUp();
        if (records[size_t(i)].qx != nullptr)
            records[size_t(i)].qx->forceMouseUp();
    }
}

// ---- Marks and the idle refresh ----

void SynthEditor_c::markDirty(int local, bool now)
{
    // Any thread: the frame itself is left to the idle pass.
    if (local < 0) {
        // A negative index asks for a full refresh, which is only recorded while the editor is
        // open.
        if (opened)
            refreshAll.store(true);
    } else {
        setDirty(local, now);
    }
}

void SynthEditor_c::setDirty(int editIdx, bool now)
{
    if (editIdx < 0 || !opened)
        return;
    // Never waits: the audio thread marks too. A busy list means one full
    // refresh instead.
    if (dirtyLock.getPermissionNow()) {
        // An index already waiting is not added twice.
        const bool present = std::find(dirtyList, dirtyList + dirtyCount, editIdx) != dirtyList + dirtyCount;
        if (!present) {
            // With all 64 places taken, the mark becomes a full refresh instead.
            if (dirtyCount < DirtyListSize)
                dirtyList[dirtyCount++] = editIdx;
            else
                refreshAll.store(true);
        }
        dirtyLock.releasePermission();
    } else {
        refreshAll.store(true);
    }
    // Controls are only touched on the editor's own thread.
    if (now && std::this_thread::get_id() == editorThread.load())
        updateEdit(editIdx, false);
}

void SynthEditor_c::linkSwitchToOptions()
{
    // On the editor's thread the switch runs at once; from any other thread it waits for the next
    // idle pass.
    if (std::this_thread::get_id() == editorThread.load())
        switchToOptions();
    else
        optionsSwitchPending.store(true);
}

void SynthEditor_c::linkSwitchResolution(int resolution)
{
    if (std::this_thread::get_id() == editorThread.load())
        switchResolution(resolution);
    else
        resolutionPending.store(resolution);
}

int SynthEditor_c::getDirtyCount()
{
    // Gives -1 when the lock is not granted.
    if (!dirtyLock.getPermission())
        return -1;
    const int n = dirtyCount;
    dirtyLock.releasePermission();
    return n;
}

void SynthEditor_c::idle()
{
    if (synth == nullptr || !opened)
        return;
    // The thread that runs idle becomes the one on which setDirty may update controls at once.
    editorThread.store(std::this_thread::get_id());
    Synth::HostCall call(synth);
    synth->SynthIdle();
    // Switching the resolution runs before the options page and before the dirty list is drained;
    // each exchange clears its request, so each request is carried out once.
    if (const int resolution = resolutionPending.exchange(-1); resolution >= 0)
        switchResolution(resolution);
    if (optionsSwitchPending.exchange(false))
        switchToOptions();
    if (ready && opened) {
        int taken[DirtyListSize];
        int count = 0;
        // A marker holding the lock right now: its marks wait for the next pass.
        if (dirtyLock.getPermissionNow()) {
            count = dirtyCount;
            // The list is copied and emptied under the lock, and the controls are updated only
            // after it is released, so a marker never waits for a redraw.
            std::copy(dirtyList, dirtyList + count, taken);
            dirtyCount = 0;
            dirtyLock.releasePermission();
        }
        // Read after the list is taken: a full refresh also covers the taken marks, which are then
        // dropped.
        const bool all = refreshAll.exchange(false);
        if (all || count > 0) {
            idleBusy = true;
            if (all) {
                updateAllEdits();
                if (mainPage != nullptr)
                    mainPage->setDirty();
            } else {
                // Marks are handled from the newest back to the oldest, each with its sub-frames.
                for (int k = count - 1; k >= 0; --k)
                    updateEdit(taken[k], true);
            }
            idleBusy = false;
        }
    }
    AEffGUIEditor::idle();
}

void SynthEditor_c::updateEdit(int editIdx, bool withSubFrames)
{
    if (synth == nullptr)
        return;
    // The index is limited to the last control and then to the table: with 500 controls, 9000
    // becomes 499; with none, it becomes 0.
    const int i = std::clamp(std::min(editIdx, controlCount - 1), 0, EditCount - 1);
    if (withSubFrames)
        updateDepMod(i);
    // A bound edit takes precedence over the record and updates itself.
    if (edits[size_t(i)].isBound()) {
        edits[size_t(i)].update();
        return;
    }
    const ControlRecord& record = records[size_t(i)];
    if (record.qx == nullptr && record.toolkit == nullptr)
        return;
    const int e = editMap[size_t(i)];
    Qua::String_c text;
    // The display text and the clamped value are read once and serve both the toolkit and the Qx
    // control.
    synth->getParaDispStr(e, text);
    const float v = clamp01(synth->getParameterQx(e));
    if (record.toolkit != nullptr) {
        switch (record.kind) {
        case KindMenu:
            if (auto* menu = dynamic_cast<CMenuSimple*>(record.toolkit))
                menu->setQxValue(v);
            break;
        case KindFileList:
            if (auto* menu = dynamic_cast<CMenuFileList*>(record.toolkit))
                menu->fill(std::clamp(synth->getParaVal(e), 0, Programs - 1));
            break;
        case KindMeter:
            record.toolkit->setValue(v);
            break;
        case KindTextEdit:
        case KindCustomText:
            if (auto* field = dynamic_cast<CTextEdit*>(record.toolkit)) {
                std::string shown(text);
                // The text shown is cut to MaxShownText characters.
                if (shown.size() > size_t(MaxShownText))
                    shown.resize(size_t(MaxShownText));
                field->setText(shown.c_str());
                field->setValue(v);
            }
            break;
        default:
            break;
        }
        record.toolkit->setDirty();
    }
    if (CControlQx* qx = record.qx) {
        qx->setText(i, text);
        qx->setValue(i, v);
        // The first index of a control of several values also refreshes the other slots, each from
        // its own parameter.
        if (qx->getType() == kMultiValueType && qx->getEditIdx(0) == i) {
            for (int j = 1; j < qx->getSlotCount(); ++j) {
                const int ej = clampEdit(qx->getEditIdx(j));
                qx->setValue(ej, clamp01(synth->getParameterQx(editMap[size_t(ej)])));
            }
        }
    }
}

void SynthEditor_c::updateAllEdits()
{
    for (int i = 0; i < std::min(controlCount, int(EditCount)); ++i) {
        CControlQx* qx = records[size_t(i)].qx;
        // A control of several values is refreshed through its first index.
        if (qx != nullptr && qx->getType() == kMultiValueType && qx->getEditIdx(0) != i)
            continue;
        updateEdit(i, false);
    }
    // After every control, every dependent modulation is updated, and then the modulation amounts
    // are set up again.
    updateDepMod(-1);
    reconfModAmount();
}
