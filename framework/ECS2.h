#pragma once

#include "foundation/Lock.h"
#include "foundation/String.h"
#include "framework/CCAss.h"
#include "framework/ChunkId.h"
#include "framework/Part.h"

#include <atomic>
#include <cstdint>

class LearnHost_i;

// The MIDI-learn table: which controller (or NRPN) on which channel moves
// which entry of the host parameter table, with the ranges of both sides.
// Its one parameter set holds 7 global parameters and 128 records of 11, so
// the set's chunk serves as the stored blob (under product + "ECS2") and as
// the module file.
//
// Threads: learning and matching run on the audio thread; "Mode", "On/Off",
// touched controls, store and recall on the user-interface thread. Whatever
// rewrites records holds the table's lock; the audio thread only tries it
// and lets a controller pass unlearned and unmatched while the lock is out.
class ECS2_c : public Part_c {
public:
    static constexpr int ChunkId = chunkIdOf("ECS2");
    static constexpr int Globals = 7;
    static constexpr int Records = 128;
    static constexpr int RecordParas = 11;
    static constexpr int Columns = Globals + Records * RecordParas;

    // Global parameters.
    static constexpr int Version = 0;
    static constexpr int OnOff = 1;
    static constexpr int Mode = 2;
    static constexpr int ActiveGroup = 3;

    // Parameters of a record, from its first column.
    static constexpr int RecKey = 0;
    static constexpr int RecEditIdx = 1;
    static constexpr int RecMinPar = 2;
    static constexpr int RecMaxPar = 3;
    static constexpr int RecInsIdx = 4;
    static constexpr int RecMidiCh = 5;
    static constexpr int RecCurve = 6;
    static constexpr int RecMode = 7;
    static constexpr int RecMinCC = 8;
    static constexpr int RecMaxCC = 9;
    static constexpr int RecGroup = 10;

    // "Mode" items.
    enum LearnMode_t { ModeOff, ModeLearn, ModeClear, ModeClearAll, ModeLoad, ModeSave, ModeRestFact };

    static constexpr int column(int record, int field) { return Globals + record * RecordParas + field; }

    // name: the product name; the blob's key is name + "ECS2".
    ECS2_c(LearnHost_i* owner, const char* name);
    ~ECS2_c() override;

    void getParaSetPtr(ParaSet_c** slot) override;
    int getChunkId() override { return ChunkId; }
    // "On/Off" and "Mode" act here (see ECS2.cpp); a whole-set change (a
    // module file, a paste, a reset) drops the records no binding may have.
    void postprocessParaChange(int set, int parameter) override;

    // The table to the settings store.
    void store();
    // The stored table, when there is a valid one, replaces the records;
    // "On/Off" and "Mode" end at 0 either way. Returns the recalled flag.
    bool recall();
    bool wasRecalled() const { return recalled; }

    // A touched control while armed: the learn target, or with a clear
    // pending, the end of its bindings.
    void setEditIdx(int instrument, int entry);
    // Learning: the next controller binds the target.
    void processCC(int channel, int cc, int value);
    // Record index taken, Records when none was.
    int assignCC(int channel, int key, int instrument, int entry, bool freeOnly, int group);
    void clearAssignment(int instrument, int entry);
    void Cache2Para(int record, CCAss_c a);
    CCAss_c Para2Cache(int record);

    // Matching: from *record + 1 on (start with -1); false once none is left
    // (then *record = Records) or for an NRPN address controller.
    bool requestCC(int channel, int cc, int value, int* record, int* instrument, int* entry, ECSCtrlUse_t* use,
        float* speed, bool* negative);
    // Controller value to normalised parameter value.
    float requestFl01(int record, int ccValue);
    // A 0..1 position to the record's parameter range.
    float requestFl01(int record, float v);
    // Parameter value to controller value, for sending.
    int requestCCVal(int record, float v);
    bool getByIdx(int record, int* channel, int* key, int* instrument, int* entry);
    // The n-th record (from 0) of instrument and entry.
    bool getByEdit(int instrument, int entry, int n, int* channel, int* key, int* record);

    // The plug-in object's learned-controller operations, through the owner.
    // Every matching record writes its entry.
    void CCsetParameter(int channel, int cc, int value);
    // Current value of the entry out to every controller bound to it.
    void sendParameterCC(int instrument, int entry);
    // Every learned controller.
    void sendParameterCC();
    // The normalised step of an increment or decrement: at least the
    // parameter's own step, more the faster the controller repeats.
    static float incrementStep(float speed, int steps, float ownStep);

    bool isArmed() const { return armed.load(); }
    bool isClearPending() const { return clearPending.load(); }
    // Learn target, -1 = none.
    void getLearnTarget(int* instrument, int* entry) const;
    const Qua::String_c& getStoreKey() const { return storeKey; }
    LearnHost_i* getOwner() const { return owner; }

    // The columns of the table, for any set of this layout.
    static void defineRow(Parameter_c* row);

protected:
    bool inUse(int record);
    bool boundTo(int record, int instrument, int entry);
    // A record in use that no binding may have: an instrument beyond the
    // plug-in's, or an entry excluded from learning.
    bool refused(int instrument, int entry);
    void removeRecord(int record);
    // Records that may not be bound are dropped, those behind move up.
    void dropRefusedRecords();
    void clearAll();
    void setGlobal(int parameter, int v);
    void updateNrpn(int cc, int value);

    LearnHost_i* owner = nullptr;
    Qua::String_c storeKey;
    bool recalled = false;
    std::atomic<bool> armed { false };
    std::atomic<bool> clearPending { false };
    // instrument << 32 | entry (unsigned), -1 = none.
    std::atomic<int64_t> target { -1 };
    // "Active Group" as the audio thread reads it.
    std::atomic<int32_t> activeGroup { 1 };
    int32_t lastIncEntry = -1;
    int32_t lastIncInstrument = -1;
    int32_t lastIncTime = 0;
    bool nrpnPending = false;
    int32_t nrpnKey = 0;
    CCAss_c factory[Records];
    Lock_c tableLock;
};
