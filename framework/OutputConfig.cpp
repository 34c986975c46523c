#include "framework/OutputConfig.h"

#include "framework/InBuffer2.h"
#include "platform/vst2/VstRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool allFinite(const float* s, int n)
{
    // By the bits, an exponent of all ones being infinity or NaN: a plain
    // loop the compiler vectorises, where isfinite's early exit is not.
    constexpr uint32_t Exponent = 0x7f800000u;
    uint32_t any = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, s + i, sizeof bits);
        any |= (bits & Exponent) == Exponent;
    }
    return any == 0;
}

void copyFinite(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = std::isfinite(src[i]) ? src[i] : 0.0f;
}

} // namespace

OutputConfig_c::OutputConfig_c(OutputHost_i* h, const char* name)
    : host(h)
    , productName(name != nullptr ? name : "")
{
}

OutputConfig_c::~OutputConfig_c()
{
    std::free(copyLeft);
    std::free(copyRight);
}

void OutputConfig_c::initAudioCopyBuffers()
{
    ::initAudioCopyBuffers();
}

bool OutputConfig_c::outputsTakenConnected(int hostId)
{
    return hostId == HostOutputsConnectedA || hostId == HostOutputsConnectedB;
}

int OutputConfig_c::getOutputChannels() const
{
    const uint32_t w = config.load(std::memory_order_acquire);
    return 2 * unpackStereo(w) + unpackMono(w);
}

int OutputConfig_c::getOutputs() const
{
    const uint32_t w = config.load(std::memory_order_acquire);
    return unpackStereo(w) + unpackMono(w);
}

float* OutputConfig_c::getOutput(int i) const
{
    return i >= 0 && i < capacity ? outputs[i].load(std::memory_order_relaxed) : nullptr;
}

bool OutputConfig_c::isOutputSame(int i) const
{
    return i >= 0 && i < capacity && outputSame[i].load(std::memory_order_relaxed);
}

void OutputConfig_c::initOutputConfiguration(int stereo, int mono, int in)
{
    stereo = std::clamp(stereo, 0, MaxCount);
    mono = std::clamp(mono, 0, MaxCount);
    in = std::max(in, 0);
    // Room for every configuration a validation can shrink this one to
    // (it may turn a lone mono output into a pair), so that it never has
    // to reallocate while blocks run.
    const int needed = 2 * std::max(stereo, 1) + mono;
    if (needed > capacity) {
        auto newOutputs = std::make_unique<std::atomic<float*>[]>(static_cast<size_t>(needed));
        auto newSame = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(needed));
        outputs = std::move(newOutputs);
        outputSame = std::move(newSame);
        capacity = needed;
        if (blockFrames > 0)
            allocateStandIns(capacity, blockFrames);
    }
    for (int i = 0; i < capacity; ++i) {
        outputs[i].store(nullptr, std::memory_order_relaxed);
        outputSame[i].store(false, std::memory_order_relaxed);
    }
    inputs.store(in, std::memory_order_release);
    config.store(pack(stereo, mono), std::memory_order_release);
    if (host != nullptr && host->hasHostCallback()) {
        host->setNumOutputs(2 * stereo + mono);
        host->setNumInputs(in);
    }
}

void OutputConfig_c::validateOutputs()
{
    if (host == nullptr)
        return;
    if (!outputsTakenConnected(host->getHost())) {
        const int stereo0 = getStereoCount();
        const int mono0 = getMonoCount();
        int stereo = 0;
        while (stereo < stereo0 && host->isOutputConnected(2 * stereo)
            && host->isOutputConnected(2 * stereo + 1))
            ++stereo;
        int mono = 0;
        while (mono < mono0 && host->isOutputConnected(2 * stereo0 + mono))
            ++mono;
        if (2 * stereo + mono < 2)
            stereo = 1;
        // Asked again (after a bank load, say), the host mostly answers as
        // before: only a configuration that changed is set up and told.
        const bool changed = stereo != stereo0 || mono != mono0;
        if (changed)
            initOutputConfiguration(stereo, mono, getInputs());
        // Every instrument, not only those beyond the new range: a mono
        // selection's channel moves with the number of pairs before it, and
        // a bank brings its own selections.
        const int instruments = host->getInstrumentCount();
        for (int i = 0; i < instruments; ++i)
            setInsOutIdx(i);
        if (changed) {
            host->updateEditor();
            host->updateHostDisplay();
        }
    }
    validated.store(true, std::memory_order_release);
    requested.store(false, std::memory_order_release);
}

bool OutputConfig_c::ensureValidated()
{
    if (validated.load(std::memory_order_acquire))
        return true;
    if (host == nullptr)
        return false;
    if (outputsTakenConnected(host->getHost())) {
        validated.store(true, std::memory_order_release);
        return true;
    }
    if (!requested.exchange(true, std::memory_order_acq_rel))
        host->requestOutputValidation();
    return false;
}

void OutputConfig_c::clearValidated()
{
    validated.store(false, std::memory_order_release);
    requested.store(false, std::memory_order_release);
}

void OutputConfig_c::clearOut(float** outs, int frames)
{
    ensureValidated();
    if (outs == nullptr || frames < 1)
        return;
    // A host may leave out any channel, the first too; the channels after
    // a missing one are still the host's to be cleared.
    const int channels = std::min(getOutputChannels(), capacity);
    for (int i = 0; i < channels; ++i) {
        if (outs[i] != nullptr)
            std::memset(outs[i], 0, sizeof(float) * static_cast<size_t>(frames));
    }
}

