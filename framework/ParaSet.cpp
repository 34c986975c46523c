/*
 * Keeps a grid of parameters, setCount sets of paraCount columns in one array with a row pointer
 * per set, and turns a set's columns into a word-based chunk and back. Typed accessors reach one
 * parameter by set and column, and resets act on ranges of columns or sets. getChunkSizeSE sizes a
 * chunk from entryBytes, getChunkSE writes three header words and then one entry per column in
 * that column type's form, and setChunkSE reads the entries back in the same column order, so
 * sizing, writing and reading must stay in step. ParaSetMCFACT_c writes the same chunk with a
 * scrambled size and an inverted order word, and declaredChunkSize recognises both headers when it
 * checks one before a read.
 */
#include "framework/ParaSet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Chunks come from files and hosts at any alignment: words are copied.
int32_t readWord(const uint8_t* bytes, int64_t word)
{
    int32_t v;
    // memcpy reads the four bytes at any address; callers bound word against the chunk's length
    // first.
    std::memcpy(&v, bytes + word * 4, 4);
    return v;
}

void writeWord(int* buf, int64_t word, int32_t v)
{
    std::memcpy(reinterpret_cast<uint8_t*>(buf) + word * 4, &v, 4);
}

// Bytes of a text entry's body: the text, its zero, rounded up to a word.
int64_t textBodyBytes(size_t length)
{
    // Example: a text of 5 characters needs 6 bytes with its zero, rounded up to 8; an empty text
    // still takes one word of 4.
    return (static_cast<int64_t>(length) + 1 + 3) / 4 * 4;
}

} // namespace

// Counts below 1 become 1, so every later loop and clamp has at least one set and one column.
ParaSet_c::ParaSet_c(int chunkId_, int sets, int params)
    : chunkId(chunkId_), paraCount(params < 1 ? 1 : params), setCount(sets < 1 ? 1 : sets)
{
    // With nothrow, a failed allocation leaves a null pointer and paraValid false; the accessors
    // and chunk calls check paraValid before touching the arrays.
    paras = new (std::nothrow) Parameter_c[static_cast<size_t>(setCount) * static_cast<size_t>(paraCount)];
    specs = new (std::nothrow) ParaSpec_c[static_cast<size_t>(paraCount)];
    setList = new (std::nothrow) Parameter_c*[static_cast<size_t>(setCount)];
    paraValid = paras != nullptr && specs != nullptr && setList != nullptr;
    if (!paraValid)
        return;
    // Only the parameters of set 0 are given spec pointers here.
    for (int i = 0; i < paraCount; ++i)
        paras[i].setParaSpecPtr(&specs[i]);
    setParaSetList();
}

ParaSet_c::~ParaSet_c()
{
    // Parameters release their derived spec data while specs still exists, since set 0's
    // parameters point into it.
    if (paras != nullptr) {
        const size_t n = static_cast<size_t>(setCount) * static_cast<size_t>(paraCount);
        for (size_t i = 0; i < n; ++i)
            paras[i].deleteParaSpecPtrDerived();
    }
    delete[] specs;
    delete[] paras;
    delete[] setList;
}

void ParaSet_c::setParaSetList()
{
    if (setList == nullptr || paras == nullptr)
        return;
    // Row s starts s * paraCount entries in; with 4 columns, set 2 begins at paras + 8.
    for (int s = 0; s < setCount; ++s)
        setList[s] = paras + static_cast<size_t>(s) * static_cast<size_t>(paraCount);
}

void ParaSet_c::spreadPara()
{
    if (!paraValid)
        return;
    // Set 0 is the template: each of its columns is assigned over the same column of every later
    // set, the target's derived spec data released first; paraDefined then records that the sets
    // are built.
    for (int s = 1; s < setCount; ++s) {
        for (int c = 0; c < paraCount; ++c) {
            Parameter_c& target = setList[s][c];
            target.deleteParaSpecPtrDerived();
            target = setList[0][c];
            target.spreadString();
        }
    }
    paraDefined = true;
}

