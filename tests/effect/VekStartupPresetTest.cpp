// The startup preset against the state a host gives: a host that restores
// its session by parameters, a program chunk, a program file or a program
// change keeps what it gave, whether it gives it before the plug-in is
// switched on (when the startup preset would load) or after. A startup
// preset that is not there is looked for once, not at every program name a
// host asks for.
#ifndef _WIN32

#include "effect/VekEntries.h"
#include "foundation/OsLib.h"
#include "tests/effect/VekEffect.h"
#include "tests/framework/ScratchFolder.h"
#include "tests/support/HostAnswers.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/WindowThreadHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> automations { 0 };

VstIntPtr VSTCALLBACK countingHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    if (opcode == audioMasterAutomate)
        automations.fetch_add(1);
    return answerHostQuery(opcode, ptr);
}

constexpr int Feedback = VekEntry::DelayFeedback;
constexpr float StartupValue = 0.25f;
constexpr float HostValue = 0.75f;

// An effect object opened at 44.1 kHz.
struct Effect : VekEffect {
    Effect()
        : VekEffect(countingHost, 44100.0f, 64)
    {
    }
    void switchOn() { call(effMainsChanged, 0, 1); }
    float feedback() { return e->getParameter(e, Feedback); }
};

class VekStartupPreset : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.ok());
        std::filesystem::create_directories(library.at("Bank"));
        // The bank of the startup preset: program 0 is the host's, program
        // 1 the startup preset.
        hostProgram = writePreset("Bank/1 host.fxp", HostValue);
        writePreset("Bank/2 start.fxp", StartupValue);
        ASSERT_FALSE(hostProgram.empty());
        ASSERT_TRUE(OsLib_c::rememberStringCore("mirandel_SPP", library.at("Bank/2 start.fxp").c_str()));
    }
    std::vector<uint8_t> writePreset(const std::string& name, float feedback)
    {
        Effect writer;
        writer.switchOn();
        writer.e->setParameter(writer.e, Feedback, feedback);
        EXPECT_TRUE(writer.vek->exportPatch(0, library.path(name)));
        return writer.program();
    }

    ScopedPreferences preferences;
    ScratchFolder library { "mirandel-library-" };
    std::vector<uint8_t> hostProgram;
};

TEST_F(VekStartupPreset, TheStateAHostGivesStaysInEitherOrder)
{
    enum Given { Parameter, ProgramChunk, ProgramFile, ProgramChange };
    const struct {
        Given given;
        const char* name;
    } cases[] = { { Parameter, "a parameter" }, { ProgramChunk, "a program chunk" },
        { ProgramFile, "a program file" }, { ProgramChange, "a program change" } };
    for (const auto& c : cases) {
        for (bool beforeSwitchingOn : { true, false }) {
            Effect fx;
            const auto give = [&] {
                switch (c.given) {
                case Parameter:
                    fx.e->setParameter(fx.e, Feedback, HostValue);
                    break;
                case ProgramChunk: {
                    std::vector<uint8_t> chunk = hostProgram;
                    EXPECT_GT(fx.call(effSetChunk, 1, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 0);
                    break;
                }
                case ProgramFile:
                    EXPECT_TRUE(fx.vek->importPatch(0, library.path("Bank/1 host.fxp")));
                    break;
                case ProgramChange:
                    fx.call(effSetProgram, 0, 0);
                    fx.call(effIdle);
                    break;
                }
            };
            const std::string when = std::string(c.name) + (beforeSwitchingOn ? " before" : " after");
            if (beforeSwitchingOn) {
                give();
                fx.switchOn();
            } else {
                fx.switchOn();
                EXPECT_NEAR(fx.feedback(), StartupValue, 0.01f) << when;
                give();
            }
            EXPECT_NEAR(fx.feedback(), HostValue, 0.01f) << when;
            EXPECT_TRUE(fx.vek->isStateLoaded()) << when;
        }
    }
}

TEST_F(VekStartupPreset, AMissingOneIsLookedForOnceForEachSetting)
{
    ASSERT_TRUE(OsLib_c::rememberStringCore("mirandel_SPP", library.at("Bank/gone.fxp").c_str()));
    Effect fx;
    fx.switchOn();
    EXPECT_FALSE(fx.vek->isStateLoaded());
    const int afterTheTry = automations.load();
    char name[kVstMaxProgNameLen + 1] = {};
    for (int i = 0; i < 1000; ++i)
        fx.call(effGetProgramName, 0, 0, name);
    EXPECT_EQ(automations.load(), afterTheTry);
    EXPECT_FALSE(fx.vek->isStateLoaded());

    // Another startup preset set: it is looked for at the next request.
    ASSERT_TRUE(OsLib_c::rememberStringCore("mirandel_SPP", library.at("Bank/2 start.fxp").c_str()));
    fx.call(effGetProgramName, 0, 0, name);
    EXPECT_TRUE(fx.vek->isStateLoaded());
    EXPECT_NEAR(fx.feedback(), StartupValue, 0.01f);
    EXPECT_STREQ(name, "2 start");
}

// The host's program changes are made by the plug-in's own idle timer, on
// its thread, while the host's window thread goes on taking chunks and
// writing parameters: the timer's work takes its turn between the host's
// calls (ThreadSanitizer reports the two touching the program at once), and
// every change is made.
TEST_F(VekStartupPreset, TheIdleTimerTakesTurnsWithTheHostsCalls)
{
    Effect fx;
    fx.switchOn();
    ASSERT_TRUE(fx.vek->isStateLoaded());
    for (int program : { 0, 1, 0, 1 }) {
        fx.call(effSetProgram, 0, program);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fx.call(effGetProgram) != program && std::chrono::steady_clock::now() < until) {
            EXPECT_FALSE(fx.program().empty());
            fx.e->setParameter(fx.e, Feedback, 0.5f);
            std::this_thread::yield();
        }
        EXPECT_EQ(fx.call(effGetProgram), program);
    }
}

