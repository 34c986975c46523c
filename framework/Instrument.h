#pragma once

#include "foundation/Lock.h"
#include "framework/InstrumentHost.h"
#include "framework/ModGrid.h"
#include "framework/Note.h"
#include "framework/NoteTableHost.h"
#include "framework/Part.h"
#include "framework/ToneSource.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class InBuffer2_c;
class Synth;
class Tone_c;

// The controller values modulation reads, smoothed where they move. Each
// "M1" companion holds its value - 1.
struct MidiCCValues_t {
    float lastNote = 60.0f / 127.0f; // note / 127 of the last note-on
    float pressure = 0.0f; // 0..1
    float pitchWheel = 0.0f; // -1..1
    float pitchWheelPos = 0.0f; // max (p, 0)
    float pitchWheelNeg = 0.0f; // max (-p, 0)
    float modWheel = 0.0f;
    float modWheelM1 = -1.0f;
    float breath = 0.0f;
    float breathM1 = -1.0f;
    float foot = 0.0f;
    float footM1 = -1.0f;
    float expression = 1.0f;
    float expressionM1 = 0.0f;
    float chVolApplied = 0.0f; // -1..0, 0 = full level
    float chVolReceived = 0.0f;
    float pan = 0.0f; // -1..1
    float general[4] = {}; // CC 16..19, -1..1
    float sourceA = 0.0f;
    float sourceAM1 = -1.0f;
    float sourceB = 0.0f;
    float sourceBM1 = -1.0f;
};

// Receives the MIDI of one instrument slot of the plug-in object and drives
// its voices. Per host block it queues the block's events by frame, then
// renders in sub-blocks of at most MaxSubBlock frames that end at every
// event and at every sixteenth note of the host tempo, running each event at
// its frame.
//
// Threads: events are queued from the thread that delivers them; rendering,
// MIDI handling and note calls run on the audio thread. Program loads hold
// the program lock and parameter writes the parameter lock; the audio thread
// only ever tries the three locks: a busy program lock skips the stretch, a
// busy event-queue lock skips the whole block (renderHeld instead).
//
// The note table reaches it as a MidiInstrument_i (its counts, voice limit
// and mono flags), the voices as a ToneSource_i (aftertouch, alternating
// sign, smoothed controllers).
class Instrument_c : public Part_c, public MidiInstrument_i, public ToneSource_i {
public:
    static constexpr int MaxSubBlock = 64;
    static constexpr int EventSlots = 384; // keeps at most EventSlots - 1
    static constexpr int Channels = 16;
    static constexpr int Notes = 128;
    static constexpr int SyncPhases = 5;
    static constexpr int ModStepFrames = ModGrid::Frames;
    static constexpr int ModRingExtra = 12;

    struct Event_t {
        int32_t delta = 0;
        unsigned char bytes[3] = { 0, 0, 0 };
    };
    struct SyncRecord_t {
        // Phase per frame, >= 0; written where the tempo or a synchronised
        // parameter changes, read by the audio thread.
        std::atomic<double> rate { 0.0 };
        double start = 0.0;
        double applied = 0.0; // offset last applied
        bool relative = false; // offset relative to the song position
    };

    Instrument_c(int outputs, bool keepLastVoice);
    ~Instrument_c() override;

    void setSampleRate(float sr) override;
    void resume() override;
    void notifyBPMChange() override;
    using Part_c::create;
    // Binds the instrument to the plug-in object; nothing for a null one.
    virtual void create(Synth* synth, int index, int maxVoices, bool drumMode);
    // The same with any host (the plug-in object is one).
    virtual void create(InstrumentHost_i* host, int index, int maxVoices, bool drumMode);

