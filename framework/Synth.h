#pragma once

#include "foundation/Disk.h"
#include "foundation/FileDialog.h"
#include "foundation/FileList.h"
#include "foundation/Lock.h"
#include "foundation/Path.h"
#include "foundation/PersonWait.h"
#include "foundation/Timer.h"
#include "framework/AudioBufferList.h"
#include "framework/AudioMessages.h"
#include "framework/CacheReason.h"
#include "framework/ChunkHandouts.h"
#include "framework/CmdBuffer.h"
#include "framework/Compress.h"
#include "framework/ECS2.h"
#include "framework/EPAS.h"
#include "framework/GuiCommands.h"
#include "framework/HoldData.h"
#include "framework/InstrumentHost.h"
#include "framework/LearnHost.h"
#include "framework/ModuleManager.h"
#include "framework/ModuleRecords.h"
#include "framework/NRPN.h"
#include "framework/NoteFreqTable.h"
#include "framework/NoteTableHost.h"
#include "framework/OutputConfig.h"
#include "framework/ParaType.h"
#include "framework/PartHost.h"
#include "framework/PatchBay.h"
#include "framework/PendingWrites.h"
#include "framework/PolyNoteTable.h"
#include "framework/RegMod.h"
#include "framework/SynGlo.h"
#include "framework/SynGloIns.h"
#include "framework/SynthReactionHost.h"
#include "framework/SynthReactions.h"
#include "framework/SysGlo.h"
#include "framework/Tempo.h"
#include "framework/ToneHost.h"
#include "framework/UndoHandler.h"
#include "platform/vst2/AudioEffectX.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Instrument_c;
class MemC_c;
class ParaSet_c;
class Parameter_c;
class Part_c;
class PartGroup_c;
class EditorLink_i;
class PSUData_i;
class Tone_c;

