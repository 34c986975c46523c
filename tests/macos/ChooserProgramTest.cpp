// The stand-in's Navigation Services dialogs shown by a chooser program of
// the desktop, here a stand-in program (tests/support/StandInChooser.h): what
// it is told, what of its answer is taken, and every way it can fail.

#include "platform/macos/StandIn.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/StandInChooser.h"

#include <Carbon/Carbon.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Kind = MacStandIn::NavChooser::Kind;

// What a dialog came to.
struct Result {
    // Stays kNavUserActionNone when no dialog could be created, because show() then returns the
    // default Result untouched.
    NavUserAction action = kNavUserActionNone;
    std::string path; // the chosen item, or the file to save (folder and name)
    std::string said; // on the standard error stream
};

// Each test gets a fresh temporary root holding a .fxp file, a .txt file and a folder, with no
// Navigation hook set, so every dialog goes to the chooser program; the environment member puts
// back the variables the tests change.
class ChooserProgram : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so pattern holds the created folder's name
        // afterwards.
        std::string pattern = testing::TempDir() + "mirandel-choosing-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // The temporary stream writes and closes at the end of the statement, so the file exists
        // before any dialog lists root.
        std::ofstream(root + "/a b.fxp") << "x";
        std::ofstream(root + "/notes.txt") << "x";
        std::filesystem::create_directory(root + "/a folder");
        // An empty hook leaves the dialogs to the chooser program; the hook it returns is kept so
        // TearDown can put it back.
        previousHook = MacStandIn::setNavHook({});
    }
    void TearDown() override
    {
        MacStandIn::setNavHook(std::move(previousHook));
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Runs a dialog of the kind as the Mac body of the chooser does: title,
    // message, the start location moved to root when it starts, the name
    // extensions told, and a filter that lists folders and .fxp files.
    Result show(Kind kind, const char* title = "Load \"Program\" $HOME; x")
    {
        NavDialogCreationOptions options;
        NavGetDefaultDialogCreationOptions(&options);
        options.windowTitle = CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8);
        options.message = CFSTR("Program files");
        options.saveFileName = CFSTR("Untitled.fxp");
        NavDialogRef dialog = nullptr;
        switch (kind) {
        case Kind::GetFile:
            // GetFile alone takes the filter; this is passed as the client data both callbacks
            // cast back to the fixture.
            NavCreateGetFileDialog(&options, nullptr, moveToRoot, nullptr, onlyPrograms, this, &dialog);
            break;
        case Kind::ChooseFolder:
            NavCreateChooseFolderDialog(&options, moveToRoot, nullptr, this, &dialog);
            break;
        case Kind::PutFile:
            NavCreatePutFileDialog(&options, 0, 0, moveToRoot, this, &dialog);
            break;
        }
        // Only the title was created here; the message and the save name are CFSTR constants and
        // are not released.
        CFRelease(options.windowTitle);
        Result result;
        if (dialog == nullptr) {
            ADD_FAILURE() << "no dialog";
            return result;
        }
        // The hook test checks that this list reaches the NavChooser as {"fxp"}.
        MacStandIn::setNavNameExtensions(dialog, { "fxp" });
        // Capture spans only the run, so said holds just what the dialog printed, and a good
        // answer must leave it empty.
        testing::internal::CaptureStderr();
        EXPECT_EQ(NavDialogRun(dialog), noErr);
        result.said = testing::internal::GetCapturedStderr();
        result.action = NavDialogGetUserAction(dialog);
        NavReplyRecord reply;
        // A cancelled or failed dialog gives no valid reply, which leaves path empty as the cancel
        // tests expect.
        if (NavDialogGetReply(dialog, &reply) == noErr && reply.validRecord) {
            FSRef ref {};
            UInt8 path[1024] = {};
            // Only the first item of the selection is read; a path longer than the 1024-byte
            // buffer makes FSRefMakePath fail and leaves path empty.
            if (AEGetNthPtr(&reply.selection, 1, typeFSRef, nullptr, nullptr, &ref, sizeof(ref), nullptr) == noErr
                && FSRefMakePath(&ref, path, sizeof(path)) == noErr)
                result.path = reinterpret_cast<const char*>(path);
            // For a save the selection is the folder and the name comes separately, so joining
            // them with "/" gives the full path the tests compare, e.g. root + "/new 'one'.fxp".
            if (kind == Kind::PutFile) {
                char name[1024] = {};
                CFStringGetCString(reply.saveFileName, name, sizeof(name), kCFStringEncodingUTF8);
                result.path += std::string("/") + name;
            }
            NavDisposeReply(&reply);
        }
        NavDialogDispose(dialog);
        return result;
    }

    // Acts only on kNavCBStart, moving the dialog to root, which is why the argument test expects
    // the program to be told ROOT/ as its start.
    static void moveToRoot(NavEventCallbackMessage message, NavCBRecPtr record, void* data)
    {
        auto* self = static_cast<ChooserProgram*>(data);
        FSRef ref {};
        AEDesc where {};
        if (message == kNavCBStart
            && FSPathMakeRef(reinterpret_cast<const UInt8*>(self->root.c_str()), &ref, nullptr) == noErr
            && AECreateDesc(typeFSRef, &ref, sizeof(ref), &where) == noErr) {
            NavCustomControl(record->context, kNavCtlSetLocation, &where);
            AEDisposeDesc(&where);
        }
    }

    // Folders always pass so they can be entered; files pass only when their path ends in ".fxp"
    // exactly, and an item whose reference or path cannot be read is refused.
    static Boolean onlyPrograms(AEDesc* item, void* info, void*, NavFilterModes)
    {
        FSRef ref {};
        UInt8 path[1024] = {};
        if (AEGetDescData(item, &ref, sizeof(ref)) != noErr || FSRefMakePath(&ref, path, sizeof(path)) != noErr)
            return false;
        const std::string text = reinterpret_cast<const char*>(path);
        // The size check keeps compare within the string; a path is always longer than four
        // characters here.
        return static_cast<NavFileOrFolderInfo*>(info)->isFolder
            || (text.size() > 4 && text.compare(text.size() - 4, 4, ".fxp") == 0);
    }

    // Saves these four variables on construction so each test may set or unset them freely.
    ScopedEnvironment environment { "PATH", "DISPLAY", "WAYLAND_DISPLAY", "MIRANDEL_FILE_CHOOSER" };
    std::string root;
    MacStandIn::NavHook previousHook;
};

