/*
 * Gives the tests a loaded bridge bundle and a path into each instance's hosted effect: Bridge's
 * SetUp finds a record hook in the bundle's library, effectOf maps an instance's process to its
 * AEffect, and report, query and ask route test queries through effVendorSpecific. Vst2Plugin
 * loads and renders the product's VST 2 build as a VST 2 host would, for comparison. payload and
 * vstcRecord convert between 'VSTc' records and bare banks, and packet builds three-byte MIDI
 * packets.
 */
#pragma once

// The bridge's test bundle as a host loads it, with the hooks into the
// effect it hosts, and the same product's VST 2 build beside it.
#include "platform/rtas/host/RTASHost.h"
#include "rtas/RTASOpcodes.h"
#include "tests/product/plugin/TestQueries.h"
#include "tests/rtas/bundle/RtasTestReport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace rtas_test {

using Instance = rtas_host::Instance_c;

struct Bridge : ::testing::Test {
    // Constructed anew for every test; SetUp fails the test when the bundle gave no group.
    rtas_host::Bundle_c bundle { MIRANDEL_RTAS_TEST_BUNDLE };
    EffectRecordHook recordOf = nullptr;

    void SetUp() override
    {
        ASSERT_NE(bundle.group(), nullptr) << bundle.error();
        // RTLD_NOLOAD only returns a handle to the already loaded bundle, loading nothing; the
        // handle serves the dlsym, and dlclose releases the reference it added.
        void* library = dlopen(MIRANDEL_RTAS_TEST_BUNDLE, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr);
        recordOf = reinterpret_cast<EffectRecordHook>(dlsym(library, RTAS_TEST_RECORD_HOOK));
        dlclose(library);
        ASSERT_NE(recordOf, nullptr);
    }
    // Effect type 0, the bundle's only type.
    CEffectType* type() const { return bundle.group()->GetEffectType(0); }
    // isValid is only an EXPECT, so a broken instance is still returned to the test.
    std::unique_ptr<Instance> make(const Instance::Options& options = Instance::Options())
    {
        auto instance = std::make_unique<Instance>(type(), options);
        EXPECT_TRUE(instance->isValid());
        return instance;
    }
    // recordOf maps the instance's process to the AEffect it hosts.
    AEffect* effectOf(const Instance& instance) const { return recordOf(instance.getProcess()); }
    static VstIntPtr call(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
        void* ptr = nullptr, float opt = 0.0f)
    {
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    RtasTestReport report(const Instance& instance) const
    {
        RtasTestReport r;
        AEffect* e = effectOf(instance);
        // QueryReport has the effect fill r through the pointer argument.
        call(e, effVendorSpecific, kTestQuery, QueryReport, &r);
        return r;
    }
    VstIntPtr query(const Instance& instance, VstInt32 what, void* ptr = nullptr) const
    {
        // kTestQuery goes as the index and the query as the value.
        return call(effectOf(instance), effVendorSpecific, kTestQuery, what, ptr);
    }
    // The test product's own queries.
    VstIntPtr ask(const Instance& instance, TestQuery_t what) const
    {
        // The product's own queries use TestProductId as the index.
        return call(effectOf(instance), effVendorSpecific, TestProductId, what);
    }
    static long controlFor(const Instance& instance, long index, double continuous)
    {
        auto* c = dynamic_cast<CPluginControl_Continuous*>(instance.control(index));
        // Answers -1 for a control that is not continuous.
        return c == nullptr ? -1 : c->ConvertContinuousToControl(continuous);
    }
    static double continuousOf(const Instance& instance, long index)
    {
        auto* c = dynamic_cast<CPluginControl_Continuous*>(instance.control(index));
        // Answers NaN for a control that is not continuous.
        return c == nullptr ? NAN : c->GetContinuous();
    }
    static float translated(AEffect* e, int index)
    {
        // Stays NaN if the effect writes nothing for this index.
        float v = NAN;
        call(e, effGetParameterTranslated, index, 0, &v);
        return v;
    }
};

// A stereo test signal: two sines of different pitch and level.
inline void testSignal(std::vector<float> in[2], int frames, float rate)
{
    in[0].resize(static_cast<size_t>(frames));
    in[1].resize(static_cast<size_t>(frames));
    // 440 Hz at 0.5 on the left, 660 Hz at 0.25 on the right.
    for (int n = 0; n < frames; ++n) {
        in[0][static_cast<size_t>(n)]
            = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(n) / rate);
        in[1][static_cast<size_t>(n)]
            = 0.25f * std::sin(2.0f * 3.14159265f * 660.0f * static_cast<float>(n) / rate);
    }
}

