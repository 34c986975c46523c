// The test plug-in loaded from its shared library and driven only through
// the AEffect record, as any host drives it.
#include "platform/vst2/VstRecords.h"
#include "tests/support/PluginPath.h"
#include "tools/host/PluginLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Entry = AEffect* (*)(audioMasterCallback);

// Holds the host side of the ABI in static members, because the callback is a plain function
// pointer and can reach no test object; the fixture's SetUp resets these members before each test,
// since they outlive it.
struct Host {
    // Returned for audioMasterVersion; one test sets it to 0, and the entry then refuses to create
    // an effect.
    static inline VstIntPtr version = kVstVersion;
    // Counts audioMasterIOChanged calls; a latency change must raise it exactly once.
    static inline int ioChanged = 0;
    // One three-byte entry per MIDI event the plug-in sends, in the order received.
    static inline std::vector<std::vector<unsigned char>> midi;

    // Answers only the version query, the I/O-changed notice and outgoing events, and returns 0
    // for every other opcode, as a minimal host would.
    static VstIntPtr VSTCALLBACK callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
    {
        switch (opcode) {
        case audioMasterVersion:
            return version;
        case audioMasterIOChanged:
            ++ioChanged;
            return 1;
        case audioMasterProcessEvents: {
            auto* events = static_cast<VstEvents*>(ptr);
            for (VstInt32 i = 0; i < events->numEvents; ++i) {
                // Each event is read as a MIDI event, and only its first three data bytes are
                // kept: a gain change arrives as {0xB0, 7, 32}.
                auto* event = reinterpret_cast<VstMidiEvent*>(events->events[i]);
                midi.push_back({ static_cast<unsigned char>(event->midiData[0]),
                    static_cast<unsigned char>(event->midiData[1]),
                    static_cast<unsigned char>(event->midiData[2]) });
            }
            return 1;
        }
        default:
            return 0;
        }
    }
};

// The entry as hosts look it up: VSTPluginMain, else main (a Windows
// library exports main alone).
Entry findEntry(void* library)
{
    // A library that failed to open yields no entry, so SetUp's check on the library reports
    // loadError first.
    if (library == nullptr) {
        return nullptr;
    }
    void* found = PluginLibrary::find(library, "VSTPluginMain");
    // VSTPluginMain is preferred, and "main" is used only when it is absent.
    return reinterpret_cast<Entry>(found != nullptr ? found : PluginLibrary::find(library, "main"));
}

// The library and entry are found in member initializers, before SetUp runs, so SetUp can assert
// on both; opened lists every effect that is still open, so the destructor can close it.
struct Plugin : ::testing::Test {
    std::string loadError;
    void* library = PluginLibrary::open(platformPath(MIRANDEL_TEST_PLUGIN), loadError);
    Entry entry = findEntry(library);
    std::vector<AEffect*> opened;

    void SetUp() override
    {
        // Shows the loader's message when the shared library cannot be opened.
        ASSERT_NE(library, nullptr) << loadError;
        ASSERT_NE(entry, nullptr);
        Host::version = kVstVersion;
        Host::ioChanged = 0;
        Host::midi.clear();
    }
    ~Plugin() override
    {
        // Effects are closed before the library is unloaded, because their dispatchers are code
        // inside it.
        for (AEffect* e : opened) {
            e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
        }
        if (library != nullptr) {
            PluginLibrary::close(library);
        }
    }
    // The effect is recorded before effOpen, so the destructor closes it even when a later
    // assertion ends the test early.
    AEffect* make(Entry from = nullptr)
    {
        AEffect* e = (from != nullptr ? from : entry)(Host::callback);
        if (e != nullptr) {
            opened.push_back(e);
            e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
        }
        return e;
    }
    static VstIntPtr call(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
        void* ptr = nullptr, float opt = 0.0f)
    {
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    static std::string text(AEffect* e, VstInt32 opcode, VstInt32 index = 0)
    {
        // The buffer is zeroed, so an opcode that writes nothing reads back as an empty string.
        char buffer[256] = {};
        call(e, opcode, index, 0, buffer);
        return buffer;
    }
    // In these tests this reports the number of live instances: 2 after two makes, and 1 after one
    // of them is closed.
    static VstIntPtr live(AEffect* e)
    {
        return call(e, effVendorSpecific, vstFourCC("MiTg"), vstFourCC("Live"));
    }
    void close(AEffect* e)
    {
        call(e, effClose);
        // Removing the effect from the list keeps the destructor from sending a second effClose to
        // a deleted object.
        std::erase(opened, e);
    }
};

TEST_F(Plugin, BothEntriesGiveAPluginAndNoHostGivesNone)
{
    // "main" must give a working effect on every platform, not just VSTPluginMain.
    auto aliased = reinterpret_cast<Entry>(PluginLibrary::find(library, "main"));
    ASSERT_NE(aliased, nullptr);
    AEffect* e = make(aliased);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, vstFourCC("MiTg"));
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags & (effFlagsCanReplacing | effFlagsProgramChunks),
        effFlagsCanReplacing | effFlagsProgramChunks);
    Host::version = 0;
    // With a host that reports version 0, or with no host callback at all, the entry must return
    // nullptr.
    EXPECT_EQ(entry(Host::callback), nullptr);
    EXPECT_EQ(entry(nullptr), nullptr);
    // Nothing but the entry is visible from outside.
    EXPECT_EQ(PluginLibrary::find(library, "copyVstText"), nullptr);
