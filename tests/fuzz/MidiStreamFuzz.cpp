// Any stream of host MIDI bytes through the intake, the note table and the
// NRPN decoder: messages that come out are well formed, the table's and the
// instruments' counts always equal what the entries' states say, and
// decoded NRPNs stay in range.
//
// Input: records of 6 bytes: clock step, four event bytes, an action byte
// (low 3 bits: what the table also does with the entry in the high bits).

#include "framework/MidiIntake.h"
#include "framework/NRPN.h"
#include "framework/PolyNoteTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Each owner's counts are changed by the table itself, and check() compares them with the entries.
// The two callbacks that take an index abort when the table passes a channel outside 0..15 or a
// voice outside its entries.
class Owner : public NoteOwner_i {
public:
    NoteCounts_c& getNoteCounts() override { return counts; }
    void setFlagFirstNoteActive(int channel, bool) override
    {
        if (channel < 0 || channel > 15)
            std::abort();
    }
    // The owner reports mono only when its limit is also 1. The limit comes from three input bits,
    // so it lies in 0..7.
    bool getFlagMonoMode() override { return mono && limit == 1; }
    int getVoiceLimit() override { return limit; }
    void noteVanishes(int voice, int) override
    {
        if (voice < 0 || voice >= PolyNoteTable_c::MaxEntries)
            std::abort();
    }

    NoteCounts_c counts;
    bool mono = false;
    int limit = 1;
};

class Host : public NoteTableHost_i {
public:
    int getMilliseconds() override { return clock; }
    void quickFadeOutVoice(int voice) override { table->quickFadeOut(voice); }

    PolyNoteTable_c* table = nullptr;
    // The clock starts 3000 below INT32_MAX, and each record adds up to 255 × 7 = 1785. A few
    // records therefore carry it past the top. The sum is done in unsigned arithmetic.
    int clock = INT32_MAX - 3000;
};

// Recounts from the entries: Held, Off and QuickFade all count as sounding, and only Held counts
// as held. The totals must equal the table's, and with withOwners each owner's counts must equal
// its share.
void check(const PolyNoteTable_c& table, Owner* owners, bool withOwners)
{
    int sounding = 0, held = 0, ownerSounding[2] = {}, ownerHeld[2] = {};
    for (int i = 0; i < table.getEntryCount(); ++i) {
        const PolyNote_c& e = table.getEntry(i);
        const bool s = e.state == NoteState_t::Held || e.state == NoteState_t::Off
            || e.state == NoteState_t::QuickFade;
        const bool h = e.state == NoteState_t::Held;
        sounding += s;
        held += h;
        for (int o = 0; o < 2; ++o) {
            if (e.owner == &owners[o]) {
                ownerSounding[o] += s;
                ownerHeld[o] += h;
            }
        }
    }
    if (sounding != table.getSoundingCount() || held != table.getHeldCount())
        std::abort();
    for (int o = 0; o < 2 && withOwners; ++o) {
        if (ownerSounding[o] != owners[o].counts.sounding || ownerHeld[o] != owners[o].counts.held)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // data[0] picks 1 to 8 entries. The second constructor argument is true only for a one-entry
    // table.
    const int entries = 1 + data[0] % 8;
    Host host;
    PolyNoteTable_c table(entries, entries == 1, &host);
    host.table = &table;
    Owner owners[2];
    // In data[1], bit 0 is owner 0's mono flag, bits 1–3 are its limit and bits 4–6 are owner 1's
    // limit. For example, 0x2B gives mono on, limit 5, and limit 2 for owner 1.
    owners[0].mono = data[1] & 1;
    owners[0].limit = data[1] >> 1 & 7;
    owners[1].limit = data[1] >> 4 & 7;
    NRPN_c nrpn;
    bool ownersTracked = true;
    // Records start at byte 2, and a tail shorter than 6 bytes is ignored.
    for (size_t at = 2; at + 6 <= size; at += 6) {
        const uint8_t* r = data + at;
        host.clock = static_cast<int>(static_cast<uint32_t>(host.clock) + r[0] * 7u);
        unsigned char msg[3];
        if (MidiIntake_c::decode(r + 1, msg)) {
            if (msg[1] > 127 || msg[2] > 127)
                std::abort();
            // Channel parity picks the owner, so even channels go to owner 0 and odd channels to
            // owner 1.
            const int channel = msg[0] & 0x0F, ins = channel & 1;
            const NoteC_c note(msg[1], msg[2], channel);
            switch (msg[0] & 0xF0) {
            case 0x90:
                // A note-on with velocity 0 falls through and is handled as a note-off.
                if (msg[2] > 0) {
                    bool reused = false;
                    const int e = table.noteOn(ins, &owners[ins], note, &reused, false);
                    // -1 is the only allowed negative result, and an entry index must be below
                    // entries.
                    if (e < -1 || e >= entries)
                        std::abort();
                    break;
                }
                [[fallthrough]];
            case 0x80:
                // Repeats until noteOff reports no entry, which releases every entry holding this
                // note.
                while (table.noteOff(ins, note) >= 0) { }
                break;
            case 0xB0: {
                int cc = msg[1], value = msg[2];
                // decode may rewrite cc and value. Only when it reports a result must both be
                // within 14 bits (0..16383).
                if (nrpn.decode(channel, &cc, &value, host.clock)
                    && (cc < 0 || cc > 16383 || value < 0 || value > 16383))
                    std::abort();
                break;
            }
            default:
                break;
            }
        }
        // The high five bits give 0..31, which can exceed the table's entries.
        const int entry = r[5] >> 3;
        switch (r[5] & 7) {
        case 1:
            table.quickFadeOut(entry);
            break;
        case 2:
            table.setNoteStatusUnused(entry);
            break;
        case 3:
            table.setNoteStatusInst(entry);
            break;
        case 4:
            table.findNoteToShutdown(entry & 1, true);
            break;
        case 5:
            table.reset((entry & 1) != 0);
            // An odd entry asks reset to clear the owners too, so any sounding count left
            // afterwards aborts.
            if (ownersTracked && entry & 1 && (owners[0].counts.sounding || owners[1].counts.sounding))
                std::abort();
            // A plain reset leaves the owners' counts as they were.
            ownersTracked = ownersTracked && (entry & 1);
            break;
        default:
            break;
        }
        // Runs after every record, not only at the end.
        check(table, owners, ownersTracked);
    }
    return 0;
}
