#include "tests/product/plugin/TestProduct.h"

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
        validateOutputs();
    }
    openingCounter = 0;
}

void TestProduct::closeShutdown()
{
    Synth::closeShutdown();
    outputsValidated.store(false);
}

void TestProduct::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    const float volume = values[kVolume].load();
    const float balance = values[kBalance].load();
    const float gain[2]
        = { volume * std::min(1.0f, 2.0f * (1.0f - balance)), volume * std::min(1.0f, 2.0f * balance) };
    for (int c = 0; c < 2; ++c) {
        for (VstInt32 n = 0; n < sampleFrames; ++n) {
            outputs[c][n] = gain[c] * inputs[c][n];
        }
    }
}

void TestProduct::setParameter(VstInt32 index, float value)
{
    if (index >= 0 && index < kNumParams) {
        values[index].store(value);
    }
}

float TestProduct::getParameter(VstInt32 index)
{
    return index >= 0 && index < kNumParams ? values[index].load() : 0.0f;
}

void TestProduct::getParameterName(VstInt32 index, char* text)
{
    copyVstText(text, index == kVolume ? "Volume" : "Balance", kTextScratchSize);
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
