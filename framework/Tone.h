#pragma once

#include "framework/InstrumentHost.h"
#include "framework/Note.h"
#include "framework/NoteTableHost.h"
#include "framework/PartGroup.h"

#include <cstdint>

class Parameter_c;
class Part_c;
class ToneHost_i;
class ToneSource_i;

// The nine routing lists a voice compiles its matrix slots into. Pre lists
// run once per rendering pass, post lists at every modulation tick; marked
// lists are built for destinations carrying the mark and applied by nobody
// here.
enum class ToneList_t {
    PreMultiply,
    PreAdd,
    PostMultiply,
    PostAdd,
    MarkedMultiply,
    MarkedAdd,
    PreScaled,
    PostScaled,
    MarkedScaled,
};

// One routing list: (source, amount, destination) triples from index 0,
// ended by a null source.
struct ToneModList_t {
    static constexpr int Entries = 25;
    float* source[Entries] = {};
    float* amount[Entries] = {};
    float* dest[Entries] = {};
};

// The voice: a group without a parameter table of its own, one per voice.
// At a note start it computes the note's modulation values (key, velocity,
// random values, aftertouch, pitch-bend ranges); it carries a modulation
// matrix of up to 48 sources, 192 destinations and 24 amounts, whose slots
// live in a module's table and are compiled by precalcModulation into flat
// lists that premodulate (once per rendering pass) and modulate (once per
// 8-sample tick) apply without searching.
//
// The owner defines its sources and destinations after create. A
// destination it does not define points at a sink of this voice that no
// list ever writes, so a stored slot naming one stays silent.
//
// The instrument renders it as an InstrumentVoice_i; the plug-in object's
// note calls start and end it as a NoteVoice_i.
class Tone_c : public PartGroup_c, public InstrumentVoice_i, public NoteVoice_i {
public:
    static constexpr int MaxSources = 48;
    static constexpr int MaxDests = 192;
    static constexpr int MaxAmounts = 24;
    static constexpr int MaxSlots = MaxAmounts;
    // Amount modulating amount modulating ...: how deep the pre test looks.
    static constexpr int MaxPreDepth = 7;
    static constexpr int ListCount = 9;

    explicit Tone_c(bool useScaled);
    ~Tone_c() override { }

    using PartGroup_c::NoteOff;
    using PartGroup_c::prepProc;

    // Group's, then the aftertouch smoothing for the rate.
    void setSampleRate(float sr) override;

    // Binds the plug-in object and the part holding the matrix slots, and
    // the owner's destination block that each tick starts again from:
    // liveBytes of liveBlock are saved to saveBlock by premodulate and
    // copied back by modulate, amountBytes of the amounts likewise. Refused
    // (nothing stored) without synth or matrixPart, with liveBytes set and a
    // block missing, or with byte counts that are negative or (for the
    // amounts) larger than the amounts.
    virtual void create(ToneHost_i* synth, Part_c* matrixPart, int index, float* saveBlock, float* liveBlock,
        int liveBytes, int amountBytes);
    // Note start: see Tone.cpp. Nothing without a plug-in object.
    void prepProc(int idx, NoteC_c n, bool first, bool second) override;
    // The group's note end and fade-out, for the note calls.
    void NoteOff(int idx, NoteC_c n) override { PartGroup_c::NoteOff(idx, n); }
    void quickFadeOut() override { PartGroup_c::quickFadeOut(); }
    void setAftertouch(float v) override { atTarget = v; }
    // False while the voice still sounds; the base has nothing to sound.
    bool render(int /*n*/) override { return true; }
    // Whether the instrument keeps the voice reserved once it ends; set
    // before every render.
    void setKeep(bool on) override { keep = on; }
    bool getKeep() const { return keep; }
    // Compiles the slots of part's set voiceIdx into the lists: slot i has
    // its source in column colSource + i and its destination in colDest + i
    // (negative = off); destinations destBase .. destBase + amountDests - 1
    // are the amounts of slots 0 .. amountDests - 1. Runs on the audio
    // thread at note start: allocates nothing.
    virtual void precalcModulation(
        Part_c* part, int colSource, int colAmount, int colDest, int destBase, int slots, int amountDests);
    // Amount i for i in 0..23, else null.
    virtual float* getModAmountPtr(int i);
    virtual bool getModSourceIsUni(int s);
    virtual bool getModSourceIsSub(int s);
    virtual bool getModDestIsAdd(int d);
    // Per tick: the no-matrix work, the saved block and amounts back, then
    // post-add, post-multiply and post-scaled.
    virtual void modulate();
    // Per tick: aftertouch smoothing every 64 samples, and the instrument's
    // controllers moved on every 64 samples.
    virtual void modulateNoMatrix();
    // Per rendering pass: pre-add, pre-multiply and pre-scaled, then the
    // live block and amounts saved.
    virtual void premodulate();
    // Points sources at the controllers chosen by "MW Source" and "AT
    // Source": the value to srcMW / srcAT (pre, uni), the value - 1 to
    // srcMWSub / srcATSub (pre, uni, sub). Negative or too large source
    // numbers are left alone.
    virtual void setupDefinedCCSources(
        ToneSource_i* ins, int set, int srcMW, int srcMWSub, int srcAT, int srcATSub);
    // The destination slot writes to when it names d; null outside 0..191.
    virtual float* getModDestOffer(int slot, int d);

