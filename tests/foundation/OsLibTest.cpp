// The Mac OS X body of OsLib_c, over the stand-in's preferences, alerts and
// clock. (Windows has its own body.)
#ifndef _WIN32

#include "foundation/OsLib.h"
#include "platform/macos/StandIn.h"
#include "tests/support/ScopedPreferences.h"

#include <Carbon/Carbon.h>
#include <CoreFoundation/CoreFoundation.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The preferences domain that storeDirectly writes into; the store's file name checked below
// follows from it.
const CFStringRef kDomain = CFSTR("com.quarvel.mirandel");

// Every test of the store gets a folder of its own and starts as a fresh
// process would, with nothing held in memory.
class OsLibStore : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so prefs exists before folder is read from it.
    ScopedPreferences prefs;
    const std::string folder = prefs.folder();

    // Stores a value as something other than this program could have.
    static void storeDirectly(const std::string& key, const std::string& value)
    {
        // Both strings come from Create functions and are owned here, so they are released after
        // the write.
        CFStringRef k = CFStringCreateWithCString(kCFAllocatorDefault, key.c_str(), kCFStringEncodingUTF8);
        CFStringRef v = CFStringCreateWithCString(kCFAllocatorDefault, value.c_str(), kCFStringEncodingUTF8);
        CFPreferencesSetValue(k, v, kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
        // Synchronize puts the value on disk, so a later reset reads it back as a fresh process
        // would.
        ASSERT_TRUE(CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
        CFRelease(k);
        CFRelease(v);
    }

};

TEST_F(OsLibStore, ValuesOutliveTheProcessThatStoredThem)
{
    EXPECT_TRUE(OsLib_c::rememberStringCore("FileDialog", "/Users/me/Presets"));
    EXPECT_TRUE(OsLib_c::rememberStringCore("mirandel_SPP", "Bank A/Pad \xC3\xA9t\xC3\xA9.fxp"));
    EXPECT_TRUE(OsLib_c::rememberStringCore("FileDialog", "/Users/me/Other")); // replaces
    EXPECT_TRUE(std::filesystem::exists(folder + "/com.quarvel.mirandel.prefs"));

    // Drops the values held in memory, so every read below comes from the file.
    MacStandIn::resetPreferences();
    Qua::String_c out("stale");
    EXPECT_TRUE(OsLib_c::recallStringCore("FileDialog", &out));
    EXPECT_EQ(out, "/Users/me/Other");
    EXPECT_TRUE(OsLib_c::recallStringCore("mirandel_SPP", &out));
    EXPECT_EQ(out, "Bank A/Pad \xC3\xA9t\xC3\xA9.fxp");
    EXPECT_FALSE(OsLib_c::recallStringCore("neverStored", &out));
    // A miss empties the output instead of leaving "stale" in it.
    EXPECT_EQ(out, "");
}

// A refused write must not wipe what was there.
TEST_F(OsLibStore, RefusedWritesKeepTheOldValue)
{
    ASSERT_TRUE(OsLib_c::rememberStringCore("key", "old"));
    const std::string tooLong(OsLib_c::MaxValueBytes + 1, 'x');
    // In order: empty value, null value, one byte over MaxValueBytes, empty key, null key, and
    // bytes that are not UTF-8. Each is refused.
    EXPECT_FALSE(OsLib_c::rememberStringCore("key", ""));
    EXPECT_FALSE(OsLib_c::rememberStringCore("key", nullptr));
    EXPECT_FALSE(OsLib_c::rememberStringCore("key", tooLong.c_str()));
    EXPECT_FALSE(OsLib_c::rememberStringCore("", "new"));
    EXPECT_FALSE(OsLib_c::rememberStringCore(nullptr, "new"));
    EXPECT_FALSE(OsLib_c::rememberStringCore("key", "\xFF\xFE")); // not UTF-8

    Qua::String_c out;
    EXPECT_FALSE(OsLib_c::recallStringCore("", &out));
    // A null output pointer is refused.
    EXPECT_FALSE(OsLib_c::recallStringCore("key", nullptr));
    MacStandIn::resetPreferences();
    EXPECT_TRUE(OsLib_c::recallStringCore("key", &out));
    EXPECT_EQ(out, "old");
}

// The reader has room for 16383 bytes and a terminator; a writer must not
// report stored what the reader cannot take back.
TEST_F(OsLibStore, ReadLimitIs16383Bytes)
{
    // fits is MaxValueBytes - 1 bytes; with "b" added it is the 16383 bytes the reader takes.
    // fitsWide drops one 'a' and adds two bytes: 16381 + 2 = 16383.
    const std::string fits(OsLib_c::MaxValueBytes - 1, 'a');
    const std::string fitsWide = fits.substr(1) + "\xC3\xA9"; // 16383 bytes ending in a two-byte letter
    Qua::String_c out;

    ASSERT_TRUE(OsLib_c::rememberStringCore("k", (fits + "b").c_str()));
    EXPECT_TRUE(OsLib_c::recallStringCore("k", &out));
    EXPECT_EQ(out.size(), 16383u);
    ASSERT_TRUE(OsLib_c::rememberStringCore("k", fitsWide.c_str()));
    EXPECT_TRUE(OsLib_c::recallStringCore("k", &out));
    EXPECT_EQ(out, fitsWide);

    // fits plus "bc" is 16384 bytes, one more than the reader can take back.
    EXPECT_FALSE(OsLib_c::rememberStringCore("k", (fits + "bc").c_str()));

    storeDirectly("k", fits + "bc"); // 16384 bytes, written by someone else
    out = "stale";
    EXPECT_FALSE(OsLib_c::recallStringCore("k", &out));
    // A stored value too long to read counts as absent and clears the output.
    EXPECT_EQ(out, "");
    void* data = nullptr;
    int size = -7;
    // The chunk reader refuses the same value and leaves data null.
    EXPECT_FALSE(OsLib_c::recallChunk("k", &data, &size));
    EXPECT_EQ(data, nullptr);
}

TEST_F(OsLibStore, ChunksTravelAsUpperCaseHex)
{
    const unsigned char block[] = { 0x00, 0x9F, 0xFF };
    // The chunk is stored as hex text, so it reads back as a plain string too.
    ASSERT_TRUE(OsLib_c::rememberChunk("mirandelECS2", block, 3));
    Qua::String_c text;
    EXPECT_TRUE(OsLib_c::recallStringCore("mirandelECS2", &text));
    EXPECT_EQ(text, "009FFF");

    MacStandIn::resetPreferences();
    void* data = nullptr;
    int size = 0;
    // recallChunk allocates the block; the test frees it with std::free.
    ASSERT_TRUE(OsLib_c::recallChunk("mirandelECS2", &data, &size));
    ASSERT_EQ(size, 3);
    EXPECT_EQ(
        std::vector<unsigned char>(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + 3),
        std::vector<unsigned char>(block, block + 3));
    std::free(data);

    storeDirectly("odd", "0A1");
    // Three digits give one byte; the last digit is dropped.
    ASSERT_TRUE(OsLib_c::recallChunk("odd", &data, &size));
    EXPECT_EQ(size, 1);
    EXPECT_EQ(static_cast<unsigned char*>(data)[0], 0x0A);
    std::free(data);
}

TEST_F(OsLibStore, ChunkRefusals)
{
    // MaxValueBytes / 2 bytes is the largest chunk whose hex text fits. One byte more needs two
    // more characters.
    const std::vector<unsigned char> largest(OsLib_c::MaxValueBytes / 2, 0xA5);
    const std::vector<unsigned char> tooLarge(largest.size() + 1, 0x5A);
    ASSERT_TRUE(OsLib_c::rememberChunk("c", largest.data(), static_cast<int>(largest.size())));
    EXPECT_FALSE(OsLib_c::rememberChunk("c", tooLarge.data(), static_cast<int>(tooLarge.size())));
    // Zero or negative sizes and a null block are refused.
    EXPECT_FALSE(OsLib_c::rememberChunk("c", largest.data(), 0));
    EXPECT_FALSE(OsLib_c::rememberChunk("c", largest.data(), -1));
    EXPECT_FALSE(OsLib_c::rememberChunk("c", nullptr, 4));
    EXPECT_FALSE(OsLib_c::rememberChunk("c", largest.data(), 0x7FFFFFFF)); // 2 * size + 2 would overflow

    void* data = nullptr;
    int size = 0;
    // None of the refused writes replaced the largest chunk.
    ASSERT_TRUE(OsLib_c::recallChunk("c", &data, &size));
    ASSERT_EQ(size, static_cast<int>(largest.size()));
    EXPECT_EQ(std::vector<unsigned char>(
                  static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size),
        largest);
    std::free(data);

    // Nothing stored: the caller's variables are left alone.
    data = &size;
    size = 99;
    EXPECT_FALSE(OsLib_c::recallChunk("absent", &data, &size));
    EXPECT_EQ(data, &size);
    EXPECT_EQ(size, 99);
    // A null data or size pointer is refused.
    EXPECT_FALSE(OsLib_c::recallChunk("c", nullptr, &size));
    EXPECT_FALSE(OsLib_c::recallChunk("c", &data, nullptr));
}

TEST_F(OsLibStore, RecalledPathsAreNormalised)
{
    // Starts absolute, to show that a miss clears it to an empty, relative path.
    Tool::Disk::Path_c path("/somewhere/else");
    EXPECT_FALSE(OsLib_c::recallPathCore("neverStored", &path));
    EXPECT_EQ(path, "");
    EXPECT_FALSE(path.isAbsolute());

    ASSERT_TRUE(OsLib_c::rememberStringCore("FileDialog", "/Users/me/Pre:sets?"));
    EXPECT_TRUE(OsLib_c::recallPathCore("FileDialog", &path));
    // The ':' is dropped and the '?' becomes '_', as with chosen files.
    EXPECT_EQ(path, "/Users/me/Presets_");
    EXPECT_TRUE(path.isAbsolute());
}

void storeDoubleClick(CFPropertyListRef value)
{
    // Written to the domain shared by all applications, which is where the threshold is read from.
    CFPreferencesSetValue(CFSTR("com.apple.mouse.doubleClickThreshold"), value, kCFPreferencesAnyApplication,
        kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

TEST_F(OsLibStore, DoubleClickTimeComesFromTheGlobalPreference)
{
    // With nothing stored, the threshold is 1000 ms.
    EXPECT_EQ(OsLib_c::getDoubleClickTreshold(), 1000);

    const double seconds = 0.35;
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &seconds);
    storeDoubleClick(number);
    CFRelease(number);
    // The value is stored in seconds; 0.35 s times 1000 gives 350 ms.
    EXPECT_EQ(OsLib_c::getDoubleClickTreshold(), 350);

    // Values no program could turn into a time count as absent.
    for (double odd : { -1.0, 0.0, std::nan(""), 1e300 }) {
        number = CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &odd);
        storeDoubleClick(number);
        CFRelease(number);
        EXPECT_EQ(OsLib_c::getDoubleClickTreshold(), 1000) << odd;
    }
    // A string holding a number is not a number, so it also gives 1000.
    storeDoubleClick(CFSTR("0.5"));
    EXPECT_EQ(OsLib_c::getDoubleClickTreshold(), 1000);
}

// Callers compare readings by unsigned difference, so a reading just before
// the 32-bit wrap and one just after must still be 20 ms apart.
TEST(OsLibClock, DifferencesHoldAcrossTheWrap)
{
    const int start = OsLib_c::getMilliseconds();
    // Distance from the current reading to 10 ms before the 32-bit wrap; a start of 5000 gives
    // 0x100000000 - 5010. It is scaled by 1000000 per millisecond for advanceMachTime.
    const uint64_t toWrap = 0x100000000ull - static_cast<uint32_t>(start) - 10;
    MacStandIn::advanceMachTime(toWrap * 1000000ull);
    const int before = OsLib_c::getMilliseconds();
    OsLib_c::xSleep(20);
    const int after = OsLib_c::getMilliseconds();
    // Confirms that the reading really sits just before the wrap.
    EXPECT_GT(static_cast<uint32_t>(before), 0xFFFFFF00u);
    const uint32_t elapsed = static_cast<uint32_t>(after) - static_cast<uint32_t>(before);
    EXPECT_GE(elapsed, 20u);
    // The upper bound catches a difference that went the wrong way across the wrap.
    EXPECT_LT(elapsed, 10000u);
}

TEST(OsLibClock, SleepsOverASecond)
{
    const int before = OsLib_c::getMilliseconds();
    // A wait of 1001 ms, past one whole second.
    OsLib_c::xSleep(1001);
    EXPECT_GE(static_cast<uint32_t>(OsLib_c::getMilliseconds()) - static_cast<uint32_t>(before), 1001u);
    // Zero and negative waits must return.
    OsLib_c::xSleep(0);
    OsLib_c::xSleep(-5);
}

// Alerts: what the user would see, and how the answer comes back.
class OsLibAlert : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records each alert and answers with the fixture's answer.
        MacStandIn::setAlertHook([this](const MacStandIn::Alert& alert) {
            shown.push_back(alert);
            return answer;
        });
    }
    void TearDown() override { MacStandIn::setAlertHook(nullptr); }

    std::vector<MacStandIn::Alert> shown;
    // Unless a test sets it, alerts go unanswered.
    int answer = MacStandIn::AlertUnanswered;
};