#ifdef _WIN32
    // Windows hosts find main alone: it is the library's only export.
    EXPECT_EQ(PluginLibrary::find(library, "VSTPluginMain"), nullptr);
#endif
}

// limit is the buffer size a host may assume for the opcode; the text, with its terminator, must
// fit inside it.
struct TextCase {
    const char* name;
    VstInt32 opcode;
    VstInt32 index;
    std::size_t limit;
    const char* expected;
};

struct IdentityTexts : Plugin, ::testing::WithParamInterface<TextCase> { };

TEST_P(IdentityTexts, AreTerminatedWithinTheHostsBuffer)
{
    AEffect* e = make();
    ASSERT_NE(e, nullptr);
    const TextCase& c = GetParam();
    char buffer[300];
    // The '#' fill exposes any byte written at or past limit, and any missing terminator.
    std::memset(buffer, '#', sizeof(buffer));
    call(e, c.opcode, c.index, 0, buffer);
    // For EffectName, with limit 32, "TestGain" ends at index 8, and bytes 32 to 299 must still be
    // '#'.
    ASSERT_LT(strnlen(buffer, sizeof(buffer)), c.limit);
    for (std::size_t i = c.limit; i < sizeof(buffer); ++i) {
        ASSERT_EQ(buffer[i], '#') << "written past the buffer at " << i;
    }
    EXPECT_STREQ(buffer, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Vst2, IdentityTexts,
    ::testing::Values(TextCase { "EffectName", effGetEffectName, 0, 32, "TestGain" },
        TextCase { "Vendor", effGetVendorString, 0, 64, "mirandel tests" },
        TextCase { "Product", effGetProductString, 0, 64, "mirandel TestGain pass-through" },
        TextCase { "ProgramName", effGetProgramName, 0, 24, "Unity" },
        TextCase { "ParamName", effGetParamName, 1, 24, "Delay" },
        TextCase { "ParamDisplay", effGetParamDisplay, 1, 24, "16" },
        TextCase { "ParamLabel", effGetParamLabel, 0, 24, "dB" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Plugin, ParametersSetShowAndReportTheirLatency)
{
    AEffect* e = make();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->numParams, 2);
    EXPECT_EQ(e->initialDelay, 16);
    e->setParameter(e, 0, 0.25f);
    EXPECT_EQ(e->getParameter(e, 0), 0.25f);
    // A gain of 0.25 on the normalized scale is half amplitude, shown as 20·log10(0.5) = -6.02.
    EXPECT_EQ(text(e, effGetParamDisplay, 0), "-6.02");
    // Moving parameter 1 from its initial delay of 16 to 0.5 doubles the latency to 32, which the
    // host must hear of through IOChanged.
    e->setParameter(e, 1, 0.5f);
    EXPECT_EQ(e->initialDelay, 32);
    EXPECT_EQ(Host::ioChanged, 1);
    EXPECT_EQ(text(e, effGetParamDisplay, 1), "32");
}

TEST_F(Plugin, ChunksRoundTripAndBadOnesChangeNothing)
{
    AEffect* e = make();
    ASSERT_NE(e, nullptr);
    e->setParameter(e, 0, 0.125f);
    void* data = nullptr;
    // Index 0 asks for the whole bank and index 1 for the current program; the bytes are copied
    // into vectors before the next call sets data afresh.
    VstIntPtr bankSize = call(e, effGetChunk, 0, 0, &data);
    ASSERT_GT(bankSize, 0);
    std::vector<char> bank(static_cast<char*>(data), static_cast<char*>(data) + bankSize);
    VstIntPtr programSize = call(e, effGetChunk, 1, 0, &data);
    ASSERT_GT(programSize, 0);
    std::vector<char> program(static_cast<char*>(data), static_cast<char*>(data) + programSize);

    e->setParameter(e, 0, 0.9f);
    // Switching to program 2 shows that the bank restore also brings back program 0.
    call(e, effSetProgram, 0, 2);
    EXPECT_EQ(call(e, effSetChunk, 0, bankSize, bank.data()), 1);
    EXPECT_EQ(call(e, effGetProgram), 0);
    EXPECT_EQ(e->getParameter(e, 0), 0.125f);

    e->setParameter(e, 0, 0.9f);
    EXPECT_EQ(call(e, effSetChunk, 1, programSize, program.data()), 1);
    EXPECT_EQ(e->getParameter(e, 0), 0.125f);

    // Cut short, a wrong mark, a value that is not a number: refused, nothing taken.
    std::vector<char> broken = bank;
    // Flipping one bit of the first byte makes the bank's mark wrong.
    broken[0] ^= 1;
    float notANumber = NAN;
    std::vector<char> poisoned = program;
    std::memcpy(poisoned.data() + 4 + 24, &notANumber, sizeof(notANumber));
    // This value must survive all four refused chunks, which proves that none of them changed any
    // state.
    e->setParameter(e, 0, 0.5f);
    EXPECT_EQ(call(e, effSetChunk, 0, bankSize - 1, bank.data()), 0);
    EXPECT_EQ(call(e, effSetChunk, 0, bankSize, broken.data()), 0);
    EXPECT_EQ(call(e, effSetChunk, 1, programSize, poisoned.data()), 0);
    EXPECT_EQ(call(e, effSetChunk, 1, programSize, nullptr), 0);
    EXPECT_EQ(e->getParameter(e, 0), 0.5f);
}

TEST_F(Plugin, ABlockIsTheInputDelayedByTheLatencyTimesTheGain)
{
    AEffect* e = make();
    ASSERT_NE(e, nullptr);
    e->setParameter(e, 0, 0.25f); // half
    call(e, effMainsChanged, 0, 1);
    constexpr int frames = 100;
    std::vector<float> in[2] = { std::vector<float>(frames), std::vector<float>(frames) };
    // The 9.0 fill makes any frame the effect leaves unwritten fail the comparison.
    std::vector<float> out[2] = { std::vector<float>(frames, 9.0f), std::vector<float>(frames, 9.0f) };
    for (int n = 0; n < frames; ++n) {
        // Ramps starting at 1 make a shift visible, and the negated right channel exposes swapped
        // channels.
        in[0][n] = static_cast<float>(n + 1);
        in[1][n] = -static_cast<float>(n + 1);
    }
    float* inputs[2] = { in[0].data(), in[1].data() };
    float* outputs[2] = { out[0].data(), out[1].data() };
    e->processReplacing(e, inputs, outputs, frames);
    const int latency = e->initialDelay;
    for (int c = 0; c < 2; ++c) {
        for (int n = 0; n < frames; ++n) {
            // With latency 16, frames 0–15 expect 0 and frame 16 expects 0.5 × in[c][0], which is
            // 0.5 on the left and -0.5 on the right.
            float expected = n < latency ? 0.0f : 0.5f * in[c][n - latency];
            ASSERT_EQ(out[c][n], expected) << "channel " << c << " frame " << n;
        }
    }
    // The gain change goes to the host as controller 7 from the block.
    ASSERT_EQ(Host::midi.size(), 1u);
    EXPECT_EQ(Host::midi[0], (std::vector<unsigned char> { 0xB0, 7, 32 }));
}

TEST_F(Plugin, CloseDeletesTheObjectAndInstancesKeepTheirOwnState)
{
    AEffect* first = make();
    AEffect* second = make();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(live(first), 2);
    first->setParameter(first, 0, 0.75f);
    // The second instance keeps the 0.5 it started with, while the first is set to 0.75.
    EXPECT_EQ(second->getParameter(second, 0), 0.5f);
    close(first);
    EXPECT_EQ(live(second), 1);
    close(second);
    AEffect* third = make();
    // A fresh instance counts 1, so both closed instances were deleted, not just hidden.
    EXPECT_EQ(live(third), 1);
}

} // namespace
