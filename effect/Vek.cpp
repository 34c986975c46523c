#include "effect/Vek.h"

#include "effect/WaveROM3C2.h"
#include "foundation/BlockSize.h"
#include "foundation/Extension.h"
#include "foundation/FileList.h"
#include "framework/EPAS.h"

#include <cstring>
#include <new>

Vek_c::Vek_c(audioMasterCallback audioMaster)
    // One instrument memory of 128 programs, a host table of 111 entries of
    // which 49 are visible, one instrument with one voice, a stereo pair out
    // of two inputs; an effect that loads its startup program.
    : Synth(audioMaster, 1, 0, 128, 111, 49, 128, 1, 1, 0, 1, 0, 2, "mirandel", "QmV0", "1.0.3", true, false,
        true)
{
    // Parameter reactions during construction know the object is being built.
    ++openingCounter;
    setUniqueID(UniqueId);
    if (presetList != nullptr && bankList != nullptr) {
        presetList[0].create(Tool::Disk::Extension_c(Qua::String_c("FXP")), 128);
        bankList[0].create(Tool::Disk::Extension_c(), 128);
    }
    wavePart = new (std::nothrow) WaveROM3C2_c(1);
    openingCounter = 0;
}

Vek_c::~Vek_c()
{
    delete wavePart;
    wavePart = nullptr;
}

void Vek_c::open()
{
    if (opened)
        return;
    ++openingCounter;
    Synth::open();
    if (insTab != nullptr)
        insTab[0] = &ins[0];
    if (voiceTab != nullptr)
        voiceTab[0] = &tone[0];
    // Every entry answers as unused until the parameter table is filled.
    EPASTable_c* table = getEPASTable();
    for (int i = 0; table != nullptr && i < table->getCount(); ++i)
        table->getEntry(i)->set(i, "-", false, -1, 0, nullptr, -1, false, -1, nullptr);
    if (insTab != nullptr && voiceTab != nullptr)
        initProcess();
    opened = getFlagInitialized();
    if (opened)
        validateOutputs();
    openingCounter = 0;
}

namespace {

// One part as a record of its own, in the instrument memory's group.
template <class Part> void registerOne(Synth* synth, int* record, Part* part, int order)
{
    synth->registerModul(record, part, static_cast<int>(sizeof(Part)), order, 1, RMG_Instrument);
}

} // namespace

void Vek_c::initProcess()
{
    for (int a = 0; a < ModArrays; ++a)
        tone[0].setModArray(a, getModValues(a));
    tone[0].create(this, &glo, 0);
    if (voiceTab != nullptr)
        voiceTab[0] = &tone[0];

    // The order of the records is the order of the chunks in a program.
    VekInst_c& in = ins[0];
    int record = -1;
    int splitRecord = -1;
    int delayRecord = -1;
    int shaperRecord = -1;
    int chorusRecord = -1;
    int filterRecord = -1;
    registerOne(this, &record, &glo, 0);
    if (wavePart != nullptr)
        registerOne(this, &record, wavePart, 0);
    registerOne(this, &splitRecord, &in.getSplitter(), 0);
    registerOne(this, &delayRecord, &in.getDelay(), 0);
    registerOne(this, &shaperRecord, &in.getCycleShaper(), 0);
    registerOne(this, &chorusRecord, &in.getChorus(), 0);
    registerOne(this, &filterRecord, &in.getOutputFilter(), 0);
    registerOne(this, &record, &tone[0].getLfo(0), 0);
    registerOne(this, &record, &tone[0].getLfo(1), 1);
    const int seqOrder[InstrumentWithSeq_c::Slots] = { 2, 0, 1 };
    for (int slot = 0; slot < InstrumentWithSeq_c::Slots; ++slot)
        registerOne(this, &record, in.getSeq(slot), seqOrder[slot]);
    registerFirstModul(&record, &in.getChordMem(), 0, 1, RMG_Instrument, SaveMode_Always);

    // The buffers are made once; a reopened object routes them again.
    if (!buffersMade) {
        buffersMade = inBuf.create("InBuf", MaxBlockSize, 2, NullBuffer)
            && effBuf1.create("EffBuf1", MaxBlockSize, 2, NullBuffer, false, true)
            && effBuf2.create("EffBuf2", MaxBlockSize, 2, NullBuffer, false, true)
            && effBuf3.create("EffBuf3", MaxBlockSize, 2, NullBuffer, false, true)
            && outBuf.create("OutBuf", MaxBlockSize, 2, NullBuffer);
    }
    registerBuffer(splitRecord, &inBuf, false, -1);
    registerBuffer(delayRecord, &effBuf1, false, -1);
    registerBuffer(shaperRecord, &effBuf1, false, -1);
    registerBuffer(chorusRecord, &effBuf2, false, -1);
    registerBuffer(filterRecord, &effBuf3, false, -1);
    registerRoute("Splitter", splitRecord, &effBuf1, &effBuf3, nullptr, -1, 0);
    in.getSplitter().setOutBuf3(&outBuf);
    registerRoute("Delay", delayRecord, &effBuf1, nullptr, nullptr, -1, 0);
    registerRoute("CycleShaper", shaperRecord, &effBuf2, nullptr, nullptr, -1, 0);
    registerRoute("Chorus", chorusRecord, &effBuf3, nullptr, nullptr, -1, 0);
    registerRoute("Filter", filterRecord, &outBuf, nullptr, nullptr, -1, 0);

    in.create(this, 0, &glo);
    setInsPrg(0, 0);
}

