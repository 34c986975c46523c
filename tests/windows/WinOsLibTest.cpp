// The Windows operating-system services: message boxes through the test
// hook, the clock, and the settings store in the registry of the prefix.
#include "foundation/OsLib.h"
#include "windows/WinMessageBox.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// ---- message boxes ----------------------------------------------------

struct Shown {
    std::wstring caption;
    std::wstring text;
    unsigned int style = 0;
};
Shown sLastShown;
int sAnswer = 0;

int answerBox(const wchar_t* caption, const wchar_t* text, unsigned int style)
{
    sLastShown = { caption, text, style };
    return sAnswer;
}

class MessageBoxes : public testing::Test {
protected:
    void SetUp() override
    {
        sLastShown = {};
        WinMessageBox::setHook(answerBox);
    }
    void TearDown() override { WinMessageBox::setHook(nullptr); }
};

TEST_F(MessageBoxes, TellUserShowsAnErrorBoxWithTheTitleAsCaption)
{
    sAnswer = IDOK;
    OsLib_c::tellUser("Kl\xC3\xA4nge", "Bank not found");
    EXPECT_EQ(sLastShown.caption, L"Kl\u00E4nge");
    EXPECT_EQ(sLastShown.text, L"Bank not found");
    EXPECT_EQ(sLastShown.style, static_cast<unsigned>(MB_OK | MB_ICONERROR));
    OsLib_c::tellUser(Qua::String_c("T"), Qua::String_c("x"));
    EXPECT_EQ(sLastShown.caption, L"T");
}

struct AnswerCase {
    int pressed;
    bool yes;
};

class AskUser : public MessageBoxes, public testing::WithParamInterface<AnswerCase> { };
TEST_P(AskUser, OnlyYesIsYes)
{
    sAnswer = GetParam().pressed;
    EXPECT_EQ(OsLib_c::askUser("Save", "Overwrite?"), GetParam().yes);
    EXPECT_EQ(sLastShown.caption, L"Save");
    EXPECT_EQ(sLastShown.text, L"Overwrite?");
    EXPECT_EQ(sLastShown.style, static_cast<unsigned>(MB_YESNO));
}
// 0: the box could not be shown; -1: wine without a display.
INSTANTIATE_TEST_SUITE_P(Table, AskUser,
    testing::Values(AnswerCase { IDYES, true }, AnswerCase { IDNO, false }, AnswerCase { 0, false },
        AnswerCase { -1, false }));

TEST_F(MessageBoxes, QuestionWithCancelReturnsTheButton)
{
    sAnswer = IDCANCEL;
    EXPECT_EQ(ErrorAlert("Quit", "Save changes?", true, true), IDCANCEL);
    EXPECT_EQ(sLastShown.style, static_cast<unsigned>(MB_YESNOCANCEL));
}

TEST_F(MessageBoxes, NullTextsShowNothing)
{
    sAnswer = IDYES;
    EXPECT_EQ(ErrorAlert(nullptr, "x", true, false), 0);
    EXPECT_EQ(ErrorAlert("x", nullptr, true, false), 0);
    EXPECT_TRUE(sLastShown.caption.empty());
    EXPECT_FALSE(OsLib_c::askUser(nullptr, "x"));
}

// ---- clock --------------------------------------------------------------

TEST(OsLibClock, SleepAdvancesTheClockAndNegativeSleepsNot)
{
    const unsigned before = static_cast<unsigned>(OsLib_c::getMilliseconds());
    OsLib_c::xSleep(30);
    const unsigned slept = static_cast<unsigned>(OsLib_c::getMilliseconds()) - before;
    EXPECT_GE(slept, 20u); // the multimedia clock's steps
    OsLib_c::xSleep(-1); // would be some 49 days if passed on
    OsLib_c::xSleep(0);
    EXPECT_GT(OsLib_c::getDoubleClickTreshold(), 0);
}

// ---- settings store -----------------------------------------------------

const wchar_t kStoreKey[] = L"Software\\Quarvel";

// Writes a value as someone other than this program could have.
void writeRaw(HKEY root, const wchar_t* name, DWORD type, const void* data, DWORD bytes)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, kStoreKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                  &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
    RegCloseKey(key);
}

void deleteRaw(HKEY root, const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kStoreKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
}

class Store : public testing::Test {
protected:
    void TearDown() override
    {
        for (const wchar_t* name : { L"test.value", L"test.chunk", L"test.fallback", L"test.long",
                 L"test.raw", L"test.child", L"" }) {
            deleteRaw(HKEY_CURRENT_USER, name);
            deleteRaw(HKEY_LOCAL_MACHINE, name);
        }
    }
    static Qua::String_c recall(const char* key, bool expectFound = true)
    {
        Qua::String_c out("stale");
        EXPECT_EQ(OsLib_c::recallStringCore(key, &out), expectFound) << key;
        return out;
    }
};

