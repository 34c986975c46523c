// The bridge's registration, its controls and the value flow between the
// controls and the effect's parameters, through the kit's host side.
#include "tests/rtas/BridgeHost.h"

#include "platform/rtas/CPluginControl.h"

#include <cstring>
#include <string>

namespace rtas_test {
namespace {

using RtasBridgeGroup = Bridge;
using RtasBridgeControls = Bridge;

TEST_F(RtasBridgeGroup, RegistersItsIdentityAndOneEffectType)
{
    const CProcessGroup* group = bundle.group();
    EXPECT_EQ(group->GetPlugInNames(), "mirandel\nmira\nmi");
    EXPECT_EQ(group->GetPlugInVersion(), 1);
    EXPECT_EQ(group->GetManufacturerNames(), "Quarvel\nQuar\nQV");
    EXPECT_EQ(group->GetManufacturerID(), ficFourCC("Quar"));
    EXPECT_EQ(group->GetGestalts(), std::vector<long> { 14 });
    ASSERT_EQ(group->GetNumEffectTypes(), 1);
    const CEffectType* t = type();
    EXPECT_EQ(t->GetTypeID(), ficFourCC("mira"));
    EXPECT_EQ(t->GetProductID(), ficFourCC("mira"));
    EXPECT_EQ(t->GetCategory(), 8192);
    EXPECT_EQ(t->GetTypeNames(), "mirandel\nmira\nmi");
    EXPECT_EQ(t->GetGestalts(), (std::vector<long> { 8, 48, 55 }));
    EXPECT_EQ(t->GetSampleRateSupport(), 6);
    EXPECT_EQ(t->GetInputStemFormat(), 1);
    EXPECT_EQ(t->GetOutputStemFormat(), 1);
    EXPECT_EQ(t->GetSideChainStemFormat(), 0);
    EXPECT_EQ(t->GetPageTableName(), "PageTables");
    EXPECT_EQ(t->GetCreatorTag(), 0);
    // The chunk the process keeps in the host's project.
    auto instance = make();
    const auto& chunks = instance->getProcess()->GetChunkList();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].id, ficFourCC("VSTc"));
    EXPECT_EQ(chunks[0].name, "VST chunk data");
    EXPECT_EQ(chunks[0].tag, -152);
}

// Entries 0 to 2 are the product's (volume, balance, an inner entry on the
// volume), 3 to 7 the typed part's; 8 to 47 have no parameter.
TEST_F(RtasBridgeControls, EveryEntryKeepsItsControlIndexWhetherItHasAParameterOrNot)
{
    auto instance = make();
    ASSERT_EQ(instance->controlCount(), 49);
    for (long index = 2; index <= 49; ++index) {
        EXPECT_EQ(instance->control(index)->GetID(), static_cast<OSType>(index)) << index;
    }
    for (long index = 10; index <= 49; ++index) {
        EXPECT_FALSE(instance->control(index)->IsAutomatable()) << index;
        EXPECT_STREQ(instance->control(index)->GetName(), "Unused") << index;
    }
}

TEST_F(RtasBridgeControls, ControlsFollowTheParameterTypes)
{
    auto instance = make();
    const CPluginControl* bypass = instance->control(1);
    EXPECT_EQ(bypass->GetID(), ficFourCC("bypa"));
    EXPECT_STREQ(bypass->GetName(), "Master Bypass\nBypass");
    EXPECT_NE(dynamic_cast<const CPluginControl_OnOff*>(bypass), nullptr);
    EXPECT_EQ(instance->getProcess()->GetMasterBypassControlIndex(), 1);

    // Volume 0..1000, precision 0: linear, step 0.1, the default 1000.
    const auto* volume = dynamic_cast<const CPluginControl_Linear*>(instance->control(2));
    ASSERT_NE(volume, nullptr);
    EXPECT_STREQ(volume->GetName(), "Volume");
    EXPECT_EQ(volume->GetMinimum(), 0.0);
    EXPECT_EQ(volume->GetMaximum(), 1000.0);
    EXPECT_EQ(volume->GetStep(), 0.1);
    EXPECT_NEAR(volume->GetContinuous(), 1000.0, 1e-6);
    // A name of 40 characters arrives cut to what the VST 2 entry hands out
    // (23 characters), terminated.
    EXPECT_STREQ(instance->control(3)->GetName(), "Balance between the lef");
    // Past the product's two host parameters the effect gives no name.
    EXPECT_STREQ(instance->control(4)->GetName(), "Unused");

    // "Locked Filled Blended", width 7: three entries, the default item 1.
    const auto* mode = dynamic_cast<const CPluginControl_List*>(instance->control(5));
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->GetNumEntries(), 3);
    EXPECT_STREQ(mode->GetEntry(0), "Locked ");
    EXPECT_STREQ(mode->GetEntry(1), "Filled ");
    EXPECT_STREQ(mode->GetEntry(2), "Blended");
    EXPECT_EQ(mode->GetDiscrete(), 1);

    // In Gain, -121..120 fifths of a decibel: a level from -24.2 to 24 dB in 0.2 dB steps.
    const auto* gain = dynamic_cast<const CPluginControl_Linear*>(instance->control(6));
    ASSERT_NE(gain, nullptr);
    EXPECT_NE(dynamic_cast<const CPluginControl_Level*>(instance->control(6)), nullptr);
    EXPECT_NEAR(gain->GetMinimum(), -24.2, 1e-6);
    EXPECT_NEAR(gain->GetMaximum(), 24.0, 1e-6);
    EXPECT_EQ(gain->GetNumSteps(), 241);
    EXPECT_EQ(gain->GetOrientation(), kOrientationVertical);
    EXPECT_NEAR(gain->GetContinuous(), 0.0, 1e-6);

    // A log factor and a positive minimum: logarithmic, 20 Hz to 20 kHz.
    const auto* freq = dynamic_cast<const CPluginControl_Log*>(instance->control(7));
    ASSERT_NE(freq, nullptr);
    EXPECT_EQ(freq->GetMinimum(), 20.0);
    EXPECT_EQ(freq->GetMaximum(), 20000.0);
    EXPECT_NEAR(freq->GetContinuous(), 1000.0, 1e-3);

    // 0..1000 with precision 3: linear from 0.0 to 1.0.
    const auto* amount = dynamic_cast<const CPluginControl_Linear*>(instance->control(8));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(dynamic_cast<const CPluginControl_Log*>(instance->control(8)), nullptr);
    EXPECT_NEAR(amount->GetMaximum(), 1.0, 1e-6);
    EXPECT_EQ(amount->GetNumSteps(), 10);

    const auto* onOff = dynamic_cast<const CPluginControl_OnOff*>(instance->control(9));
    ASSERT_NE(onOff, nullptr);
    EXPECT_EQ(onOff->GetDiscrete(), 1);
}

