#include "editor/SynthEditor.h"

#include "editor/ValueControls.h"
#include "foundation/OsLib.h"
#include "framework/Synth.h"
#include "framework/SysGlo.h"

#include <algorithm>

using namespace VSTGUI;

CBitmap* SynthEditor_c::sBitmapSharedStore[StoreSize] {};
// Created once with the module and never deleted, so that an editor
// destroyed while the module unloads still finds it.
Lock_c* const SynthEditor_c::sSharedLock = new Lock_c;
std::atomic<int32_t> SynthEditor_c::sEditorInstanceCount { 0 };

SynthEditor_c::SynthEditor_c(AudioEffect* effect, int controlCount, int frameCount, int mainBitmapId,
    int optionsBitmapId, bool scalable)
    : AEffGUIEditor(effect)
    , synth(dynamic_cast<Synth*>(effect))
    , controlCount(controlCount)
    , frameCount(std::clamp(frameCount, 0, FrameTableSize))
    , mainBitmapId(mainBitmapId)
    , optionsBitmapId(optionsBitmapId)
    , scalable(scalable)
    , records(std::make_unique<ControlRecord[]>(EditCount))
    , editMap(std::make_unique<int32_t[]>(EditCount))
    , edits(std::make_unique<Edit[]>(EditCount))
{
    for (int i = 0; i < EditCount; ++i)
        editMap[size_t(i)] = i;
    if (synth != nullptr) {
        access = std::make_unique<SynthParameterAccess_c>(*synth);
        synth->setEditorLink(this);
    }
    if (sSharedLock->getPermission()) {
        if (sEditorInstanceCount.fetch_add(1) + 1 == 1)
            std::fill(std::begin(sBitmapSharedStore), std::end(sBitmapSharedStore), nullptr);
        sSharedLock->releasePermission();
    } else {
        sEditorInstanceCount.fetch_add(1);
    }
    // The fonts come first: every control takes one, whatever pictures
    // are missing (text is drawn in the toolkit's built-in face).
    for (int i = 0; i < FontCount; ++i)
        fonts[i] = new CFontDesc("Arial", std::max(i, 4));
    mainBitmap = loadBitmap(mainBitmapId);
    // A missing options page leaves the editor without one; the main page
    // still opens.
    if (optionsBitmapId >= 0)
        optionsBitmap = loadBitmap(optionsBitmapId);
    reInit();
    if (mainBitmap == nullptr)
        return;
    width = mainBitmap->getWidth();
    height = mainBitmap->getHeight();
    rect = ERect { 0, 0, VstInt16(height), VstInt16(width) };
    ready = true;
}

SynthEditor_c::~SynthEditor_c()
{
    if (synth != nullptr && synth->getEditorLink() == this)
        synth->setEditorLink(nullptr);
    // A host that never closed the editor leaves its controls on the pages:
    // closing first lets the pages free each control once, and the records
    // forget them.
    if (opened)
        closeCore(true);
    else if (frame != nullptr) {
        frame->forget();
        frame = nullptr;
    }
    opened = false;
    // A host may still be inside an idle pass of this editor on another
    // thread when it deletes it; an editor never opened runs none.
    if (everOpened)
        OsLib_c::xSleep(250);
    // Counted down under the lock, as it is counted up: an editor made on
    // another thread meanwhile either finds the store still full or starts
    // it anew, and never has its new pictures freed under it.
    if (sSharedLock->getPermission()) {
        if (sEditorInstanceCount.fetch_sub(1) - 1 == 0) {
            for (CBitmap*& bitmap : sBitmapSharedStore) {
                if (bitmap != nullptr)
                    bitmap->forget();
                bitmap = nullptr;
            }
        }
        sSharedLock->releasePermission();
    } else {
        sEditorInstanceCount.fetch_sub(1);
    }
    for (CFontDesc* font : fonts) {
        if (font != nullptr)
            font->forget();
    }
}

void SynthEditor_c::reInit()
{
    opened = false;
    idleBusy = false;
    refreshAll = false;
    depModCount = 0;
    for (int i = 0; i < EditCount; ++i) {
        records[size_t(i)] = ControlRecord {};
        editMap[size_t(i)] = i;
    }
    if (dirtyLock.getPermission()) {
        dirtyCount = 0;
        dirtyLock.releasePermission();
    }
    for (int i = 0; i < EditCount; ++i)
        edits[i].unbind();
    std::fill(std::begin(frames), std::end(frames), nullptr);
}

