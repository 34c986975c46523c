// The Mac OS X stand-in itself, where its behaviour goes beyond what the
// foundation's tests reach: files shared with other processes, odd input,
// run-loop timer lifetimes.

#include "platform/macos/StandIn.h"
#include "tests/support/ScopedPreferences.h"

#include <CoreFoundation/CoreFoundation.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace {

// The one domain that every fixture call reads and writes; the file name in file() follows from
// it.
const CFStringRef kDomain = CFSTR("com.quarvel.test");

std::string readText(const std::string& path)
{
    // Binary mode, so line endings and odd bytes are read back unchanged.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class Preferences : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    // Initialised after prefs because members are built in declaration order, so prefs exists when
    // folder() is called.
    const std::string folder = prefs.folder();

    // A null value removes the key instead of storing one.
    static void set(const char* key, const char* value)
    {
        CFStringRef k = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
        CFStringRef v = value != nullptr
            ? CFStringCreateWithCString(kCFAllocatorDefault, value, kCFStringEncodingUTF8)
            : nullptr;
        CFPreferencesSetValue(k, v, kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
        CFRelease(k);
        if (v != nullptr)
            CFRelease(v);
    }
    static bool synchronize()
    {
        return CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    }
    // The stored text, or "<none>".
    static std::string get(const char* key)
    {
        CFStringRef k = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
        CFPropertyListRef value
            = CFPreferencesCopyValue(k, kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
        CFRelease(k);
        if (value == nullptr)
            return "<none>";
        // The buffer keeps "<not a string>" when the stored value has another type.
        char buffer[256] = "<not a string>";
        if (CFGetTypeID(value) == CFStringGetTypeID())
            CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8);
        CFRelease(value);
        return buffer;
    }
    // The domain's file inside the scoped folder, which is where synchronising writes.
    std::string file() const { return folder + "/com.quarvel.test.prefs"; }

};

TEST_F(Preferences, OnlySynchronisedChangesReachTheNextProcess)
{
    set("kept", "1");
    // Only "kept" = "1" reaches the file; the calls that follow change memory alone.
    ASSERT_TRUE(synchronize());
    set("lost", "2");
    set("kept", nullptr); // removal, not synchronised either
    // The unsynchronised removal already shows within this process.
    EXPECT_EQ(get("kept"), "<none>");
    // Drops the in-memory state and reads the file again, as a new process would: "kept" comes
    // back and "lost" never arrived.
    MacStandIn::resetPreferences();
    EXPECT_EQ(get("kept"), "1");
    EXPECT_EQ(get("lost"), "<none>");
}

// Another process may have written the file since we read it: synchronising
// keeps its values and lays ours over them.
TEST_F(Preferences, SynchronisingMergesWithTheFileOnDisk)
{
    set("a", "mine");
    ASSERT_TRUE(synchronize());
    // Each line is a type letter, a key and a value, separated by tabs. "a" was synchronised and
    // not changed since, so the file's "theirs" wins. Only the pending "c" is laid over the disk's
    // values, and "b" from disk is kept.
    writeText(file(), "s\ta\ttheirs\ns\tb\tfrom another process\n");
    set("c", "mine too");
    ASSERT_TRUE(synchronize());
    EXPECT_EQ(get("a"), "theirs");
    EXPECT_EQ(get("b"), "from another process");
    EXPECT_EQ(get("c"), "mine too");
    // Only the prefs file remains, so writing leaves no temporary file behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().string(), file()) << "temporary file left behind";
}

TEST_F(Preferences, AwkwardTextsRoundTripAndDamagedLinesAreSkipped)
{
    set("tab\tkey", "line\nbreak\\tab\there\r");
    // The stored key holds a tab, and the value holds a line feed, a backslash, a tab and a
    // carriage return, all of which must be escaped to survive the line format.
    ASSERT_TRUE(synchronize());
    // The appended lines are one with no tabs, an unknown escape, an integer with trailing
    // letters, the latin1 value, an empty key, and a last valid line without a line feed.
    writeText(file(),
        readText(file())
            + "garbage\n"
              "s\tbad escape\t\\q\n"
              "i\tnumber\t12x\n"
              "s\tlatin1\t\xE9t\xE9\n"
              "s\t\tempty key\n"
              "s\tgood\tvalue"); // no final line feed
    MacStandIn::resetPreferences();
    EXPECT_EQ(get("tab\tkey"), "line\nbreak\\tab\there\r");
    EXPECT_EQ(get("good"), "value");
    // Each damaged line is dropped on its own, and the lines around it still load.
    for (const char* skipped : { "bad escape", "number", "latin1", "" })
        EXPECT_EQ(get(skipped), "<none>") << skipped;
}

TEST_F(Preferences, AFolderThatCannotBeMadeFailsTheSynchronisation)
{
    writeText(folder + "/plain-file", "x");
    // The folder would have to lie under a plain file, so it cannot be created.
    setenv("MIRANDEL_PREFS_DIR", (folder + "/plain-file/sub").c_str(), 1);
    set("k", "v");
    EXPECT_FALSE(synchronize());
    EXPECT_EQ(get("k"), "v"); // still held, for a later try
}

TEST_F(Preferences, OtherUsersAndHostsAreNotKept)
{
    // Only the current user with any host is kept. These two scopes, and a domain that climbs out
    // of the folder, fail to synchronise and write nothing.
    CFPreferencesSetValue(CFSTR("k"), CFSTR("v"), kDomain, kCFPreferencesAnyUser, kCFPreferencesAnyHost);
    CFPreferencesSetValue(
        CFSTR("k"), CFSTR("v"), kDomain, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost);
    EXPECT_FALSE(CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost));
    CFPreferencesSetValue(
        CFSTR("k"), CFSTR("v"), CFSTR("../escape"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    EXPECT_FALSE(
        CFPreferencesSynchronize(CFSTR("../escape"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    EXPECT_EQ(get("k"), "<none>");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(CFString, ConversionsRefuseWhatDoesNotFit)
{
    // A cut-off multibyte sequence and an overlong encoding are both refused with null.
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, "\xC3", kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, "\xC0\xAF", kCFStringEncodingUTF8),
        nullptr); // overlong
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault,
        "\xE2\x82\xAC"
        "5",
        kCFStringEncodingUTF8);
    ASSERT_NE(s, nullptr);
    // The length counts UTF-16 units: one for the three-byte euro sign and one for "5".
    EXPECT_EQ(CFStringGetLength(s), 2);
    char buffer[5];
    EXPECT_FALSE(CFStringGetCString(s, buffer, 4, kCFStringEncodingUTF8)); // 4 bytes and the terminator
    EXPECT_TRUE(CFStringGetCString(s, buffer, 5, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer,
        "\xE2\x82\xAC"
        "5");
    EXPECT_FALSE(CFStringGetCString(s, buffer, 5, kCFStringEncodingISOLatin1)); // no euro sign in Latin-1
    CFRelease(s);
}

// ---- Run-loop timers -------------------------------------------------------

struct Info {
    // Counts of the context's retain and release calls and of the timer's fires.
    int retained = 0;
    int released = 0;
    int fired = 0;
    CFRunLoopTimerRef victim = nullptr; // invalidated by this timer's callout
};

CFRunLoopTimerRef makeTimer(Info& info, CFTimeInterval interval, CFAbsoluteTime fireDate = 1.0)
{
    // Version 0, the info pointer, a retain that counts and hands back the same pointer, a release
    // that counts, and no description callback.
    CFRunLoopTimerContext context = { 0, &info,
        [](const void* p) -> const void* {
            static_cast<Info*>(const_cast<void*>(p))->retained++;
            return p;
        },
        [](const void* p) { static_cast<Info*>(const_cast<void*>(p))->released++; }, nullptr };
    // The default fire date of 1.0 lies long in the past, so the timer is due at once. An interval
    // of 0 makes it one-shot.
    return CFRunLoopTimerCreate(
        kCFAllocatorDefault, fireDate, interval, 0, 0,
        [](CFRunLoopTimerRef, void* p) {
            auto* info = static_cast<Info*>(p);
            info->fired++;
            if (info->victim != nullptr)
                CFRunLoopTimerInvalidate(info->victim);
        },
        &context);
}

class RunLoop : public ::testing::Test {
protected:
    void SetUp() override { MacStandIn::takeMainRunLoop(); }
    void TearDown() override { MacStandIn::releaseMainRunLoop(); }
};

TEST_F(RunLoop, AnInvalidatedTimerNeverFiresAndIsFreedWithItsInfo)
{
    Info first, second;
    CFRunLoopTimerRef a = makeTimer(first, 10.0);
    CFRunLoopTimerRef b = makeTimer(second, 10.0);
    // a is added first, and the test expects it to fire before b does.
    first.victim = b; // both are due; a's callout invalidates b
    CFRunLoopAddTimer(CFRunLoopGetMain(), a, kCFRunLoopCommonModes);
    CFRunLoopAddTimer(CFRunLoopGetMain(), b, kCFRunLoopCommonModes);
    // As these tests read it, runMainLoop returns the number of timers fired in that pump.
    EXPECT_EQ(MacStandIn::runMainLoop(), 1);
    EXPECT_EQ(first.fired, 1);
    EXPECT_EQ(second.fired, 0);
    EXPECT_FALSE(CFRunLoopTimerIsValid(b));
    // a repeats every 10 seconds, so firing leaves it valid.
    EXPECT_TRUE(CFRunLoopTimerIsValid(a));

    CFRunLoopTimerInvalidate(a);
    CFRelease(a);
    CFRelease(b);
    // Each context was retained once at creation and released once when its timer went, whether
    // the timer fired or not.
    EXPECT_EQ(first.retained, 1);
    EXPECT_EQ(first.released, 1);
    EXPECT_EQ(second.released, 1);
}

TEST_F(RunLoop, AOneShotTimerFiresOnce)
{
    Info info;
    CFRunLoopTimerRef once = makeTimer(info, 0.0);
    CFRunLoopAddTimer(CFRunLoopGetMain(), once, kCFRunLoopDefaultMode);
    CFRelease(once); // the loop keeps it until it has fired
    EXPECT_EQ(MacStandIn::runMainLoop(), 1);
    // A second pump, waiting up to 0.01 seconds, finds nothing. The one-shot timer is gone and its
    // info has been released.
    EXPECT_EQ(MacStandIn::runMainLoop(0.01), 0);
    EXPECT_EQ(info.fired, 1);
    EXPECT_EQ(info.released, 1);
}

TEST_F(RunLoop, APumpWaitsForTheNextDueTimer)
{
    Info info;
    CFRunLoopTimerRef timer = makeTimer(info, 0.0, CFAbsoluteTimeGetCurrent() + 0.02);
    CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
    EXPECT_EQ(MacStandIn::runMainLoop(0.0), 0); // not due yet
    // A wait of up to 10 seconds blocks until the timer, due 0.02 seconds ahead, fires.
    EXPECT_EQ(MacStandIn::runMainLoop(10.0), 1);
    EXPECT_EQ(info.fired, 1);
    CFRelease(timer);
}

} // namespace
