/*
 * Implements the test effect on the framework's plug-in object. open puts the instrument and voice
 * into slot 0 and creates the buffers and the matrix route once. It then registers records,
 * buffers and a route. Only when the framework reports itself initialized does it add the level
 * parameters, fill the table and derive the gains. Parameter writes reach the gains atomics
 * through Levels; processReplacing latches those gains into the instrument and lets Synth render,
 * and it falls back to passStraight when no frames were counted. prepareInput and updateOutBuf
 * point hostIn and hostOut at each block's arrays, and vendorSpecific answers the test queries.
 */
#include "tests/product/plugin/TestProduct.h"

#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "platform/vst2/PluginEntry.h"
#include "platform/vst2/VstText.h"

#include "foundation/BlockSize.h"
#include "framework/PolyNoteTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Counts every TestProduct alive in the process: the constructor raises it, the destructor lowers
// it, and QueryLive reads it.
std::atomic<int> liveObjects { 0 };

} // namespace

TestProduct::TestProduct(audioMasterCallback audioMaster)
    // One program, a table of 8 entries with the two parameters visible, one
    // instrument with one voice, one stereo pair out of two inputs.
    : Synth(audioMaster,
        { .tableEntries = 8,
            .visibleEntries = kNumParams,
            .voices = 1,
            .product = "mirandel TestProduct",
            .uniqueIds = "QmV0",
            .version = "1.0.3",
            .startupProgram = true })
{
    ++liveObjects;
    setUniqueID(kUniqueId);
}

TestProduct::~TestProduct()
{
    --liveObjects;
}

void TestProduct::open()
{
    // Only a successful open sets opened, so a call after an open that failed runs the whole
    // sequence again.
    if (opened) {
        return;
    }
    OpenScope scope(this);
    ++openingCounter;
    Synth::open();
    // Slot 0 is filled only when Synth::open left each table in place.
    if (insTab != nullptr) {
        insTab[0] = &instrument;
    }
    if (voiceTab != nullptr) {
        voiceTab[0] = &voice;
    }
    // Buffers, records and routes are made once; an object opened again
    // after a close registers them again with the new registry.
    if (!hostIn.isReady()) {
        hostIn.create("Host In", MaxBlockSize, 2, NullBuffer);
        hostOut.create("Host Out", MaxBlockSize, 2, NullBuffer);
        voiceBus.create("Voices", MaxBlockSize, 2, NullBuffer, false, true);
        // Row 0, slot 0: the velocity source drives the level destination at 25 percent.
        matrix.route(0, 0, TestVoice::SrcVelocity, 25, TestVoice::DestLevel);
    }
    instrument.create(this, 0, 1, false);
    instrument.bind(gains, &voiceBus);
    voice.bind(this, &matrix, &voiceBus);
    // The instrument record must exist before registerBuffer and registerRoute, which take its
    // index in instrumentRecord.
    registerFirstModul(&instrumentRecord, &instrument, 0, 1, RMG_Global, SaveMode_Never);
    registerBuffer(instrumentRecord, &hostIn, false, 0);
    registerBuffer(-1, &voiceBus, false, -1);
    registerRoute("Main", instrumentRecord, &hostOut, nullptr, nullptr, -1, -1);
    // Levels, the table and the gains are set up only after the framework reports itself
    // initialized.
    opened = getFlagInitialized();
    if (opened) {
        levels.owner = this;
        registerFirstModul(nullptr, &levels, 1, 1, RMG_Instrument, SaveMode_Always);
        fillTable();
        gainsFromParameters();
        validateOutputs();
    }
    // The counter is back at 0 whenever open returns, including after the early return through the
    // guard.
    openingCounter = 0;
}

void TestProduct::closeShutdown()
{
    Synth::closeShutdown();
    // After a close the flag reads false again, and a later successful open calls validateOutputs
    // again.
    outputsValidated.store(false);
}

void TestProduct::Levels::getParaSetPtr(ParaSet_c** slot, int sets)
{
    createParaSet(slot, sets, kNumParams);
    Parameter_c* row = rowToDefine();
    if (row == nullptr) {
        return;
    }
    row[kVolume].createNum("Volume", "", 0.0f, 0, 1000, 0, 1000, 0);
    row[kBalance].createNum("Balance", "", 0.0f, 0, 1000, 0, 500, 0);
    paraSet->spreadPara();
}

void TestProduct::Levels::postprocessParaChange(int set, int column)
{
    // The base handling runs first; the gains are then recomputed on the writing thread, so the
    // audio thread only ever loads the atomics.
    Part_c::postprocessParaChange(set, column);
    if (owner != nullptr) {
        owner->gainsFromParameters();
    }
}

