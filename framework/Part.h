#pragma once

#include "foundation/Path.h"
#include "foundation/String.h"
#include "framework/CacheReason.h"
#include "framework/Note.h"
#include "framework/PartGroup.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class InBuffer2_c;
class NoteFreqTable_c;
class ParaSet_c;
class Parameter_c;
class SongTempo_c;

// The base of every module that owns, or shares, one parameter table named
// by a four-character chunk id. The plug-in object binds it (setSynthPtr,
// getParaSetPtr, create, setSampleRate) and then calls its operations at
// fixed moments: parameter changes, notes, tempo, suspend and resume,
// program loads and buffer routing. The defaults here do what every module
// shares; modules override the hooks.
//
// Threads: parameter writes and cachePara run on the host or editor thread;
// rendering on the audio thread. A module sets `rendering` around each render
// call and checks `active` after setting it, so that setInactive, which
// clears `active` and then waits for `rendering` to clear, never returns
// while a render that saw the part active is still running.
class Part_c : public PartGroup_c {
public:
    static constexpr int MaxOutIdx = 439;
    static constexpr int FractRelations = 4;
    static constexpr int NoteWorkWords = 16;

    Part_c();
    ~Part_c() override;

    // Group forwarding, then twoByRate and rateRatio, then ReadyThenCache (6).
    void setSampleRate(float sr) override;
    // Group forwarding, then initBuffer once ready.
    void suspend() override;
    void resume() override;
    // Resets this part's own table (resetAll).
    void resetPara() override;
    // Group forwarding to the active children, then prepProc (idx, n, first).
    void prepProc(int idx, Note_c n, bool first, bool second) override;
    // Group forwarding to the active children, then clears `prepared`.
    void NoteOff(int idx, Note_c n) override;

    virtual void setSynthPtr(PartHost_i* s) { synth = s; }
    virtual void setParentPartGroupPtr(PartGroup_c* p) { parent = p; }
    // Nothing when s is null (returns 0); else binds the plug-in object and
    // the tuning table, fills chunkName and returns the chunk id.
    virtual int create(PartHost_i* s, NoteFreqTable_c* t);
    // When *slot is empty, creates a table with this part's chunk id there
    // and owns it; in every case uses *slot. Parts sharing one slot share
    // one table.
    virtual void createParaSet(ParaSet_c** slot, int sets, int columns);
    // Set 0's row while the table's columns still await their definitions;
    // null without a table or once a part sharing it has defined them.
    Parameter_c* rowToDefine();
    // As createParaSet with a table writing scrambled chunk headers; true
    // when it created one.
    virtual bool allocPara(ParaSet_c** slot, int sets, int columns);
    // Children's resetPara, the table's sets fromSet..toSet - 1 reset, then
    // postprocessParaChange (s, -1) for each of them.
    virtual void resetPara(int fromSet, int toSet);
    virtual void getParaSetPtr(ParaSet_c** /*slot*/) { }
    virtual void getParaSetPtr(ParaSet_c** /*slot*/, int /*sets*/) { }
    virtual void initBuffer() { }
    virtual int getChunkSize(int set);
    // Writes set's chunk into buf of size bytes; 0 when it does not fit or
    // there is no table.
    virtual int getChunk(int* buf, int size, int set);
    // The parameter of (set, column); null without table, or when the set
    // or the column is outside the table.
    virtual Parameter_c* getParaPtr(int set, int column);