// The framework's plug-in object. A product derives from it, passes its
// sizes and texts to the constructor and overrides the virtual operations it
// shapes; an override calls Synth's version first where both do work.
//
// The instrument, voice and FX tables hold PartGroup_c pointers: every
// instrument, voice and FX object is a part group, and the lifecycle reaches
// them through that base. The product owns the objects; the tables are
// allocated by open and freed by closeShutdown.
//
// Threads: hosts call from several threads at once (the window thread, a
// worker that saves the project, an automation thread) besides the audio
// thread. The host calls that read or change the program state (chunks,
// program names and loads, the rate, the block size, the switch, the
// editor's calls, idle) and the parameter writes that do not come on the
// audio thread run one at a time, under one exclusion (hostLock, see
// dispatcher); the idle timer's work only tries it and waits for its next
// tick when it is busy. The audio thread never takes it: the render only
// tries its locks, and a block that comes while a host call replaces what
// it reads (the rate, the block size, a bank) is silence. Each host entry
// counts itself in hostCallCounter while it runs.
class Synth : public AudioEffectX,
              public PartHost_i,
              public SynthReactionHost_i,
              public FileDialogOwner_i,
              public NoteTableHost_i,
              public LearnHost_i,
              public InstrumentHost_i,
              public ToneHost_i,
              public ModuleRecords_i {
public:
    static constexpr int RegModMax = 1024;
    static constexpr int MaxInstruments = 440;
    static constexpr int HostTextSize = kHostTextSize;
    static constexpr int IdlePeriod = 25; // ms
    static constexpr int LinksPerEntry = 16;
    static constexpr int16_t EmptyLink = -9999;
    static constexpr float DefaultSampleRate = 44100.0f;
    static constexpr float LowestKnownRate = 1000.0f; // rates up to this one are not taken
    static constexpr int ResumePoll = 15; // ms between looks for the end of a block
    static constexpr int QuickLooks = 2; // ms of looks without a pause first

    // Host ids; the behaviours that depend on them live with the calls they change.
    enum Host_t {
        HostCubase = 0,
        HostProTools = 1,
        HostLogic = 2,
        HostOrion = 4,
        HostLive = 5,
        HostFruity = 6,
        HostMakingWaves = 8,
        HostMultitrackStudio = 9,
        HostSingerSongWriter = 10,
        HostCakewalk = 11,
        HostSamplitude = 12,
        HostTracktion = 13,
        HostGarageBand = 14,
        HostReaper = 15,
        HostReceptor = 16,
        HostChainer = 17,
        HostFXTeleport = 18,
        HostKore = 19,
        HostOther = 20,
    };

    // What a product's plug-in object is made of, named where the product
    // builds it. A shape out of range leaves the object unusable
    // (getFlagInitialized stays false).
    struct Shape {
        int instrumentMemories = 1; // program memories of the instruments
        int fxMemories = 0; // program memories of the effect objects
        int programs = 1; // per memory
        int tableEntries = 0; // of the host parameter table
        int visibleEntries = 0; // of the table's entries, those the host sees
        // Host parameters per instrument when there are several: the host
        // addresses entry e of instrument i as i x stride + e.
        int stride = 128;
        int instruments = 1;
        int voices = 0;
        int fxObjects = 0;
        int stereoOuts = 1;
        int monoOuts = 0;
        int inputs = 2;
        const char* product = "";
        const char* uniqueIds = ""; // four characters per unique id
        const char* version = "";
        bool exportParameters = true; // the host sees parameters at all
        bool isSynth = false; // the host is told it is an instrument
        bool startupProgram = false; // the startup program is loaded at open
    };

    Synth(audioMasterCallback audioMaster, const Shape& shape);
    ~Synth() override;

    // ---- Lifecycle (Synth.cpp) ----
    // The host's calls that touch the program state, or the editor, run
    // under the host exclusion; the rest go straight through.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    static bool isSerialisedCall(VstInt32 opcode);
    void open() override;
    void close() override;
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 n) override;
    virtual void closeShutdown();
    virtual bool getFlagInitialized();
    virtual void checkSetFlagReady();
    virtual void logLine(const char* /*a*/, const char* /*b*/) { }
    virtual void reset();
    virtual void resetPara();
    virtual void tweakParameter(int from, int to);
    virtual void tweakParameterFxs(int from, int to);
    virtual void makeSure(int from, int to);
    virtual void makeSureFxs(int from, int to);
    virtual void makeSure(int /*instrument*/) { }
    virtual void makeSureFxs(int /*fx*/) { }
    virtual void setSyncStepUp() { }
    virtual void initProcess() { }
    // Every product supplies its own (it may be empty).
    virtual void initECS() = 0;
    virtual int getMaxHostBlockSize() { return maxHostBlockSize; }
    // After a parameter write of part (the framework's reactions first).
    virtual void postprocessParaChange(int set, Part_c* part, int column);

    // ---- Module registry (Synth.cpp) ----
    // Adds a record of count slots holding part in the first; binds it at
    // once when count is 1. Nothing (index untouched) for a null part, a
    // count below 1 or a full registry.
    virtual void registerFirstModul(
        int* index, Part_c* part, int order, int count, t_RMG group, tSaveMode saveMode);
    // Adds a record of count parts laid out stride bytes apart from first and
    // binds it.
    virtual void registerModul(int* index, Part_c* first, int stride, int order, int count, t_RMG group);
    virtual void initRegModParts(int index);
    virtual t_RMG getRegModGroup(ParaSet_c* set);
    // Iterates over the parts of part's record that belong to instrument.
    virtual bool getAssociatedPart(
        bool* first, int instrument, Part_c* part, Part_c** out, int* record, int* next);
    virtual bool getAssociatedPart(
        bool* first, int instrument, int entry, Part_c** out, int* record, int* next);
    int getRegModCount() const { return regModCount; }
    const RegMod_t* getRegMod(int index) const;

    // ---- Host identity and plug-in identity (Synth.cpp) ----
    // Who the host is, from its answers (see askWhatTheOpenAsks).
    virtual void detectHost();
    virtual int getHost() { return hostId; }
    VstInt32 canDo(char* text) override;
    VstIntPtr vendorSpecific(VstInt32 a, VstIntPtr b, void* p, float f) override;
    bool getProductString(char* text) override;
    bool getEffectName(char* text) override;
    bool getVendorString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstPlugCategory getPlugCategory() override { return kPlugCategSynth; }
    VstInt32 getNumMidiInputChannels() override { return 16; }
    virtual void updateHostDisplay();
    // The host id for a product and vendor text; a SingerSongWriter version
    // in the product text is written to *vendorVersion.
    static int hostIdFor(const char* product, const char* vendor, int* vendorVersion);
    // A version text read as digits: "1.0.3" gives 1030; 0 without a non-zero digit.
    static int versionNumber(const char* text);

    // ---- PartHost_i (Synth.cpp; updateEditor: SynthParams.cpp; setRoute: SynthBuffers.cpp) ----
    void cachePara(CacheReason_t reason, int instrument, Part_c* part, int param) override;
    void updateEditor(Part_c* part, int column, int set, bool now, bool withLinks) override;
    void setRoute(Part_c* part, int idx) override;
    const SongTempo_c& getTempo() const override { return hostTransport.tempo(); }

    // ---- SynthReactionHost_i ----
    // Each body lives with its topic's file below (Synth.cpp, SynthAudio.cpp,
    // SynthBuffers.cpp, SynthMidi.cpp, SynthParams.cpp, SynthPrograms.cpp).
    bool isOpened() override { return opened; }
    bool isStarting() override { return openingCounter > 0; }
    bool inHostOrEditorCall() override { return hostCallCounter.load() > 0; }
    bool audioBlockRan() override;
    int getInstrumentCount() override { return numIns; }
    int getStereoOutCount() override { return numStereoOuts; }
    int getMonoOutCount() override { return numMonoOuts; }
    bool hasEditor() override { return editorLink.load() != nullptr; }
    int getEditorResIdx() override;
    bool queueCommand(CmdRing_t ring, char cmd, int a, int b, bool removeEqual) override;
    void setFlagAccChVol(int instrument, bool on) override;
    void setResolutionCountdown(int ticks) override;
    void setEditIns(int instrument) override;
    void consistentMuteSolo(int instrument, bool solo, int from, int to, bool quiet) override;
    void setOutIdx(int instrument, int v) override;
    void setReportedProgram(int program) override;
    bool exportPatch(int instrument, const Tool::Disk::Path_c& path) override;
    bool importPatch(int instrument, const Tool::Disk::Path_c& path) override;
    void tellUser(const char* title, const char* text) override;
    int getHostParaCount() override;
    bool hasHostParaReaction(int index) override;
    void runHostParaReaction(int index) override;

    // ---- FileDialogOwner_i (inline) ----
    Tool::Disk::Path_c getLibPath() override { return sysGlo.getLibPath(); }

    // ---- State for the other parts of the framework (Synth.cpp) ----
    virtual int getEditIns() { return editIns; }
    float getSynthSampleRate() const { return sRate; }
    float getSamplePeriod() const { return sPeriod; }
    bool isReady() const { return ready.load(); }
    bool isLoading() const { return loading.load(); }
    bool isSampleRateKnown() const { return sampleRateKnown; }
    bool isStateLoaded() const { return stateLoaded.load(); }
    int getOpeningCounter() const { return openingCounter; }
    int getHostCallCounter() const { return hostCallCounter.load(); }
    int getHostVendorVersionKept() const { return hostVendorVersion; }
    bool isIdleTimerRunning() const { return idleTimer.isRunning(); }
    PartGroup_c* getInstrument(int i) const;
    PartGroup_c* getVoice(int i) const;
    PartGroup_c* getFx(int i) const;
    SysGlo_c* getSysGlo() override { return &sysGlo; }
    SynGlo_c* getSynGlo() { return &synGlo; }
    SynGloIns_c* getSynGloIns() override { return &synGloIns; }
    NoteFreqTable_c* getNoteFreqTable() { return &noteFreqTable; }
    const char* getProductName() const { return productName; }
    const char* getUniqueIds() const { return uniqueIds; }

    // ---- Audio buffers, routing and outputs (SynthBuffers.cpp; prepareInput: SynthAudio.cpp) ----
    virtual void initAudioCopyBuffers();
    virtual void initOutputConfiguration(int stereoOuts, int monoOuts, int inputs);
    // Asks the host which outputs are connected: user-interface side only
    // (resume, idle). Blocks that find the outputs not validated ask for it
    // through serviceOutputValidation.
    virtual void validateOutputs();
    // Runs a validation that a block asked for (nothing when none did); for
    // the idle routine.
    void serviceOutputValidation();
    virtual void registerBuffer(int record, InBuffer2_c* buffer, bool alt, int part);
    virtual void registerRoute(const char* name, int record, InBuffer2_c* first, InBuffer2_c* second,
        Part_c* part, int param, int value);
    virtual void clearOut(float** outputs, int frames);
    virtual void makeOptOut(float** outputs);
    virtual void prepareInput(float** inputs, int frames);
    virtual void setInsOutIdx(int instrument);
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    // Under the host exclusion, the host's answer from before it was taken
    // (askOutputPins); the host is asked only where it has not answered yet.
    bool isOutputConnected(VstInt32 index) override;
    // The product points its output buffer at the current output arrays.
    virtual void updateOutBuf() { }
    int getRecordPartCount(int record) override;
    Part_c* getRecordPart(int record, int i) override;
    AudioPatchBay_c* getPatchBay() { return &patchBay; }
    AudioBufferList_c* getBufferList() { return &bufferList; }
    OutputConfig_c* getOutputConfig() { return &outputConfig; }

    // ---- Audio block, command rings and idle (SynthAudio.cpp) ----
    // A block longer than the host announced (setBlockSize) is worked
    // through in slices of the announced size, each a block of its own with
    // the host's arrays moved along: the input copies hold every slice. A
    // block that comes while a host call replaces what the render reads (a
    // host that changes the rate or the block size and goes on calling, a
    // bank load, a resume) is silence.
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    // As processReplacing, but adds to what the outputs hold (nothing while
    // a host call replaces what the render reads).
    void process(float** inputs, float** outputs, VstInt32 frames) override;
    // The longest slice of a host block: the announced block size, at most
    // what the input copies hold.
    int getSliceFrames();
    bool hostBlockContinues() override { return sliceContinues; }
    int hostBlockFramesLeft() override { return sliceLeft; }
    // The block's work; the audio thread only.
    virtual void processAll(int frames);
    virtual void getHostTempoInfo();
    virtual void notifyBPMChange();
    // The block's tempo notification, kept for a later block while a load
    // holds an instrument's or FX's program lock; `playing`: the song plays
    // on through the new tempo (PlaybackFollowSong).
    void notifyBPMChangeUnlessLoading(bool playing = false);
    // Runs `work` holding every instrument's and FX's program lock, when
    // all of them can be had at once (only tried, as the render does);
    // whether it ran.
    template <typename Work> bool underProgramLocks(Work work);
    // The modulators were just placed at the block's song position (a
    // start, a load): their own count of the song goes on from there.
    void songPlaced() { songPlacedAnew.store(true); }
    // Transport hooks, run from the block when the host starts or stops.
    virtual void PlaybackStarted() { }
    virtual void PlaybackStopped() { }
    // Run from the block, after the parts have heard of it, when the song
    // moves under the running modulators: its tempo changes while it plays
    // on, or the host corrects its clock; every instrument's and FX's
    // program lock is held.
    virtual void PlaybackFollowSong() { }
    // The transport position in the bar (see Tempo.h); true while playing.
    bool getPosInBar(int* barFrames, int* posFrames, int* numerator, int* denominator, int* bar) override;
    // Commands to the audio thread and to the idle side; false when dropped.
    // A dropped 'P' gives back its text (p: from malloc, or a slot of a
    // message of the audio thread), which the idle side gives back once shown.
    bool holdCmdtoRT(int command, int a, int b, void* p, void* q, tHD_RemoveDouble mode);
    bool holdCmdtoGUI(int command, int a, int b, void* p, void* q, tHD_RemoveDouble mode);
    bool disposeIfDropped(bool written, int command, void* p);
    void disposeMessage(void* text);
    // A meter reading for parameter b of part p in set a (command 28): the
    // value goes in the command, as the audio thread keeps writing its own.
    bool holdMeterToGUI(int a, int b, Part_c* p, float value, tHD_RemoveDouble mode);
    virtual void processRTCmd(HoldData_c cmd);
    virtual void processGuiHoldBufferCmd(HoldData_c cmd);
    // The editor's numbered commands that the framework runs itself.
    using enum GuiCommand_t;
    // The editor's numbered commands; true when the command is known.
    virtual bool processGUICmd(int command, int a, int b, void* p);
    // The arrow keys step through the preset files; true when the key was
    // taken.
    virtual bool handleKey(int key);
    // A message to the user: shown at once, or, raised on the audio thread,
    // shown by the idle side (as a 'P' command), so that the audio thread
    // never waits for a person.
    virtual void tellUserSafe(const char* title, const char* text);
    // Drains the idle side's ring; a call inside another returns at once.
    virtual void SynthIdle();
    VstInt32 fxIdle() override;
    CmdBuffer_c* getRTCmdBuffer() { return &rtCmdBuffer; }
    CmdBuffer_c* getGUICmdBuffer() { return &guiCmdBuffer; }
    uint32_t getFramesProcessed() const { return framesProcessed.load(); }

    // ---- Host and editor parameter access, undo (SynthParams.cpp) ----
    // The host addresses entry `local` of instrument i as h = i x stride +
    // local; the editor, MIDI learning and the product address entries by
    // local index alone. Writes and reads are ignored (read 0) before open.
    // A write on the host's audio thread (inside a block, or between blocks
    // on the thread that ran the last one) never waits: when it finds the
    // parameter lock busy it is kept, and the next block makes it.
    void setParameter(VstInt32 h, float v) override;
    float getParameter(VstInt32 h) override;
    // Texts for the host; never longer than the host's buffer holds.
    void getParameterName(VstInt32 h, char* text) override;
    void getParameterLabel(VstInt32 h, char* text) override;
    void getParameterDisplay(VstInt32 h, char* text) override;
    bool beginEdit(VstInt32 h) override;
    bool endEdit(VstInt32 h) override;
    // The editor's write of entry local (not a host index).
    void setParameterAutomated(VstInt32 local, float v) override;
    virtual void setParameterIntern(int h, float v, bool recordUndo);
    // The write itself, under the instrument's parameter lock.
    virtual void setParameterCore(int local, Part_c* part, int instrument, int parameter, float v, bool now);
    virtual void stepParameterAutomated(int local, int steps);
    virtual float getParameterQx(int local) { return getParameterCore(local, false); }
    virtual float getParameterCore(int h, bool hostView);
    // The entry's part, parameter and instrument (code -1: the edit
    // instrument); null, -1, -1 for an unset entry. Before open the outputs
    // keep what they hold.
    virtual void getPartParaIdx(int local, Part_c** part, int* parameter, int* instrument);
    virtual void getECSPartParaIdx(int local, Part_c** part, int* parameter, int* instrument)
    {
        getPartParaIdx(local, part, parameter, instrument);
    }
    // Typed reads of an entry; 0 (null, 0.0) when it resolves to nothing.
    Parameter_c* getParaPtr(int local);
    int getParaVal(int local);
    float getParaFl(int h);
    ParaType_t getParaType(int local);
    const char* getParaEnuValPtr(int local);
    int getParaPrecision(int local);
    float getParaDef(int local);
    int getParaHighValue(int local);
    int getParaLowValue(int local);
    // Text parameters.
    void getParaString(int local, Qua::String_c* out);
    void getParaPath(int local, Tool::Disk::Path_c* out);
    void setParaString(int local, const Qua::String_c& text);
    void setParaPath(int local, const Tool::Disk::Path_c& path);
    virtual void setStringParaPost(int local, Part_c* part, int parameter, int instrument);
    void getParaDispStr(int h, Qua::String_c& text);
    bool isParameterReadOnly(int local);
    int getGroupType(int local);
    // The editor's automation gestures.
    virtual void touchedControl(int local, bool touched = true);
    virtual void untouchedControl(int local);
    // The group edit of a right-button change of entry local (data: the
    // change, or null to restore defaults); the framework has none.
    virtual void ProductSpecificUpdate(int local, PSUData_i* data)
    {
        (void)local;
        (void)data;
    }
    // The editor registers itself while it lives (null: none).
    void setEditorLink(EditorLink_i* link) { editorLink.store(link); }
    EditorLink_i* getEditorLink() const { return editorLink.load(); }
    // The bank-folder and program-file lists of an instrument; null outside.
    FileList_c* getBankList(int instrument) const;
    FileList_c* getPresetList(int instrument) const;
    // Counts an editor call into this object for as long as it lives.
    class HostCall {
    public:
        explicit HostCall(Synth* s)
            : synth(s)
        {
            synth->hostCallCounter.fetch_add(1);
        }
        ~HostCall() { synth->hostCallCounter.fetch_sub(1); }
        HostCall(const HostCall&) = delete;
        HostCall& operator=(const HostCall&) = delete;

    private:
        Synth* synth;
    };
    // The host exclusion, held for its lifetime: waited for (a host call),
    // or only tried (the idle timer). On Windows a wait gives up after 5 s;
    // a caller that does not hold it gives up its work. The host hears of
    // what changed meanwhile once the outermost one is given back (see
    // holdBackHostCall), and a person's pop-up menu or file chooser lets
    // it go while it is open (PersonWait_c).
    class HostExclusion {
    public:
        HostExclusion(Synth* s, bool wait)
            : synth(s)
            , held(s->takeExclusion(wait))
        {
        }
        ~HostExclusion()
        {
            if (held)
                synth->giveExclusionBack();
        }
        HostExclusion(const HostExclusion&) = delete;
        HostExclusion& operator=(const HostExclusion&) = delete;
        bool isHeld() const { return held; }

    private:
        Synth* synth;
        bool held;
    };
    // Whether the calling thread holds the host exclusion.
    bool holdsHostExclusion() const { return exclusionOwner.load() == std::this_thread::get_id(); }
    // Keeps the audio thread out while a host call replaces what the render
    // reads: raises "loading" and waits until no block or event intake
    // runs, and holds every instrument's program and parameter locks, so
    // that the audio thread's writes and resynchronisations between blocks
    // wait for a later block too. Blocks that come meanwhile are silence.
    // Never on the audio thread.
    class AudioPause {
    public:
        explicit AudioPause(Synth* s);
        ~AudioPause();
        AudioPause(const AudioPause&) = delete;
        AudioPause& operator=(const AudioPause&) = delete;

    private:
        Synth* synth;
        bool wasLoading;
        std::vector<Instrument_c*> held; // their program and parameter locks
    };
    // The audio thread's hold on the object for a host block, announced
    // before "loading" is looked at: a host call that raised it (see
    // keepAudioOut) waits for the hold's end, or the block sees it and
    // renders nothing.
    class AudioEntry {
    public:
        explicit AudioEntry(Synth* s)
            : synth(s)
        {
            synth->audioEntryCounter.fetch_add(1);
            admitted = !synth->loading.load();
        }
        ~AudioEntry() { synth->audioEntryCounter.fetch_sub(1); }
        AudioEntry(const AudioEntry&) = delete;
        AudioEntry& operator=(const AudioEntry&) = delete;
        bool isAdmitted() const { return admitted; }

    private:
        Synth* synth;
        bool admitted = false;
    };
    // Held over a whole open, the product's included: the idle timer, which
    // Synth::open starts, leaves the object alone until the product has
    // filled its tables and made its instruments.
    class OpenScope {
    public:
        explicit OpenScope(Synth* s)
            : synth(s)
        {
            synth->openNesting.fetch_add(1);
        }
        ~OpenScope() { synth->openNesting.fetch_sub(1); }
        OpenScope(const OpenScope&) = delete;
        OpenScope& operator=(const OpenScope&) = delete;

    private:
        Synth* synth;
    };
    // Links between entries whose controls refresh together.
    void storeInEPASAdd(int a, int b);
    void storeInEPASAdd(Part_c* part, int instrument, int parameter, int local);
    void storeInEPASAddMut(int a, int b);
    void storeInEPASAddMut3(int a, int b, int c);
    void storeInEPASAddMutX(const int* list);
    // Editor refreshes: one entry (and its links), every control, or a step
    // sequencer's active-step entry.
    virtual void updateEditor(int local, bool now, bool withLinks);
    virtual void updateEditor();
    virtual void updateActiveStep(int sequencer, int step);
    // The editor's side of a refresh: its dirty list (local -1: every
    // control), its edit instrument and its modulation display. They reach
    // the editor once there is one.
    virtual void editorSetDirty(int local, bool now);
    virtual void editorSetEditIns(int instrument);
    virtual void editorUpdateDepMod(int which);
    PartGroup_c* getInstPtr(int instrument) const;
    // The global value display.
    void defineGlobalDisplay(int entry, int first, int end, int mode, int format);
    virtual void setGlobalDisplayTo(int local);
    virtual bool setGlobalDisplayTo(int display, int local);
    // setGlobalDisplayTo under the display lock.
    void showOnGlobalDisplay(int local);
    virtual bool gloDispSingle(int display, int local);
    virtual bool gloDispMulti(int display, int local);
    // Idle: counts the display down and clears it at 0.
    virtual void clearGlobalDisplay();
    int getGlobalDisplayCountdown() const { return displayCountdown; }
    int getLastTouched() const { return lastTouched; }
    // Mute and solo of an instrument (group: of a group, which this
    // framework does not have).
    virtual void setItemMute(int item, bool group, int v);
    virtual void setItemSolo(int item, bool group, int v);
    virtual int getItemMute(int item, bool group);
    virtual int getItemSolo(int item, bool group);
    virtual void setGrpMute(int /*group*/, int /*v*/) { }
    virtual void setGrpSolo(int /*group*/, int /*v*/) { }
    virtual int getGrpMute(int /*group*/) { return 0; }
    virtual int getGrpSolo(int /*group*/) { return 0; }
    // For the effect-slot group (1) instead of postprocessParaChange; the
    // product adds its reactions.
    virtual void postprocessParaChangeFxs(int /*set*/, Part_c* /*part*/, int /*column*/) { }
    EPASTable_c* getEPASTable() { return epasTab; }
    UndoHandler_c* getUndoHandler() { return &undoHandler; }

    // ---- Instrument and note rendering (SynthInstrument.cpp) ----
    // The instrument reaches the plug-in object through InstrumentHost_i;
    // getSysGlo and getSynGloIns (State) serve it too.
    void showActivity(int instrument) override;
    bool holdCmdtoGUI(int command, int a, int b) override;
    double getRecBpm() override;
    int getLastTriggered() override;
    int getFirstActiveNote(int instrument, int* note) override;
    int getNextActiveNote(int instrument, int* note) override;
    int findPolyNoteEntry(int instrument, int note, int channel) override;
    int getNoteState(int entry) override;
    int getVoiceCount() override { return numVoices; }
    InstrumentVoice_i* getToneVoice(int voice) override;
    Tone_c* getTone(int voice) override;
    void prepCycleBuffers(int n, bool perVoice) override;
    float** getInputReadPos(int channel) override;
    void incOffs(InBuffer2_c* buffer, int n) override;
    void resetOffs(InBuffer2_c* buffer) override;
    float* getModValues(int source) override;
    // ToneHost_i: what the voices read.
    ToneSource_i* getToneInstrument(int idx) override;
    int getSysGloVal(int set, int column) override;
    int getSynGloInsVal(int set, int column) override;
    float getPitchBendFactor() override { return 1.0f; }
    // The instrument in slot i as the renderer and the voices reach it;
    // null when the slot is empty or holds another kind of part group.
    Instrument_c* getInstrumentObject(int i) const;
    // What renders under a program lock: the instruments 0..numIns-1, then
    // the FX objects; null as above.
    Instrument_c* getRenderObject(int i) const;

    // ---- Note table and MIDI intake (SynthMidi.cpp) ----
    // The host's events for the coming block go to the instruments that
    // listen on their channel; 1 always.
    VstInt32 processEvents(VstEvents* events) override;
    VstInt32 getNumMidiOutputChannels() override { return 16; }
    // One host message: system messages to instrument 0, channel messages to
    // every instrument on their channel. Malformed messages are dropped.
    virtual void rememberEvent(int delta, unsigned char* bytes);
    virtual bool InsOnCh(int channel, int instrument);
    // Channel, key range and velocity range of the instrument.
    bool InstrumentWants(int instrument, NoteC_c note) override;
    virtual int getKeyboardIdx(NoteC_c note) { return note.channel; }
    // The voice the note sounds on, or -1.
    int noteOn(int instrument, NoteC_c note, NoteC_c unfolded) override;
    void noteOff(int instrument, NoteC_c note) override;
    void DrumNoteOn(int instrument, NoteC_c note, NoteC_c unfolded) override;
    virtual void prepProc(int instrument, int voice, bool reused, NoteC_c unfolded);
    // 16: every instrument.
    void AllNotesOff(int instrument) override;
    void hardNoteOff(int instrument) override;
    void quickFadeOutVoice(int voice) override;
    virtual void quickFadeOutIns(int instrument);
    void finishVoice(int voice) override { finishVoiceCore(voice, false); }
    void semifinishVoice(int voice) override;
    virtual void finishVoiceCore(int voice, bool keep);
    virtual void MidiReset();
    void processMidiFx(unsigned char* bytes) override;
    // A note the editor plays; the note is pulled into range and written back.
    virtual void holdProcNoteOn(int instrument, NoteC_c* note, bool viaQueue);
    virtual void triggerNote(int instrument, Note_c note);
    virtual int getOverlapNoteLo(int instrument, int value);
    virtual int getOverlapNoteHi(int instrument, int value);
    virtual int getOverlapVeloLo(int instrument, int value);
    virtual int getOverlapVeloHi(int instrument, int value);
    virtual void mapGM() { }
    virtual void setSF2Mod(int, int*) { }
    virtual bool InsIsGrpMuted(int /*instrument*/) { return false; }
    int getMilliseconds() override;
    PolyNoteTable_c* getPolyNoteTable() { return &polyNoteTable; }
    NRPN_c* getNRPN() { return &nrpn; }
    // The instrument and voice as the note calls reach them; null when
    // missing or not of that kind.
    MidiInstrument_i* getMidiInstrument(int instrument) const;
    NoteVoice_i* getNoteVoice(int voice) const;

    // ---- MIDI learn (SynthLearn.cpp) ----
    // Every controller message of instrument 0 but 0, 32 and 123..127.
    void processMidiCC(unsigned char* bytes) override;
    virtual void CCsetParameter(int channel, int cc, int value);
    // A learned write, on the audio thread: no 'Y', no host notification.
    virtual void CCsetParameterCore(
        int entry, Part_c* part, int instrument, int parameter, float v, bool negative);
    // From the 'Y' command on the audio thread: every learned controller, or
    // those of one entry.
    virtual void sendParameterCC();
    virtual bool isInvMIDICC(int /*cc*/) { return false; }
    virtual void sendParameterCC(int instrument, int entry);
    // One controller change to the host while it is sent at all.
    virtual void sendParameterCCCore(int channel, int controller, int value);
    // True when a learned write of the parameter must wait for the idle side
    // (command 'W'): its reactions ask the user, open files or write the
    // settings store.
    virtual bool learnedWriteNeedsIdleSide(Part_c* part, int parameter);
    ECS2_c* getECS2() { return &ecs2; }
    // The program and bank steps of the learnable NRPNs.
    static constexpr int NRPNPreviousProgram = 1024;
    static constexpr int NRPNNextProgram = 1025;
    static constexpr int NRPNPreviousBank = 1026;
    static constexpr int NRPNNextBank = 1027;
    // LearnHost_i.
    int learnInstrumentCount() override { return numIns; }
    bool learnExcluded(int entry) override;
    int learnMilliseconds() override;
    bool learnResolve(int entry, Part_c** part, int* parameter, int* instrument) override;
    float learnValue(int entry) override;
    void learnWrite(int entry, Part_c* part, int instrument, int parameter, float v, bool negative) override;
    bool learnSends() override;
    void learnSend(int channel, int controller, int value) override;
    bool learnAskUser(const char* title, const char* question) override;
    void learnFileIO(Part_c* part, int instrument, int mode, const char* kind) override;

    // ---- Program memories and host chunks (SynthChunks.cpp) ----
    static constexpr int ChunkBufferBytes = 4000000;
    static constexpr int SetChunkHoldOff = 1000; // ms in which host program changes are held back
    // The host's chunks: the preset chunk of the edit instrument, or the
    // bank of every memory with the global, module and tuning blocks. The
    // data are the calling thread's own copy, valid until the same thread
    // asks again.
    VstInt32 getChunk(void** data, bool isPreset) override;
    // A bank is checked whole before anything of it is applied; a refused
    // bank leaves the state as it was and gives 0.
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override;
    // Memory rebuilt from the parameters and handed out: its size, 0 when it
    // does not exist, -1 for a memory beyond the table, -2 for null data.
    virtual int getChunkPreset(int memory, void** data);
    virtual int getChunkPresetFxs(int fx, void** data);
    // size on success; -1 for no data, 0 for no such instrument (FX object)
    // or a chunk refused whole.
    virtual int setChunkPreset(int instrument, void* data, int size, const Tool::Disk::Path_c& path);
    virtual int setChunkPresetFxs(int fx, void* data, int size);
    virtual int setChunkPresetUni(
        int memory, MemC_c** table, t_RMG group, void* data, int size, const Tool::Disk::Path_c& path);
    // The bank writer: bytes in the chunk buffer, 0 when a set is missing or
    // the bank would reach ChunkBufferBytes.
    virtual int getBlockChunk(void** data, int insFrom, int insTo, int fxFrom, int fxTo, bool global,
        bool globalModules, bool tuning);
    // The bank reader: size, or 0 when the bank was refused (nothing applied).
    virtual int setChunkBank(void* data, int size, int insOffset, int fxOffset, bool onlyFirst);
    virtual void setPrgFromPara(int memory);
    virtual void setPrgFromParaFxs(int memory);
    virtual void setPrgFromParaUni(int memory, MemC_c** table, t_RMG group);
    virtual void setParaFromPrg(int memory);
    virtual void setParaFromPrgFxs(int fx);
    virtual void setParaFromPrgUni(int memory, MemC_c** table, t_RMG group);
    virtual void handlePrgChanged(int instrument);
    virtual void handlePrgChangedFxs(int fx);
    virtual void handlePrgChangedUni(int row, t_RMG group);
    virtual void initPresetUni(int memory, MemC_c** table, t_RMG group);
    // Product hooks for blocks of program memories.
    virtual bool shouldWeIgnore(int /*id*/, int /*order*/) { return false; }
    virtual int getCompatibleChunkId(int id) { return id; }
    // 0 or more when the product read the block itself.
    virtual int couldWeMap(int /*id*/, int /*order*/, void* /*data*/, int /*size*/, int /*memory*/)
    {
        return -1;
    }
    virtual bool needToSave(int /*memory*/) { return true; }
    MemC_c* getPrgMem(int memory) const;
    MemC_c* getFxMem(int fx) const;
    uint32_t getLastSetChunkTime() const { return lastSetChunkTime; }
    bool getRefreshAfterLoad() const { return refreshAfterLoad; }
    void setRefreshAfterLoad(bool on) { refreshAfterLoad = on; }
    // Whether registry record belongs in the program memories of group.
    bool isProgramRecord(int record, t_RMG group) const;
    // The registry record that reads a bank's global or module block, or -1.
    int bankRecordFor(int id, int order) const;
    // The registry record of group that reads a program memory's block, or -1.
    int programRecordFor(int id, int order, t_RMG group);
    // Whether loading a program memory would read anything: its first block
    // that is not ignored is read by a record of group.
    bool programReadable(const void* data, int size, t_RMG group);
    // Whether every block of a bank can be read; with tell, an unknown block
    // is shown to the user.
    bool checkBank(void* data, int size, int insOffset, int fxOffset, bool onlyFirst, bool tell);

    // ---- Preset files, module files and program changes (SynthPrograms.cpp) ----
    // Host program i is preset file i of the edit instrument's bank folder.
    static constexpr int FruityOpenHoldOff = 1500; // ms after opening
    static constexpr int HostProgramNameBytes = 24; // what every host's name buffer holds
    static bool ChunkIdValid(const char* idList, int32_t word);
    void setProgram(VstInt32 program) override;
    // The program last made current; the host asks from any thread while
    // the idle timer's thread makes the host's program changes.
    VstInt32 getProgram() override { return reportedProgram.load(std::memory_order_relaxed); }
    // The idle side's program change; held back for a while after a host chunk.
    virtual void setProgramCore(int program);
    void getProgramName(char* text) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    // Programs are named after their files: a rename from the host is not kept.
    void setProgramName(char* text) override;
    virtual void refreshPrgList(int instrument, const Tool::Disk::Path_c& presetPath);
    virtual void setInsBnk(int instrument, int bank, bool load);
    virtual void setInsPrg(int instrument, int program);
    virtual void nextPatchFile(int instrument, bool forward);
    // The startup preset, when the state was not given otherwise: tried once
    // for each setting of its path.
    virtual void loadStartupPatches();
    // The same for a host that asks for program names, which are those of
    // the startup preset's bank; nothing once the state is loaded and the
    // edit instrument's programs are listed.
    void loadStartupPatchesForNames();
    // The startup preset, when the state was not given otherwise; when it
    // was, the preset lists that were never made, around the preset the
    // state came from or else the startup preset, which is not loaded.
    void loadStartupPatchesOrLists();
    // Whether the instrument's preset list was made (from a folder) at all.
    bool listsMade(int instrument) const;
    // The preset lists of instrument rebuilt around its last loaded preset,
    // moved into this machine's library folder.
    virtual void refreshPrgListFromLoaded(int instrument);
    // The instrument's "Preset Load Path"; empty without instruments.
    virtual Tool::Disk::Path_c getLastLoadedPreset(int instrument);
    virtual void ForceLibPath(Tool::Disk::Path_c& path);
    virtual const Tool::Disk::Path_c& getMyPath();
    virtual void checkRegForModPath(const char* kind);
    virtual void checkRegDefPath(const char* key, const Tool::Disk::Path_c& defaultPath);
    virtual void handlePartFileIO(Part_c* part, int instrument, int mode, const char* kind);
    // The display name of entry index of the edit instrument's preset list
    // ("unknown" past its end), cut to size - 1 bytes.
    void presetDisplayName(int index, char* text, int size);
    // The module manager's view of this object.
    class ModuleLink : public ModuleHost_i {
    public:
        explicit ModuleLink(Synth* s)
            : synth(s)
        {
        }
        Tool::Disk::Path_c runModuleChooser(const ModuleChooser_t& request) override;
        const char* getProductText() override;
        void checkRegForModPath(const char* kind) override;
        bool hasInstrument(int ins) override;
        void setReceiveMIDI(int ins, bool on) override;
        void hardNoteOff(int ins) override;
        void makeSure(int ins) override;
        void updateEditor() override;

    private:
        Synth* synth;
    };
    ModuleManager_c* getModuleManager() { return &moduleManager; }

