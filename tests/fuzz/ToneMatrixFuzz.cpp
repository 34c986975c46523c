// Matrix slots come from stored programs and may hold anything. Compiling
// them must stay within the voice's cells: every routing reads a defined
// source and writes a cell the voice offered, and nothing writes the sink
// that undefined destinations point at.

#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/Part.h"
#include "framework/Tone.h"
#include "tests/framework/FakeToneHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int Slots = 30; // more than a voice takes
// Source numbers sit in columns 0–29 and destination numbers in columns 30–59.
constexpr int ColSource = 0;
constexpr int ColDest = Slots;
constexpr int Columns = 2 * Slots;

// A single set of 60 number columns, each ranging −32768..32767 with default 0, so any 16-bit
// value from the input fits.
class SlotPart : public Part_c {
public:
    SlotPart()
    {
        createParaSet(&table, 1, Columns);
        Parameter_c* row = rowToDefine();
        for (int c = 0; c < Columns; ++c)
            row[c].createNum("Slot", "", 0.0f, -32768, 32767, 0, -1, 0);
    }
    int getChunkId() override { return 0x534c4f54; } // 'SLOT'
    ParaSet_c* table = nullptr;
};

class FuzzTone : public Tone_c {
public:
    FuzzTone()
        : Tone_c(true)
    {
    }
    // Offers four sources with ids 0, 11, 22 and 33, and six live destinations with ids 0, 37, …,
    // 185. It also offers the three modulation amounts as destinations 20–22. Succeeds when create
    // set host.
    bool bind(ToneHost_i* h, Part_c* p)
    {
        create(h, p, 0, save, live, static_cast<int>(sizeof live), 3 * 4);
        for (int s = 0; s < 4; ++s)
            defineModSource(s * 11, &src[s], s % 2 == 0, s >= 2, false);
        for (int d = 0; d < 6; ++d)
            defineModDest(d * 37, &live[d], d % 2 == 0, d == 5);
        for (int j = 0; j < 3; ++j)
            defineModDest(20 + j, getModAmountPtr(j), true, false);
        return host != nullptr;
    }
    // True only for a live cell or a modulation amount, which are the cells this tone offered as
    // destinations.
    bool owns(const float* p) const
    {
        for (const float& v : live)
            if (p == &v)
                return true;
        for (const float& v : modAmount)
            if (p == &v)
                return true;
        return false;
    }
    // Accepts the four sources and the one cell.
    bool isSource(const float* p) const
    {
        for (const float& v : src)
            if (p == &v)
                return true;
        return p == &one;
    }
    // Fails when the zero sink has been written, when a list reaches ToneModList_t::Entries, or
    // when any entry points outside the offered sources, amounts or destinations.
    bool checkLists() const
    {
        if (zero != 0.0f)
            return false;
        for (int w = 0; w < ListCount; ++w) {
            const ToneModList_t& l = lists[w];
            const int n = getModListLength(static_cast<ToneList_t>(w));
            if (n >= ToneModList_t::Entries)
                return false;
            for (int k = 0; k < n; ++k)
                if (!isSource(l.source[k]) || !owns(l.amount[k]) || !owns(l.dest[k]))
                    return false;
        }
        return true;
    }
    float src[4] = { 0.5f, -1.0f, 1.0f, 0.25f };
    float live[6] = {};
    float save[6] = {};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The fake instrument and host are static, so every input shares them.
    static FakeToneInstrument instrument;
    static FakeToneHost host;
    host.instrument = &instrument;
    SlotPart part;
    FuzzTone tone;
    if (!tone.bind(&host, &part))
        std::abort();
    tone.prepProc(0, NoteC_c(60, 100, 0), false, false);
    // The counts are read as signed bytes, so negative values reach precalcModulation. The base is
    // a little-endian int16, for example 0xFE, 0xFF gives −2.
    const int slots = static_cast<int8_t>(data[0]);
    const int amountDests = static_cast<int8_t>(data[1]);
    const int destBase = static_cast<int16_t>(data[2] | data[3] << 8);
    size_t at = 4;
    // Fills columns in order from little-endian pairs; columns past the end of the input stay 0.
    for (int c = 0; c < Columns && at + 1 < size; ++c, at += 2)
        part.setParaVal(0, c, static_cast<int16_t>(data[at] | data[at + 1] << 8));
    for (int i = 0; i < Tone_c::MaxAmounts; ++i)
        *tone.getModAmountPtr(i) = (i % 3 == 0) ? 0.5f : -0.25f;
    tone.precalcModulation(&part, ColSource, 0, ColDest, destBase, slots, amountDests);
    if (!tone.checkLists())
        std::abort();
    // Three passes, each running premodulate and then four modulate calls, with the lists
    // rechecked after every pass.
    for (int pass = 0; pass < 3; ++pass) {
        tone.premodulate();
        for (int t = 0; t < 4; ++t)
            tone.modulate();
        if (!tone.checkLists())
            std::abort();
    }
    return 0;
}
