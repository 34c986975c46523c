#pragma once

#include "foundation/Path.h"
#include "foundation/String.h"
#include "framework/Parameter.h"
#include "framework/ParaSpec.h"

#include <cstdint>

// The parameter table of one module: `setCount` sets (rows) of `paraCount`
// parameters (columns), each column described once. Accessors take
// (set, column): a set outside the table does nothing and reads 0, a column
// outside it is clamped. Resets and chunk operations clamp the set.
//
// One set reads and writes itself as a parameter chunk of 32-bit native
// (little-endian) words: chunk id, size in bytes with the 12-byte header,
// order (never negative), then one entry per column:
//   Enu, CharPtr: a length word L (text + zero, rounded up to 4 bytes), then L bytes
//   String:       1,000,000 + n, then n words, one sign-extended byte each
//   FloatArray:   the float count n, then n floats
//   None:         nothing
//   every other:  the value
class ParaSet_c {
public:
    static constexpr int StringMark = 1000000;
    static constexpr int HeaderBytes = 12;

    // The size a stored chunk of table id declares for itself (the scrambled
    // header understood), or -1 when the block of size bytes is not such a
    // chunk or declares more than it holds.
    static int64_t declaredChunkSize(const void* data, int size, int id);

    ParaSet_c(int chunkId, int sets, int params);
    ParaSet_c(const ParaSet_c&) = delete;
    ParaSet_c& operator=(const ParaSet_c&) = delete;
    virtual ~ParaSet_c();

    virtual void reset(int set);
    virtual void resetSSE(int fromSet, int toSet);
    virtual void resetSE(int set, int from, int to, int step);
    virtual void resetAll();
    virtual void setOrder(int o) { order = o; }
    // Copies set 0's columns into every other set, each set owning its texts.
    virtual void spreadPara();
    virtual bool getParaDefined() const { return paraDefined; }
    virtual bool isValidSet(short s) const { return s >= 0 && s < setCount; }

    virtual void setPara01(int set, int column, float x);
    virtual float getPara01(int set, int column);
    virtual void setParaVal(int set, int column, int v);
    virtual void setParaHiVal(int set, int column, int v);
    virtual void setParaLoVal(int set, int column, int v);
    virtual float getParaFl(int set, int column);
    virtual int getParaVal(int set, int column);
    virtual void setParaOn(int set, int column, bool on);
    virtual bool getParaOn(int set, int column);
    virtual float getParaDef(int set, int column);
    virtual int getEnuIdx(int set, int column, const char* text);
    virtual float getParaVol(int set, int column);
    virtual void setParaCharPtr(int set, int column, const char* text);
    // Empties dst, then copies at most size - 1 characters and a zero.
    virtual void getParaCharPtr(int set, int column, char* dst, int size);
    virtual void setParaString(int set, int column, Qua::String_c text);
    virtual void getParaString(int set, int column, Qua::String_c* out);
    virtual void setParaPath(int set, int column, Tool::Disk::Path_c path);
    virtual void getParaPath(int set, int column, Tool::Disk::Path_c* out);
    // Measured on set 0, whatever the set.
    virtual float getParaStepChangeFl(int column, int direction);
    // dst holds 24 bytes: at most 23 characters and a zero.
    virtual void getParaUnit(int set, int column, char* dst);
    virtual void getDisplay(int set, int column, Qua::String_c& out);
    virtual void getParaName(int set, int column, char* dst);
    virtual Parameter_c* getParaPtr(int set);

    // Chunks of columns from, from + step, ... up to to; the whole set for
    // the short forms. The writers take the buffer's size in bytes and write
    // nothing (returning 0) when the chunk would not fit.
    virtual int getChunkSizeSE(int set, int from, int to, int step);
    virtual int getChunkSize(int set);
    virtual int getChunkSE(int* buf, int size, int set, int from, int to, int step);
    virtual int getChunk(int* buf, int size, int set);
    // Reads `size` bytes; never past them. Returns size, or 0 when nothing
    // can be read (no parameters, no buffer, an invalid range).
    virtual int setChunkSE(void* buf, int size, int set, int from, int to, int step);
    virtual int setChunk(void* buf, int size, int set);
    virtual void lockPara(bool lock) { paraLocked = lock; }
    // Column keeps run-time values only: chunks carry its default (see
    // ParaSpec_c::RunTime). Call after the column is defined.
    void markRunTime(int column);
    virtual void setParaSetList();
    // A String entry into at most `words` words: the words written, 0 when it does not fit.
    virtual int copyFromString(int* dst, int words, Parameter_c& para);
    // A String entry (or the older text form) from at most `words` words:
    // the words consumed, 0 when the entry is malformed or runs past them.
    virtual int copyToString(const int* src, int words, Parameter_c& para);

    int getChunkId() const { return chunkId; }
    int getParaCount() const { return paraCount; }
    int getSetCount() const { return setCount; }
    int getOrder() const { return order; }
    bool isLocked() const { return paraLocked; }

protected:
    int clampSet(int set) const;
    int clampColumn(int column) const;
    Parameter_c* at(int set, int column);
    bool isValidRange(int from, int to, int step) const;
    int64_t entryBytes(int column, Parameter_c& para) const;
    // The text a CharPtr entry of column is stored with.
    const char* storedText(int column, Parameter_c& para) const;

    Parameter_c* paras = nullptr;
    bool paraValid = false;
    bool paraDefined = false;
    bool paraLocked = false;
    int32_t chunkId = 0;
    int32_t paraCount = 1;
    int32_t order = -1;
    int32_t setCount = 1;
    ParaSpec_c* specs = nullptr;
    Parameter_c** setList = nullptr;
};

// Writes the same chunk with a scrambled header: the size word through a
// fixed bit permutation and XOR, the order word complemented (so negative).
// Readers that see a negative order complement it back and pass the size
// word through decodeInt32.
class ParaSetMCFACT_c : public ParaSet_c {
public:
    using ParaSet_c::ParaSet_c;

    // Returns the plain size.
    int getChunk(int* buf, int size, int set) override;

    static int encodeInt32(int v);
    static int decodeInt32(int v);
};
