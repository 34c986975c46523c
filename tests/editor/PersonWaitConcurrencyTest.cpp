// A person who works a pop-up menu of the editor: the menu opens inside
// the host's editor idle call, and stays open for as long as the person
// looks. The host's other threads, which save the project or write
// automation meanwhile, are answered; what the person chose is applied
// once the editor's call holds the plug-in again.
#include "foundation/FileDialog.h"
#include "platform/vstgui/COptionMenu.h"
#include "tests/editor/RegistrySynth.h"

#ifndef _WIN32
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/StandInChooser.h"

#include <signal.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace registry_test;
using namespace std::chrono_literals;
using VSTGUI::COptionMenu;
using VSTGUI::CRect;

// The longest a held-open menu waits for the other thread's answer.
constexpr auto Patience = 2s;

// Notes whether the choice reached it while its plug-in's host calls were
// held off (as every editor change is made).
class ChoiceListener : public VSTGUI::CControlListener {
public:
    explicit ChoiceListener(Synth* s)
        : synth(s)
    {
    }
    void valueChanged(VSTGUI::CControl* control) override
    {
        chosen = static_cast<COptionMenu*>(control)->getCurrentIndex();
        underExclusion = synth->holdsHostExclusion();
    }
    Synth* synth;
    int chosen = -1;
    bool underExclusion = false;
};

// An editor whose idle pass opens its menu, as a click on it in the
// window's events does, or a file chooser, as a click on a file button does.
class MenuEditor : public AEffEditor {
public:
    MenuEditor(Synth* s, COptionMenu* menu)
        : AEffEditor(s)
        , synth(s)
        , menu(menu)
    {
    }
    void idle() override
    {
        if (!chooser) {
            menu->popup();
            return;
        }
        FileDialog_c dialog(synth);
        dialog.run();
        chooserClosed.store(true);
    }
    Synth* synth;
    COptionMenu* menu;
    bool chooser = false;
    std::atomic<bool> chooserClosed { false };
};

// Tells of every editor command the idle side runs.
class CommandSynth : public RegistrySynth {
public:
    bool processGUICmd(int command, int a, int b, void* p) override
    {
        if (commandSeen)
            commandSeen(command);
        return RegistrySynth::processGUICmd(command, a, b, p);
    }
    std::function<void(int)> commandSeen;
};

struct PersonWaitConcurrency : ::testing::Test {
#ifndef _WIN32
    ScopedPreferences prefs;
#endif
    std::unique_ptr<CommandSynth> synth = std::make_unique<CommandSynth>();
    ChoiceListener listener { synth.get() };
    COptionMenu* menu = new COptionMenu(CRect(0, 0, 40, 16), &listener, 1, nullptr, nullptr, 0);

    MenuEditor* editor = new MenuEditor(synth.get(), menu);

    void SetUp() override
    {
        menu->addEntry("One");
        menu->addEntry("Two");
        synth->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
        ASSERT_TRUE(synth->getFlagInitialized());
        synth->setEditor(editor);
    }
    void TearDown() override
    {
        COptionMenu::setPopupHook(nullptr);
        synth->setEditor(nullptr);
        synth->close();
        menu->forget();
    }
};

// While the menu is open, another thread asks for the bank and writes a
// parameter; both are answered before the person chooses.
TEST_F(PersonWaitConcurrency, TheHostIsAnsweredWhileAMenuIsOpen)
{
    std::promise<void> opened;
    std::future<VstIntPtr> chunk;
    bool answeredWhileOpen = false;
    COptionMenu::setPopupHook([&](COptionMenu*, COptionMenu*& chosen, int& index) {
        opened.set_value();
        answeredWhileOpen = chunk.valid() && chunk.wait_for(Patience) == std::future_status::ready;
        chosen = menu;
        index = 1;
        return true;
    });
    std::future<void> menuOpen = opened.get_future();
    chunk = std::async(std::launch::async, [&] {
        menuOpen.wait();
        synth->setParameter(NumberEntry, 0.75f);
        void* data = nullptr;
        return synth->dispatcher(effGetChunk, 0, 0, &data, 0.0f);
    });
    // The host's window thread: its editor idle call holds the menu open.
    synth->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_TRUE(answeredWhileOpen);
    EXPECT_GT(chunk.get(), 0);
    EXPECT_FLOAT_EQ(synth->getParameterQx(NumberEntry), 0.75f);
    EXPECT_EQ(listener.chosen, 1);
    EXPECT_TRUE(listener.underExclusion);
    EXPECT_FALSE(synth->holdsHostExclusion());
}

// While the menu is open, another thread's idle work (a bank load runs it
// first) leaves the idle side's commands, which reach into the editor, for
// after the menu.
TEST_F(PersonWaitConcurrency, TheIdleSideWaitsForTheMenu)
{
    constexpr int Command = 62; // an editor command without effect
    std::atomic<int> seen { 0 };
    synth->commandSeen = [&](int command) {
        if (command == Command)
            seen.fetch_add(1);
    };
    int seenWhileOpen = -1;
    COptionMenu::setPopupHook([&](COptionMenu*, COptionMenu*& chosen, int& index) {
        std::thread other([&] {
            synth->holdCmdtoGUI(Command, 0, 0, nullptr, nullptr, HD_Append);
            synth->SynthIdle();
        });
        other.join();
        seenWhileOpen = seen.load();
        chosen = menu;
        index = 0;
        return true;
    });
    synth->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(seenWhileOpen, 0);
    synth->SynthIdle();
    EXPECT_EQ(seen.load(), 1);
}

#ifndef _WIN32
// A file chooser open in the editor's idle call (a chooser program that
// waits, 5 s at most) while another thread asks for the bank: answered
// while the chooser is still open, which then closes.
TEST_F(PersonWaitConcurrency, TheHostIsAnsweredWhileAFileChooserIsOpen)
{
    StandInChooser program;
    program.hang();
    ScopedEnvironment limit { "MIRANDEL_FILE_CHOOSER_SECONDS" };
    ScopedEnvironment::set("MIRANDEL_FILE_CHOOSER_SECONDS", "5");
    editor->chooser = true;
    std::atomic<bool> answeredWhileOpen { false };
    std::thread other([&] {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (program.sleeper() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        void* data = nullptr;
        const VstIntPtr size = synth->dispatcher(effGetChunk, 0, 0, &data, 0.0f);
        answeredWhileOpen.store(size > 0 && !editor->chooserClosed.load());
        if (program.sleeper() != 0)
            kill(program.sleeper(), SIGTERM);
    });
    synth->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    other.join();
    EXPECT_TRUE(program.ran());
    EXPECT_TRUE(answeredWhileOpen.load());
}
#endif

} // namespace
