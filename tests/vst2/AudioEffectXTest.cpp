// The plug-in base against a fake host: what reaches the object through the
// AEffect record, what the host is asked, and what the host's buffers get.
#include "platform/vst2/AudioEffectX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One host callback as the fake host received it; ptr is left out because the buffers it points to
// do not outlive the call.
struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

// The host side: records every call and answers as configured.
struct FakeHost {
    // Set by the constructor and cleared by the destructor, because the static callback carries no
    // host pointer of its own; only one FakeHost may live at a time.
    static FakeHost* current;
    std::vector<HostCall> calls;
    VstIntPtr canDoAnswer = 0;
    VstIntPtr pinAnswer = 0;
    // Answer for every opcode without its own case; tests set it to 0 or -1 to see refusals and
    // pass-through.
    VstIntPtr genericAnswer = 1;
    // When set, product and vendor requests fill the whole kHostTextSize bytes with 'x' and no
    // terminator, to check that the plug-in side cuts and terminates them.
    bool writeUnterminated = false;
    VstTimeInfo time {};

    FakeHost() { current = this; }
    ~FakeHost() { current = nullptr; }

    static VstIntPtr VSTCALLBACK callback(
        AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        FakeHost& host = *current;
        host.calls.push_back({ opcode, index, value, opt });
        switch (opcode) {
        case audioMasterPinConnected:
            return host.pinAnswer;
        case audioMasterGetTime:
            // Hands back the address of the host's own record, so a test can compare the pointer
            // getTimeInfo returns with &host.time.
            return reinterpret_cast<VstIntPtr>(&host.time);
        case audioMasterGetProductString:
        case audioMasterGetVendorString:
            if (host.writeUnterminated) {
                // A host that fills the buffer without a terminator.
                std::memset(ptr, 'x', AudioEffectX::kHostTextSize);
            } else {
                std::strcpy(static_cast<char*>(ptr), "Fake Host");
            }
            return 1;
        default:
            return host.genericAnswer;
        }
    }

    // Counts the recorded calls of one opcode, since a bool adds as 0 or 1; it is 0 when none
    // came.
    int count(VstInt32 opcode) const
    {
        int n = 0;
        for (const HostCall& call : calls) {
            n += call.opcode == opcode;
        }
        return n;
    }
    // Searches from the newest call backwards, so a test sees the arguments of the most recent
    // call of that opcode, or null if there was none.
    const HostCall* last(VstInt32 opcode) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->opcode == opcode) {
                return &*it;
            }
        }
        return nullptr;
    }
};
FakeHost* FakeHost::current = nullptr;

// Counts of live objects, so a test can see that effClose deleted the probe and its editor, and
// the fixture knows whether a close is still owed.
int liveProbes = 0;
int liveEditors = 0;

struct ProbeEditor : AEffEditor {
    ProbeEditor() { ++liveEditors; }
    ~ProbeEditor() override { --liveEditors; }
};

// A plug-in that records what reaches it and writes far too long texts.
struct Probe : AudioEffectX {
    std::vector<std::string> log;
    VstInt32 canDoAnswer = 0;
    float lastParameter = -1.0f;
    // 200 characters, longer than any text buffer under test, so every text getter overruns unless
    // the base cuts it.
    std::string longText = std::string(200, 'a');

    // Constructed with 4 programs and 3 parameters, which gives the ranges that the refusals below
    // rely on: program 4 and parameter 3 are out of range.
    explicit Probe(audioMasterCallback master)
        : AudioEffectX(master, 4, 3)
    {
        ++liveProbes;
    }
    ~Probe() override { --liveProbes; }