void TestProduct::fillTable()
{
    constexpr int InnerEntry = 2;
    EPASTable_c* table = getEPASTable();
    // Every entry is first blanked as "-" with no part, so entries past the three named ones stay
    // unlinked.
    for (int i = 0; table != nullptr && i < table->getCount(); ++i) {
        table->getEntry(i)->set(i, "-", false, -1, 0, nullptr, -1, false, -1, nullptr);
    }
    // The inner entry is index 2, so the table needs at least three entries; a smaller one stays
    // all blank.
    if (table == nullptr || table->getCount() <= InnerEntry) {
        return;
    }
    table->getEntry(kVolume)->set(kVolume, "Volume", false, -1, 0, &levels, kVolume, false, -1, nullptr);
    table->getEntry(kBalance)->set(kBalance, "Balance", false, -1, 0, &levels, kBalance, false, -1, nullptr);
    table->getEntry(InnerEntry)->set(InnerEntry, "Inner", false, -1, 0, &levels, kVolume, false, -1, nullptr);
    // Ties the inner entry to the volume entry.
    storeInEPASAddMut(kVolume, InnerEntry);
}

void TestProduct::editorSetDirty(int local, bool /*now*/)
{
    // Only indexes 0..31 fit the 32-bit mask; any other index is dropped. QueryDirty exchanges the
    // mask with 0, so each query reports only the marks made since the previous one.
    if (local >= 0 && local < 32) {
        dirty.fetch_or(1u << local);
    }
}

// The gains from the parameter set, for the audio thread.
void TestProduct::gainsFromParameters()
{
    const float volume = levels.getPara01(0, kVolume);
    const float balance = levels.getPara01(0, kBalance);
    // Balance splits the volume between the channels. At balance 0.5 both channels get min(1, 1.0)
    // times the volume. At 0.75, left gets min(1, 0.5) = 0.5 and right gets 1.0. At 0, right is
    // silent.
    gains[0].store(volume * std::min(1.0f, 2.0f * (1.0f - balance)));
    gains[1].store(volume * std::min(1.0f, 2.0f * balance));
}

void TestProduct::passStraight(float** inputs, float** outputs, VstInt32 frames)
{
    // Both gains are read once, so a parameter write during the block cannot change them partway
    // through.
    const float gain[2] = { gains[0].load(), gains[1].load() };
    for (int c = 0; c < 2; ++c) {
        for (VstInt32 n = 0; n < frames; ++n) {
            outputs[c][n] = gain[c] * inputs[c][n];
        }
    }
}

void TestProduct::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    // A zero-length block or any missing channel array produces no output at all, not even the
    // straight pass.
    if (sampleFrames < 1 || inputs == nullptr || outputs == nullptr || inputs[0] == nullptr
        || inputs[1] == nullptr || outputs[0] == nullptr || outputs[1] == nullptr) {
        return;
    }
    // Latched before Synth renders, so the instrument's whole block uses the gains current at the
    // block's start.
    instrument.latchGains();
    // Only the audio thread adds to the frame count, so an unchanged count
    // tells that the object rendered nothing.
    const uint32_t before = getFramesProcessed();
    Synth::processReplacing(inputs, outputs, sampleFrames);
    // An unchanged count means Synth rendered nothing (for example, before the object is ready),
    // so the host still gets the input times the gains.
    if (getFramesProcessed() == before) {
        passStraight(inputs, outputs, sampleFrames);
    } else {
        blocks.fetch_add(1);
    }
}

// The output buffer holds the arrays of the block (or of the slice of a
// longer block) being rendered, whatever outputs the host has connected.
void TestProduct::updateOutBuf()
{
    float* out[2] = { outputConfig.getOutput(0), outputConfig.getOutput(1) };
    // When either output is missing, hostOut keeps the arrays it pointed at before.
    if (out[0] != nullptr && out[1] != nullptr) {
        hostOut.setBufPtr(out);
    }
}

void TestProduct::prepareInput(float** inputs, int frames)
{
    Synth::prepareInput(inputs, frames);
    // The input is copied before the outputs are cleared: a host may hand
    // the same arrays in and out.
    float* copy[2] = { outputConfig.getInputCopy(0), outputConfig.getInputCopy(1) };
    float** read0 = getInputReadPos(0);
    float** read1 = getInputReadPos(1);
    // The copy is used only when both copy arrays exist, both read positions are set and the block
    // fits the copy's length. Otherwise the read positions stay on the host's arrays.
    if (copy[0] != nullptr && copy[1] != nullptr && *read0 != nullptr && *read1 != nullptr
        && frames <= outputConfig.getInputCopyFrames()) {
        // When the read position already is the copy, there is nothing to copy.
        if (*read0 != copy[0]) {
            std::memcpy(copy[0], *read0, sizeof(float) * static_cast<size_t>(frames));
        }
        if (*read1 != copy[1]) {
            std::memcpy(copy[1], *read1, sizeof(float) * static_cast<size_t>(frames));
        }
        *read0 = copy[0];
        *read1 = copy[1];
    }
    float* read[2] = { *read0, *read1 };
    // hostIn follows wherever the read positions ended up, whether that is the copy or the host's
    // arrays.
    if (read[0] != nullptr && read[1] != nullptr) {
        hostIn.setBufPtr(read);
    }
}