    // ---- Rendering (audio thread) ----
    virtual void renderSyncPhase(int n);
    // The host's position with this instrument's block position added.
    virtual bool getPosInBar(int* barFrames, int* posFrames, int* numerator, int* denominator, int* bar);
    // Brings the synchronised phases to the song position; 1 while the
    // transport plays, else 0.
    virtual int SyncModInt();
    // Brings the synchronised phases whose bits are set in `which` to a
    // song position (frames per bar, frames into the bar, bar); false,
    // moving none, for a position without a bar.
    bool placeSyncPhases(unsigned which, int spb, int pos, int bar);
    static constexpr unsigned AllSyncPhases = (1u << SyncPhases) - 1;
    // Queues one event of the coming block (3 bytes); never waits.
    virtual void rememberEvent(int delta, const unsigned char* bytes);
    void rememberEvent(int delta, unsigned char* bytes) override
    {
        rememberEvent(delta, static_cast<const unsigned char*>(bytes));
    }
    // The instrument's own sound for n frames; the base only notes whether
    // any note still sounds.
    virtual void render(int n);
    virtual void processCore(int frames);
    virtual void processAll(int frames) { processCore(frames); }
    virtual void ReceiveMIDI(bool on);
    void MidiReset() override;
    virtual void processMidi(const unsigned char* bytes, bool checkWanted);
    virtual void handleSustainPedal(int channel, bool down);
    virtual void processMidiCC(int channel, int cc, int value);
    void clearOneMR(int note) override;
    virtual void quickFadeOutVoice(int voice);
    virtual void setMIDIGlobalAftertouch(float p);
    virtual void prepareMIDICCValues(int n);
    virtual void startMIDICCValues() { smoothNext = 0; }
    void updateMIDICCValues() override;
    virtual void syncMIDICCValues();
    virtual double getStepSeqSync(bool /*before*/, int /*x*/) { return 0.0; }
    // The values of source i as they were L steps ago, one per 8 frames, or
    // null without a delay ring. Readers only read them.
    virtual float* getModSamplesDelayed(int source);
    // What getModSamplesDelayed gives for count sources from first on, into
    // values, without a call for each.
    void getModSamplesDelayedRange(int first, int count, const float* values[]) const
    {
        for (int i = 0; i < count; ++i)
            values[i] = delayedValues(first + i);
    }
    virtual void setFlagReceiveMIDI(bool on) { receiveMidi.store(on); }
    virtual void setVoiceLimit(int n);
    int getVoiceLimit() override { return voiceLimit; }
    virtual bool getFlagFirstNoteActive(int channel);
    virtual bool getLastTriggered(int channel, int* voice, Tone_c** tone);
    void setFlagFirstNoteActive(int channel, bool on) override;
    virtual void setLastTriggered(int channel, Tone_c* tone);
    virtual void setOutIdx(int i);
    virtual void setResolution16th(double r);
    virtual void setFlagAccChVol(bool on);
    virtual void noteOnCore(NoteC_c n, NoteC_c unfolded);
    virtual void noteOffCore(NoteC_c n);
    // The note table took the voice's note away, or it ended.
    void noteVanishes(int voice, int note) override;
    virtual void renderBSLC(int n);
    // How many of the next n frames (at most a sub-block) the coming
    // sub-block renders: all of them, unless the instrument switches
    // something at a frame of its own among them, where it ends the
    // sub-block; at least 1. Called before each sub-block on the audio
    // thread, the input read positions at the sub-block's start.
    virtual int cutSubBlock(int n) { return n; }
    // A stretch of n frames the program lock kept from rendering (another
    // thread loads a program), or a block the event queue's lock kept: the
    // base renders nothing, a subclass may keep its output going without
    // what the locks guard.
    virtual void renderHeld(int /*n*/) { }
    bool getFlagMonoLegato() override { return legato; }
    bool getFlagMonoMode() override { return voiceLimit == 1 && mono; }
    // L steps of 8 frames; 0 switches the delay off. Allocates: never on the
    // audio thread.
    virtual void defineModDelay(int steps);
    // How many frames into its current 8-frame modulation step the coming
    // sub-block starts (0..7). The steps keep one grid from the start,
    // wherever the host's blocks and the sub-blocks end: a sub-block's
    // modulation values are one per step it touches, value 0 for the step it
    // starts in, so frame f of it reads value (phase + f) / 8.
    int getModPhase() const { return modPhase; }
    // The grid moves on by n rendered frames.
    void advanceModPhase(int n) { modPhase = (modPhase + std::max(n, 0)) % ModStepFrames; }
    // Only sources below count are read delayed: the next defineModDelay
    // keeps rings for them alone, and every block moves only those on.
    void setDelayedSources(int count) { delayedSources = std::clamp(count, 0, InstrumentHost_i::ModSources); }
    virtual void unsustainNotes(int channel);
    virtual bool sustainNote(NoteC_c n);
    // Channel 16 or above: every channel.
    virtual void AllNotesOff(int channel);
    virtual void offerSync(int a, int b, int c);
    virtual void next16th() { }
    using Part_c::getInBuf;
    using Part_c::getOutBuf;
    virtual InBuffer2_c* getInBuf(int /*i*/) { return nullptr; }
    virtual InBuffer2_c* getOutBuf(int /*i*/) { return nullptr; }
    virtual void renderBSL(int n) { renderBSLC(n); }
    virtual void renderAll(int n);
    // The voice if it ended and stays kept for the instrument, else -1.
    virtual int renderOne(int n, int voice, bool keep);
    virtual void setPitchWheel(float p);
    virtual void MidiCCReset();
    virtual void MidiDataReset();
    virtual void noteOn(NoteC_c n);
    virtual void noteOff(NoteC_c n);
    // The length of the next stretch of at most n frames: it ends on the
    // first frame past a sixteenth-note boundary.
    virtual int checkFor16th(int n);
    virtual void handleMonoNoteOff(NoteC_c n);
    virtual int getLegatoVelocity(NoteC_c n);
    virtual void setSubModValues();
    virtual void delayModValues(int n);

