#include "tests/product/plugin/TestProduct.h"

#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "platform/vst2/PluginEntry.h"
#include "platform/vst2/VstText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

std::atomic<int> liveObjects { 0 };

} // namespace

TestProduct::TestProduct(audioMasterCallback audioMaster)
    // One instrument memory, one program, a table of 8 entries with the two
    // parameters visible, one instrument, one voice, no FX, one stereo pair
    // out of two inputs; an effect that loads its startup program.
    : Synth(audioMaster, 1, 0, 1, 8, kNumParams, 128, 1, 1, 0, 1, 0, 2, "mirandel TestProduct", "QmV0",
        "1.0.3", true, false, true)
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
    if (opened) {
        return;
    }
    ++openingCounter;
    Synth::open();
    if (insTab != nullptr) {
        insTab[0] = &instrument;
    }
    opened = getFlagInitialized();
    if (opened) {
        registerFirstModul(nullptr, &levels, 1, 1, RMG_Instrument, SaveMode_Always);
        fillTable();
        validateOutputs();
    }
    openingCounter = 0;
}

void TestProduct::closeShutdown()
{
    Synth::closeShutdown();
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

void TestProduct::fillTable()
{
    constexpr int InnerEntry = 2;
    EPASTable_c* table = getEPASTable();
    for (int i = 0; table != nullptr && i < table->getCount(); ++i) {
        table->getEntry(i)->set(i, "-", false, -1, 0, nullptr, -1, false, -1, nullptr);
    }
    if (table == nullptr || table->getCount() <= InnerEntry) {
        return;
    }
    table->getEntry(kVolume)->set(kVolume, "Volume", false, -1, 0, &levels, kVolume, false, -1, nullptr);
    table->getEntry(kBalance)->set(kBalance, "Balance", false, -1, 0, &levels, kBalance, false, -1, nullptr);
    table->getEntry(InnerEntry)->set(InnerEntry, "Inner", false, -1, 0, &levels, kVolume, false, -1, nullptr);
    storeInEPASAddMut(kVolume, InnerEntry);
}

void TestProduct::editorSetDirty(int local, bool /*now*/)
{
    if (local >= 0 && local < 32) {
        dirty.fetch_or(1u << local);
    }
}

void TestProduct::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    const float volume = levels.getPara01(0, kVolume);
    const float balance = levels.getPara01(0, kBalance);
    const float gain[2]
        = { volume * std::min(1.0f, 2.0f * (1.0f - balance)), volume * std::min(1.0f, 2.0f * balance) };
    for (int c = 0; c < 2; ++c) {
        for (VstInt32 n = 0; n < sampleFrames; ++n) {
            outputs[c][n] = gain[c] * inputs[c][n];
        }
    }
}

void TestProduct::getParameterDisplay(VstInt32 index, char* text)
{
    const float v = getParameter(index);
    if (index == kBalance) {
        std::snprintf(text, kTextScratchSize, "%d", static_cast<int>(std::lround(200.0f * v - 100.0f)));
    } else if (v <= 0.0f) {
        copyVstText(text, "-inf", kTextScratchSize);
    } else {
        std::snprintf(text, kTextScratchSize, "%.2f", 20.0 * std::log10(v));
    }
}

void TestProduct::getParameterLabel(VstInt32 index, char* text)
{
    copyVstText(text, index == kVolume ? "dB" : "%", kTextScratchSize);
}

bool TestProduct::getInputProperties(VstInt32 index, VstPinProperties* properties)
{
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
        return dirty.exchange(0);
    default:
        return 0;
    }
}

namespace {

AudioEffect* createTestProduct(audioMasterCallback audioMaster)
{
    return new (std::nothrow) TestProduct(audioMaster);
}

} // namespace

MIRANDEL_VST2_ENTRY(createTestProduct)