float* OutputConfig_c::standIn(int i) const
{
    return i >= 0 && i < standInChannels ? standIns.get() + static_cast<size_t>(i) * blockFrames : nullptr;
}

void OutputConfig_c::makeOptOut(float** outs)
{
    ensureValidated();
    const int channels = std::min(getOutputChannels(), capacity);
    bool changed = false;
    for (int i = 0; i < channels; ++i) {
        float* p = outs != nullptr ? outs[i] : nullptr;
        if (p == nullptr) {
            // The host's array of the last block is the host's again: a
            // channel it leaves out is rendered into a stand-in, which the
            // modules add to, and dropped.
            p = standIn(i);
            if (p != nullptr)
                std::memset(p, 0, sizeof(float) * static_cast<size_t>(blockFrames));
        }
        const bool same = outputs[i].load(std::memory_order_relaxed) == p;
        outputs[i].store(p, std::memory_order_relaxed);
        outputSame[i].store(same, std::memory_order_relaxed);
        changed = changed || !same;
    }
    if (changed && host != nullptr)
        host->updateOutBuf();
}

void OutputConfig_c::prepareInput(float** ins, int frames)
{
    float* given[2] = { ins != nullptr ? ins[0] : nullptr, ins != nullptr ? ins[1] : nullptr };
    float* copy[2] = { copyLeft, copyRight };
    // The copies hold this block's input only when it fits them; otherwise
    // the host's arrays are read.
    const bool fits = copyLeft != nullptr && copyRight != nullptr && frames >= 0 && frames <= copyFrames;
    // A sample that is not a number would stay in every recursive path it
    // reaches: such a block is read from the copies, with those samples at 0.
    const bool copies = fits
        && ((host != nullptr && host->getHost() == HostReadsInputCopies)
            || (given[0] != nullptr && !allFinite(given[0], frames))
            || (given[1] != nullptr && !allFinite(given[1], frames)));
    float* read[2] = {};
    for (int c = 0; c < 2; ++c) {
        if (given[c] == nullptr) {
            // A channel the host leaves out is silence, never its array of
            // an earlier block; with no room for the silence the rendering
            // reads no input at all.
            if (fits) {
                std::memset(copy[c], 0, sizeof(float) * static_cast<size_t>(frames));
                read[c] = copy[c];
            }
        } else if (copies) {
            copyFinite(copy[c], given[c], frames);
            read[c] = copy[c];
        } else {
            read[c] = given[c];
        }
    }
    inLeft = read[0];
    inRight = read[1];
}

void OutputConfig_c::setInsOutIdx(int instrument)
{
    if (host == nullptr || instrument < 0 || instrument >= host->getInstrumentCount())
        return;
    const uint32_t w = config.load(std::memory_order_acquire);
    const int stereo = unpackStereo(w);
    const int mono = unpackMono(w);
    int selection = host->getOutputSelection(instrument);
    if (selection < 0 || selection >= stereo + mono) {
        selection = 0;
        host->setOutputSelection(instrument, 0);
    }
    host->setInstrumentOutIdx(instrument, selection < stereo ? 2 * selection : selection + stereo);
}

int OutputConfig_c::getOutputProperties(int index, VstPinProperties* props)
{
    if (props == nullptr)
        return 0;
    const uint32_t w = config.load(std::memory_order_acquire);
    const int stereo = unpackStereo(w);
    const int mono = unpackMono(w);
    index = std::clamp(index, 0, std::max(0, 2 * stereo + mono - 1));
    if (stereo == 1 && mono == 0) {
        std::snprintf(props->label, sizeof props->label, "%.6s", productName);
        props->flags = kVstPinIsActive | kVstPinIsStereo;
    } else if (index >= 2 * stereo) {
        std::snprintf(props->label, sizeof props->label, "%.2s M%02d", productName, index + 1 - 2 * stereo);
        props->flags = kVstPinIsActive;
    } else {
        std::snprintf(props->label, sizeof props->label, "%.2s S%02d", productName, index / 2 + 1);
        props->flags = kVstPinIsActive | kVstPinIsStereo;
    }
    return 1;
}

bool OutputConfig_c::allocateStandIns(int channels, int n)
{
    std::unique_ptr<float[]> made(
        new (std::nothrow) float[static_cast<size_t>(channels) * static_cast<size_t>(n)]());
    if (made == nullptr)
        return false;
    standIns = std::move(made);
    standInChannels = channels;
    blockFrames = n;
    return true;
}

bool OutputConfig_c::setBlockFrames(int n)
{
    if (n < 1 || n > (1 << 24))
        return false;
    float* left = nullptr;
    float* right = nullptr;
    if (getInputs() > 0) {
        const size_t bytes = sizeof(float) * static_cast<size_t>(n + InputCopyPad);
        left = static_cast<float*>(std::calloc(1, bytes));
        right = static_cast<float*>(std::calloc(1, bytes));
        if (left == nullptr || right == nullptr) {
            std::free(left);
            std::free(right);
            return false;
        }
    }
    if (!allocateStandIns(capacity, n)) {
        std::free(left);
        std::free(right);
        return false;
    }
    if (getInputs() > 0) {
        std::free(copyLeft);
        std::free(copyRight);
        copyLeft = left;
        copyRight = right;
        copyFrames = n;
    }
    return true;
}