// The program is told the dialog in its own command line, each text one
// argument as it stands: no shell ever reads the title.
TEST_F(ChooserProgram, ItIsToldTheTitleStartNameAndFilterInItsOwnTerms)
{
    // Quotes, $HOME and a semicolon would all change under a shell, so finding the title unchanged
    // in one argument proves no shell read it.
    const std::string title = "Load \"Program\" $HOME; x";
    struct Case {
        const char* program;
        Kind kind;
        std::vector<std::string> args; // after the program, "ROOT" for the start folder
    };
    // Each desktop program gets the same dialog described in its own options: zenity in
    // --name=value form, kdialog with positional start and filter.
    const Case cases[] = {
        { "zenity", Kind::GetFile,
            { "--file-selection", "--title=" + title, "--filename=ROOT/",
                "--file-filter=Program files | *.[fF][xX][pP]" } },
        { "zenity", Kind::PutFile,
            { "--file-selection", "--save", "--confirm-overwrite", "--title=" + title,
                "--filename=ROOT/Untitled.fxp", "--file-filter=Program files | *.[fF][xX][pP]" } },
        { "zenity", Kind::ChooseFolder, { "--file-selection", "--directory", "--title=" + title, "--filename=ROOT/" } },
        { "kdialog", Kind::GetFile, { "--title=" + title, "--getopenfilename", "ROOT/", "*.[fF][xX][pP]|Program files" } },
        { "kdialog", Kind::PutFile,
            { "--title=" + title, "--getsavefilename", "ROOT/Untitled.fxp", "*.[fF][xX][pP]|Program files" } },
        { "kdialog", Kind::ChooseFolder, { "--title=" + title, "--getexistingdirectory", "ROOT/" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + std::to_string(static_cast<int>(c.kind)));
        StandInChooser program(c.program);
        show(c.kind, title.c_str());
        // The program's own path comes first, and the whole list is compared, so an extra or
        // reordered argument fails.
        std::vector<std::string> expected { program.path() };
        for (std::string arg : c.args) {
            // Only the first ROOT is replaced, e.g. "--filename=ROOT/Untitled.fxp" becomes
            // "--filename=" + root + "/Untitled.fxp".
            if (const size_t at = arg.find("ROOT"); at != std::string::npos)
                arg.replace(at, 4, root);
            expected.push_back(arg);
        }
        EXPECT_EQ(program.arguments(), expected);
    }
}

// Spaces, quotes, $( ), a newline inside the name and non-ASCII UTF-8 must all come back exactly;
// only the final newline the program prints is not part of the path.
TEST_F(ChooserProgram, ThePrintedPathIsTakenAsItStands)
{
    struct Case {
        Kind kind;
        std::string name; // within root
        NavUserAction action;
    };
    const Case cases[] = {
        { Kind::GetFile, "a b.fxp", kNavUserActionOpen },
        { Kind::GetFile, "it's \"quoted\" $(x).fxp", kNavUserActionOpen },
        { Kind::GetFile, "two\nlines.fxp", kNavUserActionOpen },
        { Kind::GetFile, "\xC3\xBCnic\xC3\xB6" "de.fxp", kNavUserActionOpen },
        { Kind::ChooseFolder, "a folder", kNavUserActionChoose },
        { Kind::PutFile, "new 'one'.fxp", kNavUserActionSaveAs },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root + "/" + c.name;
        // Only an opened file must exist beforehand; the folder comes from SetUp and a file to
        // save is new.
        if (c.kind == Kind::GetFile)
            std::ofstream(path) << "x";
        StandInChooser program;
        program.answer(path + "\n");
        const Result result = show(c.kind);
        EXPECT_EQ(result.action, c.action);
        EXPECT_EQ(result.path, path);
        EXPECT_EQ(result.said, "");
    }
}

// Each case has the program print a text and exit with a status; every one must cancel with an
// empty path and a message, prefixed "[chooser] Load: ", that names the reason.
TEST_F(ChooserProgram, AnAnswerThatIsNoChoiceCancelsAndSaysWhy)
{
    struct Case {
        const char* what;
        Kind kind;
        std::string printed;
        int status;
        const char* said;
    };
    // Over 1100 characters, longer than the 1024-byte path buffers used here.
    const std::string tooLong = root + "/" + std::string(1100, 'x') + ".fxp";
    // "endless" prints 100000 characters and no newline; "two paths" is taken as a single path
    // with an embedded newline, so it names no existing file.
    const Case cases[] = {
        { "cancel", Kind::GetFile, "", 1, "cancelled by the user" },
        { "failure", Kind::GetFile, "", 5, "zenity failed (exit status 5): the stand-in chooser complains" },
        { "relative", Kind::GetFile, "a b.fxp\n", 0, "no absolute path" },
        { "missing", Kind::GetFile, root + "/missing.fxp\n", 0, "no existing file" },
        { "filtered out", Kind::GetFile, root + "/notes.txt\n", 0, "a file this chooser does not offer" },
        { "a folder for a file", Kind::GetFile, root + "/a folder\n", 0, "no existing file" },
        { "not UTF-8", Kind::GetFile, root + "/a\xFF.fxp\n", 0, "no path a file reference can hold" },
        { "too long", Kind::GetFile, tooLong + "\n", 0, "no path a file reference can hold" },
        { "endless", Kind::GetFile, "/" + std::string(100000, 'x'), 0, "zenity printed more than a path" },
        { "two paths", Kind::GetFile, root + "/a b.fxp\n" + root + "/a b.fxp\n", 0, "no existing file" },
        { "a file for a folder", Kind::ChooseFolder, root + "/a b.fxp\n", 0, "no existing folder" },
        { "no such folder", Kind::PutFile, root + "/none/x.fxp\n", 0, "no file name in an existing folder" },
        { "a folder to save", Kind::PutFile, root + "/a folder\n", 0, "a folder where a file to save was asked for" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInChooser program;
        program.answer(c.printed, c.status);
        const Result result = show(c.kind, "Load");
        EXPECT_EQ(result.action, static_cast<NavUserAction>(kNavUserActionCancel));
        EXPECT_EQ(result.path, "");
        EXPECT_NE(result.said.find(std::string("[chooser] Load: ")), std::string::npos) << result.said;
        EXPECT_NE(result.said.find(c.said), std::string::npos) << result.said;
    }
}

// Which program runs: the one named, or the desktop's from the PATH on a
// display; never one named relatively, and none at all when none is there.
TEST_F(ChooserProgram, WithoutAProgramToRunTheDialogIsCancelledAndSaysWhy)
{
    // One kdialog is shared by all cases; its directory serves as a PATH entry, and empty is a
    // directory on the PATH with no program in it.
    StandInChooser kdialog("kdialog");
    kdialog.answer(root + "/a b.fxp\n");
    const std::string empty = kdialog.place() + "/empty";
    std::filesystem::create_directory(empty);
    struct Case {
        const char* what;
        std::optional<std::string> named; // MIRANDEL_FILE_CHOOSER
        std::string path; // PATH
        const char* display;
        const char* said; // empty: the kdialog of the PATH answers
    };
    // The desktop's case is listed last, so the earlier cases can check that kdialog never ran; it
    // reaches kdialog only after skipping a relative entry and an empty directory.
    const Case cases[] = {
        { "missing", std::string("/nowhere/zenity"), "", ":9", "cannot run /nowhere/zenity: No such file or directory" },
        { "relative", std::string("zenity"), "", ":9", "MIRANDEL_FILE_CHOOSER must name the program by its absolute path" },
        { "set empty", std::string(""), kdialog.place(), ":9", "no chooser program (MIRANDEL_FILE_CHOOSER is empty)" },
        { "none on the PATH", std::nullopt, empty + ":relative", ":9", "no chooser program (zenity or kdialog) on the PATH" },
        { "no display", std::nullopt, kdialog.place(), nullptr, "no display to show a chooser on" },
        { "the desktop's", std::nullopt, "relative:" + empty + ":" + kdialog.place(), ":9", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.named)
            ScopedEnvironment::set("MIRANDEL_FILE_CHOOSER", *c.named);
        else
            ScopedEnvironment::unset("MIRANDEL_FILE_CHOOSER");
        ScopedEnvironment::set("PATH", c.path);
        // WAYLAND_DISPLAY is always unset, so DISPLAY alone decides whether a display exists.
        ScopedEnvironment::unset("WAYLAND_DISPLAY");
        if (c.display != nullptr)
            ScopedEnvironment::set("DISPLAY", c.display);
        else
            ScopedEnvironment::unset("DISPLAY");
        // The answer is set again for every case, in case a run uses it up.
        kdialog.answer(root + "/a b.fxp\n");
        const Result result = show(Kind::GetFile, "Load");
        if (c.said[0] == '\0') {
            EXPECT_EQ(result.path, root + "/a b.fxp") << result.said;
            // Index 2 because the program's path and the title come first.
            EXPECT_EQ(kdialog.arguments().at(2), "--getopenfilename");
            continue;
        }
        EXPECT_FALSE(kdialog.ran());
        EXPECT_EQ(result.action, static_cast<NavUserAction>(kNavUserActionCancel));
        EXPECT_NE(result.said.find(std::string("[chooser] Load: ") + c.said), std::string::npos) << result.said;
    }
}

// The chooser runs on the host's window thread: one that never answers is
// given up, with whatever it started, and the host gets its window back.
TEST_F(ChooserProgram, AChooserThatNeverAnswersIsGivenUp)
{
    StandInChooser program;
    // The program never answers, and 0.5 s makes the wait give up quickly.
    program.hang();
    ScopedEnvironment::set("MIRANDEL_FILE_CHOOSER_SECONDS", "0.5");
    const Result result = show(Kind::GetFile, "Load");
    EXPECT_EQ(result.action, static_cast<NavUserAction>(kNavUserActionCancel));
    EXPECT_NE(result.said.find("[chooser] Load: zenity did not answer within 0.5 s: given up"), std::string::npos)
        << result.said;
    // The child it started went with it: gone, or an ended process not yet
    // reaped by its new parent.
    ASSERT_GT(program.sleeper(), 0);
    // Linux procfs: the state letter follows the ") " that ends the command name, and rfind copes
    // with a name that itself contains ')'.
    const std::string stat = "/proc/" + std::to_string(program.sleeper()) + "/stat";
    std::string state;
    // Polls for up to about 5 s (500 tries of 10 ms); a stat file that can no longer be read ends
    // the wait as a process gone.
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream file(stat);
        std::string line;
        if (!std::getline(file, line))
            break;
        state = line.substr(line.rfind(')') + 2, 1);
        if (state == "Z" || state == "X")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(state.empty() || state == "Z" || state == "X") << "its child is still " << state;
}

// Hosts and tests that answer dialogs themselves keep doing so.
TEST_F(ChooserProgram, AHookAnswersAheadOfTheProgram)
{
    StandInChooser program;
    // The program's answer is a file the filter refuses, so getting the hook's path shows the hook
    // was asked first and the program never started.
    program.answer(root + "/notes.txt\n");
    MacStandIn::setNavHook([this](const MacStandIn::NavChooser& shown) {
        EXPECT_EQ(shown.extensions, std::vector<std::string> { "fxp" });
        return root + "/a b.fxp";
    });
    const Result result = show(Kind::GetFile);
    EXPECT_EQ(result.path, root + "/a b.fxp");
    EXPECT_FALSE(program.ran());
}

} // namespace