Parameter_c* ParaSet_c::getParaPtr(int set)
{
    // Unlike the clamps below, an out-of-range set gives null here, so the accessors that go
    // through at() change nothing and return 0, false or an empty result.
    if (!paraValid || set < 0 || set >= setCount)
        return nullptr;
    return setList[set];
}

int ParaSet_c::clampSet(int set) const
{
    // Used by resets and chunks: with 4 sets, -1 reads set 0 and 9 reads set 3.
    return set < 0 ? 0 : (set >= setCount ? setCount - 1 : set);
}

int ParaSet_c::clampColumn(int column) const
{
    return column < 0 ? 0 : (column >= paraCount ? paraCount - 1 : column);
}

Parameter_c* ParaSet_c::at(int set, int column)
{
    Parameter_c* row = getParaPtr(set);
    // The set must be in range but the column is clamped: column 99 of a 10-column set is column
    // 9.
    return row != nullptr ? row + clampColumn(column) : nullptr;
}

bool ParaSet_c::isValidRange(int from, int to, int step) const
{
    // Columns from..to inclusive, by step; (0, 9, 3) covers columns 0, 3, 6 and 9.
    return from >= 0 && from <= to && to < paraCount && step >= 1;
}

// ---- resets ----

void ParaSet_c::resetSE(int set, int from, int to, int step)
{
    // A locked grid ignores resets; the 64-bit counter keeps c += step from overflowing past to.
    if (paraLocked || !paraValid || !isValidRange(from, to, step))
        return;
    Parameter_c* row = setList[clampSet(set)];
    for (int64_t c = from; c <= to; c += step)
        row[c].reset();
}

void ParaSet_c::resetSSE(int fromSet, int toSet)
{
    if (paraLocked || !paraValid)
        return;
    // Resets the half-open range [first, end): first is at most toSet - 1 and at least 0, end at
    // least first + 1 and at most setCount. Example: (2, 3) resets set 2, (-5, -4) resets set 0,
    // and a start at or past setCount resets nothing.
    int64_t first = fromSet;
    if (first > int64_t(toSet) - 1)
        first = int64_t(toSet) - 1;
    if (first < 0)
        first = 0;
    int64_t end = first + 1 > toSet ? first + 1 : toSet;
    if (end > setCount)
        end = setCount;
    for (int64_t s = first; s < end; ++s)
        for (int c = 0; c < paraCount; ++c)
            setList[s][c].reset();
}

void ParaSet_c::reset(int set)
{
    // set + 1 would overflow at INT32_MAX; that set lies past every set and resets nothing.
    resetSSE(set, set == INT32_MAX ? set : set + 1);
}

void ParaSet_c::resetAll()
{
    resetSSE(0, setCount);
}

// ---- access by (set, column) ----

void ParaSet_c::setPara01(int set, int column, float x)
{
    if (Parameter_c* p = at(set, column))
        p->setFl01(x);
}

float ParaSet_c::getPara01(int set, int column)
{
    Parameter_c* p = at(set, column);
    return p != nullptr ? p->getFl01() : 0.0f;
}

void ParaSet_c::setParaVal(int set, int column, int v)
{
    if (Parameter_c* p = at(set, column))
        p->setVal(v);
}

void ParaSet_c::setParaHiVal(int set, int column, int v)
{
    if (Parameter_c* p = at(set, column))
        p->setHiVal(v);
}

void ParaSet_c::setParaLoVal(int set, int column, int v)
{
    if (Parameter_c* p = at(set, column))
        p->setLoVal(v);
}

float ParaSet_c::getParaFl(int set, int column)
{
    Parameter_c* p = at(set, column);
    return p != nullptr ? p->getFl() : 0.0f;
}

int ParaSet_c::getParaVal(int set, int column)
{
    Parameter_c* p = at(set, column);
    return p != nullptr ? p->getVal() : 0;
}

void ParaSet_c::setParaOn(int set, int column, bool on)
{
    if (Parameter_c* p = at(set, column))
        p->setSwOn(on);
}

bool ParaSet_c::getParaOn(int set, int column)
{
    Parameter_c* p = at(set, column);
    return p != nullptr && p->getSwOn();
}

float ParaSet_c::getParaDef(int set, int column)
{
    Parameter_c* p = at(set, column);
    return p != nullptr ? p->getDef() : 0.0f;
}

