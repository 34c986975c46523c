// The kit on its own: control conversions, the process's two ways of
// changing a control, its settings chunk, and the MIDI nodes' bounds.
#include "platform/rtas/CProcess.h"
#include "platform/rtas/CProcessGroup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr OSType kId = ficFourCC("test");
// Passed as the last two arguments of each continuous control; with these two, the display test
// below writes 1500 as "1.50 k" and 12.5 with no prefix letter.
const SPrefixEntry* const kNoPrefix = ficStandardPrefix("");
const SPrefixEntry* const kExa = ficStandardPrefix("E");

// Holds one value sent into a control and read back, the value expected after that round trip, and
// a label that gtest prints when the check fails.
struct ContinuousCase {
    const char* what;
    double in;
    double out;
};

TEST(RtasKitControl, LinearStepsLandOnTheirStepAndClampToTheRange)
{
    // From 0 to 1 in steps of 0.1 gives (1 - 0) / 0.1 = 10 steps, and the default 0.25 does not
    // sit on a step.
    CPluginControl_Linear c(kId, "Mix", 0.0, 1.0, 0.1, 0.25, true, kNoPrefix, kExa);
    EXPECT_EQ(c.GetNumSteps(), 10);
    const ContinuousCase cases[] = {
        { "a step", 0.5, 0.5 },
        { "between steps", 0.34, 0.3 },
        { "the top", 1.0, 1.0 },
        { "above the top", 7.0, 1.0 },
        { "below the bottom", -3.0, 0.0 },
    };
    for (const ContinuousCase& k : cases) {
        // Going to the control's integer and back shows where a value lands: 0.34 falls to the
        // step 0.3, and 7 and -3 are held at the range's ends, 1 and 0.
        EXPECT_NEAR(c.ConvertControlToContinuous(c.ConvertContinuousToControl(k.in)), k.out, 1e-9) << k.what;
    }
    // The default rounds onto its step as well.
    EXPECT_NEAR(c.ConvertControlToContinuous(c.GetDefaultValue()), 0.3, 1e-9);
}

TEST(RtasKitControl, LogControlSpendsHalfItsTravelOnEachHalfOfTheDecades)
{
    CPluginControl_Log c(kId, "Freq", 20.0, 20000.0, 1.0, 1000.0, true, kNoPrefix, kExa);
    // Halfway along the control is the geometric middle of the range, sqrt(20 * 20000) = 632.456,
    // so 20 to 632 and 632 to 20000 each take half the travel.
    EXPECT_NEAR(c.ConvertControlToContinuous(CPluginControl::kControlMax / 2), 632.456, 0.01);
    EXPECT_NEAR(c.ConvertControlToContinuous(0), 20.0, 1e-9);
    EXPECT_NEAR(c.ConvertControlToContinuous(CPluginControl::kControlMax), 20000.0, 1e-6);
    // 440 is a whole number of the step 1, so it survives the round trip to within 1e-4.
    EXPECT_NEAR(c.ConvertControlToContinuous(c.ConvertContinuousToControl(440.0)), 440.0, 1e-4);
}

TEST(RtasKitControl, DisplayChoosesTheLargestPrefixThatKeepsAUnitBeforeThePoint)
{
    // The step here is 0, and 12.5 still shows as 12.50 instead of being rounded to a step.
    CPluginControl_Linear c(kId, "Freq", 0.0, 20000.0, 0.0, 0.0, true, kNoPrefix, kExa);
    char text[32] = {};
    c.GetValueString(c.ConvertContinuousToControl(1500.0), text, sizeof(text));
    // A thousand is the largest scale that leaves a 1 before the point, so 1500 shows as 1.50 with
    // the prefix k.
    EXPECT_STREQ(text, "1.50 k");
    c.GetValueString(c.ConvertContinuousToControl(12.5), text, sizeof(text));
    // 12.5 takes no prefix, and the text still ends in the space that precedes a prefix.
    EXPECT_STREQ(text, "12.50 ");
    // A short buffer is cut and terminated.
    c.GetValueString(c.ConvertContinuousToControl(1500.0), text, 3);
    // A buffer of 3 holds two characters and the terminator, so "1.50 k" is cut to "1.".
    EXPECT_STREQ(text, "1.");
}