CBitmap* SynthEditor_c::loadBitmap(int id)
{
    if (scalable)
        id += ResolutionIdStep * resIdx;
    if (id < 0 || id >= StoreSize || !sSharedLock->getPermission())
        return nullptr;
    if (sBitmapSharedStore[id] == nullptr) {
        auto* bitmap = new CBitmap(CResourceDescription(id));
        if (bitmap->isLoaded())
            sBitmapSharedStore[id] = bitmap;
        else
            bitmap->forget();
    }
    CBitmap* stored = sBitmapSharedStore[id];
    sSharedLock->releasePermission();
    return stored;
}

CBitmap* SynthEditor_c::storedBitmap(int id)
{
    if (id < 0 || id >= StoreSize || !sSharedLock->getPermission())
        return nullptr;
    CBitmap* stored = sBitmapSharedStore[id];
    sSharedLock->releasePermission();
    return stored;
}

int SynthEditor_c::scale(int value)
{
    if (!scalable)
        return value;
    resIdx = std::clamp(resIdx, 0, 2);
    return value * Factor[resIdx] / Divisor[resIdx];
}

CRect& SynthEditor_c::scaleRect(int x1, int y1, int x2, int y2)
{
    x1 = scale(x1);
    y1 = scale(y1);
    x2 = scale(x2);
    y2 = scale(y2);
    scaledRect = CRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    return scaledRect;
}

CFontDesc* SynthEditor_c::height2FontSize(int h)
{
    return fonts[std::clamp(int(h * 0.8), 4, FontCount - 1)];
}

CFontDesc* SynthEditor_c::textFont(int unscaledHeight)
{
    // The face is drawn at whole multiples of its cell height.
    constexpr int Cell = 8;
    const int atFull = std::max(1, height2FontSize(unscaledHeight)->getSize() / Cell);
    const int whole = scalable ? Factor[std::clamp(resIdx, 0, 2)] / Divisor[std::clamp(resIdx, 0, 2)] : 1;
    CFontDesc* font = fonts[std::clamp(atFull * whole * Cell, 4, FontCount - 1)];
    font->setFace(textFace.isLoaded() ? &textFace : nullptr);
    return font;
}

void SynthEditor_c::loadTextFace(int id)
{
    textFace = GlyphFace();
    if (const CBitmap* sheet = loadBitmap(id))
        textFace.read(sheet->getImage());
}

int SynthEditor_c::unscale(int height) const
{
    if (!scalable)
        return height;
    const int r = std::clamp(resIdx, 0, 2);
    return height * Divisor[r] / Factor[r];
}

int SynthEditor_c::guiResolutionSetting()
{
    return synth->getSysGlo()->getParaVal(0, SysGlo_c::GuiResolution);
}

bool SynthEditor_c::getRect(ERect** out)
{
    if (out == nullptr || synth == nullptr || !synth->getFlagInitialized())
        return false;
    const int setting = guiResolutionSetting();
    double f = 1.0;
    if (!opened && setting != resIdx) {
        if (resIdx == 0 && setting == 1)
            f = 1.5;
        else if (resIdx == 0 && setting == 2)
            f = 2.0;
        else if (resIdx == 1 && setting == 2)
            f = 1.333;
    }
    const ERect asked { 0, 0, VstInt16(height * f + 0.25), VstInt16(width * f + 0.25) };
    // The host reads the answer after the call, outside the exclusion,
    // while another of its threads may ask again: an answer that stays the
    // same is not written again under it.
    if (rect.top != asked.top || rect.left != asked.left || rect.bottom != asked.bottom
        || rect.right != asked.right)
        rect = asked;
    *out = &rect;
    return true;
}

bool SynthEditor_c::open(void* systemWindow)
{
    everOpened = true;
    editorThread.store(std::this_thread::get_id());
    const bool result = openCore(systemWindow, true);
    if (result && synth != nullptr) {
        const int setting = guiResolutionSetting();
        if (setting != resIdx)
            switchResolution(setting);
    }
    return result;
}

bool SynthEditor_c::openCore(void* systemWindow, bool createFrame)
{
    if (synth == nullptr || mainBitmap == nullptr)
        return false;
    if (createFrame && frame != nullptr)
        close();
    if (systemWindow != nullptr)
        AEffGUIEditor::open(systemWindow);
    if (createFrame || frame == nullptr) {
        if (frame != nullptr)
            frame->forget();
        frame = new CFrame(CRect(0, 0, mainBitmap->getWidth(), mainBitmap->getHeight()), systemWindow, this);
    }
    frame->setBackground(nullptr);
    mainPage = new CModulFrameQx(
        0, 0, mainBitmap->getWidth(), mainBitmap->getHeight(), frame, mainBitmap, "MainEditFrame");
    if (optionsBitmap != nullptr)
        optionsPage = new CModulFrameQx(0, 0, optionsBitmap->getWidth(), optionsBitmap->getHeight(), frame,
            optionsBitmap, "MainBackFrame");
    frame->addView(mainPage);
    // The effect's editor builds its controls on these pages, then sets open.
    opened = true;
    return true;
}

