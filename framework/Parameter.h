#pragma once

#include "foundation/Path.h"
#include "foundation/String.h"
#include "framework/ParaSpec.h"

#include <atomic>
#include <cstdint>

// One stored parameter value and its description. The value `val` is an
// integer in the description's range; `fl01` is its normalised form for
// hosts and controls, `fl` the value divided by the description's divisor,
// `vol` the linear gain of a Volume. Texts and float arrays live in `data`.
//
// The value cells may be written from any thread (a host's automation
// while the audio thread renders): each is a relaxed atomic, so a reader
// sees an old or a new value, never a torn one; a reader that needs one
// value for a whole block reads it once into a local. The description, the
// text and the array are not such cells.
//
// Copying copies the pointers: the table that holds parameters calls
// `spreadString` on a copy so that it owns its data, and calls
// `deleteParaSpecPtrDerived` on every parameter before freeing them.
class Parameter_c {
public:
    static constexpr int MaxCharPtrLength = 319;
    static constexpr int MaxEnuWidth = 31;

    Parameter_c() = default;
    Parameter_c(const Parameter_c&) = default;
    Parameter_c& operator=(const Parameter_c&) = default;
    virtual ~Parameter_c() {}

    // Frees the text or array and a private description.
    virtual void deleteParaSpecPtrDerived();
    virtual void setParaSpecPtr(ParaSpec_c* s) { spec = s; }

    ParaSpec_c* getSpec() const { return spec; }

    // The columns of a module's table, each number named where the table
    // states it. A Num or Note value is an integer counted in steps of
    // 10^-precision: low, high and def are in those steps, so low 200 and
    // high 9900 at precision 2 make a column shown as 2.00 to 99.00, and a
    // Note at precision 2 holds note x 100 + cents. The fields without a
    // default must be given: GCC refuses a row that leaves one out
    // (-Wmissing-field-initializers, an error in our builds).
    struct NumColumn {
        const char* name;
        const char* unit = "";
        int low;
        int high;
        int precision;
        int def;
        float logFactor = 0.0f; // warp of the 0..1 mapping; 0 is linear
        // The display text's characters at most, a minus sign not counted;
        // 0 keeps it whole.
        int displayLength = 0;
    };
    // Value low + k shows item k of `entries`, items of `width` characters
    // each; `alternatives` holds the item lists of older versions.
    struct EnuColumn {
        const char* name;
        const char* unit = "";
        int low;
        int high;
        int width;
        int def;
        const char* entries;
        const char* const* alternatives = nullptr;
    };
    struct NoteColumn {
        const char* name;
        int low;
        int high;
        int precision;
        int def;
    };
    struct OnOffColumn {
        const char* name;
        int def;
    };

    // Creation: each defines the description and writes its default.
    void createNum(const char* name, const char* unit, float logFactor, int low, int high, int precision, int def,
        int displayLength);
    void createNum(const NumColumn& c)
    {
        createNum(c.name, c.unit, c.logFactor, c.low, c.high, c.precision, c.def, c.displayLength);
    }
    void createEnu(const char* name, const char* unit, int low, int high, int width, int def, const char* entries,
        const char* const* alternatives);
    void createEnu(const EnuColumn& c)
    {
        createEnu(c.name, c.unit, c.low, c.high, c.width, c.def, c.entries, c.alternatives);
    }
    void createOnOff(const char* name, int def);
    void createOnOff(const OnOffColumn& c) { createOnOff(c.name, c.def); }
    void createVolume(const char* name, int lowDb, int highDb, int def, bool minusInf);
    void createNote(const char* name, int low, int high, int precision, int def);
    void createNote(const NoteColumn& c) { createNote(c.name, c.low, c.high, c.precision, c.def); }
    void createChannel(const char* name, int low, int high, int def);
    void createCharPtr(const char* name, bool leafOnly, bool stripExtension, const char* text);
    void createString(const char* name, bool leafOnly, bool stripExtension);
    void createFloatArray(const char* name, int count);