TEST_F(RtasBridgeControls, ControlMovesReachTheParameters)
{
    auto instance = make();
    AEffect* e = effectOf(*instance);
    ASSERT_EQ(instance->moveControl(2, controlFor(*instance, 2, 250.0)), kFicNoErr);
    EXPECT_NEAR(e->getParameter(e, 0), 0.25f, 1e-6f);
    // The third item of the enumeration.
    instance->moveControl(5, 2);
    EXPECT_EQ(translated(e, 3), 2.0f);
    // -6 dB is the stored value -30.
    instance->moveControl(6, controlFor(*instance, 6, -6.0));
    EXPECT_NEAR(translated(e, 4), -6.0f, 1e-5f);
    instance->moveControl(7, controlFor(*instance, 7, 440.0));
    EXPECT_NEAR(translated(e, 5), 440.0f, 1.0f);
    instance->moveControl(9, 0);
    EXPECT_EQ(translated(e, 7), 0.0f);
    // A control that only holds a place writes nothing.
    instance->moveControl(20, 1);
    EXPECT_EQ(translated(e, 18), 0.0f);
}

TEST_F(RtasBridgeControls, EditorGesturesReachTheHostAsTouchChangeAndRelease)
{
    auto instance = make();
    instance->clearEvents();
    int gesture[2] = { 0, 400 };
    query(*instance, QueryEditorGesture, gesture);
    const auto& heard = instance->events();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], (Instance::Event { Instance::Event::Touch, 2, 0 }));
    EXPECT_EQ(heard[1].kind, Instance::Event::Change);
    EXPECT_EQ(heard[1].index, 2);
    EXPECT_EQ(heard[2], (Instance::Event { Instance::Event::Release, 2, 0 }));
    EXPECT_NEAR(continuousOf(*instance, 2), 400.0, 1e-6);
}

TEST_F(RtasBridgeControls, DisplayUpdateBringsEveryControlToItsParameter)
{
    auto instance = make();
    AEffect* e = effectOf(*instance);
    // A write the bridge does not see: the host's VST 2 entry, straight.
    e->setParameter(e, 1, 0.75f);
    EXPECT_NEAR(continuousOf(*instance, 3), 500.0, 1e-6);
    query(*instance, QueryUpdateDisplay);
    EXPECT_NEAR(continuousOf(*instance, 3), 750.0, 1e-6);
}

TEST_F(RtasBridgeControls, PrivateCallsAnswerAsTheBridgeExpects)
{
    auto instance = make();
    AEffect* e = effectOf(*instance);
    const struct {
        VstIntPtr asked;
        int inputs;
    } counts[] = { { 5, 2 }, { -1, 0 }, { 1, 1 } };
    for (const auto& k : counts) {
        EXPECT_EQ(call(e, effSetNumInputs, 0, k.asked), 1);
        EXPECT_EQ(report(*instance).numInputs, k.inputs) << k.asked;
    }
    char sizeWindow[] = "sizeWindow";
    char unknown[] = "flyToTheMoon";
    char receive[] = "receiveVstEvents";
    EXPECT_EQ(query(*instance, QueryCanHostDo, sizeWindow), 1);
    EXPECT_EQ(query(*instance, QueryCanHostDo, unknown), 0);
    EXPECT_EQ(query(*instance, QueryCanHostDo, receive), 0);
    // The effect's object for an entry without one is null; with one, not.
    void* object = e;
    call(e, effGetParameterObject, 30, 0, &object);
    EXPECT_EQ(object, nullptr);
    call(e, effGetParameterObject, 0, 0, &object);
    EXPECT_NE(object, nullptr);
}

} // namespace
} // namespace rtas_test