TEST_F(Store, StoresAndRecallsNonAsciiText)
{
    ASSERT_TRUE(OsLib_c::rememberStringCore("test.value", "C:\\Kl\xC3\xA4nge\\\xE9\x9F\xB3"));
    EXPECT_EQ(recall("test.value"), "C:\\Kl\xC3\xA4nge\\\xE9\x9F\xB3");
    // Unlike the Mac OS X store, an empty value is stored.
    ASSERT_TRUE(OsLib_c::rememberStringCore("test.value", ""));
    EXPECT_EQ(recall("test.value"), "");
    // An empty key is the key's unnamed default value.
    ASSERT_TRUE(OsLib_c::rememberStringCore("", "default"));
    EXPECT_EQ(recall(""), "default");
}

TEST_F(Store, MissingValuesAndNullArguments)
{
    EXPECT_EQ(recall("test.never", false), "");
    EXPECT_FALSE(OsLib_c::recallStringCore("test.value", nullptr));
    EXPECT_FALSE(OsLib_c::recallStringCore(nullptr, nullptr));
    EXPECT_FALSE(OsLib_c::rememberStringCore(nullptr, "x"));
    EXPECT_FALSE(OsLib_c::rememberStringCore("test.value", nullptr));
    Tool::Disk::Path_c path("C:\\x");
    EXPECT_FALSE(OsLib_c::recallPathCore("test.never", &path));
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(path.isAbsolute());
}

TEST_F(Store, MachineValueServesUntilTheUserWritesOne)
{
    const wchar_t machine[] = L"from machine";
    writeRaw(HKEY_LOCAL_MACHINE, L"test.fallback", REG_SZ, machine, sizeof(machine));
    EXPECT_EQ(recall("test.fallback"), "from machine");
    ASSERT_TRUE(OsLib_c::rememberStringCore("test.fallback", "from user"));
    EXPECT_EQ(recall("test.fallback"), "from user");
}

// A value written without its terminator, of odd length or of another type,
// is read as far as it goes and never past the buffer.
TEST_F(Store, ForeignDataIsReadWithinItsBytes)
{
    const wchar_t unterminated[] = { L'a', L'b', L'c' };
    writeRaw(HKEY_CURRENT_USER, L"test.raw", REG_SZ, unterminated, sizeof(unterminated));
    EXPECT_EQ(recall("test.raw"), "abc");
    writeRaw(HKEY_CURRENT_USER, L"test.raw", REG_BINARY, "xyz", 3);
    EXPECT_EQ(recall("test.raw"), "\xE7\xA5\xB8"); // 'xy' as one unit, U+7978; the odd byte is dropped
}

TEST_F(Store, LongestChunkAndLongestText)
{
    // 8191 bytes: 16382 digits and the terminator fill the read buffer.
    std::vector<unsigned char> block(8191);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 7 + 3);
    ASSERT_TRUE(OsLib_c::rememberChunk("test.chunk", block.data(), static_cast<int>(block.size())));
    void* data = nullptr;
    int size = 0;
    ASSERT_TRUE(OsLib_c::recallChunk("test.chunk", &data, &size));
    ASSERT_EQ(size, 8191);
    EXPECT_EQ(std::memcmp(data, block.data(), block.size()), 0);
    std::free(data);

    // One unit more could never be read back: refused, the old value stays.
    const std::string longest(16382, 'x');
    ASSERT_TRUE(OsLib_c::rememberStringCore("test.long", longest.c_str()));
    EXPECT_EQ(recall("test.long"), longest);
    EXPECT_FALSE(OsLib_c::rememberStringCore("test.long", (longest + "x").c_str()));
    EXPECT_EQ(recall("test.long"), longest);

    // Written by someone else, a value that long is not read.
    const std::wstring tooLong(16383, L'y');
    writeRaw(HKEY_CURRENT_USER, L"test.long", REG_SZ, tooLong.c_str(),
        static_cast<DWORD>((tooLong.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(recall("test.long", false), "");
}

// ---- across processes -----------------------------------------------------

// Runs this program again with one test of its own, and returns its exit
// code (-1 when it could not be run).
int runChild(const char* test)
{
    wchar_t program[MAX_PATH];
    if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0)
        return -1;
    std::wstring command
        = L"\"" + std::wstring(program) + L"\" --gtest_also_run_disabled_tests --gtest_filter=";
    for (const char* c = test; *c != '\0'; ++c)
        command.push_back(static_cast<wchar_t>(*c));
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(
            program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(code);
}

// The child's halves: run only when the parent asks for them by name.
TEST(StoreChild, DISABLED_Writes)
{
    EXPECT_TRUE(OsLib_c::rememberStringCore("test.child", "written by the child \xE2\x99\xAA"));
}

TEST(StoreChild, DISABLED_ReadsAndOverwrites)
{
    Qua::String_c out;
    EXPECT_TRUE(OsLib_c::recallStringCore("test.child", &out));
    EXPECT_EQ(out, "written by the parent");
    EXPECT_TRUE(OsLib_c::rememberStringCore("test.child", "seen"));
}

TEST_F(Store, ValuesReachOtherProcesses)
{
    ASSERT_EQ(runChild("StoreChild.DISABLED_Writes"), 0);
    EXPECT_EQ(recall("test.child"), "written by the child \xE2\x99\xAA");
    ASSERT_TRUE(OsLib_c::rememberStringCore("test.child", "written by the parent"));
    ASSERT_EQ(runChild("StoreChild.DISABLED_ReadsAndOverwrites"), 0);
    EXPECT_EQ(recall("test.child"), "seen");
}

} // namespace
