// What the plug-in object offers its instruments and voices: the note
// table, the voice array, the registered buffers and the block's input read
// positions, the idle side's ring and the tempo.
#include "framework/InBuffer2.h"
#include "framework/Instrument.h"
#include "framework/Synth.h"
#include "framework/Tempo.h"
#include "framework/Tone.h"

// ---- Instruments and voices as their callers see them ----

// The slots hold part groups: a product (or a test) may put a group of
// another kind there, which then neither receives MIDI nor renders.
Instrument_c* Synth::getInstrumentObject(int i) const
{
    return dynamic_cast<Instrument_c*>(getInstrument(i));
}

Instrument_c* Synth::getRenderObject(int i) const
{
    return i < numIns ? getInstrumentObject(i) : dynamic_cast<Instrument_c*>(getFx(i - numIns));
}

ToneSource_i* Synth::getToneInstrument(int idx)
{
    return getInstrumentObject(idx);
}

int Synth::getSysGloVal(int set, int column)
{
    return sysGlo.getParaVal(set, column);
}

int Synth::getSynGloInsVal(int set, int column)
{
    return synGloIns.getParaVal(set, column);
}

// ---- MIDI and commands ----

// No activity lamp is defined in this framework's products.
void Synth::showActivity(int /*instrument*/) { }

bool Synth::holdCmdtoGUI(int command, int a, int b)
{
    return holdCmdtoGUI(command, a, b, nullptr, nullptr, HD_Append);
}

double Synth::getRecBpm()
{
    return hostTransport.tempo().songRecBpm();
}

// ---- Note table ----

int Synth::getLastTriggered()
{
    return polyNoteTable.getLastTriggered();
}

int Synth::getFirstActiveNote(int instrument, int* note)
{
    int scratch = -1;
    return polyNoteTable.getFirstActiveNote(instrument, note != nullptr ? note : &scratch);
}

int Synth::getNextActiveNote(int instrument, int* note)
{
    int scratch = -1;
    return polyNoteTable.getNextActiveNote(instrument, note != nullptr ? note : &scratch);
}

int Synth::findPolyNoteEntry(int instrument, int note, int channel)
{
    return polyNoteTable.findPolyNoteEntry(instrument, note, channel);
}

int Synth::getNoteState(int entry)
{
    if (entry < 0 || entry >= polyNoteTable.getEntryCount())
        return NoteFree;
    switch (polyNoteTable.getState(entry)) {
    case ::NoteState_t::Held:
        return NoteHeld;
    case ::NoteState_t::Off:
        return NoteReleased;
    case ::NoteState_t::Kept:
        return NoteKept;
    case ::NoteState_t::QuickFade:
        return NoteFading;
    case ::NoteState_t::Free:
        break;
    }
    return NoteFree;
}

// ---- Voices ----

InstrumentVoice_i* Synth::getToneVoice(int voice)
{
    return getTone(voice);
}

Tone_c* Synth::getTone(int voice)
{
    return dynamic_cast<Tone_c*>(getVoice(voice));
}

// ---- Buffers ----

void Synth::prepCycleBuffers(int n, bool perVoice)
{
    if (perVoice)
        bufferList.prepPerVoice(n);
    else
        bufferList.prepPerPass(n);
}

float** Synth::getInputReadPos(int channel)
{
    if (channel < 0 || channel > 1)
        return nullptr;
    return &inputReadPos[channel];
}

void Synth::incOffs(InBuffer2_c* buffer, int n)
{
    if (buffer != nullptr)
        buffer->incOffs(n);
}

void Synth::resetOffs(InBuffer2_c* buffer)
{
    if (buffer != nullptr)
        buffer->resetOffs();
}

float* Synth::getModValues(int source)
{
    if (source < 0 || source >= ModSources)
        return nullptr;
    return modValues[source];
}