    // Reading.
    int getVal() const { return spec != nullptr ? val : 0; }
    float getFl() const { return spec != nullptr ? fl : 0.0f; }
    float getFl01() const { return spec != nullptr ? fl01 : 0.0f; }
    int getLowValue() const { return spec != nullptr ? spec->lowValue : 0; }
    int getHighValue() const { return spec != nullptr ? spec->highValue : 0; }
    float getLogFactor() const { return spec != nullptr ? spec->logFactor : 0.0f; }
    int getPrecision() const { return spec != nullptr ? spec->precision : 0; }
    ParaType_t getType() const { return spec != nullptr ? spec->type : ParaType_t::Undefined; }
    const char* getEnuValPtr() const { return spec != nullptr ? spec->enuValues : nullptr; }
    float getVol() const { return spec != nullptr ? vol : 1.0f; }
    // Where the last normalised write (setFl01) put the value before it
    // was cut to a step: the step at or below that point and the share of
    // the way on to the next, 0..1. Hosts ramp a level through its steps
    // as a continuous value; the value, its texts and what is stored keep
    // the step, while the gain applied can follow the host's line. Any
    // other write, and a normalised one within a thousandth of a step of
    // a step (a host giving back what it read), is on the step, share 0;
    // so is the silent bottom step of a Volume, and the first audible one
    // is the lowest a share leads down to.
    struct Between_t {
        int step;
        float share;
    };
    Between_t getBetween() const;
    // A Volume's linear gain at that point: between the gains of the two
    // steps, on a line (getVol on a step).
    float getVolBetween() const;
    // The value divided by the divisor at that point (getFl on a step).
    float getFlBetween() const;
    bool getSwOn() const { return spec != nullptr && val != 0; }
    float getDef() const;
    // Copy at most size - 1 characters and a zero.
    void getName(char* dst, int size) const;
    void getUnit(char* dst, int size) const;
    // The item text of the value: the item width in characters and a zero
    // (dst holds at least MaxEnuWidth + 1 bytes, or size).
    void getEnuVal(char* dst, int size = MaxEnuWidth + 1) const;
    int getEnuIdx(const char* text) const;
    // The CharPtr text, cut to the buffer: at most size - 1 characters and a zero.
    void getCharPtr(char* dst, int size) const;
    void getString(Qua::String_c* out) const;
    void getPath(Tool::Disk::Path_c* out) const;
    float getFloatArray(int i) const;
    int getFloatCount() const;
    // The array itself, for a part that reads it on every sample (a tuning
    // table): getFloatCount() floats, or null when this is no FloatArray.
    // It lives as long as the parameter's description is not redefined.
    float* getFloatArrayPtr();
    // Not const: an enumeration value outside its range is pulled back in
    // (unless a write replaced it meanwhile); a value in range is never
    // written, so a read on one thread cannot undo a write on another.
    void getDisplay(Qua::String_c& out);
    float getStepChangeFl(int direction);

    // The stored texts, for the chunk writer: null when there is none.
    const char* getCharPtrText() const;
    const Qua::String_c* getStringPtr() const;

    // Writing.
    void setValue(int v);
    void setVal(int v);
    void setSwOn(bool on) { setValue(on ? 1 : 0); }
    void setFl01(float x);
    void setEnuVal(const char* text);
    void setCharPtr(const char* text);
    void setString(const Qua::String_c& text);
    void setPath(const Tool::Disk::Path_c& path);
    void setFloatArray(int i, float v);
    void setLoVal(int v);
    void setHiVal(int v);
    void reset();
    // After a copy: take own copies of the text, array and private
    // description, so that two parameters never share one.
    void spreadString();

private:
    // A value that any thread may write and read; plain loads and stores
    // on the processors we build for.
    template <typename T>
    class Cell_c {
    public:
        Cell_c() = default;
        Cell_c(const Cell_c& o) : v(o.load()) {}
        Cell_c& operator=(const Cell_c& o)
        {
            store(o.load());
            return *this;
        }
        Cell_c& operator=(T x)
        {
            store(x);
            return *this;
        }
        operator T() const { return load(); }
        T load() const { return v.load(std::memory_order_relaxed); }
        void store(T x) { v.store(x, std::memory_order_relaxed); }
        // Stores x only while the cell still holds `expected`: false, and
        // nothing stored, when another write came first.
        bool replace(T expected, T x)
        {
            return v.compare_exchange_strong(expected, x, std::memory_order_relaxed);
        }

    private:
        std::atomic<T> v { T() };
    };

    void freeData();
    void setPathDisplayFlags(bool leafOnly, bool stripExtension);
    int enuItemIndex(int value) const;
    float stepVol(int v) const;
    const char* enuItem(int value) const;
    void copyEnuItem(int value, char* dst, int size) const;
    void makePrivateSpec();
    void printNumber(Qua::String_c& out) const;
    void printVolume(Qua::String_c& out) const;
    void printNote(Qua::String_c& out) const;
    void printText(Qua::String_c& out, const char* text) const;

    Cell_c<float> fl;
    Cell_c<float> fl01;
    Cell_c<float> vol;
    // The raw value of the last normalised write before it was cut to a
    // step; the step itself after any other write.
    Cell_c<float> exact;
    ParaSpec_c* spec = nullptr;
    Cell_c<int32_t> val;
    void* data = nullptr;
};
