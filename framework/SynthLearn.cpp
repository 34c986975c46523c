// The plug-in object's side of MIDI learn: controllers into the learn table
// and the learned parameters, learned values out to the host, and what the
// table asks of the plug-in object.
#include "framework/Synth.h"

#include "foundation/OsLib.h"
#include "framework/Part.h"
#include "framework/SynGlo.h"
#include "platform/vst2/VstRecords.h"

#include <cstring>

void Synth::processMidiCC(unsigned char* bytes)
{
    if (bytes == nullptr)
        return;
    const int channel = bytes[0] & 0x0F;
    const int cc = bytes[1] & 0x7F;
    const int value = bytes[2] & 0x7F;
    // Completed NRPNs (program and bank steps) come with the NRPN decoder.
    if (ecs2.isArmed())
        ecs2.processCC(channel, cc, value);
    CCsetParameter(channel, cc, value);
}

void Synth::CCsetParameter(int channel, int cc, int value)
{
    ecs2.CCsetParameter(channel, cc, value);
}

// The write path of host and editor parameter access (setParameterCore and
// the entries' reactions, with what needs the user, files or the settings
// store handed to the idle side) is not there yet: until it is, a learned
// write changes nothing rather than run such a reaction on the audio thread.
void Synth::CCsetParameterCore(
    int /*entry*/, Part_c* /*part*/, int /*instrument*/, int /*parameter*/, float /*v*/, bool /*negative*/)
{
}

void Synth::sendParameterCC()
{
    ecs2.sendParameterCC();
}

void Synth::sendParameterCC(int instrument, int entry)
{
    ecs2.sendParameterCC(instrument, entry);
}

void Synth::sendParameterCCCore(int channel, int controller, int value)
{
    if (!learnSends())
        return;
    VstMidiEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.midiData[0] = static_cast<char>(0xB0 + (channel & 0x0F));
    event.midiData[1] = static_cast<char>(controller & 0x7F);
    event.midiData[2] = static_cast<char>(value & 0x7F);
    VstEvents events;
    std::memset(&events, 0, sizeof events);
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&event);
    events.events[1] = nullptr;
    sendVstEventsToHost(&events);
}

// ---- LearnHost_i ----

bool Synth::learnExcluded(int entry)
{
    return entry == learnMenuEntry || entry == learnExcludedEntry;
}

int Synth::learnMilliseconds()
{
    return OsLib_c::getMilliseconds();
}

// Resolved through the host parameter table once it exists.
bool Synth::learnResolve(int /*entry*/, Part_c** /*part*/, int* /*parameter*/, int* /*instrument*/)
{
    return false;
}

float Synth::learnValue(int /*entry*/)
{
    return 0.0f;
}

void Synth::learnWrite(int entry, Part_c* part, int instrument, int parameter, float v, bool negative)
{
    CCsetParameterCore(entry, part, instrument, parameter, v, negative);
}

bool Synth::learnSends()
{
    return opened && synGlo.getParaVal(0, SynGlo_c::MidiCCMode) == 1;
}

void Synth::learnSend(int channel, int controller, int value)
{
    sendParameterCCCore(channel, controller, value);
}

bool Synth::learnAskUser(const char* title, const char* question)
{
    return OsLib_c::askUser(title, question);
}

// Module files come with the program files (handlePartFileIO).
void Synth::learnFileIO(Part_c* /*part*/, int /*instrument*/, int /*mode*/, const char* /*kind*/) { }