    void processReplacing(float**, float**, VstInt32 frames) override
    {
        log.push_back("process " + std::to_string(frames));
    }
    void open() override { log.push_back("open"); }
    void close() override { log.push_back("close"); }
    void resume() override
    {
        log.push_back("resume");
        // Calls on to the base, because the base's resume is what asks the host for MIDI; the log
        // order therefore shows "resume" before "canDo receiveVstMidiEvent".
        AudioEffectX::resume();
    }
    void suspend() override { log.push_back("suspend"); }
    void setSampleRate(float rate) override
    {
        log.push_back("rate " + std::to_string(static_cast<int>(rate)));
    }
    void setBlockSize(VstInt32 size) override { log.push_back("block " + std::to_string(size)); }
    void setProgram(VstInt32 program) override { log.push_back("program " + std::to_string(program)); }
    void setParameter(VstInt32 index, float value) override
    {
        log.push_back("parameter " + std::to_string(index));
        lastParameter = value;
    }
    VstInt32 getChunk(void** data, bool isPreset) override
    {
        log.push_back(isPreset ? "get program chunk" : "get bank chunk");
        *data = longText.data();
        // Returns 7 while pointing at longText, so a test can tell that both the size and the
        // pointer reach the host unchanged.
        return 7;
    }
    VstInt32 setChunk(void*, VstInt32 size, bool isPreset) override
    {
        log.push_back(
            std::string(isPreset ? "set program chunk " : "set bank chunk ") + std::to_string(size));
        return 1;
    }
    VstInt32 canDo(char* text) override
    {
        log.push_back(std::string("canDo ") + text);
        return canDoAnswer;
    }
    void getProgramName(char* t) override { std::strcpy(t, longText.c_str()); }
    void getParameterName(VstInt32, char* t) override { std::strcpy(t, longText.c_str()); }
    void getParameterLabel(VstInt32, char* t) override { std::strcpy(t, longText.c_str()); }
    void getParameterDisplay(VstInt32, char* t) override { std::strcpy(t, longText.c_str()); }
    bool getProgramNameIndexed(VstInt32, VstInt32, char* t) override
    {
        std::strcpy(t, longText.c_str());
        return true;
    }
    bool getEffectName(char* t) override
    {
        std::strcpy(t, longText.c_str());
        return true;
    }
    bool getVendorString(char* t) override
    {
        std::strcpy(t, longText.c_str());
        return true;
    }
    bool getProductString(char* t) override
    {
        std::strcpy(t, longText.c_str());
        return true;
    }
    using AudioEffectX::isSynth;
};

struct Base : ::testing::Test {
    FakeHost host;
    // Members are built in declaration order, so host exists and FakeHost::current is set before
    // the probe's constructor can call back, and effect reads probe only after probe is made.
    Probe* probe = new Probe(FakeHost::callback);
    AEffect* effect = probe->getAeffect();

    // Closes only a probe that is still alive, because effClose deletes the object and the close
    // test has already done so.
    ~Base() override
    {
        if (liveProbes > 0) {
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        }
    }
    VstIntPtr dispatch(
        VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
};

// The published answers of a plug-in that does not take part: hosts decide by them.
TEST_F(Base, UnhandledRequestsGiveThePublishedDefaults)
{
    EXPECT_EQ(dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(dispatch(effGetNumProgramCategories), 1);
    EXPECT_EQ(dispatch(effCanBeAutomated, 2), 1);
    // Parameter indices run 0..2 for three parameters, so 3 is just past the end and cannot be
    // automated.
    EXPECT_EQ(dispatch(effCanBeAutomated, 3), 0); // no such parameter
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategUnknown);
    probe->isSynth();
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategSynth);
    // The expectation is that the host's value comes straight back, here 4096.
    EXPECT_EQ(dispatch(effSetTotalSampleToProcess, 0, 4096), 4096);
    EXPECT_EQ(dispatch(effGetTailSize), 0);
    EXPECT_EQ(dispatch(effProcessEvents), 0);
    // An opcode the base does not know answers 0 rather than failing.
    EXPECT_EQ(dispatch(9999), 0);
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->object, probe);
}

// Each refused request below must leave no entry in the log, which the exact expected list checks.
TEST_F(Base, HostRequestsReachTheObject)
{
    float in0[4] = {}, in1[4] = {};
    float* buffers[2] = { in0, in1 };
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetSampleRate, 0, 0, nullptr, NAN); // refused
    dispatch(effSetBlockSize, 0, 256);
    dispatch(effMainsChanged, 0, 1);
    effect->processReplacing(effect, buffers, buffers, 4);
    effect->processReplacing(effect, buffers, nullptr, 4); // refused: no outputs
    dispatch(effSetProgram, 0, 3);
    dispatch(effSetProgram, 0, 4); // refused: out of range
    dispatch(effMainsChanged, 0, 0);
    void* data = nullptr;
    // A nonzero index asks for the current program's chunk and zero asks for the bank, which the
    // log shows as "get program chunk" and then "get bank chunk".
    EXPECT_EQ(dispatch(effGetChunk, 1, 0, &data), 7);
    EXPECT_EQ(data, probe->longText.data());
    dispatch(effGetChunk, 0, 0, &data);
    char bytes[5] = {};
    EXPECT_EQ(dispatch(effSetChunk, 0, 5, bytes), 1);
    EXPECT_EQ(dispatch(effSetChunk, 1, 5, nullptr), 0); // refused: no data
    EXPECT_EQ(dispatch(effGetChunk, 1, 0, nullptr), 0); // refused: nowhere to answer
    // The list holds one resume and one process entry, the first rate and the first program: NaN,
    // null outputs, program 4 and the null-pointer chunk calls never reached the object.
    const std::vector<std::string> expected
        = { "open", "rate 48000", "block 256", "resume", "canDo receiveVstMidiEvent", "process 4",
              "program 3", "suspend", "get program chunk", "get bank chunk", "set bank chunk 5" };
    EXPECT_EQ(probe->log, expected);
}