    void incBuf(int n);
    void resetBuf(int frames);
    void setSyncStepUp(int i, double rate);

    // Notes folded into 0..120 by octaves.
    static int foldNote(int note);
    static NoteC_c foldedNote(NoteC_c n);

    // ---- NoteOwner_i: the counts the note table keeps ----
    NoteCounts_c& getNoteCounts() override { return counts; }

    // ---- ToneSource_i ----
    float getToneAftertouch() override { return cc.pressure; }
    float getToneAlternate() override { return alternate; }
    float* getToneControllerPtr(ToneController_t c, bool minusOne) override;

    // ---- Program loads and the audio thread ----
    // A program load takes the program lock through these. An instrument
    // that fades its sound out of the way of a load (fadesForLoads) is asked
    // to first, and the load waits until it has: for as long as blocks come
    // to do it, at most LoadFadeWaitMs. The audio thread renders nothing
    // while the lock is taken, so a sound cut there would step. A caller
    // that keeps the audio thread out altogether (audioKeptOut) has no block
    // to wait for: it takes the lock at once, and so do the loads it makes
    // on its thread while it holds it.
    static constexpr int LoadFadeWaitMs = 250;
    bool lockProgramForLoad(bool audioKeptOut = false);
    void unlockProgramForLoad();
    virtual bool fadesForLoads() const { return false; }
    // For the audio side: a load waits for the fade, and the fade is done.
    bool isLoadWaiting() const { return loadsWaiting.load() > 0; }
    void setQuietForLoad(bool quiet) { quietForLoad.store(quiet); }