    // Writes through the table, then postprocessParaChange (set, column).
    virtual void setPara01(int set, int column, float x);
    virtual void setParaVal(int set, int column, int v);
    virtual void setParaOn(int set, int column, bool on);
    virtual void setParaCharPtr(int set, int column, const char* text);
    // Reads through the table; a neutral result without one.
    virtual float getPara01(int set, int column);
    virtual float getParaFl(int set, int column);
    virtual int getParaVal(int set, int column);
    virtual bool getParaOn(int set, int column);
    virtual float getParaDef(int set, int column);
    virtual int getEnuIdx(int set, int column, const char* text);
    virtual float getParaVol(int set, int column);
    virtual void getParaCharPtr(int set, int column, char* dst, int size);
    virtual void getParaString(int set, int column, Qua::String_c* out);
    virtual void getParaPath(int set, int column, Tool::Disk::Path_c* out);
    virtual void getParaUnit(int set, int column, char* dst);
    virtual void getDisplay(int set, int column, Qua::String_c& out);
    virtual void getParaName(int set, int column, char* dst);
    virtual float getParaStepChangeFl(int column, int direction);
    // Range changes for set-up: no postprocessing.
    virtual void setParaHiVal(int set, int column, int v);
    virtual void setParaLoVal(int set, int column, int v);
    virtual void setParaString(int set, int column, Qua::String_c text);
    virtual void setParaPath(int set, int column, Tool::Disk::Path_c path);
    // When only is -1 or equals column: dst's (set, dstColumn) takes this
    // part's normalised value of (set, column).
    virtual void dupPara(int set, int only, int column, Part_c* dst, int dstColumn);
    // Relation i (0..3) couples a continuous column a with a stepped column
    // b whose lowest value means off: frequency or time kind.
    virtual void setFreqFractRelation(int i, int a, int b);
    virtual void setTimeFractRelation(int i, int a, int b);
    virtual int getChunkId() { return 0; }
    virtual void lockPara(bool lock);
    virtual float getModSampleDefault(int /*idx*/) { return 0.0f; }
    virtual bool needsBPM() { return false; }
    virtual bool getFlagReady() { return ready; }
    virtual void handlePrgChanged() { }
    // After every parameter write: column -1 means the whole set changed.
    virtual void postprocessParaChange(int set, int column);
    virtual void updateFreqFract(int set, int column, int a, int b, bool isTime);
    // Modules recompute the values they derive from their parameters.
    virtual void cachePara(CacheReason_t /*reason*/, int /*set*/, int /*column*/) { }

    // Morph lists: pairs of columns p and p + 1 hold two states of one
    // setting. The list ends with its first negative entry.
    virtual void defineMorphParaList(const int* list);
    virtual void copyMorphPara(int set, bool second);
    virtual void holdMorphPara(int set, bool second);
    virtual void unholdMorphPara(int set, bool second);

    // Note start: see Part_c.cpp.
    virtual void prepProc(int idx, Note_c n, bool first);
    virtual void modulateOTO() { }
    virtual void NoteOff(int /*idx*/, int /*voice*/, Note_c /*n*/) { }
    virtual void setActive();
    // Clears `active`, then returns only once no render is in progress,
    // polling every 5 ms. Never call it on the audio thread.
    virtual void setInactive();
    virtual void notifyBPMChange();
    virtual void setCenterKey(int key);
    // *v times 2^(8 keyScale amount): an octave per 12 keys for amount 1.
    virtual void applyKeyboardScaling(float* v, float amount);
    // *v scaled up (amount > 0) or down (amount <= 0) by the velocity factor,
    // then kept within 0..1e9.
    virtual void applyVelocityScaling(float* v, float amount);
    virtual void setInBuf(InBuffer2_c* b) { inBuf = b; }
    virtual void setInAlt(InBuffer2_c* b) { inAlt = b; }
    virtual void setOutBufFixed(InBuffer2_c* b, InBuffer2_c* r);
    // Stores both when idx is the note index of the last prepProc.
    virtual void setOutBuf(int idx, InBuffer2_c* b, InBuffer2_c* r);
    virtual InBuffer2_c* getInBuf(bool main) { return main ? inBuf : inAlt; }
    virtual InBuffer2_c* getOutBuf(bool main) { return main ? outBuf : outBufR; }
    virtual InBuffer2_c* getInBuf() { return inBuf; }
    virtual void findMirror(float* /*v*/, float /*x*/) { }
    // Adds v to the sample under p and advances p.
    virtual void writeOut(float*& p, float v) { *p++ += v; }
    // Writes v to the sample under p and advances p.
    virtual void writeOutR(float*& p, float v) { *p++ = v; }
    virtual void checkSetFlagReady() { ready = true; }
    // checkSetFlagReady, then cachePara (r, -1, -1) once ready.
    virtual void ReadyThenCache(CacheReason_t r);