TEST(RtasKitControl, DiscreteControlsClampAndNameTheirStates)
{
    // The states are 0 and 1: state 1 reads "on", and the discrete conversion clamps 5 to 1 and -5
    // to 0.
    CPluginControl_OnOff onOff(kId, "Bypass", 0, true);
    char text[16] = {};
    onOff.GetValueString(1, text, sizeof(text));
    EXPECT_STREQ(text, "on");
    EXPECT_EQ(onOff.ConvertDiscreteToControl(5), 1);
    EXPECT_EQ(onOff.ConvertDiscreteToControl(-5), 0);

    // Three names give states 0 to 2, so GetNumSteps reports 2, and the default 9 is clamped to
    // the last state, 2.
    CPluginControl_List list(kId, "Mode", { "Locked ", "Filled ", "Blended" }, 9, true);
    EXPECT_EQ(list.GetNumSteps(), 2);
    EXPECT_EQ(list.GetDefaultValue(), 2);
    list.GetValueString(1, text, sizeof(text));
    EXPECT_STREQ(text, "Filled ");
    // Index 3 is one past the last name and yields no entry.
    EXPECT_EQ(list.GetEntry(3), nullptr);
}

// A process that counts the kit's calls into the plug-in.
struct CountingProcess : CEffectProcess, RTASHostEvents_i {
    // Collects the indices passed to UpdateControlValueInAlgorithm, which a host write or a chunk
    // restore causes.
    std::vector<long> updated;
    // Collects the indices reported through ControlChanged, which the plug-in side's
    // SetControlValue reaches.
    std::vector<long> heard;
    CountingProcess()
    {
        // Controls take indices from 1 in the order they are added: the bypass is control 1 and
        // the mix is control 2, and index 0 finds nothing.
        AddControl(new CPluginControl_OnOff(kId, "Bypass", 0, true));
        AddControl(new CPluginControl_Linear(kId, "Mix", 0.0, 1.0, 0.0, 0.5, true, kNoPrefix, kExa));
        // Makes control 1 the master bypass, the control that IsBypassed reads.
        DefineMasterBypassControlIndex(1);
        // Routes the kit's host notifications to this object, so that ControlChanged can record
        // them.
        SetHostEvents(this);
    }
    void UpdateControlValueInAlgorithm(long index) override { updated.push_back(index); }
    void ControlTouched(long) override { }
    void ControlChanged(long index, long) override { heard.push_back(index); }
    void ControlReleased(long) override { }
};

TEST(RtasKitProcess, HostChangesReachThePlugInAndPlugInChangesReachTheHost)
{
    CountingProcess p;
    EXPECT_EQ(p.GetNumControls(), 2);
    EXPECT_EQ(p.GetControl(0), nullptr);
    EXPECT_EQ(p.GetControl(3), nullptr);
    // A host write reaches the algorithm (updated gets 1), and on the bypass control it engages
    // the bypass.
    EXPECT_EQ(p.HostSetControlValue(1, 1), kFicNoErr);
    EXPECT_TRUE(p.IsBypassed());
    // A plug-in write reaches only the host: heard gets 2 while updated stays {1}.
    EXPECT_EQ(p.SetControlValue(2, 17), kFicNoErr);
    EXPECT_EQ(p.updated, std::vector<long> { 1 });
    EXPECT_EQ(p.heard, std::vector<long> { 2 });
    // Index 3 is past both controls.
    EXPECT_EQ(p.HostSetControlValue(3, 1), kFicNoSuchControl);
}

std::vector<unsigned char> controlsChunk(CProcess& p)
{
    long size = 0;
    // The size is asked for first so the buffer can hold exactly that many bytes before the chunk
    // is written into it.
    EXPECT_EQ(p.GetChunkSize(CProcess::kControlsChunkID, &size), kFicNoErr);
    std::vector<unsigned char> record(static_cast<size_t>(size));
    EXPECT_EQ(
        p.GetChunk(CProcess::kControlsChunkID, reinterpret_cast<SFicPlugInChunk*>(record.data())), kFicNoErr);
    return record;
}

