#pragma once

#include "editor/CControlListenerQx.h"
#include "editor/CModulFrameQx.h"
#include "editor/DepMod.h"
#include "editor/Edit.h"
#include "editor/SynthParameterAccess.h"
#include "foundation/Lock.h"
#include "framework/EditorLink.h"
#include "framework/Note.h"
#include "platform/vstgui/AEffGUIEditor.h"
#include "platform/vstgui/CBitmap.h"
#include "platform/vstgui/CFontDesc.h"
#include "platform/vstgui/GlyphFace.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class AudioEffect;
class CControlQx;
class ValueQuery_i;
class CStepSeqQx;
class Synth;

namespace VSTGUI {
class CParamDisplay;
class CTextEdit;
class CVuMeter;
} // namespace VSTGUI

// The framework's editor: the window with its main page and options page,
// the three display resolutions, and the bitmaps that every editor of the
// process shares. It listens to every control of the editor and keeps a
// record per edit index (the host parameter entry the control shows): a
// user's change goes from the control to the plug-in object, and entries
// the plug-in object marks dirty are redrawn from their values at the next
// idle pass.
//
// Threads: user-interface thread, except markDirty (and setDirty (int,
// bool)), which any thread may call, the audio thread included. The dirty
// list is guarded by a lock that the marking side only tries: a mark that
// finds it busy, or the list full, turns into a refresh of every control,
// so no mark is lost and no marker waits.
class SynthEditor_c : public AEffGUIEditor, public CControlListenerQx, public EditorLink_i {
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
    static constexpr int DirtyListSize = 64;
    // The longest text a text field hands to the plug-in object, and the
    // longest display text it shows.
    static constexpr int MaxTypedText = 319;
    static constexpr int MaxShownText = 318;

    // How a record's control is used (which control, how its value travels).
    enum RecordKind {
        KindQx = 0,
        KindOnOff = 5,
        KindMenu = 9,
        KindFileList = 10,
        KindVarDisplay = 11,
        KindDepth = 13,
        KindMeter = 16,
        KindTextEdit = 17,
        KindCustomText = 18,
    };
    struct ControlRecord {
        CControlQx* qx = nullptr;
        VSTGUI::CControl* toolkit = nullptr;
        int kind = KindQx;
    };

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
    // The font of a control's text, from the control's height at 100 per
    // cent: the toolkit's face grows by whole steps only, so the text keeps
    // its 100 per cent size at 150 per cent and doubles at 200. A text that
    // fits its control at 100 per cent then fits it at every size, and
    // every control of a kind writes at one size.
    VSTGUI::CFontDesc* textFont(int unscaledHeight);
    // The face the controls' texts are drawn in at the current resolution:
    // the sheet of picture id (at the resolution's id); without one the
    // toolkit's built-in face.
    void loadTextFace(int id);
    // A height of the current resolution at 100 per cent.
    int unscale(int height) const;
    virtual VSTGUI::CRect& scaleRect(int x1, int y1, int x2, int y2);
    virtual void selectMod(CModulFrameQx* container, int* list, int value, bool& changed);
    virtual void selectModStatic(int containerIdx, int subFrameIdx);
    virtual int unhandledRightClick() { return 2; }
    // Ends the press of every control while open, as its mouse-up would:
    // a close does it first.
    virtual void mouseUpAllControls();
    // Draws the frame again at the next idle pass, every control from its
    // value.
    virtual void setDirty();
    // Entry editIdx is redrawn at the next idle pass (now: also at once,
    // when called on the editor's own thread). Any thread.
    virtual void setDirty(int editIdx, bool now);
    virtual void setEditIns() { }
    virtual void noteOn(bool all, NoteC_c note);
    virtual void allNotesOff();
    virtual void switchToOptions();
    virtual void switchResolution(int resolution);
    virtual int getResIdx() { return resIdx; }
    int scale(int value) override;
    void valueChanged(VSTGUI::CControl* control) override;
    void touched(VSTGUI::CControl* control, bool rightButton) override;
    void untouched(VSTGUI::CControl* control) override;
    void tracedMouseOver(CControlQx* control, VSTGUI::CPoint& where) override;
    virtual void handleUserInput(CControlQx* control);
    virtual void handleUserInputGroup(CControlQx* control, int editIdx, float oldValue);
    virtual void handleCustomTextEdit(int editIdx, const Qua::String_c& text);
    // The value-entry dialog of the Windows builds: the value the user
    // typed, or value when the dialog was closed; value unchanged where
    // there is no dialog (Mac OS X).
    virtual float queryValue(float value, bool timeForm);
    virtual void updateEdit(int editIdx, bool withSubFrames);
    virtual void updateAllEdits();
    virtual void setMouseEnabled(int editIdx, bool enable);
    virtual void setFont(int editIdx, VSTGUI::CFontDesc* font);
    virtual void setHoriAlign(int editIdx, VSTGUI::CHoriTxtAlign align);
    void idle() override;