TEST_F(OsLibAlert, TellUserShowsTitleOverText)
{
    answer = kAlertStdAlertOKButton;
    OsLib_c::tellUser("Quarvel Load Error", "The file is damaged.");
    OsLib_c::tellUser(Qua::String_c("Bank Load Error"), Qua::String_c("No bank."));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, kAlertNoteAlert);
    EXPECT_EQ(shown[0].message, "Quarvel Load Error");
    EXPECT_EQ(shown[0].explanation, "The file is damaged.");
    // tellUser shows one OK button and no cancel button.
    EXPECT_EQ(shown[0].defaultText, "OK");
    EXPECT_EQ(shown[0].cancelText, "");
    EXPECT_EQ(shown[1].message, "Bank Load Error");
}

struct AskCase {
    int answer;
    bool yes;
};

class OsLibAsk : public OsLibAlert, public ::testing::WithParamInterface<AskCase> { };

TEST_P(OsLibAsk, OnlyYesIsYes)
{
    answer = GetParam().answer;
    EXPECT_EQ(OsLib_c::askUser("Overwrite", "Replace the file?"), GetParam().yes);
    ASSERT_EQ(shown.size(), 1u);
    const MacStandIn::Alert& alert = shown[0];
    EXPECT_EQ(alert.kind, kAlertCautionAlert);
    EXPECT_EQ(alert.message, "Replace the file?"); // the question is the bold line
    EXPECT_EQ(alert.explanation, "Overwrite");
    EXPECT_EQ(alert.defaultText, "Yes");
    EXPECT_EQ(alert.cancelText, "No");
    // If nobody answers, the cancel button is taken after 10 seconds, so the answer is No.
    EXPECT_EQ(alert.timeoutButton, kAlertStdAlertCancelButton);
    EXPECT_EQ(alert.timeoutSeconds, 10u);
}