    // Sources 0..47 with a value; isPre: constant during a rendering pass,
    // isUni: lies in 0..1, isSub: lies in -1..0.
    void defineModSource(int s, float* value, bool isPre, bool isUni, bool isSub);
    // Destinations 0..191 with a value; isAdd: slots add to it, else scale it.
    void defineModDest(int d, float* value, bool isAdd, bool mark);
    // Whether slot i of part's set voiceIdx may run once per pass: its
    // source is pre and so is everything that modulates its amount, as far
    // as depth MaxPreDepth.
    bool isModSourcePre(Part_c* part, int slot, int colSource, int colDest, int slots, int destBase,
        int depth, int amountDests);

    const ToneModList_t& getModList(ToneList_t which) const { return lists[static_cast<int>(which)]; }
    // Entries before the ending null.
    int getModListLength(ToneList_t which) const;
    bool isDummyDest(const float* d) const { return d == &zero; }
    int getVoiceIdx() const { return voiceIdx; }
    const NoteC_c& getNote() const { return note; }
    ToneSource_i* getInstrument() const { return instrument; }
    int getTick() const { return tick; }
    float getAtCoef() const { return atCoef; }
    bool getUseScaled() const { return useScaled; }

protected:
    // Value of (voiceIdx, column) of part, or -1 (off) when it has none.
    int slotValue(Part_c* part, int column);
    // A 31-bit random integer from this voice's own generator.
    int32_t nextRandom31();
    static void applyAdd(const ToneModList_t& l);
    static void applyMultiply(const ToneModList_t& l);
    static void applyScaled(const ToneModList_t& l);
    ToneModList_t& list(ToneList_t which) { return lists[static_cast<int>(which)]; }

    float alternate = 1.0f;
    float rndUni = 0.0f;
    float rndBi = 0.0f;
    float keyCurve = 0.0f;
    float keyBi = 0.0f;
    float keyOct = 0.0f;
    float velBi = 0.0f;
    float velUni = 0.0f;
    float atSmooth = 0.0f;
    float atSmoothSub = -1.0f;
    float atTarget = 0.0f;
    float modAmount[MaxAmounts] = {};
    float modAmountSave[MaxAmounts] = {};
    int32_t voiceIdx = -1;
    ToneSource_i* instrument = nullptr;
    NoteC_c note;
    int32_t tick = 0;
    Parameter_c* matrixRow = nullptr;
    float bendUp = -1.0f;
    float bendDown = -1.0f;
    float one = 1.0f;
    // Undefined destinations point here; entries naming it are left out of
    // the lists, so it stays 0.
    float zero = 0.0f;
    float* modDest[MaxDests];
    bool destIsAdd[MaxDests] = {};
    bool destMark[MaxDests] = {};
    float* modSource[MaxSources];
    bool srcIsPre[MaxSources] = {};
    bool srcIsUni[MaxSources] = {};
    bool srcIsSub[MaxSources] = {};
    ToneModList_t lists[ListCount];
    bool useScaled = false;
    Part_c* matrixPart = nullptr;
    float* saveBlock = nullptr;
    float* liveBlock = nullptr;
    int32_t liveBytes = 0;
    int32_t amountBytes = 0;
    float atCoef = 0.0025f;
    ToneHost_i* host = nullptr;
    bool keep = false;
    // The random generator's state, seeded apart for every voice.
    uint64_t rndState = 0;
};
