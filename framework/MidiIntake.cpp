#include "framework/MidiIntake.h"

int MidiIntake_c::dataCount(unsigned char status)
{
    if (status < 0x80)
        return -1;
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    case 0xF0:
        break;
    default:
        return 2;
    }
    switch (status) {
    case 0xF0: // system exclusive travels in events of its own
    case 0xF7:
        return -1;
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;
    }
}

bool MidiIntake_c::decode(const unsigned char* bytes, unsigned char* out)
{
    if (!bytes || !out)
        return false;
    const int count = dataCount(bytes[0]);
    if (count < 0)
        return false;
    for (int i = 1; i <= count; ++i) {
        if (bytes[i] & 0x80)
            return false;
    }
    out[0] = bytes[0];
    out[1] = count >= 1 ? bytes[1] & 0x7F : 0;
    out[2] = count >= 2 ? bytes[2] & 0x7F : 0;
    return true;
}

bool MidiIntake_c::insOnCh(int insChIdx, int channel)
{
    const int ch = channel < 0 ? 0 : (channel > 15 ? 15 : channel);
    return insChIdx == AllChannels || insChIdx == ch;
}

bool NoteFilter_c::wants(const NoteC_c& note) const
{
    return MidiIntake_c::insOnCh(insChIdx, note.channel) && note.note >= keyLo && note.note <= keyHi
        && note.velocity >= veloLo && note.velocity <= veloHi;
}
