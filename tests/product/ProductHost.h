#pragma once

// The test product loaded from its shared library and driven only through
// the AEffect record, with a host that answers its product and vendor texts.
#include "platform/vst2/VstRecords.h"
#include "tests/product/plugin/TestQueries.h"
#include "tests/support/HostAnswers.h"
#include "tests/support/PluginPath.h"
#include "tools/host/PluginLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace product_test {

using Entry = AEffect* (*)(audioMasterCallback);

constexpr VstInt32 kProduct = TestProductId;

// The input the sound tests feed: distinct samples per channel and frame.
inline float inputSample(int channel, int n)
{
    return channel == 0 ? 0.01f * static_cast<float>(n % 97) : -0.02f * static_cast<float>(n % 89);
}

// The object's bank chunk, or its program chunk; empty without one.
inline std::vector<uint8_t> chunkOf(AEffect* e, bool program)
{
    void* data = nullptr;
    const VstIntPtr size = e->dispatcher(e, effGetChunk, program ? 1 : 0, 0, &data, 0.0f);
    if (size <= 0 || data == nullptr)
        return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

struct Host {
    static inline std::string product;
    static inline std::string vendor;
    static inline VstIntPtr vendorVersion = 0;
    static inline int wantMidi = 0;

    static void reset()
    {
        product = "mirandel test host";
        vendor = "mirandel";
        vendorVersion = 0;
        wantMidi = 0;
    }

    static VstIntPtr VSTCALLBACK callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
    {
        switch (opcode) {
        case audioMasterWantMidi:
            ++wantMidi;
            return 1;
        case audioMasterGetVendorVersion:
            return vendorVersion;
        default:
            return answerHostQuery(opcode, ptr, nullptr, product.c_str(), vendor.c_str());
        }
    }
};

// The entry as hosts look it up: VSTPluginMain, else main (a Windows
// library exports main alone).
inline Entry findEntry(void* library)
{
    if (library == nullptr) {
        return nullptr;
    }
    void* found = PluginLibrary::find(library, "VSTPluginMain");
    return reinterpret_cast<Entry>(found != nullptr ? found : PluginLibrary::find(library, "main"));
}

struct Product : ::testing::Test {
    // Never unloaded: the Mac OS X stand-in keeps its interned constant
    // strings for the life of the process, as the system does, and
    // unmapping the plug-in would orphan them.
    std::string loadError;
    void* library = PluginLibrary::open(platformPath(MIRANDEL_TEST_PRODUCT), loadError);
    Entry entry = findEntry(library);
    std::vector<AEffect*> made;

    void SetUp() override
    {
        ASSERT_NE(library, nullptr) << loadError;
        ASSERT_NE(entry, nullptr);
        Host::reset();
    }
    ~Product() override
    {
        for (AEffect* e : made) {
            e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
        }
    }
    // A new object, not opened.
    AEffect* make()
    {
        AEffect* e = entry(Host::callback);
        if (e != nullptr) {
            made.push_back(e);
        }
        return e;
    }
    // A new object opened, told its rate and block size, and resumed.
    AEffect* started(float rate, int blockSize)
    {
        AEffect* e = make();
        if (e != nullptr) {
            call(e, effOpen);
            call(e, effSetSampleRate, 0, 0, nullptr, rate);
            call(e, effSetBlockSize, 0, blockSize);
            resume(e);
        }
        return e;
    }
    static VstIntPtr call(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
        void* ptr = nullptr, float opt = 0.0f)
    {
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    static VstIntPtr ask(AEffect* e, TestQuery_t query)
    {
        return call(e, effVendorSpecific, kProduct, query);
    }
    // Whether what() comes true, looked at again every millisecond for some
    // seconds. The idle timer runs on a thread of its own: what it does
    // (draining the idle side's ring, counting itself as a host call for
    // the moment of a tick) shows up between two looks of a test, not at a
    // known one.
    template <typename What> static bool eventually(What what)
    {
        for (int i = 0; i < 5000; ++i) {
            if (what()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return what();
    }
    // No host call in progress (an idle tick's own count goes by).
    static bool noHostCall(AEffect* e)
    {
        return eventually([e] { return ask(e, QueryHostCalls) == 0; });
    }
    static void resume(AEffect* e) { call(e, effMainsChanged, 0, 1); }
    static void suspend(AEffect* e) { call(e, effMainsChanged, 0, 0); }
    void close(AEffect* e)
    {
        call(e, effClose);
        std::erase(made, e);
    }
    // One block of distinct samples; the outputs it gave.
    static std::vector<float> block(AEffect* e, int frames = 64)
    {
        std::vector<float> in[2] = { std::vector<float>(frames), std::vector<float>(frames) };
        std::vector<float> out[2] = { std::vector<float>(frames, 9.0f), std::vector<float>(frames, 9.0f) };
        for (int n = 0; n < frames; ++n) {
            in[0][n] = 0.01f * static_cast<float>(n);
            in[1][n] = -0.02f * static_cast<float>(n);
        }
        float* ins[2] = { in[0].data(), in[1].data() };
        float* outs[2] = { out[0].data(), out[1].data() };
        e->processReplacing(e, ins, outs, frames);
        std::vector<float> both = out[0];
        both.insert(both.end(), out[1].begin(), out[1].end());
        return both;
    }
};

} // namespace product_test