    // ---- Factories: positions and sizes in pixels at 100 % unless told ----
    void createGeneralQxCore(CControlQx* control, const int* editList, int count, CModulFrameQx* frame);
    void createGeneralQx(CControlQx* control, int editIdx, CModulFrameQx* frame);
    void createGeneralVSTGUI(VSTGUI::CControl* control, int editIdx, CModulFrameQx* frame);
    void createSlider(int editIdx, int x, int y, int w, int h, VSTGUI::CBitmap* handle, CModulFrameQx* frame);
    void createOnOff(
        CModulFrameQx* frame, int editIdx, int x, int y, VSTGUI::CBitmap* bitmap, bool transparent);
    void createOnLight(CModulFrameQx* frame, int editIdx, int x, int y, VSTGUI::CBitmap* bitmap, int mode);
    void createVarDisplay(
        CModulFrameQx* frame, int editIdx, int x, int y, int w, int h, VSTGUI::CColor colour);
    virtual void createDepth(CModulFrameQx* frame, int editIdx, int x, int y, int w, int h);
    virtual void createDepthNoScale(CModulFrameQx* frame, int editIdx, int x, int y, int w, int h);
    // w, h in pixels of the current resolution.
    void createMenuS(CModulFrameQx* frame, int editIdx, int x, int y, int w, int h, VSTGUI::CColor colour,
        VSTGUI::CBitmap* bitmap, VSTGUI::CHoriTxtAlign align, bool drawText, bool stripGroupNames,
        bool checkStyle);
    void createMenu(CModulFrameQx* frame, int editIdx, int x, int y, int w, int h, VSTGUI::CColor colour,
        bool drawText, bool stripGroupNames, VSTGUI::CHoriTxtAlign align);
    void createMenuECS(
        CModulFrameQx* frame, int editIdx, int x, int y, VSTGUI::CColor colour, VSTGUI::CBitmap* bitmap);
    void createMenuFileList(CModulFrameQx* frame, int editIdx, int instrument, VSTGUI::CBitmap* bitmap, int x,
        int y, int w, int h, bool banks, const char* emptyText);
    void createTextEdit(CModulFrameQx* frame, int editIdx, int x, int y, int w, int h, VSTGUI::CColor colour,
        int textFace, VSTGUI::CHoriTxtAlign align, bool custom);
    void createVUMeter(CModulFrameQx* frame, int editIdx, int x, int y, VSTGUI::CBitmap* on,
        VSTGUI::CBitmap* off, int leds, long style);
    void createTouchControl(CModulFrameQx* frame, int editIdx, int command, int a, int b, int x, int y, int w,
        int h, bool repeat, VSTGUI::CBitmap* bitmap, int count);
    void createInfo(CModulFrameQx* frame, int editIdx, int x, int y, int w, int h);
    void createWD(CModulFrameQx* frame, int editIdx, int x, int y, VSTGUI::CBitmap* bitmap,
        const float* const* table, int length, VSTGUI::CColor colour, bool normalise);
    // w, h in pixels of the current resolution; settingsKey may be null.
    CControlQx* createFileControlCore(CModulFrameQx* frame, int editIdx, const char* title,
        const char* typeText, const char* extensions, const char* settingsKey, const char* startPath,
        int openMode, VSTGUI::CBitmap* bitmap, int x, int y, int w, int h);
    CControlQx* createFileControlImg(CModulFrameQx* frame, int editIdx, const char* title,
        const char* typeText, const char* extensions, const char* startPath, int openMode, int x, int y,
        VSTGUI::CBitmap* bitmap);

