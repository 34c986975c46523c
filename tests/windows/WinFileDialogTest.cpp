// The Windows file chooser, answered through its hooks in the place of the
// system dialogs, on real folders of the prefix with non-ASCII names. The
// settings store is the prefix's registry.
#include "windows/WinFileDialog.h"
#include "foundation/Disk.h"
#include "foundation/FileDialog.h"
#include "foundation/OsLib.h"
#include "windows/WinMessageBox.h"

#include "tests/windows/WinTempFolder.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <windows.h>

using Tool::Disk::Extension_c;
using Tool::Disk::Path_c;

namespace win_file_dialog_test {

// Stands in for the chooser's owner. getLibPath gives the folder that a relative start path is
// resolved against, and window is what the tests expect to see passed on as the dialog's owner.
class LibraryOwner : public FileDialogOwner_i {
public:
    Path_c getLibPath() override { return library; }
    void* getDialogOwnerWindow() override { return window; }
    Path_c library;
    void* window = nullptr;
};

// What the chooser handed to the system.
struct Shown {
    // Counts the dialogs that came up. Tests that expect nothing to be shown check that it stays
    // 0.
    int count = 0;
    bool save = false;
    bool folderBrowser = false;
    std::wstring filter; // with its terminators
    DWORD filterIndex = 0;
    bool customFilter = false;
    DWORD maxFile = 0;
    std::wstring initialFolder;
    bool hasInitialFolder = false;
    std::wstring title;
    DWORD flags = 0;
    std::wstring defaultExtension;
    bool hasDefaultExtension = false;
    HWND owner = nullptr;
    // Only records whether a root was given; the root's value is not kept.
    bool hasRoot = false;
    std::string currentFolder; // when the dialog came up
};

// Reset in SetUp, filled by answerFile or answerFolder while run() is going, and read by the test
// afterwards.
Shown sShown;
std::string sAnswer; // what the user picks; empty cancels
std::string sQuestion; // the last message box, and its answer
// Returned by answerBox. SetUp resets it to IDNO, so a test that never sets it declines any
// overwrite question.
int sQuestionAnswer = IDNO;
int sQuestions = 0;

// Turns null into an empty string. The has* flags are what keep null apart from empty.
std::wstring copyText(const wchar_t* text)
{
    return text != nullptr ? text : L"";
}

// Plays the system's open or save dialog. It copies what the chooser passed in into sShown, then
// fills the file buffer with sAnswer and reports a choice.
bool answerFile(OPENFILENAMEW* record, bool save)
{
    ++sShown.count;
    sShown.save = save;
    // The filter is a list of strings, each ending in NUL, with an extra NUL at the end. Scan
    // until two NULs in a row and keep both, so tests compare the whole list; for example L"Any
    // File\0*.*\0\0" is 8 + 1 + 3 + 2 = 14 units.
    const wchar_t* end = record->lpstrFilter;
    while (end[0] != L'\0' || end[1] != L'\0')
        ++end;
    sShown.filter.assign(record->lpstrFilter, end + 2);
    sShown.filterIndex = record->nFilterIndex;
    sShown.customFilter = record->lpstrCustomFilter != nullptr;
    sShown.maxFile = record->nMaxFile;
    sShown.hasInitialFolder = record->lpstrInitialDir != nullptr;
    sShown.initialFolder = copyText(record->lpstrInitialDir);
    sShown.title = copyText(record->lpstrTitle);
    sShown.flags = record->Flags;
    sShown.hasDefaultExtension = record->lpstrDefExt != nullptr;
    sShown.defaultExtension = copyText(record->lpstrDefExt);
    sShown.owner = record->hwndOwner;
    sShown.currentFolder = Disk_c::getCurrentFolder();
    // A name buffer that arrives already filled, or no answer set, counts as a cancel. So a test
    // that expects a choice also proves the chooser handed over an empty buffer.
    if (record->lpstrFile[0] != L'\0' || sAnswer.empty())
        return false;
    const std::wstring name = wide(sAnswer);
    // The name and its terminator must fit in nMaxFile units; with MAX_PATH (260) that allows at
    // most 259 characters.
    if (name.size() >= record->nMaxFile)
        return false;
    name.copy(record->lpstrFile, name.size());
    record->lpstrFile[name.size()] = L'\0';
    // As the system dialogs do: the current folder follows the choice.
    SetCurrentDirectoryW(wide(Path_c(sAnswer).getParent()).c_str());
    return true;
}

// Plays the shell's folder browser. Unlike answerFile it leaves the current folder alone, so tests
// see the folder that the chooser itself set.
bool answerFolder(BROWSEINFOW* info, wchar_t* path)
{
    ++sShown.count;
    sShown.folderBrowser = true;
    sShown.title = copyText(info->lpszTitle);
    sShown.flags = info->ulFlags;
    sShown.owner = info->hwndOwner;
    sShown.hasRoot = info->pidlRoot != nullptr;
    sShown.currentFolder = Disk_c::getCurrentFolder();
    if (sAnswer.empty())
        return false;
    const std::wstring name = wide(sAnswer);
    name.copy(path, name.size());
    path[name.size()] = L'\0';
    return true;
}

// Joins caption and text with '|' so a test can compare one string, e.g. "Save Bank|Overwrite
// existing file ?". The style is ignored.
int answerBox(const wchar_t* caption, const wchar_t* text, unsigned int)
{
    ++sQuestions;
    sQuestion = utf8(caption) + "|" + utf8(text);
    return sQuestionAnswer;
}

// Every value these tests may write. forgetKeys deletes them before and after each test, so a
// folder remembered in one test never serves another.
const char* const kKeys[] = { "test.Banks", "test.Folders", FileDialog_c::DefaultKey };

class WinChooser : public testing::Test {
protected:
    // The current folder is captured before anything runs so TearDown can restore it. The hooks
    // are installed last so that no real dialog or message box can open.
    void SetUp() override
    {
        ASSERT_FALSE(root.empty());
        previousFolder = Disk_c::getCurrentFolder();
        // Relative start paths resolve against this folder. It need not exist.
        owner.library = Path_c(at("Lib\\Presets"));
        sShown = {};
        sAnswer.clear();
        sQuestion.clear();
        sQuestions = 0;
        sQuestionAnswer = IDNO;
        forgetKeys();
        WinFileDialog::setShowFileHook(answerFile);
        WinFileDialog::setBrowseFolderHook(answerFolder);
        WinMessageBox::setHook(answerBox);
    }
    // Hooks are removed so later code gets the real dialogs again. The current folder is restored
    // because answerFile moves it.
    void TearDown() override
    {
        WinFileDialog::setShowFileHook(nullptr);
        WinFileDialog::setBrowseFolderHook(nullptr);
        WinMessageBox::setHook(nullptr);
        Disk_c::setCurrentFolder(previousFolder);
        forgetKeys();
    }
    // Works only on the current user's key; if the key is missing there is nothing to delete.
    static void forgetKeys()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Quarvel", 0, KEY_ALL_ACCESS, &key)
            == ERROR_SUCCESS) {
            for (const char* name : kKeys)
                RegDeleteValueW(key, wide(name).c_str());
            RegCloseKey(key);
        }
    }
    // Gives nullopt when nothing is stored, so a value that was never stored stays distinct from
    // an empty one.
    static std::optional<std::string> stored(const char* key)
    {
        Qua::String_c value;
        if (!OsLib_c::recallStringCore(key, &value))
            return std::nullopt;
        return std::string(value);
    }

    std::string at(const std::string& name) const { return root + "\\" + name; }
    // Makes the folder and every folder above it within root.
    void folder(const std::string& name) const
    {
        std::string path = root;
        size_t start = 0;
        while (start <= name.size()) {
            const size_t end = std::min(name.find('\\', start), name.size());
            path += "\\" + name.substr(start, end - start);
            CreateDirectoryW(wide(path).c_str(), nullptr);
            start = end + 1;
        }
    }
    // Parent folders are made first so CreateFileW can succeed.
    void file(const std::string& name) const
    {
        const size_t slash = name.rfind('\\');
        if (slash != std::string::npos)
            folder(name.substr(0, slash));
        HANDLE h = CreateFileW(wide(at(name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
        CloseHandle(h);
    }

    WinTempFolder temp { "W\xC3\xA4hler" };
    const std::string root = temp.get();
    Path_c previousFolder;
    LibraryOwner owner;
};

// Three ways in which run() refuses without showing anything: no owner, only blanks as patterns,
// and a mode outside the enum. In each case nothing is stored either.
TEST_F(WinChooser, NothingIsShownWithoutOwnerOrPatterns)
{
    sAnswer = at("x.fxp");
    file("x.fxp");
    {
        FileDialog_c noOwner(nullptr);
        EXPECT_EQ(noOwner.run(), "");
        FileDialog_c noPatterns(&owner);
        noPatterns.setExt("   ");
        EXPECT_EQ(noPatterns.run(), "");
        FileDialog_c noSuchMode(&owner);
        noSuchMode.mode = static_cast<FileDialog_c::tOpenMode>(3);
        EXPECT_EQ(noSuchMode.run(), "");
    }
    EXPECT_EQ(sShown.count, 0);
    EXPECT_EQ(stored(FileDialog_c::DefaultKey), std::nullopt);
}

// The remembered folder serves both as the initial folder and as the current folder while the
// dialog is up. The parent of the chosen file replaces it in the store.
TEST_F(WinChooser, OpenStartsInTheRememberedFolderAndRemembersTheChoice)
{
    folder("Start \xC3\xBC");
    file("A\\B\xE9\x9F\xB3\\x \xC3\xA4.fxb");
    ASSERT_TRUE(OsLib_c::rememberStringCore("test.Banks", at("Start \xC3\xBC").c_str()));
    owner.window = reinterpret_cast<void*>(0x1234);
    sAnswer = at("A\\B\xE9\x9F\xB3\\x \xC3\xA4.fxb");
    {
        FileDialog_c dialog(&owner);
        dialog.setRegKey("test.Banks");
        dialog.title = "Load Bank \xC3\xA9";
        dialog.typeText = "Standard FXB format";
        dialog.setExt("*.fxb *.FXB");
        EXPECT_EQ(dialog.run(), sAnswer);
        EXPECT_EQ(stored("test.Banks"), at("A\\B\xE9\x9F\xB3"));
    }
    EXPECT_EQ(sShown.count, 1);
    EXPECT_FALSE(sShown.save);
    // Space-separated patterns are joined with ';': 19 + 1 + 11 + 2 = 33 units.
    EXPECT_EQ(sShown.filter, std::wstring(L"Standard FXB format\0*.fxb;*.FXB\0\0", 33));
    EXPECT_EQ(sShown.filterIndex, 1u);
    EXPECT_FALSE(sShown.customFilter);
    EXPECT_EQ(sShown.maxFile, static_cast<DWORD>(MAX_PATH));
    EXPECT_EQ(utf8(sShown.initialFolder), at("Start \xC3\xBC"));
    EXPECT_EQ(sShown.currentFolder, at("Start \xC3\xBC"));
    EXPECT_EQ(utf8(sShown.title), "Load Bank \xC3\xA9");
    EXPECT_EQ(sShown.flags, 0x80C04u);
    EXPECT_EQ(sShown.defaultExtension, L"fxb");
    EXPECT_EQ(sShown.owner, reinterpret_cast<HWND>(0x1234));
}

// A cancel in any of the three modes returns the empty path, leaves the store untouched and asks
// no question.
TEST_F(WinChooser, CancelGivesTheEmptyPathAndKeepsTheRememberedFolder)
{
    folder("Start");
    ASSERT_TRUE(OsLib_c::rememberStringCore("test.Banks", at("Start").c_str()));
    for (auto mode : { FileDialog_c::OpenFile, FileDialog_c::SaveFile, FileDialog_c::ChooseFolder }) {
        FileDialog_c dialog(&owner);
        dialog.setRegKey("test.Banks");
        dialog.mode = mode;
        EXPECT_EQ(dialog.run(), "") << mode;
        EXPECT_EQ(stored("test.Banks"), at("Start")) << mode;
    }
    EXPECT_EQ(sShown.count, 3);
    EXPECT_EQ(sQuestions, 0);
}

// With nothing remembered under the default key, no initial folder is passed on. After the choice,
// the file's parent, root, is stored under that key.
TEST_F(WinChooser, WithoutRememberedFolderNoInitialFolderIsGiven)
{
    file("x.fxp");
    sAnswer = at("x.fxp");
    FileDialog_c dialog(&owner);
    EXPECT_EQ(dialog.run(), sAnswer);
    EXPECT_FALSE(sShown.hasInitialFolder);
    // The default pattern shows every file and appends no extension.
    EXPECT_EQ(sShown.filter, std::wstring(L"Any File\0*.*\0\0", 14));
    EXPECT_FALSE(sShown.hasDefaultExtension);
    EXPECT_EQ(utf8(sShown.title), "File Dialog");
    EXPECT_EQ(stored(FileDialog_c::DefaultKey), root);
}

// One row of the overwrite table. chosen is whether run() should return the file.
struct SaveCase {
    const char* name;
    bool exists;
    int answer; // to the overwrite question
    bool chosen;
};

class WinSave : public WinChooser, public testing::WithParamInterface<SaveCase> { };

// The question comes only when the file exists, and only IDYES takes it. The store is written,
// with the file's parent folder, only when the file is chosen.
TEST_P(WinSave, AnExistingFileIsOnlyTakenWhenTheUserAgrees)
{
    const SaveCase& c = GetParam();
    if (c.exists)
        file("Bank \xC3\xB6.fxb");
    sAnswer = at("Bank \xC3\xB6.fxb");
    sQuestionAnswer = c.answer;
    FileDialog_c dialog(&owner);
    dialog.mode = FileDialog_c::SaveFile;
    dialog.title = "Save Bank";
    dialog.setExt("*.fxb");
    dialog.setRegKey("test.Banks");
    EXPECT_EQ(dialog.run(), c.chosen ? sAnswer : "");
    EXPECT_TRUE(sShown.save);
    EXPECT_EQ(sShown.defaultExtension, L"fxb");
    EXPECT_EQ(sQuestions, c.exists ? 1 : 0);
    if (c.exists) {
        EXPECT_EQ(sQuestion, "Save Bank|Overwrite existing file ?");
    }
    EXPECT_EQ(stored("test.Banks"), c.chosen ? std::optional<std::string>(root) : std::nullopt);
}

// NoBox's answer of 0 stands for a box that could not be shown, and it must not count as
// agreement.
INSTANTIATE_TEST_SUITE_P(Table, WinSave,
    testing::Values(SaveCase { "New", false, IDNO, true }, SaveCase { "ExistingNo", true, IDNO, false },
        SaveCase { "ExistingYes", true, IDYES, true }, SaveCase { "NoBox", true, 0, false }),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// Before the browser opens, the chooser moves the current folder to the remembered one. Choosing a
// folder leaves that stored value unchanged.
TEST_F(WinChooser, FolderChoiceUsesTheShellBrowser)
{
    folder("Start");
    folder("Mod\xC3\xBCle\\ECS \xE9\x9F\xB3");
    ASSERT_TRUE(OsLib_c::rememberStringCore("test.Folders", at("Start").c_str()));
    owner.window = reinterpret_cast<void*>(0x4321);
    sAnswer = at("Mod\xC3\xBCle\\ECS \xE9\x9F\xB3");
    FileDialog_c dialog(&owner);
    dialog.mode = FileDialog_c::ChooseFolder;
    dialog.title = "Choose \xC3\xA4 folder";
    dialog.setRegKey("test.Folders");
    EXPECT_EQ(dialog.run(), sAnswer);
    EXPECT_TRUE(sShown.folderBrowser);
    EXPECT_EQ(utf8(sShown.title), "Choose \xC3\xA4 folder");
    EXPECT_EQ(sShown.flags, 0x41u);
    EXPECT_EQ(sShown.owner, reinterpret_cast<HWND>(0x4321));
    EXPECT_FALSE(sShown.hasRoot);
    EXPECT_EQ(sShown.currentFolder, at("Start"));
    // The browser leaves the current folder where the chooser set it.
    EXPECT_EQ(stored("test.Folders"), at("Start"));
}

// The relative start path resolves against the library: Lib\\Presets plus ..\\Modules\\ECS gives
// Lib\\Modules\\ECS. While the dialog object lives, the store keeps Other.
TEST_F(WinChooser, AStartPathOpensBesideTheLibraryAndIsNotRememberedWhileRunning)
{
    folder("Lib\\Modules\\ECS");
    file("Lib\\Modules\\ECS\\m.ecs");
    folder("Other");
    ASSERT_TRUE(OsLib_c::rememberStringCore("test.Banks", at("Other").c_str()));
    sAnswer = at("Lib\\Modules\\ECS\\m.ecs");
    {
        FileDialog_c dialog(&owner);
        dialog.setRegKey("test.Banks");
        dialog.setExt("*.ecs");
        dialog.setPath(Path_c("..\\Modules\\ECS"));
        EXPECT_EQ(dialog.run(), sAnswer);
        EXPECT_EQ(utf8(sShown.initialFolder), at("Lib\\Modules\\ECS"));
        EXPECT_EQ(stored("test.Banks"), at("Other"));
    }
    // The destructor stores the start folder.
    EXPECT_EQ(stored("test.Banks"), at("Lib\\Modules\\ECS"));
}

// 257 'a' plus the first ä (2 bytes) is 259 bytes and fits. The second ä would end at byte 261, so
// it is left out whole rather than half kept.
TEST(WinChooserFilter, TypeTextIsCutOnACharacterBoundary)
{
    std::string type(257, 'a');
    type += "\xC3\xA4\xC3\xA4"; // the second character would be split at 259 bytes
    const std::string filter = WinFileDialog::buildFilter(type.c_str(), Extension_c("*.fxp *.fxb"));
    EXPECT_EQ(filter, std::string(257, 'a') + "\xC3\xA4" + std::string("\0*.fxp;*.fxb\0\0", 14));
    // Patterns past the old fixed buffer are passed whole.
    const std::string many = std::string(300, 'x');
    // A null type text gives an empty description, so the filter begins with its own terminator.
    EXPECT_EQ(WinFileDialog::buildFilter(nullptr, Extension_c(("*." + many).c_str())),
        std::string("\0*.", 3) + many + std::string("\0\0", 2));
}

struct ExtensionCase {
    const char* pattern;
    const char* extension;
};
// The expected extension is the text after the last '.'. It is empty when a wildcard remains or
// when nothing follows the dot, and "*.tar.gz" gives only "gz".
class WinDefaultExtension : public testing::TestWithParam<ExtensionCase> { };
TEST_P(WinDefaultExtension, IsThePatternsExtensionWithoutWildcards)
{
    EXPECT_EQ(WinFileDialog::defaultExtension(Qua::String_c(GetParam().pattern)), GetParam().extension);
}
INSTANTIATE_TEST_SUITE_P(Table, WinDefaultExtension,
    testing::Values(ExtensionCase { "*.fxp", "fxp" }, ExtensionCase { "*.FXB", "FXB" },
        ExtensionCase { "*.*", "" }, ExtensionCase { "*", "" }, ExtensionCase { "", "" },
        ExtensionCase { "*.tar.gz", "gz" }, ExtensionCase { "*.fx?", "" }, ExtensionCase { "*.", "" }));

} // namespace win_file_dialog_test