void SynthEditor_c::close()
{
    if (opened)
        closeCore(true);
    AEffGUIEditor::close();
}

void SynthEditor_c::closeCore(bool destroyFrame)
{
    if (!opened || frame == nullptr)
        return;
    // A control still held (a drag, a repeat, a wait for a second click)
    // ends its press while it lives: the host hears the end of the gesture
    // the press began, and a host in touch automation lets the entry go.
    mouseUpAllControls();
    opened = false;
    // The bindings let go of their controls while the controls still live.
    for (int i = 0; i < EditCount; ++i)
        edits[i].unbind();
    for (int tries = 0; tries < 5 && idleBusy.load(); ++tries)
        OsLib_c::xSleep(50);
    RemoveFrames();
    for (int i = 0; i < frameCount; ++i) {
        if (frames[i] != nullptr && frames[i] != mainPage && frames[i] != optionsPage)
            forgetRec(&frames[i]);
    }
    for (CModulFrameQx** page : { &mainPage, &optionsPage }) {
        if (*page == nullptr)
            continue;
        (*page)->removeAll(true);
        if (frame->isChild(*page))
            frame->removeView(*page, false);
        (*page)->forget();
        *page = nullptr;
    }
    if (destroyFrame) {
        frame->forget();
        frame = nullptr;
    } else {
        frame->removeAll(false);
    }
    for (DepMod_c& depMod : depMods)
        depMod.undefine();
    reInit();
}

void SynthEditor_c::forgetRec(CModulFrameQx** entry)
{
    if (*entry == nullptr)
        return;
    (*entry)->removeAll(true);
    (*entry)->forget();
    *entry = nullptr;
}

void SynthEditor_c::removeSubFrames(CModulFrameQx* holder)
{
    for (int j = 1; j < frameCount; ++j) {
        CModulFrameQx* sub = frames[j];
        if (sub == nullptr || sub == holder || !holder->isChild(sub))
            continue;
        recurseRemoveFrames(j, 0);
        holder->removeView(sub, false);
    }
}

void SynthEditor_c::RemoveFrames()
{
    for (int i = 1; i < frameCount; ++i) {
        if (frames[i] != nullptr && frames[i] != mainPage)
            removeSubFrames(frames[i]);
    }
    if (mainPage != nullptr) {
        for (int i = 1; i < frameCount; ++i) {
            if (frames[i] != nullptr && frames[i] != mainPage && mainPage->isChild(frames[i]))
                mainPage->removeView(frames[i], false);
        }
    }
}

void SynthEditor_c::recurseRemoveFrames(int frameIdx, int depth)
{
    // A sub-frame cannot hold itself, so the nesting ends within the table.
    if (depth >= frameCount || frameIdx < 0 || frameIdx >= frameCount || frames[frameIdx] == nullptr)
        return;
    CModulFrameQx* holder = frames[frameIdx];
    for (int j = 1; j < frameCount; ++j) {
        CModulFrameQx* sub = frames[j];
        if (sub == nullptr || sub == holder || !holder->isChild(sub))
            continue;
        recurseRemoveFrames(j, depth + 1);
        holder->removeView(sub, false);
    }
}

void SynthEditor_c::switchResolution(int resolution)
{
    if (synth == nullptr || !opened)
        return;
    ready = false;
    closeCore(false);
    resIdx = resolution;
    mainBitmap = loadBitmap(mainBitmapId);
    if (optionsBitmapId >= 0)
        optionsBitmap = loadBitmap(optionsBitmapId);
    if (mainBitmap != nullptr) {
        setSize(mainBitmap->getWidth(), mainBitmap->getHeight());
        loadScaleBitmaps();
        openCore(nullptr, false);
        ready = true;
        setDirty();
    }
}

void SynthEditor_c::setSize(int w, int h)
{
    width = w;
    height = h;
    if (frame != nullptr) {
        frame->setSize(w, h);
        frame->setViewSize(CRect(0, 0, w, h));
        frame->setMouseableArea(CRect(0, 0, w, h));
    }
    rect.right = VstInt16(w);
    rect.bottom = VstInt16(h);
}

void SynthEditor_c::setDirty()
{
    if (frame != nullptr)
        frame->invalid();
    if (opened)
        refreshAll.store(true);
}