    // ---- EditorLink_i ----
    void markDirty(int local, bool now) override;
    void linkUpdateDepMod(int which) override { updateDepMod(which); }
    // The plug-in object's idle may run on another thread than the
    // editor's: the page and resolution switches then wait for the
    // editor's next idle pass.
    void linkSwitchToOptions() override;
    void linkSwitchResolution(int resolution) override;
    int linkResIdx() override { return getResIdx(); }
    virtual void forgetRec(CModulFrameQx** frame);
    virtual void loadScaleBitmaps() { }
    virtual void setSize(int width, int height);
    virtual void RemoveFrames();
    virtual void recurseRemoveFrames(int frameIdx, int depth);

    VSTGUI::CBitmap* loadBitmap(int id);
    void updateDepMod(int editIdx);

    // ---- Registry ----
    const ControlRecord& getRecord(int editIdx) const;
    int getEditCount() const { return controlCount; }
    // Marks waiting for the next idle pass (a copy, for tests).
    int getDirtyCount();
    bool isRefreshAllPending() const { return refreshAll.load(); }
    ControlHost_i* getControlHost() { return access.get(); }
    const VSTGUI::CColor& getTextColour() const { return textColour; }
    void setTextColour(VSTGUI::CColor colour) { textColour = colour; }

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
    std::atomic<bool> opened { false };
    std::atomic<bool> ready { false };
    int controlCount;
    int frameCount;
    int mainBitmapId;
    int optionsBitmapId;
    int resIdx = 0;
    bool scalable;
    std::atomic<bool> idleBusy { false };
    std::atomic<bool> refreshAll { false };
    bool everOpened = false;
    std::atomic<bool> optionsSwitchPending { false };
    std::atomic<int> resolutionPending { -1 };
    std::unique_ptr<ControlRecord[]> records;
    std::unique_ptr<int32_t[]> editMap;
    Lock_c dirtyLock;
    int32_t dirtyList[DirtyListSize] {};
    int dirtyCount = 0;
    // The thread that opened the editor and runs its idle passes.
    std::atomic<std::thread::id> editorThread {};
    std::unique_ptr<SynthParameterAccess_c> access;
    VSTGUI::CColor textColour { 255, 255, 255, 255 };
    CModulFrameQx* frames[FrameTableSize] {};
    DepMod_c depMods[DepModCount];
    int depModCount = 0;
    VSTGUI::CControl* keyboardDisplays[KeyboardDisplays] {};
    std::unique_ptr<Edit[]> edits;
    VSTGUI::CFontDesc* fonts[FontCount] {};
    VSTGUI::GlyphFace textFace;
    VSTGUI::CRect scaledRect;
    // Asks queryValue for the controls that take a typed value.
    std::unique_ptr<ValueQuery_i> valueDialog;

    static VSTGUI::CBitmap* sBitmapSharedStore[StoreSize];
    static Lock_c* const sSharedLock;
    static std::atomic<int32_t> sEditorInstanceCount;

private:
    int guiResolutionSetting();
    int clampEdit(int editIdx) const;
    int clampTag(long tag) const;
    void registerAt(int editIdx, CControlQx* qx, VSTGUI::CControl* toolkit, int kind);
    void removeSubFrames(CModulFrameQx* holder);
};
