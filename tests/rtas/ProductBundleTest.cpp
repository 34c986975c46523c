// The product's own bundle, when the effect object is built: it loads, makes
// its process, and sounds as the product's VST 2 build does.
#include "tests/rtas/BridgeHost.h"

#if defined(MIRANDEL_RTAS_BUNDLE) && defined(MIRANDEL_VEK_PLUGIN)

namespace rtas_test {
namespace {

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
    const std::vector<unsigned char> bank = payload(instance.getChunk(ficFourCC("VSTc")));
    ASSERT_FALSE(bank.empty());

    Vst2Plugin vst2(MIRANDEL_VEK_PLUGIN, kRate, kQuantum);
    ASSERT_NE(vst2.e, nullptr);

    std::vector<float> in[2];
    testSignal(in, 20 * kQuantum, static_cast<float>(kRate));
    std::vector<float> viaBridge[2];
    instance.renderSignal(in, viaBridge, kQuantum);
    std::vector<float> viaVst2[2];
    vst2.render(in, viaVst2);
    // The bridge's bank loads into the VST 2 build. (Not back byte for
    // byte: the bank carries the count of sounding notes, which the load
    // resets and the effect's always-running voice had raised.)
    EXPECT_NE(vst2.load(bank), 0);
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

// The effect's own editor in the bridge's view, with the pictures beside
// the bundle: it opens at its size, draws when the view is drawn, and a
// click on the "In Filter Freq" slider is one gesture, which the host hears
// as the touch and the release of that entry's control.
TEST(RtasProductBundle, TheEditorInTheViewTakesAClickAsOneGesture)
{
    rtas_host::Bundle_c bundle(MIRANDEL_RTAS_BUNDLE);
    ASSERT_NE(bundle.group(), nullptr) << bundle.error();
    Instance instance(bundle.group()->GetEffectType(0));
    ASSERT_TRUE(instance.isValid());
    ASSERT_TRUE(instance.openView());
    Rect r {};
    instance.view()->GetRect(&r);
    EXPECT_EQ(r.right - r.left, 903);
    EXPECT_EQ(r.bottom - r.top, 350);
    instance.draw();
    instance.idle();
    instance.clearEvents();
    // Entry 0's control is the bridge's control 2.
    instance.click(31, 115);
    const std::vector<Instance::Event>& heard = instance.events();
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard.front(), (Instance::Event { Instance::Event::Touch, 2, 0 }));
    EXPECT_EQ(heard.back(), (Instance::Event { Instance::Event::Release, 2, 0 }));
    for (size_t i = 1; i + 1 < heard.size(); ++i)
        EXPECT_EQ(heard[i].kind, Instance::Event::Change) << i;
    // The control under the click is that entry's.
    EXPECT_EQ(instance.chooseControl(31, 115), 2);
    instance.closeView();
}

} // namespace
} // namespace rtas_test

#endif