// A VST 2 build loaded as a VST 2 host loads it: opened, at a rate and a
// block size, resumed. The host callback names itself and connects its pins
// as the bridge does (a stereo pair), since an effect keeps settings by both.
struct Vst2Plugin {
    using Entry = AEffect* (*)(audioMasterCallback);
    // Answers only three opcodes and 0 to the rest; for audioMasterPinConnected 0 means connected,
    // so pins 0 and 1 read connected and every other pin not.
    static VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float)
    {
        switch (opcode) {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterPinConnected:
            return index < 2 ? 0 : 1;
        case audioMasterGetProductString:
            if (ptr == nullptr) {
                return 0;
            }
            // Copies a fixed product name into the buffer the effect passed.
            std::strcpy(static_cast<char*>(ptr), "ProTools");
            return 1;
        default:
            return 0;
        }
    }

    void* library;
    AEffect* e = nullptr;
    long quantum;

    // RTLD_NODELETE keeps the library mapped after dlclose; the effect is then opened, given rate
    // and block size, and switched on, in that order.
    Vst2Plugin(const char* path, long rate, long quantum)
        : library(dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
        , quantum(quantum)
    {
        auto entry = library == nullptr ? nullptr : reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
        e = entry == nullptr ? nullptr : entry(host);
        if (e != nullptr) {
            Bridge::call(e, effOpen);
            Bridge::call(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
            Bridge::call(e, effSetBlockSize, 0, quantum);
            Bridge::call(e, effMainsChanged, 0, 1);
        }
    }
    ~Vst2Plugin()
    {
        if (e != nullptr) {
            // Closed before its library is released.
            Bridge::call(e, effClose);
        }
        if (library != nullptr) {
            dlclose(library);
        }
    }
    Vst2Plugin(const Vst2Plugin&) = delete;
    Vst2Plugin& operator=(const Vst2Plugin&) = delete;

    std::vector<unsigned char> bank() const
    {
        void* data = nullptr;
        // The chunk's memory stays the effect's; its bytes are copied out, and n <= 0 or a null
        // pointer gives an empty bank.
        const VstIntPtr n = Bridge::call(e, effGetChunk, 0, 0, &data);
        const auto* bytes = static_cast<const unsigned char*>(data);
        return n > 0 && data != nullptr ? std::vector<unsigned char>(bytes, bytes + n)
                                        : std::vector<unsigned char>();
    }
    VstIntPtr load(std::vector<unsigned char> bytes) const
    {
        // bytes is taken by value, so the effect receives a modifiable buffer of its own, with the
        // size as the value argument.
        return Bridge::call(e, effSetChunk, 0, static_cast<VstIntPtr>(bytes.size()), bytes.data());
    }
    // In the plug-in's quanta, each from a copy of the input as a host's own buffers.
    void render(const std::vector<float> in[2], std::vector<float> out[2]) const
    {
        // Outputs are zeroed and sized to the input first.
        out[0].assign(in[0].size(), 0.0f);
        out[1].assign(in[1].size(), 0.0f);
        for (size_t at = 0; at < in[0].size(); at += static_cast<size_t>(quantum)) {
            // The last block may be shorter than quantum.
            const long frames = std::min<long>(quantum, static_cast<long>(in[0].size() - at));
            const auto from = static_cast<long>(at);
            // Each block gets a fresh copy of its input, so the effect never writes into the
            // caller's vectors.
            std::vector<float> block[2]
                = { std::vector<float>(in[0].begin() + from, in[0].begin() + from + frames),
                      std::vector<float>(in[1].begin() + from, in[1].begin() + from + frames) };
            float* ins[2] = { block[0].data(), block[1].data() };
            // Outputs are written straight into out at the block's offset.
            float* outs[2] = { out[0].data() + at, out[1].data() + at };
            e->processReplacing(e, ins, outs, static_cast<VstInt32>(frames));
        }
    }
};

// The bytes a 'VSTc' record carries after its header, and a record around
// a bank as the host stores it.
inline std::vector<unsigned char> payload(const std::vector<unsigned char>& record)
{
    // A record no longer than its header gives an empty bank.
    return record.size() > static_cast<size_t>(kFicChunkHeaderSize)
        ? std::vector<unsigned char>(record.begin() + kFicChunkHeaderSize, record.end())
        : std::vector<unsigned char>();
}

inline std::vector<unsigned char> vstcRecord(const std::vector<unsigned char>& bank)
{
    // Zero-filled, so header fields other than fSize and fChunkID stay 0.
    std::vector<unsigned char> record(static_cast<size_t>(kFicChunkHeaderSize) + bank.size(), 0);
    if (!bank.empty()) {
        std::memcpy(record.data() + kFicChunkHeaderSize, bank.data(), bank.size());
    }
    auto* header = reinterpret_cast<SFicPlugInChunk*>(record.data());
    header->fSize = static_cast<std::int32_t>(record.size());
    header->fChunkID = ficFourCC("VSTc");
    return record;
}

inline DirectMidiPacket packet(std::uint32_t at, unsigned char status, unsigned char a, unsigned char b)
{
    // Length 3; the five bytes after the message are zero.
    return DirectMidiPacket { at, 3, { status, a, b, 0, 0, 0, 0, 0 } };
}

} // namespace rtas_test