// The same program changes in a host that answers its callbacks on its
// window thread (WindowThreadHost): the idle timer tells the host of the
// new values and of its display once it has let go of the plug-in, and the
// close stops the timer before it keeps the window thread out, so the
// window thread, asking for the bank meanwhile, answers every callback.
// The window thread is busy a while before each answer, so the timer is
// still telling the host of the last change when the close comes.
using VekIdleTimerConcurrency = VekStartupPreset;

TEST_F(VekIdleTimerConcurrency, ItsProgramChangesReachAHostThatAnswersOnItsWindowThread)
{
    WindowThreadHost host(std::chrono::milliseconds(20));
    AEffect* e = host.onWindow([] {
        AEffect* made = (new Vek_c(WindowThreadHost::callback))->getAeffect();
        made->dispatcher(made, effOpen, 0, 0, nullptr, 0.0f);
        made->dispatcher(made, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        made->dispatcher(made, effSetBlockSize, 0, 64, nullptr, 0.0f);
        return made;
    });
    std::thread worker([e] {
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
        for (int program : { 0, 1, 0 }) {
            e->dispatcher(e, effSetProgram, 0, program, nullptr, 0.0f);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f) != program
                && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f), program);
        }
        // Closed here: the idle timer stops at close and waits for a tick
        // that may still be telling the host, through the window thread.
        e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    });
    worker.join();
    std::printf(
        "callbacks handed to the window thread: %d, timed out: %d\n", host.handedOver(), host.timedOut());
    EXPECT_GT(host.handedOver(), 0);
    EXPECT_EQ(host.timedOut(), 0) << "opcodes that waited in vain: " << host.timedOutOpcodes();
}

// A host may open the plug-in on a thread of its own (a loader) while its
// window thread goes on with its own calls, asking for the bank: what the
// plug-in asks the host as it opens and switches on, it asks before it
// keeps the window thread out, so every question is answered.
TEST_F(VekIdleTimerConcurrency, ItsOpenOnALoaderThreadAsksAHostThatAnswersOnItsWindowThread)
{
    WindowThreadHost host;
    AEffect* e = host.onWindow([] { return (new Vek_c(WindowThreadHost::callback))->getAeffect(); });
    const int beforeTheOpen = host.handedOver();
    std::thread loader([e] {
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        e->dispatcher(e, effSetBlockSize, 0, 64, nullptr, 0.0f);
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
        e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    });
    loader.join();
    EXPECT_GT(host.handedOver(), beforeTheOpen);
    EXPECT_EQ(host.timedOut(), 0) << "opcodes that waited in vain: " << host.timedOutOpcodes();
}

} // namespace

#endif