TEST_F(Base, ParametersArriveInRangeOrNotAtAll)
{
    effect->setParameter(effect, 1, 0.25f);
    EXPECT_EQ(probe->lastParameter, 0.25f);
    // Out-of-range values are clamped rather than refused: 1.5 arrives as 1.0 and -2.0 as 0.0.
    effect->setParameter(effect, 1, 1.5f);
    EXPECT_EQ(probe->lastParameter, 1.0f);
    effect->setParameter(effect, 1, -2.0f);
    EXPECT_EQ(probe->lastParameter, 0.0f);
    probe->log.clear();
    // NaN and infinity are not clamped but dropped, like indices 3 and -1, so the log stays empty.
    effect->setParameter(effect, 1, NAN);
    effect->setParameter(effect, 1, INFINITY);
    effect->setParameter(effect, 3, 0.5f);
    effect->setParameter(effect, -1, 0.5f);
    EXPECT_TRUE(probe->log.empty());
    // Reading a missing parameter gives 0 without calling the object.
    EXPECT_EQ(effect->getParameter(effect, 99), 0.0f);
}

// Every text the host asks for gets at most what its buffer is known to hold,
// terminated, however much the object writes.
struct TextCase {
    const char* name;
    VstInt32 opcode;
    VstInt32 index;
    std::size_t limit;
};

struct TextLimits : Base, ::testing::WithParamInterface<TextCase> { };

TEST_P(TextLimits, LongTextsAreCutToTheHostsBuffer)
{
    const TextCase& c = GetParam();
    char buffer[300];
    std::memset(buffer, '#', sizeof(buffer));
    dispatch(c.opcode, c.index, 0, buffer);
    // With limit 24, the 200-character text is expected to be cut to 23 characters plus a
    // terminator at byte 23.
    EXPECT_EQ(strnlen(buffer, sizeof(buffer)), c.limit - 1);
    // Every byte from limit up to 300 must keep the '#' it was filled with, which shows that
    // nothing was written past the size the host's buffer is known to hold.
    for (std::size_t i = c.limit; i < sizeof(buffer); ++i) {
        ASSERT_EQ(buffer[i], '#') << "written past the buffer at " << i;
    }
    // A null buffer is refused with 0 rather than written through.
    EXPECT_EQ(dispatch(c.opcode, c.index, 0, nullptr), 0);
}

// The limits are 24 for program and parameter texts, 32 for the effect name and 64 for vendor and
// product; the lambda names each case so that a failure reports which text it was.
INSTANTIATE_TEST_SUITE_P(Vst2, TextLimits,
    ::testing::Values(TextCase { "ProgramName", effGetProgramName, 0, 24 },
        TextCase { "ProgramNameIndexed", effGetProgramNameIndexed, 1, 24 },
        TextCase { "ParamName", effGetParamName, 2, 24 }, TextCase { "ParamLabel", effGetParamLabel, 0, 24 },
        TextCase { "ParamDisplay", effGetParamDisplay, 1, 24 },
        TextCase { "EffectName", effGetEffectName, 0, 32 },
        TextCase { "VendorString", effGetVendorString, 0, 64 },
        TextCase { "ProductString", effGetProductString, 0, 64 }),
    [](const auto& info) { return std::string(info.param.name); });

// Index 3 is past the three parameters, so the buffer must come back as it went in.
TEST_F(Base, ParameterTextsOfMissingParametersAreNotAsked)
{
    char buffer[32] = "untouched";
    EXPECT_EQ(dispatch(effGetParamName, 3, 0, buffer), 0);
    EXPECT_STREQ(buffer, "untouched");
}

TEST_F(Base, CloseClosesAndDeletesTheObjectAndItsEditor)
{
    probe->setEditor(new ProbeEditor);
    EXPECT_EQ(effect->flags & effFlagsHasEditor, effFlagsHasEditor);
    EXPECT_EQ(liveEditors, 1);
    // effClose answers 1 and, as the two counts show, deletes both the object and the editor it
    // owns.
    EXPECT_EQ(dispatch(effClose), 1);
    EXPECT_EQ(liveProbes, 0);
    EXPECT_EQ(liveEditors, 0);
}

// resume asks for MIDI for an instrument, or when the object's own canDo says yes.
struct ResumeCase {
    bool synth;
    VstInt32 canDoAnswer;
    int wantMidiCalls;
};