    // ---- State for the plug-in object, the note table and the voices ----
    Lock_c& getProgramLock() { return programLock; }
    Lock_c& getParameterLock() { return parameterLock; }
    Lock_c& getEventLock() { return eventLock; }
    InstrumentHost_i* getHost() const { return host; }
    int getIndex() const { return index; }
    MidiCCValues_t* getMidiCCValues() { return &cc; }
    float getAlternate() const { return alternate; }
    int getEventCount() const { return eventCount.load(); }
    const Event_t& getEvent(int i) const
    {
        return events[i < 0 ? 0 : (i >= EventSlots ? EventSlots - 1 : i)];
    }
    int getBlockPos() const { return blockPos; }
    // Where in the host's block a song position the host gives now lies:
    // the block position while the block renders; between blocks nothing
    // of the next one is rendered yet (a transport start, a switch-on).
    int getSongBlockPos() const { return inBlock ? blockPos : 0; }
    // Frames from the start of the sub-block being rendered to the end of
    // the host's block (audio thread): a setting the host wrote before the
    // block moves across it, so a ramp written once a block plays as a line.
    int getHostBlockLeft() const { return std::max(hostBlockFrames - blockPos, 0); }
    double getSamplesPer16th() const { return samplesPer16th.load(std::memory_order_relaxed); }
    double getPosIn16th() const { return posIn16th; }
    void setPosIn16th(double p) { posIn16th = p; }
    double getResolution16th() const { return resolution16th; }
    double getSyncPhase(int i) const { return i >= 0 && i < SyncPhases ? syncPhase[i] : 0.0; }
    void setSyncToSong(int i, bool on);
    double getSyncStepUp(int i) const
    {
        return i >= 0 && i < SyncPhases ? sync[i].rate.load(std::memory_order_relaxed) : 0.0;
    }
    bool getSyncToSong(int i) const
    {
        return i >= 0 && i < SyncPhases && syncToSong[i].load(std::memory_order_relaxed);
    }
    void setSyncStart(int i, double start, bool relative);
    int getModDelay() const { return modDelay; }
    bool getFlagRendering() const { return renderingFlag.load(); }
    void setFlagRendering(bool on) { renderingFlag.store(on); }
    void setFlagAlwaysRender(bool on) { alwaysRender = on; }
    void setFlagMono(bool on) { mono = on; }
    bool getFlagReceiveMIDI() const { return receiveMidi.load(); }
    bool getFlagSustain(int channel) const { return sustainPedal[clampChannel(channel)]; }
    int getSustainCount() const { return sustainCount; }
    int getMaxVoices() const { return maxVoices; }
    int getOutputs() const { return outputs; }
    int getFirstOut() const { return firstOut; }
    int getEndOut() const { return endOut; }
    bool getFlagDrumMode() const { return drumMode; }
    bool getFlagAccChVol() const { return acceptChVol; }
    // Kept by the note table.
    int getSoundingNotes() const { return counts.sounding; }
    void setSoundingNotes(int n) { counts.sounding = n; }
    int getHeldNotes() const { return counts.held; }
    void setHeldNotes(int n) { counts.held = n; }
    bool getFlagNoteStarted() const { return counts.noteStarted; }
    void setFlagNoteStarted(bool on) { counts.noteStarted = on; }
    int getNoteStamp(int note) const { return noteStamp[clampNote(note)]; }
    NoteC_c getNoteRecord(int note) const { return noteRecord[clampNote(note)]; }
    int getRpnNumber() const { return rpnNumber; }

protected:
    static int clampChannel(int c) { return c < 0 ? 0 : (c > Channels - 1 ? Channels - 1 : c); }
    static int clampNote(int n) { return n < 0 ? 0 : (n > Notes - 1 ? Notes - 1 : n); }
    void computeSamplesPer16th();
    // Renders frames from the block position up to target (clamped to the block).
    void renderUpTo(int target);
    void freeModRings();
    // The modulation delay's rings back to zeros, read from their start
    // (no block under way).
    void clearModDelay();

    InstrumentHost_i* host = nullptr;
    Synth* owner = nullptr;
    int32_t index = -1;