protected:
    // ---- Global displays and undo (SynthParams.cpp) ----
    static constexpr int MaxGlobalDisplays = 2;
    static constexpr int DisplayShown = 160; // idle calls
    static constexpr int DisplayHeld = 9999; // while its control is held
    static constexpr int UndoSteps = 128;
    struct GlobalDisplay_t {
        int entry = -1;
        int first = 0;
        int end = 0; // exclusive
        int mode = 0; // 0: single, above 0: multi
        int format = 2; // 2: value and unit, 3: name, value and unit
    };
    // Undone values are written back without being recorded again.
    class UndoApply : public UndoTarget_i {
    public:
        explicit UndoApply(Synth* s)
            : synth(s)
        {
        }
        void applyUndoValue(int h, float v) override { synth->setParameterIntern(h, v, false); }

    private:
        Synth* synth;
    };

    // The host parameter table with its links: allocated by open, filled by
    // the product while it opens, freed by closeShutdown.
    EPASTable_c* epasTab = nullptr;
    UndoApply undoApply { this };
    int loadActivityEntry = -1;
    // The product's global part, whose whole-set reaction runs after every
    // program change; null when it has none.
    Part_c* globalPart = nullptr;
    int activeStepEntry[4] = { -1, -1, -1, -1 };
    int activityLampEntry[2] = { -1, -1 };
    int activityLampStride = 0;
    GlobalDisplay_t globalDisplays[MaxGlobalDisplays];
    int globalDisplayCount = 0;
    // Every learned controller goes out at the next block: a send found a
    // parameter lock busy, or a 'Y' command found no room in the ring.
    std::atomic<bool> learnSendsPending { false };
    std::atomic<int> displayCountdown { -1 }; // -1: idle
    Lock_c displayLock;
    std::atomic<int> lastTouched { -1 };
    int soloCount[2] = { 0, 0 }; // items, groups

    // ---- Helpers (Synth.cpp) ----
    static void idleProc(void* user);
    // The host exclusion taken (waited for or only tried) and given back.
    bool takeExclusion(bool wait);
    void giveExclusionBack();
    // A host that answers a callback by asking its window thread, while
    // that thread waits for the exclusion, would never answer: the
    // notifications made under it wait until it is given back.
    bool holdBackHostCall(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt) override;
    // Makes the held-back notifications; never under the exclusion.
    void makeHeldBackHostCalls();
    // The calls that wait for a person in the editor (editorCallLock).
    static bool isEditorCall(VstInt32 opcode);
    // Asks the host which outputs are connected, before a call that checks
    // them takes the exclusion.
    void askOutputPins();
    // The close stops the idle timer before it takes the exclusion.
    void stopIdleTimerForClose();
    // Asks the host who it is and which outputs are connected, before a
    // call that may open the object takes the exclusion: the open reads
    // the answers under it.
    void askWhatTheOpenAsks();
    void askHostIdentity();
    // Asks the host for the song position before a switch-on takes the
    // exclusion: the sequencers start at it (getPosInBar) under it. The
    // answer is forgotten as the switch-on ends.
    void askSongPosition();
    void forgetSongPosition();
    // A block or an event intake runs: events may arrive on another thread
    // than the blocks, so the flag alone could be cleared under a block.
    bool audioRunning() const { return inBlock.load() || audioEntryCounter.load() > 0; }
    // Raises "loading" and waits until no block or event intake runs; what
    // "loading" was before.
    bool keepAudioOut();
    void bindTuningAndSettings();
    void freeOpenTables();
    void clearRegistry();
    // The calls that a host may make before effOpen open the object first:
    // once, under the host exclusion, whichever thread comes first. True
    // when it is open.
    bool openOnDemand();

    // ---- Helpers (SynthPrograms.cpp) ----
    void setLoadActivity(float v);

    // ---- Helpers (SynthParams.cpp) ----
    // Hosts ask for texts before they open the object, from any thread: it
    // opens then (openOnDemand). False, with the fallback text given back,
    // when it cannot.
    bool openForTexts(char* text, const char* fallback);
    // The name of host index h into size bytes: whole (up to 32 characters)
    // for the object's own displays; the host's entry cuts it to its buffer.
    void parameterName(int h, char* text, int size);
    // What host index h addresses: its table entry, and the part, parameter
    // and instrument row behind it (the edit instrument's unless hostView).
    struct HostTarget_t {
        int local = -1;
        Part_c* part = nullptr;
        int parameter = -1;
        int instrument = -1;
    };
    bool resolveHostIndex(int h, HostTarget_t* t, bool hostView);
    // The parameter lock a write of part's parameter for instrument runs
    // under (null for none); false when the instrument or FX object the
    // write is for is missing.
    bool parameterLockFor(Part_c* part, int instrument, Lock_c** lock);
    // The host's audio thread is the one that ran the last block; a host
    // that delivers its automation on it between blocks is still on it.
    void rememberAudioThread() { audioThread.store(std::this_thread::get_id(), std::memory_order_relaxed); }
    bool onAudioThread() const
    {
        return audioThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    // Host writes the audio thread held back for a busy lock, made now.
    void makePendingWrites();
    // A host program change still waiting for the idle side, made before a
    // parameter write of another thread (under the exclusion).
    void makeHostProgramChangeFirst();

    // ---- Helpers (SynthLearn.cpp) ----
    void stepByNRPN(int number, int value);
    void learnedWriteOnIdleSide(const HoldData_c& write);
    // Every instrument's parameter lock, only tried; false (none held) when
    // one is busy.
    bool tryParameterLocks();
    void releaseParameterLocks(int count);

    // Member objects, in construction order.
    Compress_c compress;
    // The bank chunk is built here; the module manager builds module chunks in it too.
    std::unique_ptr<int32_t[]> chunkBuffer;
    // What getChunk handed each thread.
    ChunkHandouts_c chunkHandouts;
    bool refreshAfterLoad = true;
    uint32_t lastSetChunkTime = 0;
    SysGlo_c sysGlo;
    SynGlo_c synGlo;
    SynGloIns_c synGloIns;
    ECS2_c ecs2;
    NoteFreqTable_c noteFreqTable;
    // The audio thread's ring and the idle side's ring.
    CmdBuffer_c rtCmdBuffer;
    CmdBuffer_c guiCmdBuffer;
    PolyNoteTable_c polyNoteTable;
    ModuleLink moduleLink;
    ModuleManager_c moduleManager;
    UndoHandler_c undoHandler { &undoApply, UndoSteps };
    AudioPatchBay_c patchBay { 700, 700, this };
    FileDialog_c fileDialog;
    Timer_c idleTimer;
    Tool::Disk::Path_c plugInFolder;
    Disk_c disk;
    NRPN_c nrpn;
    SynthReactions_c reactions;

    // The audio block's tempo, transport and frame counts.
    VstTimeInfo hostTime {}; // the host's last time information, audio thread only
    HostTransport_c hostTransport;
    bool tempoPending = false; // a tempo change the parts have not heard of, audio thread only
    // The modulators were placed at the song position anew (songPlaced),
    // on any thread: the next block counts the song from there.
    std::atomic<bool> songPlacedAnew { false };
    std::atomic<uint32_t> framesProcessed { 0 }; // 0: no block has run yet
    std::atomic<std::thread::id> audioThread {}; // none until a block has run
    // Host writes on the audio thread that found their lock busy.
    PendingWrites_c pendingWrites;
    AudioMessages_c audioMessages; // messages of the audio thread for the idle side
    int32_t framesSinceNote = 0; // places the bar while the transport is stopped
    int32_t noteAge = -1; // frames since the last voice ended; -1: not counting
    std::atomic<int> resolutionCountdown { -1 }; // idle calls left before the editor switches
    std::atomic<VstInt32> reportedProgram { 0 }; // what getProgram answers

    // The host exclusion (see the class comment and HostExclusion), the
    // thread that holds it and how often that thread took it (the holder's
    // own count).
    Lock_c hostLock;
    std::atomic<std::thread::id> exclusionOwner {};
    int exclusionDepth = 0;
    // Let go while a person works a menu or a chooser on the holder's
    // thread, and taken back after.
    class ExclusionLink : public HeldExclusion_i {
    public:
        explicit ExclusionLink(Synth* s)
            : synth(s)
        {
        }
        int letGo() override;
        void takeBack(int taken) override;

    private:
        Synth* synth;
    };
    ExclusionLink exclusionLink { this };
    // The editor's calls and the close also wait for a person who works a
    // menu or chooser in the editor: they would take away what it works on.
    Lock_c editorCallLock;
    // Notifications for the host made under the exclusion, in their order,
    // and whether a thread is making them now.
    struct HeldBackCall_t {
        VstInt32 opcode = 0;
        VstInt32 index = 0;
        VstIntPtr value = 0;
        float opt = 0.0f;
    };
    // The host's last answers on the outputs' connections: -1 not asked, 0
    // not connected, 1 connected.
    static constexpr int KnownPins = 64;
    std::atomic<int> pinAnswers[KnownPins];
    // The host's last answers on who it is (askHostIdentity).
    struct HostIdentity_t {
        char product[HostTextSize] = {};
        char vendor[HostTextSize] = {};
        int vendorVersion = 0;
    };
    std::mutex identityMutex;
    HostIdentity_t heardIdentity;
    // The host's last answer on the song position (askSongPosition), under
    // identityMutex; none while it gave none.
    VstTimeInfo heardSongPosition {};
    bool songPositionHeard = false;
    std::mutex heldBackMutex;
    std::deque<HeldBackCall_t> heldBack;
    bool heldBackRunning = false;

    // Counters and flags.
    std::atomic<int32_t> audioEntryCounter { 0 };
    std::atomic<int32_t> hostCallCounter { 0 };
    int32_t openingCounter = 1;
    std::atomic<int32_t> idleNesting { 0 };
    std::atomic<int32_t> openNesting { 0 }; // opens in progress (OpenScope)
    // Read without the host exclusion (texts, parameter reads, the audio
    // thread); changed by open and closeShutdown under it.
    std::atomic<bool> opened { false };
    bool sampleRateKnown = false;
    std::atomic<bool> outputsValidated { false };
    // A block found the outputs not validated; the idle side validates.
    std::atomic<bool> validationRequested { false };
    std::atomic<bool> inBlock { false };
    std::atomic<bool> inEventIntake { false };
    std::atomic<bool> loading { false };
    std::atomic<bool> ready { false };
    // A close has stopped the idle timer: blocks no longer start it again.
    std::atomic<bool> closing { false };
    // A bank, a program, a program file or a parameter write came (from the
    // host, the editor or the startup preset): the startup preset no longer
    // replaces the state. Any thread.
    std::atomic<bool> stateLoaded { false };
    // The startup preset that could not be loaded; not tried again while the
    // setting names it.
    bool startupFailed = false;
    Tool::Disk::Path_c failedStartupPreset;
    bool editorUpdates = true;
    // Whether the constructor's sizes were taken; an object without them never opens.
    bool sizesValid = false;
    bool outputConfigured = false;

    // Sizes and texts from the constructor.
    int numInsMem = 0;
    int numFxMem = 0;
    int numTableEntries = 0;
    int numVisible = 0;
    int stride = 0;
    int numIns = 0;
    int numVoices = 0;
    int numFx = 0;
    int numStereoOuts = 0;
    int numMonoOuts = 0;
    int numInputs = 0;
    bool exportParameters = false;
    bool startupProgram = false;
    char productName[64] = {};
    char uniqueIds[64] = {};
    char versionText[32] = {};

    float sRate = -1.0f;
    float sPeriod = 0.0f;
    int maxHostBlockSize = 0;
    uint32_t openTime = 0;
    int editIns = 0;
    int hostId = HostOther;
    char hostProduct[HostTextSize] = {};
    char hostVendor[HostTextSize] = {};
    int hostVendorVersion = 0;
    std::atomic<EditorLink_i*> editorLink { nullptr };

    RegMod_t regMod[RegModMax];
    int regModCount = 0;
    // Adds the next record for a given first part and a count of at least 1:
    // its count slots hold first and, with a stride above 0, the parts laid
    // out that many bytes further, the rest stay empty. The record's index,
    // also written to index, or -1 (nothing added) when the registry is full
    // or out of memory.
    int addRegMod(int* index, Part_c* first, int strideBytes, int order, int count, t_RMG group,
        tSaveMode saveMode);
    // A text parameter's write (setParaString, setParaPath): as a host call,
    // write (part, instrument, parameter) on the parameter of host entry
    // local, then the reactions to a text write; nothing when the entry
    // names no parameter, or is read-only and refuseReadOnly is set.
    template <typename Write> void writeTextPara(int local, bool refuseReadOnly, Write write);

    // Outputs, inputs and buffers: OutputConfig_c reaches the object and its
    // host through outputHost.
    class OutputHost : public OutputHost_i {
    public:
        explicit OutputHost(Synth* s)
            : synth(s)
        {
        }
        int getHost() override { return synth->getHost(); }
        bool hasHostCallback() override { return synth->audioMaster != nullptr; }
        void setNumOutputs(int n) override { synth->setNumOutputs(n); }
        void setNumInputs(int n) override { synth->setNumInputs(n); }
        bool isOutputConnected(int channel) override { return synth->isOutputConnected(channel); }
        int getInstrumentCount() override { return synth->numIns; }
        int getOutputSelection(int instrument) override;
        void setOutputSelection(int instrument, int value) override;
        void setInstrumentOutIdx(int instrument, int channel) override
        {
            synth->setOutIdx(instrument, channel);
        }
        void updateEditor() override { synth->updateEditor(); }
        void updateHostDisplay() override { synth->updateHostDisplay(); }
        void updateOutBuf() override { synth->updateOutBuf(); }
        void requestOutputValidation() override { synth->validationRequested.store(true); }

    private:
        Synth* synth;
    };
    OutputHost outputHost { this };
    OutputConfig_c outputConfig { &outputHost, productName };
    AudioBufferList_c bufferList;

    // Open-time tables.
    PartGroup_c** insTab = nullptr;
    PartGroup_c** fxTab = nullptr;
    PartGroup_c** voiceTab = nullptr;
    MemC_c** prgMem = nullptr;
    MemC_c** fxMem = nullptr;
    ParaSet_c* sysGloParaSet = nullptr;
    ParaSet_c* noteFreqParaSet = nullptr;
    ParaSet_c* ecs2ParaSet = nullptr;
    // Entries never learned (set with the host parameter table; -1 = none).
    int learnMenuEntry = -1;
    int learnExcludedEntry = -1;

    // Per-instrument lists built by the constructor.
    FileList_c* bankList = nullptr;
    FileList_c* presetList = nullptr;
    int32_t* muteSolo = nullptr;

    // Instrument and note rendering: the modulation value arrays, one value
    // per 8 frames of a sub-block.
    float modValues[ModSources][ModSteps] = {};
    // The host's channel arrays moved along a block that is rendered in
    // slices, sized with the output configuration (never on the audio
    // thread); sliceContinues is true while a later slice follows,
    // sliceLeft counts the frames from the slice's start to the block's end
    // and sliceStart those from the block's start to the slice's.
    std::unique_ptr<float*[]> sliceInputs;
    std::unique_ptr<float*[]> sliceOutputs;
    int sliceInputCount = 0;
    int sliceOutputCount = 0;
    bool sliceContinues = false;
    int sliceLeft = 0;
    int sliceStart = 0;
    // Renders frames of the host's block in slices; block(in, out, n) runs
    // each slice.
    template <typename Block> void inSlices(float** inputs, float** outputs, int frames, Block block);
    // The block's input read positions (left, right), moved along the block
    // by the instruments; null while the object has no inputs.
    float* inputReadPos[2] = {};
};