struct ResumeAsksForMidi : Base, ::testing::WithParamInterface<ResumeCase> { };

TEST_P(ResumeAsksForMidi, OnlyWhenTheObjectTakesMidi)
{
    probe->isSynth(GetParam().synth);
    probe->canDoAnswer = GetParam().canDoAnswer;
    dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(host.count(audioMasterWantMidi), GetParam().wantMidiCalls);
    if (GetParam().wantMidiCalls > 0) {
        EXPECT_EQ(host.last(audioMasterWantMidi)->value, 1);
    }
}

// The cases trace as follows: not a synth with canDo 1 asks once; canDo 0 or -1 does not ask, so
// -1 counts as no; a synth asks even when canDo says -1.
INSTANTIATE_TEST_SUITE_P(Vst2, ResumeAsksForMidi,
    ::testing::Values(ResumeCase { false, 1, 1 }, ResumeCase { false, 0, 0 }, ResumeCase { false, -1, 0 },
        ResumeCase { true, -1, 1 }));

// 0 from the host means connected and 1 means not, the reverse of a yes/no answer; the value
// argument tells output (1) from input (0).
TEST_F(Base, PinsAreConnectedWhenTheHostAnswersZero)
{
    host.pinAnswer = 0;
    EXPECT_TRUE(probe->isOutputConnected(1));
    ASSERT_NE(host.last(audioMasterPinConnected), nullptr);
    EXPECT_EQ(host.last(audioMasterPinConnected)->index, 1);
    EXPECT_EQ(host.last(audioMasterPinConnected)->value, 1); // an output
    EXPECT_TRUE(probe->isInputConnected(0));
    EXPECT_EQ(host.last(audioMasterPinConnected)->value, 0); // an input
    host.pinAnswer = 1;
    EXPECT_FALSE(probe->isOutputConnected(1));
}

TEST_F(Base, HostServicesReachTheHost)
{
    // The value is set on the object as well as reported to the host, with the index and with the
    // value in opt.
    probe->setParameterAutomated(2, 0.75f);
    EXPECT_EQ(probe->lastParameter, 0.75f);
    ASSERT_NE(host.last(audioMasterAutomate), nullptr);
    EXPECT_EQ(host.last(audioMasterAutomate)->index, 2);
    EXPECT_EQ(host.last(audioMasterAutomate)->opt, 0.75f);
    EXPECT_TRUE(probe->beginEdit(2));
    EXPECT_TRUE(probe->endEdit(2));
    EXPECT_EQ(host.last(audioMasterEndEdit)->index, 2);
    EXPECT_TRUE(probe->updateDisplay());
    EXPECT_TRUE(probe->ioChanged());
    EXPECT_EQ(probe->getTimeInfo(kVstTempoValid), &host.time);
    EXPECT_EQ(host.last(audioMasterGetTime)->value, kVstTempoValid);
    VstEvents events {};
    EXPECT_TRUE(probe->sendVstEventsToHost(&events));
    host.genericAnswer = 0;
    EXPECT_FALSE(probe->sendVstEventsToHost(&events));
    EXPECT_FALSE(probe->sendVstEventsToHost(nullptr));
    char text[] = "sizeWindow";
    host.genericAnswer = -1;
    // The host's -1 is handed back unchanged, not folded into a bool.
    EXPECT_EQ(probe->canHostDo(text), -1);
}

TEST_F(Base, HostTextsAreAlwaysTerminated)
{
    char text[80];
    EXPECT_TRUE(probe->getHostProductString(text, sizeof(text)));
    EXPECT_STREQ(text, "Fake Host");
    host.writeUnterminated = true;
    std::memset(text, '#', sizeof(text));
    EXPECT_TRUE(probe->getHostVendorString(text, 40));
    // The host's 64 unterminated 'x's are cut to the 40-byte buffer: 39 characters, a terminator
    // at byte 39, and byte 40 left as '#'.
    EXPECT_EQ(std::string(text), std::string(39, 'x'));
    EXPECT_EQ(text[40], '#');
}

// With a null host callback, every service acts as if the host had answered 0.
TEST(Vst2WithoutHost, ServicesAnswerNothing)
{
    Probe probe(nullptr);
    char text[16] = "untouched";
    EXPECT_FALSE(probe.getHostProductString(text, sizeof(text)));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(probe.getTimeInfo(0), nullptr);
    // A 0 answer for a pin means connected, so with no host every pin counts as connected.
    EXPECT_TRUE(probe.isOutputConnected(0)); // an answer of 0 means connected
    // With no host to ask, the version reported is 1.
    EXPECT_EQ(probe.getMasterVersion(), 1);
}

} // namespace
