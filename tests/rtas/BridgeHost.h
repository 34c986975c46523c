#pragma once

// The bridge's test bundle as a host loads it, with the hooks into the
// effect it hosts, and the same product's VST 2 build beside it.
#include "platform/rtas/host/RTASHost.h"
#include "rtas/RTASOpcodes.h"
#include "tests/rtas/bundle/RtasTestReport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace rtas_test {

using Instance = rtas_host::Instance_c;

struct Bridge : ::testing::Test {
    rtas_host::Bundle_c bundle { MIRANDEL_RTAS_TEST_BUNDLE };
    EffectRecordHook recordOf = nullptr;

    void SetUp() override
    {
        ASSERT_NE(bundle.group(), nullptr) << bundle.error();
        void* library = dlopen(MIRANDEL_RTAS_TEST_BUNDLE, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr);
        recordOf = reinterpret_cast<EffectRecordHook>(dlsym(library, RTAS_TEST_RECORD_HOOK));
        dlclose(library);
        ASSERT_NE(recordOf, nullptr);
    }
    CEffectType* type() const { return bundle.group()->GetEffectType(0); }
    std::unique_ptr<Instance> make(const Instance::Options& options = Instance::Options())
    {
        auto instance = std::make_unique<Instance>(type(), options);
        EXPECT_TRUE(instance->isValid());
        return instance;
    }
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
        call(e, effVendorSpecific, kTestQuery, QueryReport, &r);
        return r;
    }
    VstIntPtr query(const Instance& instance, VstInt32 what, void* ptr = nullptr) const
    {
        return call(effectOf(instance), effVendorSpecific, kTestQuery, what, ptr);
    }
    // The product's own queries (TestProduct::Query).
    VstIntPtr ask(const Instance& instance, const char (&what)[5]) const
    {
        return call(effectOf(instance), effVendorSpecific, vstFourCC("MiTp"), vstFourCC(what));
    }
    static long controlFor(const Instance& instance, long index, double continuous)
    {
        auto* c = dynamic_cast<CPluginControl_Continuous*>(instance.control(index));
        return c == nullptr ? -1 : c->ConvertContinuousToControl(continuous);
    }
    static double continuousOf(const Instance& instance, long index)
    {
        auto* c = dynamic_cast<CPluginControl_Continuous*>(instance.control(index));
        return c == nullptr ? NAN : c->GetContinuous();
    }
    static float translated(AEffect* e, int index)
    {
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
    for (int n = 0; n < frames; ++n) {
        in[0][static_cast<size_t>(n)]
            = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(n) / rate);
        in[1][static_cast<size_t>(n)]
            = 0.25f * std::sin(2.0f * 3.14159265f * 660.0f * static_cast<float>(n) / rate);
    }
}

inline DirectMidiPacket packet(std::uint32_t at, unsigned char status, unsigned char a, unsigned char b)
{
    return DirectMidiPacket { at, 3, { status, a, b, 0, 0, 0, 0, 0 } };
}

} // namespace rtas_test
