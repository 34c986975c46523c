#pragma once

#include "editor/CControlListenerQx.h"
#include "editor/CModulFrameQx.h"
#include "editor/DepMod.h"
#include "editor/Edit.h"
#include "foundation/Lock.h"
#include "framework/Note.h"
#include "platform/vstgui/AEffGUIEditor.h"
#include "platform/vstgui/CBitmap.h"
#include "platform/vstgui/CFontDesc.h"

#include <atomic>
#include <cstdint>
#include <memory>

class AudioEffect;
class Synth;

// The framework's editor: the window with its main page and options page,
// the three display resolutions, and the bitmaps that every editor of the
// process shares. It listens to every control of the editor.
class SynthEditor_c : public AEffGUIEditor, public CControlListenerQx {
public:
    static constexpr int StoreSize = 601;
    static constexpr int ResolutionIdStep = 200;
    static constexpr int EditCount = 8192;
    static constexpr int DepModCount = 256;
    static constexpr int FrameTableSize = 768;
    static constexpr int FontCount = 49;
    static constexpr int KeyboardDisplays = 3;
    static constexpr int Factor[3] = { 1, 3, 2 };
    static constexpr int Divisor[3] = { 1, 2, 1 };

    // effect: the plug-in object (a Synth); a main bitmap that cannot be
    // loaded leaves the editor unable to open, and a missing options bitmap
    // (when one is asked for) ends the construction early.
    SynthEditor_c(AudioEffect* effect, int controlCount, int frameCount, int mainBitmapId,
        int optionsBitmapId, bool scalable);
    ~SynthEditor_c() override;

    // ---- Host side ----
    bool getRect(ERect** rect) override;
    bool open(void* systemWindow) override;
    void close() override;
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;

    // ---- The editor's own operations ----
    virtual void reInit();
    virtual void unloadBitmaps() { }
    virtual bool openCore(void* systemWindow, bool createFrame);
    virtual void closeCore(bool destroyFrame);
    virtual void updateDepModStatic() { }
    virtual void reconfModAmount() { }
    virtual VSTGUI::CFontDesc* height2FontSize(int height);
    virtual VSTGUI::CRect& scaleRect(int x1, int y1, int x2, int y2);
    virtual void selectMod(CModulFrameQx* container, int* list, int value, bool& changed);
    virtual void selectModStatic(int containerIdx, int subFrameIdx);
    virtual int unhandledRightClick() { return 2; }
    virtual void mouseUpAllControls() { }
    // Draws the frame again at the next idle pass.
    virtual void setDirty();
    virtual void setEditIns() { }
    virtual void noteOn(bool all, NoteC_c note);
    virtual void allNotesOff();
    virtual void switchToOptions();
    virtual void switchResolution(int resolution);
    virtual int getResIdx() { return resIdx; }
    int scale(int value) override;
    void valueChanged(VSTGUI::CControl* control) override { (void)control; }
    virtual void forgetRec(CModulFrameQx** frame);
    virtual void loadScaleBitmaps() { }
    virtual void setSize(int width, int height);
    virtual void RemoveFrames();
    virtual void recurseRemoveFrames(int frameIdx, int depth);

    VSTGUI::CBitmap* loadBitmap(int id);
    void updateDepMod(int editIdx);

    // ---- State ----
    bool isEditorOpen() const { return opened; }
    bool isReady() const { return ready; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    CModulFrameQx* getMainPage() const { return mainPage; }
    CModulFrameQx* getOptionsPage() const { return optionsPage; }
    VSTGUI::CBitmap* getMainBitmap() const { return mainBitmap; }
    VSTGUI::CBitmap* getOptionsBitmap() const { return optionsBitmap; }
    CModulFrameQx* getFrameEntry(int index) const;
    void setFrameEntry(int index, CModulFrameQx* frame);
    DepMod_c* addDepMod();
    int getDepModCount() const { return depModCount; }
    void setIdleBusy(bool busy) { idleBusy = busy; }
    void setResIdx(int resolution) { resIdx = resolution; }

    // The bitmap the shared store holds for an id (after the resolution
    // offset); null when none.
    static VSTGUI::CBitmap* storedBitmap(int id);
    static int getInstanceCount() { return sEditorInstanceCount.load(); }

protected:
    void setOpen(bool state) { opened = state; }

    CModulFrameQx* mainPage = nullptr;
    CModulFrameQx* optionsPage = nullptr;
    VSTGUI::CBitmap* mainBitmap = nullptr;
    VSTGUI::CBitmap* optionsBitmap = nullptr;
    int width = 0;
    int height = 0;
    Synth* synth = nullptr;
    bool opened = false;
    bool ready = false;
    int controlCount;
    int frameCount;
    int mainBitmapId;
    int optionsBitmapId;
    int resIdx = 0;
    bool scalable;
    std::atomic<bool> idleBusy { false };
    bool refreshAll = false;
    CModulFrameQx* frames[FrameTableSize] {};
    DepMod_c depMods[DepModCount];
    int depModCount = 0;
    VSTGUI::CControl* keyboardDisplays[KeyboardDisplays] {};
    std::unique_ptr<Edit[]> edits;
    VSTGUI::CFontDesc* fonts[FontCount] {};
    VSTGUI::CRect scaledRect;

    static VSTGUI::CBitmap* sBitmapSharedStore[StoreSize];
    static Lock_c* const sSharedLock;
    static std::atomic<int32_t> sEditorInstanceCount;

private:
    int guiResolutionSetting();
    void removeSubFrames(CModulFrameQx* holder);
};