int ParaSet_c::getEnuIdx(int set, int column, const char* text)
{
    Parameter_c* p = at(set, column);
    return p != nullptr ? p->getEnuIdx(text) : 0;
}

float ParaSet_c::getParaVol(int set, int column)
{
    Parameter_c* p = at(set, column);
    return p != nullptr ? p->getVol() : 0.0f;
}

void ParaSet_c::setParaCharPtr(int set, int column, const char* text)
{
    if (Parameter_c* p = at(set, column))
        p->setCharPtr(text);
}

void ParaSet_c::getParaCharPtr(int set, int column, char* dst, int size)
{
    if (dst == nullptr || size < 1)
        return;
    // dst is emptied first, so a missing parameter leaves an empty text rather than what was there
    // before.
    dst[0] = 0;
    if (Parameter_c* p = at(set, column))
        p->getCharPtr(dst, size);
}

void ParaSet_c::setParaString(int set, int column, Qua::String_c text)
{
    if (Parameter_c* p = at(set, column))
        p->setString(text);
}

void ParaSet_c::getParaString(int set, int column, Qua::String_c* out)
{
    if (Parameter_c* p = at(set, column))
        p->getString(out);
}

void ParaSet_c::setParaPath(int set, int column, Tool::Disk::Path_c path)
{
    if (Parameter_c* p = at(set, column))
        p->setPath(path);
}

void ParaSet_c::getParaPath(int set, int column, Tool::Disk::Path_c* out)
{
    if (Parameter_c* p = at(set, column))
        p->getPath(out);
}

float ParaSet_c::getParaStepChangeFl(int column, int direction)
{
    // The step change is always read from set 0's parameter of the column.
    Parameter_c* p = at(0, column);
    return p != nullptr ? p->getStepChangeFl(direction) : 0.0f;
}

void ParaSet_c::getParaUnit(int set, int column, char* dst)
{
    // dst must have room for the 24 characters passed as the limit.
    if (Parameter_c* p = at(set, column))
        p->getUnit(dst, 24);
}

void ParaSet_c::getDisplay(int set, int column, Qua::String_c& out)
{
    if (Parameter_c* p = at(set, column))
        p->getDisplay(out);
}

void ParaSet_c::getParaName(int set, int column, char* dst)
{
    if (Parameter_c* p = at(set, column))
        p->getName(dst, 24);
}

// ---- chunks ----

void ParaSet_c::markRunTime(int column)
{
    // A run-time column's chunk entry is its spec's fixed value (the enuValues text or defValue),
    // not the parameter's current one.
    if (paraValid && column >= 0 && column < paraCount)
        specs[column].flags.set(ParaSpec_c::RunTime);
}

const char* ParaSet_c::storedText(int column, Parameter_c& para) const
{
    const ParaSpec_c& spec = specs[column];
    const char* text = spec.flags.isSet(ParaSpec_c::RunTime) ? spec.enuValues : para.getCharPtrText();
    // A null text is stored as an empty one, which still takes one word of body.
    return text != nullptr ? text : "";
}

int64_t ParaSet_c::entryBytes(int column, Parameter_c& para) const
{
    // Must give exactly the bytes getChunkSE writes for the column: 4 for the length or count word
    // plus the body, one word for a number and none for a None column. An enumeration value of 3
    // characters takes 4 + 4 = 8 bytes.
    switch (para.getType()) {
    case ParaType_t::Enu: {
        char item[Parameter_c::MaxEnuWidth + 1];
        para.getEnuVal(item, sizeof item);
        return 4 + textBodyBytes(std::strlen(item));
    }
    case ParaType_t::CharPtr:
        return 4 + textBodyBytes(std::strlen(storedText(column, para)));
    case ParaType_t::String: {
        const Qua::String_c* text = para.getStringPtr();
        // A String entry is a mark word plus one word per character.
        return 4 + 4 * static_cast<int64_t>(text != nullptr ? text->size() : 0);
    }
    case ParaType_t::FloatArray:
        return 4 + 4 * static_cast<int64_t>(para.getPrecision() > 0 ? para.getPrecision() : 0);
    case ParaType_t::None:
        return 0;
    default:
        return 4;
    }
}