INSTANTIATE_TEST_SUITE_P(Answers, OsLibAsk,
    ::testing::Values(AskCase { kAlertStdAlertOKButton, true }, AskCase { kAlertStdAlertCancelButton, false },
        AskCase { MacStandIn::AlertUnanswered, false }));

TEST_F(OsLibAlert, TextsThatAreNotUtf8ShowAsLatin1)
{
    // The first text is not valid UTF-8 and is shown as Latin-1. The second is already UTF-8 and
    // passes through unchanged.
    OsLib_c::tellUser("Pr\xE9set", "caf\xC3\xA9");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Pr\xC3\xA9set");
    EXPECT_EQ(shown[0].explanation, "caf\xC3\xA9");
}

TEST_F(OsLibAlert, NullTextsShowNothing)
{
    answer = kAlertStdAlertOKButton;
    EXPECT_FALSE(OsLib_c::askUser(nullptr, "Question?"));
    EXPECT_FALSE(OsLib_c::askUser("Title", nullptr));
    OsLib_c::tellUser(nullptr, "text");
    // A null title or text shows no alert, and askUser answers false.
    EXPECT_TRUE(shown.empty());
}

TEST_F(OsLibAlert, AFailedAlertIsReportedAndCountsAsNo)
{
    answer = MacStandIn::AlertFails;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(OsLib_c::askUser("Title", "Question?"));
    // When the alert cannot be made, a line goes to stderr and the answer is No.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Quarvel] Could not create Alert Dialog!\n");
}

TEST(OsLibAlertWithoutHook, NeverBlocksAndAnswersNo)
{
    // With no hook, the question goes to stderr instead of waiting for a user, and the answer is
    // No.
    MacStandIn::setAlertHook(nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(OsLib_c::askUser("Title", "Question?"));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Question?"), std::string::npos);
}

} // namespace

#endif
