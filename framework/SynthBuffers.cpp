// The plug-in object's audio buffers, routes, outputs and inputs.
#include "framework/InBuffer2.h"
#include "framework/Instrument.h"
#include "framework/Synth.h"

#include <algorithm>
#include <memory>

void Synth::initAudioCopyBuffers()
{
    OutputConfig_c::initAudioCopyBuffers();
}

void Synth::initOutputConfiguration(int stereoOuts, int monoOuts, int inputs)
{
    outputConfig.initOutputConfiguration(stereoOuts, monoOuts, inputs);
    numStereoOuts = outputConfig.getStereoCount();
    numMonoOuts = outputConfig.getMonoCount();
    numInputs = outputConfig.getInputs();
    outputConfigured = true;
    // The host's channel counts only shrink from here (a validation), so
    // the slices' arrays are never reallocated while blocks run.
    const int outs = std::max(cEffect.numOutputs, 2 * numStereoOuts + numMonoOuts);
    const int ins = std::max(cEffect.numInputs, numInputs);
    if (outs > sliceOutputCount) {
        sliceOutputs = std::make_unique<float*[]>(static_cast<size_t>(outs));
        sliceOutputCount = outs;
    }
    if (ins > sliceInputCount) {
        sliceInputs = std::make_unique<float*[]>(static_cast<size_t>(ins));
        sliceInputCount = ins;
    }
}

void Synth::validateOutputs()
{
    outputConfig.validateOutputs();
    numStereoOuts = outputConfig.getStereoCount();
    numMonoOuts = outputConfig.getMonoCount();
    outputsValidated.store(true);
    checkSetFlagReady();
}

void Synth::serviceOutputValidation()
{
    // Only on request: the idle routine may run on a timer thread of its
    // own, and a validation nobody asked for would run beside resume's.
    if (!validationRequested.exchange(false))
        return;
    if (!outputConfig.areOutputsValidated() || !outputsValidated.load())
        validateOutputs();
}

// The audio thread's view: a cleared outputs-validated flag (a bank load)
// asks for a validation again; hosts that take every output as connected
// are validated at once.
static void followValidation(std::atomic<bool>& outputsValidated, OutputConfig_c& config)
{
    if (!outputsValidated.load() && config.areOutputsValidated())
        config.clearValidated();
    if (config.ensureValidated())
        outputsValidated.store(true);
}

void Synth::clearOut(float** outputs, int frames)
{
    followValidation(outputsValidated, outputConfig);
    outputConfig.clearOut(outputs, frames);
}

void Synth::makeOptOut(float** outputs)
{
    followValidation(outputsValidated, outputConfig);
    outputConfig.makeOptOut(outputs);
}

void Synth::setInsOutIdx(int instrument)
{
    outputConfig.setInsOutIdx(instrument);
}

bool Synth::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    return outputConfig.getOutputProperties(index, properties) != 0;
}

void Synth::registerBuffer(int record, InBuffer2_c* buffer, bool alt, int part)
{
    bufferList.registerBuffer(this, record, buffer, alt, part);
}

void Synth::registerRoute(
    const char* name, int record, InBuffer2_c* first, InBuffer2_c* second, Part_c* part, int param, int value)
{
    patchBay.registerRoute(name, record, first, second, part, param, value);
}

void Synth::setRoute(Part_c* part, int idx)
{
    patchBay.setRoute(part, idx);
}

int Synth::getRecordPartCount(int record)
{
    if (record < 0 || record >= regModCount || regMod[record].parts == nullptr)
        return 0;
    return regMod[record].count;
}

Part_c* Synth::getRecordPart(int record, int i)
{
    if (i < 0 || i >= getRecordPartCount(record))
        return nullptr;
    return regMod[record].parts[i];
}

int Synth::OutputHost::getOutputSelection(int instrument)
{
    return synth->synGloIns.getParaVal(instrument, SynGloIns_c::OutputSelection);
}

void Synth::OutputHost::setOutputSelection(int instrument, int value)
{
    synth->synGloIns.setParaVal(instrument, SynGloIns_c::OutputSelection, value);
}

void Synth::setOutIdx(int instrument, int v)
{
    if (Instrument_c* ins = getInstrumentObject(instrument))
        ins->setOutIdx(v);
}