void Vek_c::resume()
{
    Synth::resume();
    // The chain delays the sound by 50 ms; an object that could not open
    // has no rate to say it in.
    if (getSynthSampleRate() <= 0.0f)
        return;
    setInitialDelay(static_cast<VstInt32>(getSynthSampleRate() * Latency));
    ioChanged();
}

bool Vek_c::shouldWeIgnore(int id, int /*order*/)
{
    // An older chunk kind that programs may still carry.
    return id == vstFourCC("VDM1");
}

int Vek_c::setChunkPreset(int instrument, void* data, int size, const Tool::Disk::Path_c& path)
{
    ins[0].stopArps();
    const int result = Synth::setChunkPreset(instrument, data, size, path);
    // The sequencers and LFOs find the song position again on the audio thread.
    holdCmdtoRT(SyncCommand, -1, -1, nullptr, nullptr, HD_RemoveEqual);
    return result;
}

void Vek_c::handlePrgChanged(int instrument)
{
    ins[0].getDelay().initBuffer();
    Synth::handlePrgChanged(instrument);
}

void Vek_c::setSyncStepUp()
{
    // The LFOs tick once per 8 frames; the sync records count per frame.
    for (int i = 0; i < VekTone_c::Lfos; ++i)
        ins[0].setSyncStepUp(i, tone[0].getLfo(i).getSyncStepUp(0) * 0.125);
}

void Vek_c::updateOutBuf()
{
    float* out[2] = { outputConfig.getOutput(0), outputConfig.getOutput(1) };
    if (out[0] != nullptr && out[1] != nullptr)
        outBuf.setBufPtr(out);
}

void Vek_c::prepareInput(float** inputs, int frames)
{
    if (inputs == nullptr || inputs[0] == nullptr || inputs[1] == nullptr)
        return;
    Synth::prepareInput(inputs, frames);
    // The input is copied before the outputs are cleared: a host may hand
    // the same arrays in and out. A longer block is read where the host put
    // it rather than past the end of the copies.
    float* copy[2] = { outputConfig.getInputCopy(0), outputConfig.getInputCopy(1) };
    if (copy[0] == nullptr || copy[1] == nullptr || frames > getMaxHostBlockSize()
        || frames > outputConfig.getInputCopyFrames())
        return;
    for (int c = 0; c < 2; ++c) {
        if (inputReadPos[c] != copy[c])
            std::memcpy(copy[c], inputReadPos[c], sizeof(float) * static_cast<size_t>(frames));
        inputReadPos[c] = copy[c];
    }
}

void Vek_c::processRTCmd(HoldData_c cmd)
{
    raiseAudioEntry();
    if (cmd.command == SyncCommand)
        syncMod();
    else
        Synth::processRTCmd(cmd);
    lowerAudioEntry();
}

void Vek_c::PlaybackStarted()
{
    Synth::PlaybackStarted();
    syncMod();
}

float Vek_c::getFadeTime()
{
    VekInst_c& in = ins[0];
    return in.getDelay().getFadeTime() + in.getSplitter().getFadeTime() + in.getCycleShaper().getFadeTime()
        + in.getChorus().getFadeTime() + in.getOutputFilter().getFadeTime();
}

void Vek_c::syncMod()
{
    int barFrames = 0;
    int position = 0;
    int numerator = 0;
    int denominator = 0;
    int bar = 0;
    VekInst_c& in = ins[0];
    if (!getPosInBar(&barFrames, &position, &numerator, &denominator, &bar)) {
        // No song to follow; but a preset load stopped the internal note,
        // and without it the sequencers and the modulation voice stand
        // still until the next resume.
        in.startArps();
        return;
    }
    in.stopArps();
    in.syncArps(barFrames, position, bar);
    in.startArps();
    for (int i = 0; i < VekTone_c::Lfos; ++i)
        tone[0].getLfo(i).setSyncPhase(in.getSyncPhase(i));
}

bool Vek_c::processGUICmd(int command, int a, int b, void* p)
{
    HostCall call(this);
    switch (command) {
    case 2:
        switchWaveform(a, b, 1);
        return true;
    case 3:
        switchWaveform(a, b, -1);
        return true;
    default:
        return Synth::processGUICmd(command, a, b, p);
    }
}

void Vek_c::switchWaveform(int instrument, int control, int direction)
{
    constexpr int WaveEntry = 20; // "Wave Waveform"; the second wave's two further
    const int which = control >= 4 ? 1 : 0;
    const int wave = which == 1 ? WaveROM3C2_c::Wave2 : WaveROM3C2_c::Wave1;
    const int set = instrument < 0 ? getEditIns() : instrument;
    if (wavePart != nullptr)
        wavePart->setParaVal(set, wave, wavePart->getParaVal(set, wave) + direction);
    updateEditor(WaveEntry + 2 * which, false, true);
    postprocessWaveDisplay(set, wavePart, wave);
}

void Vek_c::postprocessWaveDisplay(int instrument, Part_c* part, int param)
{
    constexpr int WaveDisplayEntry = 55;
    const bool shown = (param == WaveROM3C2_c::Wave1 && part != nullptr && part == wavePart) || param == -1;
    if (!shown || wavePart == nullptr)
        return;
    waveDisplay = wavePart->getDisplayTable(instrument);
    updateEditor(WaveDisplayEntry, false, true);
}
