#pragma once

#include "foundation/String.h"

#include <cstdint>
#include <string>
#include <vector>

class Part_c;
class Synth;

// Run after every host write of an entry: (local index, part, parameter).
using EPASReaction_t = void (Synth::*)(int local, Part_c* part, int parameter);

// One entry of the host parameter table: which module holds the value, which
// parameter of its set, and for which instrument.
class EPAS_c {
public:
    static constexpr int MaxNameLength = 32;
    // Instrument code: the caller chooses the instrument (the edit one, or
    // the one of the host index).
    static constexpr int CallerInstrument = -1;

    EPAS_c() = default;
    virtual ~EPAS_c() = default;

    // Nothing for a null name. Otherwise stores every field: the name cut to
    // 32 characters, the code modulo 1000 (a code of 1000 or more is not
    // specific to an instrument).
    void set(int index, const char* name, bool globalDisplay, int instrumentCode, int selectorGroup,
        Part_c* part, int parameter, bool readOnly, int groupType, EPASReaction_t reaction);

    int index = 0;
    std::string name; // empty: no name
    bool globalDisplay = false;
    int32_t instrumentCode = 0;
    int32_t selectorGroup = 0;
    bool instrumentSpecific = false;
    Part_c* part = nullptr;
    int32_t parameter = 0;
    bool readOnly = false;
    int32_t groupType = -1;
    EPASReaction_t reaction = nullptr;
};

// The host parameter table: the entries, addressed by local index, and for
// every entry 16 links to entries whose controls are refreshed with it.
// Every index from outside is range-checked here; texts for the host are
// cut to the buffer given and always terminated.
class EPASTable_c {
public:
    static constexpr int LinkSlots = 16;
    static constexpr int16_t FreeLink = -9999;
    static constexpr int16_t RefreshAll = -1; // a link that refreshes the whole editor
    static constexpr const char* HiddenName = "hidden/reserved";

    explicit EPASTable_c(int entries);
    virtual ~EPASTable_c() = default;

    int getCount() const { return static_cast<int>(entries.size()); }
    // The entry at local, or null out of range.
    EPAS_c* getEntry(int local);
    // In range and its stored index is its position.
    bool isSet(int local) const;

    // The host index split: instrument = h div stride clamped into
    // 0..instruments - 1 (a negative h gives 0), local = h mod stride (may be
    // negative: no entry).
    static void splitHostIndex(int h, int stride, int instruments, int* instrument, int* local);

    // An entry's part, parameter and instrument: null, -1, -1 for an unset
    // entry; code -1 becomes callerInstrument clamped into 0..instruments - 1.
    // True when it resolves to a part and a parameter.
    bool resolve(int local, int callerInstrument, int instruments, Part_c** part, int* parameter,
        int* instrument) const;

    // Links. storeInEPASAdd(a, b): b into a's first free slot; nothing when
    // a or b is out of range or a has no free slot.
    void storeInEPASAdd(int a, int b);
    // Every other entry with the same part, code and parameter links to local.
    void storeInEPASAdd(Part_c* part, int instrumentCode, int parameter, int local);
    void storeInEPASAddMut(int a, int b);
    void storeInEPASAddMut3(int a, int b, int c);
    // list ends with its first negative number.
    void storeInEPASAddMutX(const int* list);
    // The used link slots of an entry, in order (those before the first
    // free one), held by value: walking them allocates nothing, so a write
    // from the audio thread can follow them.
    class Links_c {
    public:
        const int16_t* begin() const { return slots; }
        const int16_t* end() const { return slots + count; }
        int size() const { return count; }
        bool empty() const { return count == 0; }

    private:
        friend class EPASTable_c;
        int16_t slots[LinkSlots] = {};
        int count = 0;
    };
    Links_c getLinks(int local) const;

    // Host texts into text of size bytes (nothing for a null text or a size
    // below 1). The name: "hidden/reserved" for an entry out of range, unset,
    // unnamed or named from '-'. The label: the part's unit, "-" without a
    // parameter. The display: the part's display text, "-" without one.
    void getName(int local, char* text, int size) const;
    void getLabel(int local, int instrument, char* text, int size) const;
    void getDisplay(int local, int instrument, Qua::String_c& out) const;

    // Copies at most size - 1 bytes of src and a terminating zero.
    static void copyText(const char* src, char* text, int size);

private:
    std::vector<EPAS_c> entries;
    std::vector<int16_t> links;
};