int ParaSet_c::getChunkSizeSE(int set, int from, int to, int step)
{
    if (!paraValid || !isValidRange(from, to, step))
        return 0;
    Parameter_c* row = setList[clampSet(set)];
    int64_t bytes = HeaderBytes;
    for (int64_t c = from; c <= to; c += step)
        bytes += entryBytes(static_cast<int>(c), row[c]);
    // Sums in 64 bits; a total past INT32_MAX gives 0, which getChunkSE treats as too small.
    return bytes > INT32_MAX ? 0 : static_cast<int>(bytes);
}

int ParaSet_c::getChunkSize(int set)
{
    return getChunkSizeSE(set, 0, paraCount - 1, 1);
}

int ParaSet_c::getChunkSE(int* buf, int size, int set, int from, int to, int step)
{
    if (buf == nullptr || !paraValid || !isValidRange(from, to, step))
        return 0;
    const int need = getChunkSizeSE(set, from, to, step);
    // A buffer smaller than the computed size gets nothing written and 0 back.
    if (need < HeaderBytes || need > size)
        return 0;
    Parameter_c* row = setList[clampSet(set)];
    const int64_t capacity = need / 4; // words; every entry is checked against it
    writeWord(buf, 0, chunkId);
    writeWord(buf, 1, 0);
    // Word 1 gets the byte size only at the end; a negative order is written as 0, so the order
    // word is never negative and ParaSetMCFACT_c's inversion of it can serve as a mark.
    writeWord(buf, 2, order < 0 ? 0 : order);
    int64_t p = 3;
    for (int64_t c = from; c <= to; c += step) {
        Parameter_c& para = row[c];
        switch (para.getType()) {
        case ParaType_t::Enu:
        case ParaType_t::CharPtr: {
            char item[Parameter_c::MaxEnuWidth + 1];
            const char* text = "";
            if (para.getType() == ParaType_t::Enu) {
                para.getEnuVal(item, sizeof item);
                text = item;
            } else {
                text = storedText(static_cast<int>(c), para);
            }
            const size_t length = std::strlen(text);
            const int64_t body = textBodyBytes(length);
            // The length word counts body bytes and the reader advances length / 4 words; 5
            // characters write a length of 8 and take 3 words in all.
            if (p + 1 + body / 4 > capacity)
                return 0;
            writeWord(buf, p, static_cast<int32_t>(body));
            uint8_t* bytes = reinterpret_cast<uint8_t*>(buf) + (p + 1) * 4;
            // The body is zeroed first so that the terminator and the padding bytes are 0.
            std::memset(bytes, 0, static_cast<size_t>(body));
            std::memcpy(bytes, text, length);
            p += 1 + body / 4;
            break;
        }
        case ParaType_t::String: {
            // copyFromString checks the space itself and gives 0 when the string does not fit.
            const int n = copyFromString(reinterpret_cast<int*>(reinterpret_cast<uint8_t*>(buf) + p * 4),
                static_cast<int>(capacity - p), para);
            if (n < 1)
                return 0;
            p += n;
            break;
        }
        case ParaType_t::FloatArray: {
            const int n = para.getPrecision() > 0 ? para.getPrecision() : 0;
            if (p + 1 + n > capacity)
                return 0;
            writeWord(buf, p, n);
            for (int i = 0; i < n; ++i) {
                const float f = para.getFloatArray(i);
                std::memcpy(reinterpret_cast<uint8_t*>(buf) + (p + 1 + i) * 4, &f, 4);
            }
            p += 1 + n;
            break;
        }
        case ParaType_t::None:
            break;
        default:
            if (p + 1 > capacity)
                return 0;
            // A run-time column stores its default, so reading the chunk sets the column to that
            // value.
            writeWord(buf, p, specs[c].flags.isSet(ParaSpec_c::RunTime) ? specs[c].defValue : para.getVal());
            p += 1;
            break;
        }
    }
    // When entryBytes matches the writes, p * 4 here equals need.
    writeWord(buf, 1, static_cast<int32_t>(p * 4));
    return static_cast<int>(p * 4);
}