TEST(RtasKitProcess, SettingsChunkRestoresEveryControlAndRefusesAnotherLayout)
{
    CountingProcess a;
    a.HostSetControlValue(2, 123456);
    std::vector<unsigned char> record = controlsChunk(a);
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(record.data());
    // A chunk just taken must compare equal to the process that gave it.
    EXPECT_TRUE([&] {
        bool equal = false;
        a.CompareActiveChunk(chunk, &equal);
        return equal;
    }());

    CountingProcess b;
    // Restoring into a fresh process sets every control and pushes each one to the algorithm in
    // index order, which gives updated {1, 2}.
    EXPECT_EQ(b.SetChunk(CProcess::kControlsChunkID, chunk), kFicNoErr);
    long value = 0;
    b.GetControlValue(2, &value);
    EXPECT_EQ(value, 123456);
    EXPECT_EQ(b.updated, (std::vector<long> { 1, 2 }));

    // One control more than the process has: nothing taken.
    std::vector<unsigned char> longer = record;
    // Four more bytes stand for one more control; fSize is raised too, so the header agrees with
    // the buffer and only the control count differs.
    longer.resize(record.size() + 4);
    reinterpret_cast<SFicPlugInChunk*>(longer.data())->fSize = static_cast<std::int32_t>(longer.size());
    CountingProcess c;
    EXPECT_EQ(c.SetChunk(CProcess::kControlsChunkID, reinterpret_cast<SFicPlugInChunk*>(longer.data())),
        kFicParamErr);
    // Nothing was updated: the chunk is refused whole, before any control is set.
    EXPECT_TRUE(c.updated.empty());
    // Any id other than the controls chunk's is unknown.
    EXPECT_EQ(c.SetChunk(ficFourCC("none"), chunk), kFicNoSuchChunk);
}

TEST(RtasKitMidi, NodesKeepTheirBoundsAndTheHostMayRefuseThem)
{
    CEffectMIDIState state;
    // This output node holds at most 2 packets; a third push is refused until Take empties the
    // node.
    CEffectMIDIRTASBufferedOutputNode out(&state, "out", 2);
    ASSERT_EQ(out.Initialize(0xFFFF), kFicNoErr);
    const DirectMidiPacket packet { 0, 3, { 0x90, 60, 100 } };
    EXPECT_EQ(out.PushMIDIPacket(&packet), kFicNoErr);
    EXPECT_EQ(out.PushMIDIPacket(&packet), kFicNoErr);
    EXPECT_EQ(out.PushMIDIPacket(&packet), kFicOutputNodeFull);
    EXPECT_EQ(out.Take().size(), 2u);
    EXPECT_EQ(out.PushMIDIPacket(&packet), kFicNoErr);

    CEffectMIDIRTASBufferedNode in(&state, 0, "in", 0);
    // Ten packets more than the input node holds; the surplus is dropped and the buffer stops at
    // kCapacity.
    std::vector<DirectMidiPacket> many(CEffectMIDIRTASBufferedNode::kCapacity + 10, packet);
    in.Deliver(many.data(), static_cast<long>(many.size()));
    EXPECT_EQ(in.GetBufferSize(), CEffectMIDIRTASBufferedNode::kCapacity);

    CEffectMIDIState refusing;
    refusing.refuseNodes = true;
    CEffectMIDIRTASBufferedNode refused(&refusing, 0, "in", 0);
    // When the MIDI state refuses nodes, Initialize reports it and the node is not recorded as the
    // state's input node.
    EXPECT_EQ(refused.Initialize(0xFFFF, 0), kFicNodeRefused);
    EXPECT_EQ(refusing.inputNode, nullptr);
}

TEST(RtasKitType, TypeNameIsTheLongNameCutToTheBuffer)
{
    CEffectTypeRTAS type(ficFourCC("mira"), ficFourCC("mira"), 8192);
    type.DefineTypeNames("mirandel\nmira\nmi");
    unsigned char name[6] = {};
    // Takes the first name, "mirandel", and cuts it to 5 characters in a Pascal string, which
    // ficFromPascal turns back into "miran".
    type.GetProcessTypeName(5, name);
    char text[8] = {};
    ficFromPascal(name, text, sizeof(text));
    EXPECT_STREQ(text, "miran");
    // Two rate families are declared; 96000 falls in the second, while 192000 and 22050 fall in
    // neither.
    type.DefineSampleRateSupport(kSupports44And48k | kSupports88And96k);
    EXPECT_TRUE(type.SupportsSampleRate(96000));
    EXPECT_FALSE(type.SupportsSampleRate(192000));
    EXPECT_FALSE(type.SupportsSampleRate(22050));
}

} // namespace