    MidiCCValues_t cc;
    // Raw targets, as last received.
    float rawModWheel = 0.0f;
    float rawPressure = 0.0f;
    float rawPitchWheel = 0.0f;
    float rawBreath = 0.0f;
    float rawFoot = 0.0f;
    float rawExpression = 1.0f;
    float rawSourceA = 0.0f;
    float rawSourceB = 0.0f;

    // Smoothing: the pitch wheel first (it goes through setPitchWheel).
    enum {
        SmoothPitch,
        SmoothMod,
        SmoothBreath,
        SmoothFoot,
        SmoothExpr,
        SmoothSrcA,
        SmoothSrcB,
        SmoothCount
    };
    struct Smoothed_t {
        float* value;
        float* raw;
        float step[3];
    };
    Smoothed_t smooth[SmoothCount];
    int32_t smoothSteps = 1;
    int32_t smoothNext = 0;
    // Current values jump to their raw targets.
    void jumpToRaw();

    NoteCounts_c counts;
    std::atomic<bool> renderingFlag { true };
    bool alwaysRender = false;

    Lock_c programLock;
    Lock_c parameterLock;
    Lock_c eventLock;

    Event_t events[EventSlots];
    std::atomic<int32_t> eventCount { 0 };

    float alternate = -1.0f;

    double syncPhase[SyncPhases] = {};
    std::atomic<bool> syncToSong[SyncPhases] = {};
    SyncRecord_t sync[SyncPhases];

    bool mono = false;
    bool legato = false;

    std::unique_ptr<NoteC_c[]> sustainList;
    int32_t sustainCapacity = 0;
    int32_t sustainCount = 0;

    int32_t outputs = 1;
    int32_t firstOut = 0;
    int32_t endOut = 1;

    std::atomic<bool> receiveMidi { true };
    bool keepLastVoice = false;
    bool drumMode = false;
    bool acceptChVol = false;

    int32_t blockPos = 0;
    bool inBlock = false; // processCore renders (audio thread)
    // The host's block, from the start of the slice being rendered.
    int32_t hostBlockFrames = 0;

    // Set where the rate or the tempo changes, read by the audio thread.
    std::atomic<double> samplesPer16th { 11025.0 };
    double posIn16th = 2.0;
    double resolution16th = 1.0;

    bool sustainPedal[Channels] = {};
    bool firstNoteActive[Channels] = {};
    Tone_c* lastTriggered[Channels] = {};

    float* delayedValues(int source) const
    {
        if (source < 0 || source >= InstrumentHost_i::ModSources || modRing[source] == nullptr)
            return nullptr;
        return modRing[source] + modRead;
    }

    float* modRing[InstrumentHost_i::ModSources] = {};
    // Per source, the bits of the value written last and how many writes in
    // a row it has had: a ring that holds nothing else needs no writing while
    // the source stays at it (most sources are never modulated).
    uint32_t modLast[InstrumentHost_i::ModSources] = {};
    int32_t modRun[InstrumentHost_i::ModSources] = {};
    int32_t delayedSources = InstrumentHost_i::ModSources;
    int32_t modDelay = 0; // L
    int32_t modRingLen = 0; // N = L + 12
    int32_t modLatest = 0; // ring position of the step that started last
    int32_t modRead = 0;
    int32_t modPhase = 0;

    int32_t maxVoices = 0;
    int32_t voiceLimit = 0;

    // Loads that asked the audio thread to fade, and its answer; when blocks
    // started last, how far apart they come, and on which thread.
    std::atomic<int32_t> loadsWaiting { 0 };
    std::atomic<bool> quietForLoad { false };
    std::atomic<int32_t> lastBlockMs { -1 };
    std::atomic<int32_t> blockPeriodMs { 0 };
    std::atomic<std::thread::id> blockThread {};

    int32_t noteStamp[Notes];
    NoteC_c noteRecord[Notes];

    bool rpnPairing = true;
    int32_t rpnNumber = -1;
};
