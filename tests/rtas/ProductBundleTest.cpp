// The product's own bundle, when the effect object is built: it loads, makes
// its process, and sounds as the product's VST 2 build does.
#include "tests/rtas/BridgeHost.h"

#include <cstring>

#if defined(MIRANDEL_RTAS_BUNDLE) && defined(MIRANDEL_VEK_PLUGIN)

namespace rtas_test {
namespace {

// A VST 2 host that names itself and connects its pins as the bridge does
// (the first stereo pair): the effect keeps settings by both.
VstIntPtr VSTCALLBACK vst2Host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float)
{
    if (opcode == audioMasterPinConnected) {
        return index < 2 ? 0 : 1;
    }
    if (opcode == audioMasterGetProductString && ptr != nullptr) {
        std::strcpy(static_cast<char*>(ptr), "ProTools");
        return 1;
    }
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

std::vector<unsigned char> payloadOf(const std::vector<unsigned char>& record)
{
    return record.size() > static_cast<size_t>(kFicChunkHeaderSize)
        ? std::vector<unsigned char>(record.begin() + kFicChunkHeaderSize, record.end())
        : std::vector<unsigned char>();
}

// Both start with the product's startup program.
TEST(RtasProductBundle, SoundsAsTheVst2BuildAndItsBankLoadsThere)
{
    constexpr long kRate = 48000;
    constexpr long kQuantum = 512;
    rtas_host::Bundle_c bundle(MIRANDEL_RTAS_BUNDLE);
    ASSERT_NE(bundle.group(), nullptr) << bundle.error();
    ASSERT_EQ(bundle.group()->GetNumEffectTypes(), 1);
    Instance::Options options;
    options.sampleRate = kRate;
    options.maxQuantum = kQuantum;
    Instance instance(bundle.group()->GetEffectType(0), options);
    ASSERT_TRUE(instance.isValid());
    EXPECT_EQ(instance.controlCount(), 49);
    const std::vector<unsigned char> bank = payloadOf(instance.getChunk(ficFourCC("VSTc")));
    ASSERT_FALSE(bank.empty());

    void* library = dlopen(MIRANDEL_VEK_PLUGIN, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << dlerror();
    using Entry = AEffect* (*)(audioMasterCallback);
    auto entry = reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    AEffect* e = entry(vst2Host);
    ASSERT_NE(e, nullptr);
    Bridge::call(e, effOpen);
    Bridge::call(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    Bridge::call(e, effSetBlockSize, 0, kQuantum);
    Bridge::call(e, effMainsChanged, 0, 1);
    std::vector<unsigned char> copy = bank;

    std::vector<float> in[2];
    testSignal(in, 20 * kQuantum, static_cast<float>(kRate));
    std::vector<float> viaBridge[2];
    instance.renderSignal(in, viaBridge, kQuantum);
    std::vector<float> viaVst2[2] = { std::vector<float>(in[0].size()), std::vector<float>(in[1].size()) };
    for (size_t at = 0; at < in[0].size(); at += kQuantum) {
        std::vector<float> block[2] = { std::vector<float>(in[0].begin() + static_cast<long>(at),
                                            in[0].begin() + static_cast<long>(at) + kQuantum),
            std::vector<float>(
                in[1].begin() + static_cast<long>(at), in[1].begin() + static_cast<long>(at) + kQuantum) };
        float* ins[2] = { block[0].data(), block[1].data() };
        float* outs[2] = { viaVst2[0].data() + at, viaVst2[1].data() + at };
        e->processReplacing(e, ins, outs, kQuantum);
    }
    // The bridge's bank loads into the VST 2 build. (Not back byte for
    // byte: the bank carries the count of sounding notes, which the load
    // resets and the effect's always-running voice had raised.)
    EXPECT_NE(Bridge::call(e, effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data()), 0);
    Bridge::call(e, effClose);
    dlclose(library);
    for (int c = 0; c < 2; ++c) {
        for (size_t n = 0; n < viaBridge[c].size(); ++n) {
            ASSERT_EQ(viaBridge[c][n], viaVst2[c][n]) << "channel " << c << " frame " << n;
        }
    }
    // The chain's sound, not silence, arrives within the block.
    float peak = 0.0f;
    for (float v : viaBridge[0]) {
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.01f);
}

} // namespace
} // namespace rtas_test

#endif
