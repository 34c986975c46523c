// The host hands the effect any bytes as a bank or a program chunk. Any
// input must be read without fault; a refused chunk must leave the effect's
// state exactly as it was; an accepted bank must come back as a bank that
// loads again.

#include "effect/Vek.h"
#include "tests/fuzz/FuzzPreferencesFolder.h"

#include "platform/vst2/VstRecords.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

Vek_c& effect()
{
    // Kept for the whole run: opening the effect per input would measure the opening.
    static Vek_c* vek = [] {
        fuzzPreferencesFolder();
        Vek_c* v = new Vek_c(host);
        AEffect* a = v->getAeffect();
        a->dispatcher(a, effOpen, 0, 0, nullptr, 0.0f);
        a->dispatcher(a, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        a->dispatcher(a, effSetBlockSize, 0, 64, nullptr, 0.0f);
        if (!v->isOpened())
            std::abort();
        return v;
    }();
    return *vek;
}

std::vector<uint8_t> chunk(AEffect* e, bool preset)
{
    void* data = nullptr;
    const VstIntPtr size = e->dispatcher(e, effGetChunk, preset ? 1 : 0, 0, &data, 0.0f);
    if (size <= 0 || data == nullptr)
        return {};
    return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

VstIntPtr load(AEffect* e, std::vector<uint8_t>& bytes, bool preset)
{
    return e->dispatcher(e, effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(bytes.size()),
        bytes.empty() ? nullptr : bytes.data(), 0.0f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    Vek_c& vek = effect();
    AEffect* e = vek.getAeffect();
    const bool preset = size > 0 && (data[0] & 1) != 0;
    // The host's buffer exactly: the sanitizer sees any read past it.
    std::vector<uint8_t> bytes(data + (size > 0 ? 1 : 0), data + size);
    const std::vector<uint8_t> bank = chunk(e, false);
    const std::vector<uint8_t> program = chunk(e, true);
    const VstIntPtr result = load(e, bytes, preset);
    vek.SynthIdle();
    if (result <= 0 && (chunk(e, false) != bank || chunk(e, true) != program))
        std::abort();
    if (result > 0) {
        std::vector<uint8_t> after = chunk(e, preset);
        if (after.empty() || load(e, after, preset) <= 0 || chunk(e, preset) != after)
            std::abort();
    }
    return 0;
}