// The sound replaces what the outputs hold, as processReplacing's does.
void TestProduct::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    processReplacing(inputs, outputs, sampleFrames);
}

void TestProduct::processGuiHoldBufferCmd(HoldData_c cmd)
{
    // Only commands 'M' and 'N' are recorded. The masks keep the low byte of each value: a = 1 and
    // b = 5 store command << 16 | 0x0105, and a = 257 also reads as 1.
    if (cmd.command == 'M' || cmd.command == 'N') {
        lastGuiCmd.store(cmd.command << 16 | (cmd.a & 0xFF) << 8 | (cmd.b & 0xFF));
    }
    // The command is recorded before the base class handles it, so the query still sees it if that
    // handling fails.
    Synth::processGuiHoldBufferCmd(cmd);
}

void TestProduct::getParameterDisplay(VstInt32 index, char* text)
{
    const float v = getParameter(index);
    if (index == kBalance) {
        // Balance is shown from -100 to 100: 0.0 shows -100, 0.5 shows 0, and 1.0 shows 100.
        std::snprintf(text, kVstMaxParamStrWritten, "%d", static_cast<int>(std::lround(200.0f * v - 100.0f)));
    } else if (v <= 0.0f) {
        copyVstText(text, "-inf", kVstMaxParamStrWritten);
    } else {
        // The volume is shown in decibels: 1.0 shows 0.00 and 0.5 shows -6.02. Zero is caught
        // above, because log10(0) has no finite value.
        std::snprintf(text, kVstMaxParamStrWritten, "%.2f", 20.0 * std::log10(v));
    }
}

void TestProduct::getParameterLabel(VstInt32 index, char* text)
{
    // Any index other than volume is labelled "%".
    copyVstText(text, index == kVolume ? "dB" : "%", kVstMaxParamStrWritten);
}

bool TestProduct::getInputProperties(VstInt32 index, VstPinProperties* properties)
{
    // Index 0 is named L; every other index is named R.
    std::snprintf(properties->label, sizeof(properties->label), "TestProduct in %c", index == 0 ? 'L' : 'R');
    std::snprintf(properties->shortLabel, sizeof(properties->shortLabel), "In%c", index == 0 ? 'L' : 'R');
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool TestProduct::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    std::snprintf(properties->label, sizeof(properties->label), "TestProduct out %c", index == 0 ? 'L' : 'R');
    std::snprintf(properties->shortLabel, sizeof(properties->shortLabel), "Out%c", index == 0 ? 'L' : 'R');
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

VstIntPtr TestProduct::vendorSpecific(VstInt32 a, VstIntPtr b, void* p, float f)
{
    // Calls with any other id go to the base class unchanged.
    if (a != kUniqueId) {
        return Synth::vendorSpecific(a, b, p, f);
    }
    switch (b) {
    case QueryLive:
        return liveObjects.load();
    case QueryOpened:
        return opened;
    case QueryReady:
        return isReady();
    case QueryRateKnown:
        return isSampleRateKnown();
    case QueryRate:
        return std::lround(getSynthSampleRate());
    case QueryHost:
        return getHost();
    case QueryHostVersion:
        return getHostVendorVersionKept();
    case QueryRegistry:
        return getRegModCount();
    case QueryResumes:
        return instrument.resumes.load();
    case QueryHostCalls:
        return getHostCallCounter();
    case QueryOpeningCounter:
        return getOpeningCounter();
    case QueryTimer:
        return isIdleTimerRunning();
    case QueryDirty:
        // Reading the dirty mask clears it, so the same marks are never reported twice.
        return dirty.exchange(0);
    case QuerySounding:
        return getPolyNoteTable()->getSoundingCount();
    case QueryHeld:
        return getPolyNoteTable()->getHeldCount();
    case QueryVoiceNote: {
        NoteC_c note;
        // -1 when entry 0 of the note table holds no note.
        return getPolyNoteTable()->getNote(0, &note) ? note.note : -1;
    }
    case QueryLastGuiCmd:
        return lastGuiCmd.load();
    case QueryBlocks:
        return blocks.load();
    default:
        // An unknown query answers 0, the same value a false flag gives.
        return 0;
    }
}

namespace {

AudioEffect* createTestProduct(audioMasterCallback audioMaster)
{
    // Allocation failure returns null to the entry point instead of throwing.
    return new (std::nothrow) TestProduct(audioMaster);
}

} // namespace

MIRANDEL_VST2_ENTRY(createTestProduct)
