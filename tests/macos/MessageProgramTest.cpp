// The stand-in's alerts without a hook: a message of one button is shown by
// the desktop's message program (here the stand-in chooser program), which
// is left to the person; questions and messages with nowhere to show them go
// to the standard error stream.

#include "platform/macos/StandIn.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/StandInChooser.h"

#include <Carbon/Carbon.h>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Shown {
    OSStatus status = -1;
    DialogItemIndex hit = 0;
    std::string said; // on the standard error stream
};

// An alert as the Mac body of the OS services runs it: a note with "OK", or
// a question with "Yes" and "No", timed out after 10 s.
Shown show(const char* message, const char* explanation, bool question)
{
    CFStringRef messageText = CFStringCreateWithCString(nullptr, message, kCFStringEncodingUTF8);
    CFStringRef explanationText = CFStringCreateWithCString(nullptr, explanation, kCFStringEncodingUTF8);
    AlertStdCFStringAlertParamRec param;
    GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
    param.defaultText = question ? CFSTR("Yes") : CFSTR("OK");
    if (question)
        param.cancelText = CFSTR("No");
    DialogRef alert = nullptr;
    Shown shown;
    if (CreateStandardAlert(
            question ? kAlertCautionAlert : kAlertNoteAlert, messageText, explanationText, &param, &alert)
            == noErr
        && SetDialogTimeout(alert, kAlertStdAlertCancelButton, 10) == noErr) {
        testing::internal::CaptureStderr();
        shown.status = RunStandardAlert(alert, nullptr, &shown.hit);
        shown.said = testing::internal::GetCapturedStderr();
    }
    CFRelease(messageText);
    CFRelease(explanationText);
    return shown;
}

// Waits, within bounds, for what a program started on its own does.
template <typename Done> bool eventually(Done done)
{
    for (int tries = 0; tries < 1000 && !done(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

class Alerts : public testing::Test {
protected:
    void SetUp() override { previous = MacStandIn::setAlertHook({}); }
    void TearDown() override { MacStandIn::setAlertHook(std::move(previous)); }

    MacStandIn::AlertHook previous;
};

class MessageProgram : public Alerts, public testing::WithParamInterface<const char*> { };

// The program is still open (it never answers) when the alert has returned.
TEST_P(MessageProgram, ShowsAMessageAndLeavesItToThePerson)
{
    StandInChooser program(GetParam());
    program.hang();
    const Shown shown = show("Quarvel Load Error", "Could not load this preset!\n/a/Gone.fxp", false);
    EXPECT_EQ(shown.status, noErr);
    EXPECT_EQ(shown.hit, kAlertStdAlertOKButton);
    EXPECT_EQ(shown.said.find("[alert]"), std::string::npos) << shown.said;
    ASSERT_TRUE(eventually([&] { return program.sleeper() > 0; })) << "the program never ran";
    const std::vector<std::string> expected = std::string(GetParam()) == "kdialog"
        ? std::vector<std::string> { program.path(), "--title=Quarvel Load Error", "--msgbox",
              "Could not load this preset!\n/a/Gone.fxp" }
        : std::vector<std::string> { program.path(), "--info", "--no-markup", "--title=Quarvel Load Error",
              "--text=Could not load this preset!\n/a/Gone.fxp" };
    EXPECT_EQ(program.arguments(), expected);
    kill(program.sleeper(), SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Programs, MessageProgram, testing::Values("zenity", "kdialog"));

TEST_F(Alerts, WithNowhereToShowAMessageItGoesToTheErrorStream)
{
    ScopedEnvironment environment { "MIRANDEL_FILE_CHOOSER", "DISPLAY", "WAYLAND_DISPLAY" };
    ScopedEnvironment::unset("MIRANDEL_FILE_CHOOSER");
    ScopedEnvironment::unset("DISPLAY");
    ScopedEnvironment::unset("WAYLAND_DISPLAY");
    const Shown shown = show("Bank Load Error", "format mismatch QQQ1 Order 0 Size 24", false);
    EXPECT_EQ(shown.status, noErr);
    EXPECT_EQ(shown.said, "[alert] Bank Load Error\nformat mismatch QQQ1 Order 0 Size 24\n");
}

// A question needs its answer at once: it never goes to the program.
TEST_F(Alerts, AQuestionIsAnsweredByItsTimeOut)
{
    StandInChooser program;
    const Shown shown = show("Replace the file?", "Overwrite", true);
    EXPECT_EQ(shown.status, noErr);
    EXPECT_EQ(shown.hit, kAlertStdAlertCancelButton);
    EXPECT_NE(shown.said.find("Replace the file?"), std::string::npos);
    EXPECT_FALSE(program.ran());
}

} // namespace
