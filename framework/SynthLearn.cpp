// The plug-in object's side of MIDI learn: controllers into the learn table
// and the learned parameters, learned values out to the host, and what the
// table asks of the plug-in object.
#include "framework/Synth.h"

#include "foundation/OsLib.h"
#include "framework/AudioThreadMark.h"
#include "framework/EPAS.h"
#include "framework/Instrument.h"
#include "framework/Parameter.h"
#include "framework/Part.h"
#include "framework/SynGlo.h"
#include "framework/SynGloIns.h"
#include "platform/vst2/VstRecords.h"

#include <cstring>

void Synth::processMidiCC(unsigned char* bytes)
{
    if (bytes == nullptr)
        return;
    const int channel = bytes[0] & 0x0F;
    const int cc = bytes[1] & 0x7F;
    const int value = bytes[2] & 0x7F;
    int number = cc;
    int data = value;
    if (nrpn.decode(channel, &number, &data)) {
        stepByNRPN(number, data);
        return;
    }
    if (ecs2.isArmed())
        ecs2.processCC(channel, cc, value);
    CCsetParameter(channel, cc, value);
}

// NRPNs 1024 to 1027 step the edit instrument's program and bank; the load
// itself runs on the idle side.
void Synth::stepByNRPN(int number, int value)
{
    if (value < 64)
        return;
    const int program = synGloIns.getParaVal(editIns, SynGloIns_c::Program);
    const int bank = synGloIns.getParaVal(editIns, SynGloIns_c::Bank);
    switch (number) {
    case NRPNPreviousProgram:
        queueCommand(CmdRing_t::Gui, 'M', editIns, program - 1, true);
        break;
    case NRPNNextProgram:
        queueCommand(CmdRing_t::Gui, 'M', editIns, program + 1, true);
        break;
    case NRPNPreviousBank:
        queueCommand(CmdRing_t::Gui, 'N', editIns, bank - 1, true);
        break;
    case NRPNNextBank:
        queueCommand(CmdRing_t::Gui, 'N', editIns, bank + 1, true);
        break;
    default:
        break;
    }
}

// Learned values are read and written under the parameter locks their other
// writers take. The audio thread only tries them: a controller that finds
// one busy is dropped, as a learned write always is then.
void Synth::CCsetParameter(int channel, int cc, int value)
{
    if (!tryParameterLocks())
        return;
    ecs2.CCsetParameter(channel, cc, value);
    releaseParameterLocks(numIns);
}

bool Synth::tryParameterLocks()
{
    for (int i = 0; i < numIns; ++i) {
        Instrument_c* ins = getInstrumentObject(i);
        if (ins != nullptr && !ins->getParameterLock().getPermissionNow()) {
            releaseParameterLocks(i);
            return false;
        }
    }
    return true;
}

void Synth::releaseParameterLocks(int count)
{
    for (int i = 0; i < count && i < numIns; ++i)
        if (Instrument_c* ins = getInstrumentObject(i))
            ins->getParameterLock().releasePermission();
}

void Synth::CCsetParameterCore(
    int entry, Part_c* part, int instrument, int parameter, float v, bool /*negative*/)
{
    if (part == nullptr || epasTab == nullptr || !epasTab->isSet(entry))
        return;
    if (AudioThreadMark_c::isCurrent() && learnedWriteNeedsIdleSide(part, parameter)) {
        HoldData_c write('W', instrument, entry, part);
        write.value = v;
        guiCmdBuffer.holdEvent(&write, HD_Append);
        return;
    }
    setParameterCore(entry, part, instrument, parameter, v, false);
    runHostParaReaction(entry);
}

// The system settings go to the settings store on every change, the learn
// table asks the user and opens files, and a text parameter is a path whose
// reaction loads or saves a file: none of that may run on the audio thread.
bool Synth::learnedWriteNeedsIdleSide(Part_c* part, int parameter)
{
    if (part == &sysGlo || part == &ecs2)
        return true;
    const Parameter_c* p = part->getParaPtr(0, parameter);
    return p != nullptr && (p->getType() == ParaType_t::CharPtr || p->getType() == ParaType_t::String);
}

void Synth::learnedWriteOnIdleSide(const HoldData_c& write)
{
    // The table may have changed since: the entry must still name the part.
    Part_c* part = nullptr;
    int parameter = -1;
    int instrument = -1;
    if (learnResolve(write.b, &part, &parameter, &instrument) && part == write.p)
        CCsetParameterCore(write.b, part, write.a, parameter, write.value, false);
}

// With a parameter lock busy, every learned controller goes out at the next
// block instead.
void Synth::sendParameterCC()
{
    if (!tryParameterLocks()) {
        learnSendsPending = true;
        return;
    }
    learnSendsPending = false;
    ecs2.sendParameterCC();
    releaseParameterLocks(numIns);
}

void Synth::sendParameterCC(int instrument, int entry)
{
    if (!tryParameterLocks()) {
        learnSendsPending = true;
        return;
    }
    ecs2.sendParameterCC(instrument, entry);
    releaseParameterLocks(numIns);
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

bool Synth::learnResolve(int entry, Part_c** part, int* parameter, int* instrument)
{
    *part = nullptr;
    *parameter = -1;
    *instrument = -1;
    if (epasTab == nullptr || entry < 0 || entry >= epasTab->getCount())
        return false;
    getECSPartParaIdx(entry, part, parameter, instrument);
    return *part != nullptr && *parameter >= 0;
}

// getParameterQx without counting a host call: this runs on the audio thread.
float Synth::learnValue(int entry)
{
    Part_c* part = nullptr;
    int parameter = -1;
    int instrument = -1;
    if (!learnResolve(entry, &part, &parameter, &instrument))
        return 0.0f;
    return part->getPara01(instrument, parameter);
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

void Synth::learnFileIO(Part_c* part, int instrument, int mode, const char* kind)
{
    handlePartFileIO(part, instrument, mode, kind);
}
