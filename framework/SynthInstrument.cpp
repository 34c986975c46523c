// What the plug-in object offers its instruments. Where the note table, the
// voices, the buffers or the command rings are not part of the object yet,
// the call does the quiet thing: no voice starts, nothing is queued, no
// buffer moves.
#include "foundation/OsLib.h"
#include "framework/Synth.h"

// ---- Notes ----

int Synth::noteOn(int /*instrument*/, NoteC_c /*note*/, NoteC_c /*unfolded*/)
{
    return -1;
}

void Synth::noteOff(int /*instrument*/, NoteC_c /*note*/) { }

void Synth::DrumNoteOn(int /*instrument*/, NoteC_c /*note*/, NoteC_c /*unfolded*/) { }

void Synth::AllNotesOff(int /*instrument*/) { }

void Synth::hardNoteOff(int /*instrument*/) { }

bool Synth::InstrumentWants(int instrument, NoteC_c /*note*/)
{
    return instrument >= 0 && instrument < numIns;
}

void Synth::semifinishVoice(int /*voice*/) { }

void Synth::finishVoice(int /*voice*/) { }

void Synth::quickFadeOutVoice(int /*voice*/) { }

// ---- MIDI and commands ----

void Synth::processMidiCC(unsigned char* /*bytes*/) { }

void Synth::processMidiFx(unsigned char* /*bytes*/) { }

void Synth::showActivity(int /*instrument*/) { }

// Without the rings a command is dropped, as a full ring drops it.
bool Synth::holdCmdtoGUI(int /*command*/, int /*a*/, int /*b*/)
{
    return false;
}

// A 4/4 bar of two seconds at the start, the transport stopped: what the
// host's missing time information gives.
bool Synth::getPosInBar(int* barFrames, int* posFrames, int* numerator, int* denominator, int* bar)
{
    const float rate = sRate > 0.0f ? sRate : DefaultSampleRate;
    if (barFrames != nullptr)
        *barFrames = int(2.0 * rate + 0.1);
    if (posFrames != nullptr)
        *posFrames = 0;
    if (numerator != nullptr)
        *numerator = 4;
    if (denominator != nullptr)
        *denominator = 4;
    if (bar != nullptr)
        *bar = 0;
    return false;
}

double Synth::getRecBpm()
{
    return 1.0 / 120.0;
}

int Synth::getMilliseconds()
{
    return OsLib_c::getMilliseconds();
}

// ---- Note table ----

int Synth::getLastTriggered()
{
    return -1;
}

int Synth::getFirstActiveNote(int /*instrument*/, int* note)
{
    if (note != nullptr)
        *note = -1;
    return -3;
}

int Synth::getNextActiveNote(int /*instrument*/, int* note)
{
    if (note != nullptr)
        *note = -1;
    return -1;
}

int Synth::findPolyNoteEntry(int /*instrument*/, int /*note*/, int /*channel*/)
{
    return -1;
}

int Synth::getNoteState(int /*entry*/)
{
    return NoteFree;
}

// ---- Voices ----

InstrumentVoice_i* Synth::getToneVoice(int /*voice*/)
{
    return nullptr;
}

Tone_c* Synth::getTone(int /*voice*/)
{
    return nullptr;
}

// ---- Buffers ----

void Synth::prepCycleBuffers(int /*n*/, bool /*perVoice*/) { }

float** Synth::getInputReadPos(int /*channel*/)
{
    return nullptr;
}

void Synth::incOffs(InBuffer2_c* /*buffer*/, int /*n*/) { }

void Synth::resetOffs(InBuffer2_c* /*buffer*/) { }

float* Synth::getModValues(int source)
{
    if (source < 0 || source >= ModSources)
        return nullptr;
    return modValues[source];
}
