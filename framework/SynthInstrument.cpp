// What the plug-in object offers its instruments. Where the note table, the
// voices, the buffers or the command rings are not part of the object yet,
// the call does the quiet thing: no voice starts, nothing is queued, no
// buffer moves.
#include "foundation/OsLib.h"
#include "framework/Synth.h"

// ---- Notes ----

// ---- MIDI and commands ----

void Synth::showActivity(int /*instrument*/) { }

// Without the rings a command is dropped, as a full ring drops it.
bool Synth::holdCmdtoGUI(int /*command*/, int /*a*/, int /*b*/)
{
    return false;
}

double Synth::getRecBpm()
{
    return 1.0 / 120.0;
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
