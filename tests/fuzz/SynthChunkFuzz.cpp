// The host hands the plug-in any bytes as a bank or a preset chunk. Any
// input must be read without fault; a refused bank must leave the state
// exactly as it was; an accepted one must come back as a bank that loads
// again.

#include "tests/framework/ChunkSynth.h"
#include "tests/fuzz/FuzzPreferencesFolder.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

ChunkSynth& plugin()
{
    // Kept for the whole run: opening a plug-in per input would measure the opening.
    static ChunkSynth* synth = [] {
        fuzzPreferencesFolder();
        ChunkSynth* s = new ChunkSynth();
        s->start();
        if (!s->isOpened())
            std::abort();
        return s;
    }();
    return *synth;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    ChunkSynth& synth = plugin();
    const bool preset = size > 0 && (data[0] & 1) != 0;
    // The host's buffer exactly: the sanitizer sees any read past it.
    std::vector<uint8_t> bytes(data + (size > 0 ? 1 : 0), data + size);
    const std::vector<uint8_t> before = synth.chunk(false);
    const VstIntPtr result = synth.load(bytes, preset);
    synth.SynthIdle();
    synth.messages.clear();
    if (result <= 0 && !preset && synth.chunk(false) != before)
        std::abort();
    if (result > 0 && !preset) {
        const std::vector<uint8_t> after = synth.chunk(false);
        if (after.empty() || synth.load(after, false) <= 0 || synth.chunk(false) != after)
            std::abort();
    }
    return 0;
}
