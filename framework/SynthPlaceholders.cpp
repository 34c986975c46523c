// The smallest working bodies of the plug-in object's operations whose real
// bodies come with later work, one block per topic. Each topic's work takes
// its block out of here and gives the operations their bodies in a file of
// its own.
#include "framework/Synth.h"

// ---- Audio buffers, routing and outputs ----

void Synth::initAudioCopyBuffers() { }

// Stereo pairs and mono outputs as the host's pins; the buffers themselves
// come with the output configuration.
void Synth::initOutputConfiguration(int stereoOuts, int monoOuts, int inputs)
{
    setNumInputs(inputs);
    setNumOutputs(2 * stereoOuts + monoOuts);
    outputConfigured = true;
}

void Synth::validateOutputs()
{
    outputsValidated.store(true);
    checkSetFlagReady();
}

void Synth::setRoute(Part_c* /*part*/, int /*idx*/) { }

void Synth::setOutIdx(int /*instrument*/, int /*v*/) { }

// ---- Host and editor parameter access, undo ----

void Synth::updateEditor(Part_c* /*part*/, int /*column*/, int /*set*/, bool /*now*/, bool /*withLinks*/) { }

void Synth::consistentMuteSolo(int /*instrument*/, bool /*solo*/, int /*from*/, int /*to*/, bool /*quiet*/) {
}

// No entry of the host parameter table is set yet.
bool Synth::getAssociatedPart(
    bool* /*first*/, int /*instrument*/, int /*entry*/, Part_c** /*out*/, int* /*record*/, int* /*next*/)
{
    return false;
}

int Synth::getHostParaCount()
{
    return 0;
}

bool Synth::hasHostParaReaction(int /*index*/)
{
    return false;
}

void Synth::runHostParaReaction(int /*index*/) { }

// ---- Note table and MIDI intake ----

void Synth::setFlagAccChVol(int /*instrument*/, bool /*on*/) { }