void SynthEditor_c::switchToOptions()
{
    if (frame == nullptr || mainPage == nullptr || optionsPage == nullptr || mainBitmap == nullptr
        || optionsBitmap == nullptr)
        return;
    if (frame->isChild(mainPage)) {
        frame->removeView(mainPage, false);
        if (optionsBitmap->getHeight() != height)
            setSize(optionsBitmap->getWidth(), optionsBitmap->getHeight());
        frame->addView(optionsPage);
    } else {
        frame->removeView(optionsPage, false);
        if (mainBitmap->getHeight() != height)
            setSize(mainBitmap->getWidth(), mainBitmap->getHeight());
        frame->addView(mainPage);
    }
    setDirty();
}

CModulFrameQx* SynthEditor_c::getFrameEntry(int index) const
{
    return index >= 0 && index < FrameTableSize ? frames[index] : nullptr;
}

void SynthEditor_c::setFrameEntry(int index, CModulFrameQx* entry)
{
    if (index >= 0 && index < FrameTableSize)
        frames[index] = entry;
}

DepMod_c* SynthEditor_c::addDepMod()
{
    return depModCount < DepModCount ? &depMods[depModCount++] : nullptr;
}

void SynthEditor_c::selectMod(CModulFrameQx* container, int* list, int value, bool& changed)
{
    if (container == nullptr || list == nullptr)
        return;
    int length = 0;
    while (length < DepMod_c::MaxSubFrames && list[length] >= 0)
        ++length;
    if (length == 0)
        return;
    CModulFrameQx* chosen = getFrameEntry(list[std::clamp(value, 0, length - 1)]);
    if (chosen == nullptr)
        return;
    bool wasShown = container->isChild(chosen);
    if (wasShown) {
        container->removeView(chosen, false);
    } else {
        for (int k = 0; k < length; ++k) {
            CModulFrameQx* sub = getFrameEntry(list[k]);
            if (sub != nullptr && container->isChild(sub)) {
                container->removeView(sub, false);
                changed = true;
                break;
            }
        }
    }
    if (frame != nullptr && container->isAttached(frame)) {
        container->addView(chosen);
        chosen->setDirty();
        if (!wasShown)
            changed = true;
    }
}

void SynthEditor_c::selectModStatic(int containerIdx, int subFrameIdx)
{
    CModulFrameQx* container = getFrameEntry(containerIdx);
    CModulFrameQx* sub = getFrameEntry(subFrameIdx);
    if (container == nullptr || sub == nullptr)
        return;
    if (container->isChild(sub))
        container->removeView(sub, false);
    if (frame != nullptr && container->isAttached(frame)) {
        container->addView(sub);
        sub->setDirty();
    }
}

void SynthEditor_c::updateDepMod(int editIdx)
{
    if (!opened || synth == nullptr)
        return;
    bool relevant = editIdx == -1;
    for (int i = 0; i < depModCount && !relevant; ++i)
        relevant = depMods[i].isDefined() && depMods[i].getSelector() == editIdx;
    if (!relevant)
        return;
    bool anyChange = false;
    // Showing a sub-frame can attach containers of further selections, so
    // passes repeat until one changes nothing; each pass can only attach
    // what was not yet shown, which bounds the number of passes.
    for (int pass = 0; pass <= depModCount; ++pass) {
        bool changed = false;
        for (int i = 0; i < depModCount; ++i) {
            DepMod_c& d = depMods[i];
            if (!d.isDefined() || d.getSelector() <= 0)
                continue;
            const int value = synth->getParaVal(d.getSelector()) - synth->getParaLowValue(d.getSelector());
            selectMod(getFrameEntry(d.getFrameIdx()), d.getSubFrames(), value, changed);
        }
        if (!changed)
            break;
        anyChange = true;
        updateDepModStatic();
    }
    if (synth->getHost() == Synth::HostFruity)
        refreshAll = anyChange;
}

void SynthEditor_c::noteOn(bool all, NoteC_c note)
{
    (void)all;
    (void)note;
    // No keyboard display is registered in this product.
}

void SynthEditor_c::allNotesOff() { }

bool SynthEditor_c::onKeyDown(VstKeyCode& key)
{
    if (synth != nullptr
        && synth->processGUICmd(Synth::CmdKeyDown, key.character, key.virt | (key.modifier << 8), nullptr))
        return true;
    return AEffGUIEditor::onKeyDown(key);
}

bool SynthEditor_c::onKeyUp(VstKeyCode& key)
{
    if (synth != nullptr
        && synth->processGUICmd(Synth::CmdKeyUp, key.character, key.virt | (key.modifier << 8), nullptr))
        return true;
    return AEffGUIEditor::onKeyUp(key);
}