    // The first parameter of set's row; null without table or row.
    Parameter_c* getRenderParaPtr(int set);

    ParaSet_c* getParaSet() const { return paraSet; }
    PartHost_i* getSynth() const { return synth; }
    // The tempo of the plug-in object that holds this part; the initial
    // tempo while none does.
    const SongTempo_c& getTempo() const;
    PartGroup_c* getParent() const { return parent; }
    NoteFreqTable_c* getTuning() const { return tuning; }
    const char* getChunkName() const { return chunkName; }
    bool isActive() const { return active.load(); }
    bool isRendering() const { return rendering.load(); }
    void setRendering(bool on) { rendering.store(on); }
    bool isPrepared() const { return prepared; }
    bool ownsTable() const { return ownsParaSet; }
    int getOutIdx() const { return outIdx.load(std::memory_order_relaxed); }
    Note_c getNote() const { return note; }
    float getTwoByRate() const { return twoByRate; }
    float getRateRatio() const { return rateRatio; }
    float getKeyScale() const { return keyScale; }
    float getVelScale() const { return velScale; }
    int getCenterKey() const { return centerKey; }
    Parameter_c* getRenderPara() const { return renderPara; }
    const int32_t* getNoteWork() const { return noteWork; }
    void setRouted(bool on) { routed = on; }

protected:
    // A row of the table and a column inside it, or null.
    Parameter_c* paraAt(int set, int column);
    void setFractRelation(int i, int a, int b, bool isTime);

    char chunkName[5] = {};
    InBuffer2_c* inBuf = nullptr;
    InBuffer2_c* inAlt = nullptr;
    InBuffer2_c* outBuf = nullptr;
    InBuffer2_c* outBufR = nullptr;
    PartGroup_c* parent = nullptr;
    ParaSet_c* paraSet = nullptr;
    Parameter_c* renderPara = nullptr;
    // Set by a note on the audio thread, read by parameter writes on any
    // thread looking for the parts of an instrument.
    std::atomic<int32_t> outIdx { -1 };
    Note_c note;
    float twoByRate = 0.0f;
    float rateRatio = 1.0f;
    float keyScale = 0.0f;
    float velScale = 1.0f;
    // A hold remembers its own columns, so a list redefined in between
    // cannot make the release read or write past it.
    struct MorphHold_t {
        std::vector<int> columns;
        std::vector<int> values;
    };
    std::unique_ptr<MorphHold_t> morphHold;
    int32_t centerKey = 60;
    // Read by the idle side's parameter writes while the host sets the rate.
    std::atomic<bool> ready { false };
    bool prepared = false;
    bool ownsParaSet = false;
    bool outBufFixed = false;
    bool routed = false;
    std::atomic<bool> rendering { false };
    NoteFreqTable_c* tuning = nullptr;
    // The listed columns, without the closing negative entry.
    std::vector<int> morphList;
    std::atomic<bool> active { true };
    int32_t fractFirst[FractRelations] = { -1, -1, -1, -1 };
    int32_t fractSecond[FractRelations] = { -1, -1, -1, -1 };
    bool fractIsTime[FractRelations] = {};
    int32_t noteWork[NoteWorkWords] = {};
};

// Marks a part as rendering for as long as it lives, so that the flag is
// cleared on every way out of a render.
class PartRendering_c {
public:
    explicit PartRendering_c(Part_c& p)
        : part(p)
    {
        part.setRendering(true);
    }
    ~PartRendering_c() { part.setRendering(false); }
    PartRendering_c(const PartRendering_c&) = delete;
    PartRendering_c& operator=(const PartRendering_c&) = delete;

private:
    Part_c& part;
};
