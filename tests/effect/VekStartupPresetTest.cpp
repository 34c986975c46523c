// The startup preset against the state a host gives: a host that restores
// its session by parameters, a program chunk, a program file or a program
// change keeps what it gave, whether it gives it before the plug-in is
// switched on (when the startup preset would load) or after. A startup
// preset that is not there is looked for once, not at every program name a
// host asks for.
#ifndef _WIN32

#include "effect/VekEntries.h"
#include "foundation/OsLib.h"
#include "platform/macos/StandIn.h"
#include "tests/effect/VekEffect.h"
#include "tests/framework/ScratchFolder.h"
#include "tests/support/HostAnswers.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/WindowThreadHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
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

// An effect object made for a host and opened at 44.1 kHz, as the host's
// window thread makes it; its close deletes it.
AEffect* openedEffect(audioMasterCallback host)
{
    AEffect* e = (new Vek_c(host))->getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, effSetBlockSize, 0, 64, nullptr, 0.0f);
    return e;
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

// Whatever a host calls before it first switches the plug-in on, in whatever
// order, the programs of the startup preset's bank are the host's programs
// after it (their names, and a program chosen is loaded), and what the host
// gave holds: the last of a parameter's value, a program chosen and a
// program chunk; with none of them, the startup preset's state. A program
// chosen is carried out by the idle side, and before a parameter written
// after it.
TEST_F(VekStartupPreset, TheProgramsAreThereWhateverAHostCallsBeforeSwitchingOn)
{
    enum Call { Parameter, ProgramChange, ProgramChunk, ChunkAskedFor, Texts, Idle, Settle };
    constexpr float ParameterValue = 0.5f;
    const struct {
        std::vector<Call> calls;
        const char* name;
    } cases[] = {
        { {}, "nothing" },
        { { Parameter }, "a parameter" },
        { { ProgramChange }, "a program change" },
        { { ProgramChunk }, "a program chunk" },
        { { ChunkAskedFor }, "a chunk asked for" },
        { { Texts }, "texts" },
        { { Idle }, "an idle call" },
        { { Parameter, ProgramChange }, "a parameter, then a program change" },
        { { ProgramChange, Parameter }, "a program change, then a parameter" },
        { { ProgramChange, Idle, Parameter }, "a program change, an idle call, a parameter" },
        { { ProgramChange, Settle, Parameter }, "a program change, the idle timer's tick, a parameter" },
        { { Parameter, ProgramChange, Settle }, "a parameter, a program change, the idle timer's tick" },
        { { Parameter, ProgramChunk }, "a parameter, then a program chunk" },
        { { ProgramChunk, Parameter }, "a program chunk, then a parameter" },
        { { Texts, Parameter }, "texts, then a parameter" },
        { { Parameter, Texts, Idle, ChunkAskedFor }, "a parameter, texts, an idle call, a chunk asked for" },
        { { ChunkAskedFor, Parameter, Idle }, "a chunk asked for, a parameter, an idle call" },
    };
    for (const auto& c : cases) {
        Effect fx;
        float want = StartupValue;
        int wantProgram = 1; // the startup preset, second in its bank
        for (const Call call : c.calls) {
            char text[256] = {};
            switch (call) {
            case Parameter:
                fx.e->setParameter(fx.e, Feedback, ParameterValue);
                want = ParameterValue;
                wantProgram = -1;
                break;
            case ProgramChange:
                fx.call(effSetProgram, 0, 0);
                want = HostValue;
                wantProgram = 0;
                break;
            case Settle:
                // Long enough for the idle timer (25 ms) to carry out what waits.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                break;
            case ProgramChunk: {
                std::vector<uint8_t> chunk = hostProgram;
                EXPECT_GT(fx.call(effSetChunk, 1, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 0)
                    << c.name;
                want = HostValue;
                wantProgram = -1;
                break;
            }
            case ChunkAskedFor:
                EXPECT_FALSE(fx.program().empty()) << c.name;
                break;
            case Texts:
                fx.call(effGetParamDisplay, Feedback, 0, text);
                fx.call(effGetProgramNameIndexed, 0, 0, text);
                break;
            case Idle:
                fx.call(effIdle);
                break;
            }
        }
        fx.switchOn();
        fx.call(effIdle);
        EXPECT_NEAR(fx.feedback(), want, 0.01f) << c.name;
        if (wantProgram >= 0) {
            EXPECT_EQ(fx.call(effGetProgram), wantProgram) << c.name;
        }
        const char* names[] = { "1 host", "2 start", "unknown" };
        for (int i = 0; i < 3; ++i) {
            char name[kVstMaxProgNameLen + 1] = {};
            EXPECT_EQ(fx.call(effGetProgramNameIndexed, i, 0, name), 1) << c.name;
            EXPECT_STREQ(name, names[i]) << c.name << ", program " << i;
        }
        // The program the host is not shown, then the one it is: each one
        // chosen is loaded (after a chunk, once the hold-off for the host's
        // own program call is over).
        const int shown = static_cast<int>(fx.call(effGetProgram));
        for (const int program : { 1 - shown, shown }) {
            const float value = program == 0 ? HostValue : StartupValue;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            do {
                fx.call(effSetProgram, 0, program);
                fx.call(effIdle);
                if (std::fabs(fx.feedback() - value) < 0.01f && fx.call(effGetProgram) == program)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } while (std::chrono::steady_clock::now() < until);
            EXPECT_NEAR(fx.feedback(), value, 0.01f) << c.name << ", program " << program << " chosen";
            EXPECT_EQ(fx.call(effGetProgram), program) << c.name;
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
    AEffect* e = host.onWindow([] { return openedEffect(WindowThreadHost::callback); });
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

// Outside a Mac the idle timer fires on a thread of its own, on which no
// host answers. It carries out the host's program changes: what it tells
// the host of them (the new values, the display) reaches the host on the
// host's next call, on the host's thread, and nothing on the timer's.
TEST_F(VekIdleTimerConcurrency, ItTellsTheHostOnlyOnTheHostsThreads)
{
    static std::atomic<int> onTimerThread { 0 };
    static std::atomic<int> heard { 0 };
    onTimerThread.store(0);
    heard.store(0);
    const auto host = [](AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) -> VstIntPtr {
        if (MacStandIn::onLayerThread())
            onTimerThread.fetch_add(1);
        if (opcode == audioMasterAutomate || opcode == audioMasterUpdateDisplay)
            heard.fetch_add(1);
        return answerHostQuery(opcode, ptr);
    };
    VekEffect fx(host, 44100.0f, 64);
    fx.call(effMainsChanged, 0, 1);
    for (int program : { 0, 1, 0 }) {
        const int before = heard.load();
        fx.call(effSetProgram, 0, program);
        // The host's calls (here the program it asks for) go on while the
        // timer makes the change; one after it hears of it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((fx.call(effGetProgram) != program || heard.load() == before)
            && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(fx.call(effGetProgram), program);
        EXPECT_GT(heard.load(), before) << "program " << program;
    }
    EXPECT_EQ(onTimerThread.load(), 0);
}

// A host that closes the plug-in on its window thread right after a
// program change, which the plug-in's idle timer carries out: the timer
// tells the host of it (the new values, the display) on the host's own
// thread, so nothing it tells waits for the window thread, and the close
// waits for nothing. Where the timer has a thread of its own (Linux), a
// notification it made there waited for the window thread, which was
// waiting for the timer's tick inside the close, until the host gave up.
TEST_F(VekIdleTimerConcurrency, AProgramChangeAndACloseOnTheWindowThreadWaitForNothing)
{
    constexpr int Closes = 30;
    // A host's time-out, not a test's.
    WindowThreadHost host(WindowThreadHost::Manner { std::chrono::milliseconds(0), std::chrono::seconds(3) });
    for (int i = 0; i < Closes; ++i) {
        host.onWindow([i] {
            AEffect* e = openedEffect(WindowThreadHost::callback);
            e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
            e->dispatcher(e, effSetProgram, 0, i % 2, nullptr, 0.0f);
            // The idle timer's next tick meets the close at different points.
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 4 * 10));
            e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
            e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
            return 0;
        });
    }
    std::printf("callbacks handed to the window thread: %d, given up: %d, parameter changes heard: %d\n",
        host.handedOver(), host.timedOut(), host.automations());
    // The host heard of the programs loaded (the load-activity entry moves
    // with each load), on its own thread.
    EXPECT_GT(host.automations(), 0);
    EXPECT_EQ(host.timedOut(), 0) << "opcodes given up: " << host.timedOutOpcodes();
}

// Switching on starts the sequencers at the song position: the plug-in
// asks the host for it before it keeps the host's other calls out, so a
// host that answers on its window thread, where another call of its own
// waits for the plug-in, is not kept waiting.
TEST_F(VekIdleTimerConcurrency, ASwitchOnAsksForTheSongPositionBeforeKeepingTheHostOut)
{
    constexpr int SwitchOns = 10;
    WindowThreadHost host(
        WindowThreadHost::Manner { std::chrono::milliseconds(0), std::chrono::milliseconds(500), true });
    AEffect* e = host.onWindow([] { return openedEffect(WindowThreadHost::callback); });
    std::thread worker([e] {
        for (int i = 0; i < SwitchOns; ++i) {
            e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
            e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
        }
    });
    worker.join();
    host.onWindow([e] { return e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f); });
    std::printf("callbacks handed to the window thread: %d, given up: %d (song position %d)\n",
        host.handedOver(), host.timedOut(), host.timedOut(audioMasterGetTime));
    EXPECT_GT(host.handedOver(), 0);
    EXPECT_EQ(host.timedOut(), 0) << "opcodes given up: " << host.timedOutOpcodes();
}

} // namespace

#endif