int ParaSet_c::getChunk(int* buf, int size, int set)
{
    return getChunkSE(buf, size, set, 0, paraCount - 1, 1);
}

int ParaSet_c::copyFromString(int* dst, int words, Parameter_c& para)
{
    const Qua::String_c* text = para.getStringPtr();
    const int64_t n = text != nullptr ? static_cast<int64_t>(text->size()) : 0;
    // n + 1 words are needed (the mark plus one per character); the last test keeps StringMark + n
    // inside int32.
    if (dst == nullptr || n + 1 > words || n > INT32_MAX - StringMark)
        return 0;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(dst);
    const int32_t mark = static_cast<int32_t>(StringMark + n);
    std::memcpy(bytes, &mark, 4);
    for (int64_t i = 0; i < n; ++i) {
        // Each character is widened through signed char, so bytes above 127 become negative words.
        const int32_t v = static_cast<signed char>((*text)[static_cast<size_t>(i)]);
        std::memcpy(bytes + (i + 1) * 4, &v, 4);
    }
    return static_cast<int>(n + 1);
}

int ParaSet_c::copyToString(const int* src, int words, Parameter_c& para)
{
    if (src == nullptr || words < 1)
        return 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(src);
    const int32_t w = readWord(bytes, 0);
    // A first word at or above StringMark is the newer form, and the character count is that word
    // minus StringMark: StringMark + 3 announces 3 character words.
    if (w >= StringMark) {
        const int64_t n = int64_t(w) - StringMark;
        if (n > int64_t(words) - 1)
            return 0;
        Qua::String_c text;
        text.resize(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
            text[static_cast<size_t>(i)] = static_cast<char>(bytes[(i + 1) * 4]); // the low byte
        para.setString(text);
        return static_cast<int>(n + 1);
    }
    // The older text form: a byte length, then the zero-terminated text.
    // A length below 4 was never written and would consume no words.
    if (w < 4 || int64_t(w) + 4 > int64_t(words) * 4)
        return 0;
    const char* text = reinterpret_cast<const char*>(bytes + 4);
    const size_t length = strnlen(text, static_cast<size_t>(w));
    if (length == static_cast<size_t>(w))
        return 0; // no terminating zero inside the entry
    para.setString(Qua::String_c(text, length));
    // The entry takes its length word plus w / 4 text words; w = 8 consumes 3 words.
    return w / 4 + 1;
}

int ParaSet_c::setChunkSE(void* buf, int size, int set, int from, int to, int step)
{
    if (!paraValid || !isValidRange(from, to, step))
        return 0;
    // A locked grid reports the whole chunk as read and changes nothing.
    if (paraLocked)
        return size;
    if (buf == nullptr)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(buf);
    const int64_t words = size > 0 ? size / 4 : 0;
    Parameter_c* row = setList[clampSet(set)];
    // Reading starts after the three header words, which this call does not check;
    // declaredChunkSize does.
    int64_t p = 3;
    for (int64_t c = from; c <= to; c += step) {
        // When the chunk runs out before the columns do, the remaining columns keep their values
        // and are not reset.
        if (p >= words)
            break;
        Parameter_c& para = row[c];
        // Each column is reset before its entry is read, so a column whose entry stops the read is
        // left reset.
        para.reset();
        bool stop = false;
        switch (para.getType()) {
        case ParaType_t::Enu:
        case ParaType_t::CharPtr: {
            const int32_t length = readWord(bytes, p);
            // Shorter than any text entry (a number column in an older
            // layout), or running past the chunk: the rest is not read.
            if (length < 4 || (p + 1) * 4 + int64_t(length) > int64_t(words) * 4) {
                stop = true;
                break;
            }
            const char* text = reinterpret_cast<const char*>(bytes + (p + 1) * 4);
            if (strnlen(text, static_cast<size_t>(length)) == static_cast<size_t>(length)) {
                stop = true; // no terminating zero inside the entry
                break;
            }
            if (para.getType() == ParaType_t::Enu)
                para.setEnuVal(text);
            else
                para.setCharPtr(text);
            // Advances by the length word's own count, the body bytes getChunkSE wrote.
            p += 1 + length / 4;
            break;
        }
        case ParaType_t::String: {
            const int n = copyToString(reinterpret_cast<const int*>(bytes + p * 4), static_cast<int>(words - p), para);
            if (n < 1)
                stop = true;
            else
                p += n;
            break;
        }
        case ParaType_t::FloatArray: {
            const int32_t n = readWord(bytes, p);
            if (n < 0 || p + 1 + int64_t(n) > words) {
                stop = true;
                break;
            }
            for (int32_t i = 0; i < n; ++i) {
                float f;
                std::memcpy(&f, bytes + (p + 1 + i) * 4, 4);
                // A table of numbers feeds the sound: nothing that is not a number gets in.
                para.setFloatArray(i, std::isfinite(f) ? f : 0.0f);
            }
            p += 1 + n;
            break;
        }
        case ParaType_t::None:
            break;
        default:
            para.setVal(readWord(bytes, p));
            p += 1;
            break;
        }
        if (stop)
            break;
    }
    // The whole size is returned even when reading stopped early.
    return size;
}

int ParaSet_c::setChunk(void* buf, int size, int set)
{
    return setChunkSE(buf, size, set, 0, paraCount - 1, 1);
}

// ---- the scrambled header ----

namespace {

// Bits 2..17 of the size word are exchanged among themselves: bit 2 + i goes
// to bit 2 + Shuffle[i]. Bits 0, 1 and 18 upwards stay.
constexpr int Shuffle[16] = {9, 3, 14, 0, 11, 6, 15, 1, 12, 5, 8, 2, 13, 7, 10, 4};
// The mask of bits 2..17, the ones Shuffle exchanges.
constexpr uint32_t ShuffledBits = 0x3FFFCu;
constexpr uint32_t SizeKey = 0x6D2Bu;

} // namespace

int ParaSetMCFACT_c::encodeInt32(int v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    uint32_t out = u & ~ShuffledBits;
    // Each set bit in 2..17 moves to its Shuffle position, then the result is XORed with SizeKey;
    // Shuffle holds each value 0..15 once, so decodeInt32 undoes this exactly.
    for (int i = 0; i < 16; ++i)
        if ((u >> (2 + i)) & 1u)
            out |= 1u << (2 + Shuffle[i]);
    return static_cast<int>(out ^ SizeKey);
}

int ParaSetMCFACT_c::decodeInt32(int v)
{
    // Reverses encodeInt32: the XOR first, then each bit at 2 + Shuffle[i] goes back to 2 + i.
    const uint32_t u = static_cast<uint32_t>(v) ^ SizeKey;
    uint32_t out = u & ~ShuffledBits;
    for (int i = 0; i < 16; ++i)
        if ((u >> (2 + Shuffle[i])) & 1u)
            out |= 1u << (2 + i);
    return static_cast<int>(out);
}

int ParaSetMCFACT_c::getChunk(int* buf, int size, int set)
{
    const int written = getChunkSE(buf, size, set, 0, paraCount - 1, 1);
    if (written == 0)
        return 0;
    // Word 2 becomes the inverted order; getChunkSE wrote an order of at least 0, so the result is
    // negative (0 becomes -1, 7 becomes -8), which declaredChunkSize takes as the mark of this
    // header.
    writeWord(buf, 1, encodeInt32(written));
    int32_t orderWord;
    std::memcpy(&orderWord, reinterpret_cast<uint8_t*>(buf) + 8, 4);
    writeWord(buf, 2, ~orderWord);
    return written;
}

int64_t ParaSet_c::declaredChunkSize(const void* data, int size, int id)
{
    // -1 for no data, data shorter than the header or another chunk id.
    if (data == nullptr || size < HeaderBytes)
        return -1;
    int32_t words[3];
    std::memcpy(words, data, sizeof words);
    if (words[0] != id)
        return -1;
    // A negative order word marks the scrambled header.
    const int32_t declared = words[2] < 0 ? ParaSetMCFACT_c::decodeInt32(words[1]) : words[1];
    // The declared size must cover the header and fit in the data given; -1 means the chunk is not
    // to be read.
    if (declared < HeaderBytes || declared > size)
        return -1;
    return declared;
}
