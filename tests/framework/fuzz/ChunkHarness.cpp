/*
 * Defines a parameter table with one column of each kind, reads arbitrary input into it as a
 * chunk, and rejects the input if any column's value leaves its range or turns non-finite.
 * defineColumns must describe the columns on set 0 and call spreadPara before any chunk is read,
 * so feed calls it first. What was read into set 1 is then written out, read into set 2 and
 * written again, and both byte images must match. Last, the ParaSetMCFACT_c size-word coding must
 * round-trip both ways. feed returns false on any failed check and true otherwise.
 */
#include "tests/framework/fuzz/ChunkHarness.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace ChunkHarness {

namespace {

// Four item names packed into six-character fields; OldWaveItems follows the same layout and is
// offered through the null-terminated WaveAlternatives list.
const char* const WaveItems = "Sine  Saw   SquareNoise ";
const char* const OldWaveItems = "Sinus Saeg  Quad  Rausch";
const char* const WaveAlternatives[] = {OldWaveItems, nullptr};

// A chunk of the set, written into a vector of words; empty when writing fails.
std::vector<int> writeSet(ParaSet_c& table, int set)
{
    const int size = table.getChunkSize(set);
    // The chunk is held as size/4 int words, the unit that setChunk is later given back.
    std::vector<int> words(static_cast<size_t>(size) / 4);
    // A size below the header or a short write counts as a failure, and the caller sees this as an
    // empty vector.
    if (size < ParaSet_c::HeaderBytes || table.getChunk(words.data(), size, set) != size)
        words.clear();
    return words;
}

bool insideLimits(ParaSet_c& table, int set)
{
    Parameter_c* row = table.getParaPtr(set);
    for (int c = 0; c < ColumnCount; ++c) {
        const Parameter_c& p = row[c];
        // Each column's value must lie within its low and high bounds, and its three float views
        // must be finite.
        if (p.getVal() < p.getLowValue() || p.getVal() > p.getHighValue())
            return false;
        if (!std::isfinite(p.getFl01()) || !std::isfinite(p.getFl()) || !std::isfinite(p.getVol()))
            return false;
    }
    const char* text = row[CharPtrColumn].getCharPtrText();
    // A null text is allowed, but a non-null text must be non-empty and at most MaxCharPtrLength
    // characters long.
    if (text != nullptr && (std::strlen(text) > Parameter_c::MaxCharPtrLength || text[0] == 0))
        return false;
    for (int i = 0; i < FloatCount; ++i)
        if (!std::isfinite(row[FloatArrayColumn].getFloatArray(i)))
            return false;
    return true;
}

} // namespace

void defineColumns(ParaSet_c& table)
{
    Parameter_c* row = table.getParaPtr(0);
    row[NumColumn].createNum("Pitch", "Hz", 0.0f, 4153, 4662, 1, 4400, 0);
    row[EnuColumn].createEnu("Wave", "", 0, 3, 6, 1, WaveItems, WaveAlternatives);
    row[OnOffColumn].createOnOff("Power", 1);
    row[ChannelColumn].createChannel("Channel", 0, 16, 16);
    row[NoteColumn].createNote("Key", 0, 12799, 2, 6000);
    row[VolumeColumn].createVolume("Level", -24, 6, 0, true);
    row[CharPtrColumn].createCharPtr("File", true, true, "default.mod");
    row[FloatArrayColumn].createFloatArray("Table", FloatCount);
    // Pan and Gap are defined through their specs with def, and Pan's value is then set to 0
    // separately.
    row[PanColumn].getSpec()->def("Pan", "%", ParaType_t::Pan, -100, 100, 0, 0);
    row[PanColumn].setValue(0);
    row[NoneColumn].getSpec()->def("Gap", "", ParaType_t::None, 0, 0, 0, 0);
    row[StringColumn].createString("Name", false, false);
    row[LogNumColumn].createNum("Time", "ms", 4.0f, 1, 20000, 0, 300, 0);
    table.spreadPara();
}

bool feed(const uint8_t* data, size_t size)
{
    // Inputs over 1 MiB (1048576 bytes) pass without being tested.
    if (size > (1u << 20))
        return true;
    // The reader gets exactly the input, in a block of its own, so that a
    // read past the size is a read past the block.
    std::vector<uint8_t> input(data, data + size);
    const int n = static_cast<int>(size);

    ParaSet_c table(ChunkId, 4, ColumnCount);
    defineColumns(table);
    // Set 1 must take in the whole input; empty input is passed as null with size 0 and must
    // return 0.
    if (table.setChunk(input.empty() ? nullptr : input.data(), n, 1) != (input.empty() ? 0 : n))
        return false;
    // The same bytes are read a second time through setChunkSE into set 3; its return is not
    // checked, so only insideLimits judges that result.
    table.setChunkSE(input.empty() ? nullptr : input.data(), n, 3, 2, ColumnCount - 2, 1);
    if (!insideLimits(table, 1) || !insideLimits(table, 3))
        return false;

    // What was read writes itself, and reads back into the same chunk.
    const std::vector<int> first = writeSet(table, 1);
    if (first.empty())
        return false;
    const int firstSize = static_cast<int>(first.size() * 4);
    // The cast is there only because setChunk takes a non-const pointer; the words are read, not
    // changed.
    if (table.setChunk(const_cast<int*>(first.data()), firstSize, 2) != firstSize)
        return false;
    const std::vector<int> second = writeSet(table, 2);
    if (first != second)
        return false;

    // The scrambled size word decodes to what was written.
    if (ParaSetMCFACT_c::decodeInt32(ParaSetMCFACT_c::encodeInt32(firstSize)) != firstSize)
        return false;
    // Inputs of 8 bytes or more also check the word at offset 4 decoding then encoding back to
    // itself; memcpy avoids a misaligned read.
    if (size >= 8) {
        int32_t word;
        std::memcpy(&word, data + 4, 4);
        if (ParaSetMCFACT_c::encodeInt32(ParaSetMCFACT_c::decodeInt32(word)) != word)
            return false;
    }
    return true;
}

} // namespace ChunkHarness
