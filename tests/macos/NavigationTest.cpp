// The stand-in's Navigation Services, Apple Event descriptors, file
// references and Launch Services facts, where they go beyond what the
// chooser's tests reach.

#include "platform/macos/StandIn.h"
#include "tests/support/ScopedEnvironment.h"

#include <Carbon/Carbon.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class TempFolder : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "mirandel-nav-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(root.c_str()), &rootRef, nullptr), noErr);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    static std::vector<UniChar> utf16(const char* utf8)
    {
        CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, utf8, kCFStringEncodingUTF8);
        std::vector<UniChar> units(static_cast<size_t>(CFStringGetLength(s)));
        CFStringGetCharacters(s, CFRangeMake(0, static_cast<CFIndex>(units.size())), units.data());
        CFRelease(s);
        return units;
    }
    static std::string pathOf(const FSRef& ref)
    {
        UInt8 path[1024];
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that
        // return void.
        EXPECT_EQ(FSRefMakePath(&ref, path, sizeof(path)), noErr);
        return reinterpret_cast<const char*>(path);
    }

    std::string root;
    FSRef rootRef {};
};

TEST(AEDesc, ListsHoldCopiesAndRefuseOtherTypes)
{
    AEDescList list {};
    ASSERT_EQ(AECreateList(nullptr, 0, false, &list), noErr);
    const int first = 7, second = 9;
    ASSERT_EQ(AEPutPtr(&list, 0, typeFSRef, &first, sizeof(first)), noErr);
    // Index 0 appends, and so does an index one past the end, since the count comes out as 2. The
    // second item's type differs from typeFSRef, so the typed reads below can tell the two items
    // apart.
    ASSERT_EQ(AEPutPtr(&list, 2, typeWildCard - 1, &second, sizeof(second)), noErr);
    long count = 0;
    ASSERT_EQ(AECountItems(&list, &count), noErr);
    EXPECT_EQ(count, 2);
    int out = 0;
    Size size = 0;
    DescType type = 0;
    EXPECT_EQ(AEGetNthPtr(&list, 1, typeFSRef, nullptr, &type, &out, sizeof(out), &size), noErr);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(size, static_cast<Size>(sizeof(int)));
    EXPECT_EQ(type, static_cast<DescType>(typeFSRef));
    // Asking item 2 for typeFSRef fails with errAECoercionFail because its stored type differs.
    // typeWildCard below takes it as it is.
    EXPECT_EQ(
        AEGetNthPtr(&list, 2, typeFSRef, nullptr, nullptr, &out, sizeof(out), nullptr), errAECoercionFail);
    EXPECT_EQ(AEGetNthPtr(&list, 2, typeWildCard, nullptr, nullptr, &out, sizeof(out), nullptr), noErr);
    EXPECT_EQ(out, 9);
    // Indexes start at 1: index 3 lies past the two items and index 0 before the first, and both
    // give errAEIllegalIndex.
    EXPECT_EQ(
        AEGetNthPtr(&list, 3, typeWildCard, nullptr, nullptr, &out, sizeof(out), nullptr), errAEIllegalIndex);
    EXPECT_EQ(
        AEGetNthPtr(&list, 0, typeWildCard, nullptr, nullptr, &out, sizeof(out), nullptr), errAEIllegalIndex);
    char small = 0; // a short buffer gets only what fits
    // Still noErr, although the int cannot fit in a one-byte buffer.
    EXPECT_EQ(AEGetNthPtr(&list, 1, typeFSRef, nullptr, nullptr, &small, 1, &size), noErr);
    EXPECT_EQ(AEDisposeDesc(&list), noErr);
    // Disposal leaves a null descriptor, so counting it afterwards is a type error, not a count of
    // zero.
    EXPECT_EQ(list.descriptorType, static_cast<DescType>(typeNull));
    EXPECT_EQ(AECountItems(&list, &count), errAEWrongDataType);
}

TEST_F(TempFolder, FilesAreCreatedEmptyOnceAndFoundByName)
{
    const std::vector<UniChar> name = utf16("n\xC3\xA9w \xF0\x9F\x8E\xB5.fxp"); // with a surrogate pair
    FSRef made {};
    ASSERT_EQ(
        FSCreateFileUnicode(&rootRef, name.size(), name.data(), kFSCatInfoNone, nullptr, &made, nullptr),
        noErr);
    const std::string expected = root + "/n\xC3\xA9w \xF0\x9F\x8E\xB5.fxp";
    EXPECT_EQ(pathOf(made), expected);
    EXPECT_EQ(std::filesystem::file_size(expected), 0u);
    // Creating the same name again gives dupFNErr, and a null output ref is accepted.
    EXPECT_EQ(
        FSCreateFileUnicode(&rootRef, name.size(), name.data(), kFSCatInfoNone, nullptr, nullptr, nullptr),
        dupFNErr);

    FSRef found {};
    EXPECT_EQ(FSMakeFSRefUnicode(&rootRef, name.size(), name.data(), kTextEncodingUnknown, &found), noErr);
    EXPECT_EQ(pathOf(found), expected);
    const std::vector<UniChar> missing = utf16("missing");
    EXPECT_EQ(
        FSMakeFSRefUnicode(&rootRef, missing.size(), missing.data(), kTextEncodingUnknown, &found), fnfErr);

    // The empty name, the two dot names and a name with a slash are each refused as bdNamErr.
    for (const char* bad : { "", ".", "..", "a/b" }) {
        const std::vector<UniChar> units = utf16(bad);
        EXPECT_EQ(FSCreateFileUnicode(
                      &rootRef, units.size(), units.data(), kFSCatInfoNone, nullptr, nullptr, nullptr),
            bdNamErr)
            << bad;
    }
    // A high surrogate with no low one after it is refused, and so is a name with a zero unit
    // inside.
    const UniChar lone[] = { 'a', 0xD800 };
    EXPECT_EQ(FSCreateFileUnicode(&rootRef, 2, lone, kFSCatInfoNone, nullptr, nullptr, nullptr), bdNamErr);
    const UniChar withZero[] = { 'a', 0, 'b' };
    EXPECT_EQ(
        FSCreateFileUnicode(&rootRef, 3, withZero, kFSCatInfoNone, nullptr, nullptr, nullptr), bdNamErr);
    // Only the first file exists: neither the duplicate nor any refused name left an entry behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), 1);
}

TEST_F(TempFolder, ItemFactsComeFromTheName)
{
    struct Case {
        const char* name;
        bool folder;
        const char* extension; // null: none
    };
    // The extension is the text after the last dot, so "b.tar.gz" gives "gz". A leading dot
    // (".hidden") or a trailing one ("dot.") gives none, and a folder's name can carry one too.
    for (const Case& c : { Case { "a.FXP", false, "FXP" }, Case { "b.tar.gz", false, "gz" },
             Case { "noext", false, nullptr }, Case { ".hidden", false, nullptr },
             Case { "dot.", false, nullptr }, Case { "Folder.d", true, "d" } }) {
        SCOPED_TRACE(c.name);
        const std::string path = root + "/" + c.name;
        if (c.folder)
            std::filesystem::create_directory(path);
        else
            std::ofstream(path) << "x";
        FSRef ref {};
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
        LSItemInfoRecord info {};
        ASSERT_EQ(LSCopyItemInfoForRef(&ref, kLSRequestExtension | kLSRequestTypeCreator, &info), noErr);
        EXPECT_EQ((info.flags & kLSItemInfoIsContainer) != 0, c.folder);
        EXPECT_EQ((info.flags & kLSItemInfoIsPlainFile) != 0, !c.folder);
        // No type code is derived from the name, whatever the name is.
        EXPECT_EQ(info.filetype, static_cast<OSType>(kLSUnknownType));
        if (c.extension == nullptr) {
            EXPECT_EQ(info.extension, nullptr);
        } else {
            ASSERT_NE(info.extension, nullptr);
            char text[64];
            ASSERT_TRUE(CFStringGetCString(info.extension, text, sizeof(text), kCFStringEncodingUTF8));
            EXPECT_STREQ(text, c.extension);
            // The Copy call hands the extension string to the caller, which must release it.
            CFRelease(info.extension);
        }
        // The ref outlives its file, and asking about it afterwards gives fnfErr.
        std::filesystem::remove_all(path);
        EXPECT_EQ(LSCopyItemInfoForRef(&ref, kLSRequestExtension, &info), fnfErr);
    }
}

TEST_F(TempFolder, WithoutAHookOrAProgramTheDialogIsCancelled)
{
    // setNavHook returns the hook it replaces, and that hook is put back at the end. The empty
    // hook and the empty program name leave nothing that can show the dialog.
    const MacStandIn::NavHook previous = MacStandIn::setNavHook({});
    const ScopedEnvironment environment { "MIRANDEL_FILE_CHOOSER" };
    ScopedEnvironment::set("MIRANDEL_FILE_CHOOSER", "");
    NavDialogCreationOptions options;
    ASSERT_EQ(NavGetDefaultDialogCreationOptions(&options), noErr);
    EXPECT_EQ(options.optionFlags, static_cast<NavDialogOptionFlags>(kNavDefaultNavDlogOptions));
    options.windowTitle = CFSTR("Load");
    NavDialogRef dialog = nullptr;
    ASSERT_EQ(NavCreateGetFileDialog(&options, nullptr, nullptr, nullptr, nullptr, nullptr, &dialog), noErr);
    testing::internal::CaptureStderr();
    // Running still returns noErr. The refusal shows only in the stderr line, which carries the
    // window title, and in the cancel action and invalid reply below.
    EXPECT_EQ(NavDialogRun(dialog), noErr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[chooser] Load: no chooser program"), std::string::npos);
    EXPECT_EQ(NavDialogGetUserAction(dialog), static_cast<NavUserAction>(kNavUserActionCancel));
    NavReplyRecord reply;
    ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
    EXPECT_FALSE(reply.validRecord);
    EXPECT_EQ(NavDisposeReply(&reply), noErr);
    NavDialogDispose(dialog);
    MacStandIn::setNavHook(previous);
}

// The location can be moved only while the dialog runs, and only to a folder.
TEST_F(TempFolder, TheLocationIsSetFromTheStartEvent)
{
    std::ofstream(root + "/file") << "x";
    struct Client {
        std::string target;
        // Starts at 1, which is neither noErr nor paramErr, so a callback that never reached
        // NavCustomControl shows up as a mismatch.
        OSStatus result = 1;
    } client;
    const auto onEvent = [](NavEventCallbackMessage message, NavCBRecPtr record, void* data) {
        auto* c = static_cast<Client*>(data);
        // Only the start event moves the location; other messages are ignored.
        if (message != kNavCBStart)
            return;
        FSRef ref {};
        AEDesc where {};
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(c->target.c_str()), &ref, nullptr) == noErr
            && AECreateDesc(typeFSRef, &ref, sizeof(ref), &where) == noErr) {
            c->result = NavCustomControl(record->context, kNavCtlSetLocation, &where);
            AEDisposeDesc(&where);
        }
    };
    std::string seen = "unset";
    // The hook records the location the chooser would open at and answers with an empty string.
    // seen starts as "unset", so a hook that was never called shows.
    const MacStandIn::NavHook previous = MacStandIn::setNavHook([&](const MacStandIn::NavChooser& shown) {
        seen = shown.location;
        return std::string();
    });
    NavDialogCreationOptions options;
    NavGetDefaultDialogCreationOptions(&options);
    for (const std::string& target : { root, root + "/file" }) {
        // Reset on each pass, so the second target's result cannot be the first one's leftover.
        client = Client { target };
        NavDialogRef dialog = nullptr;
        ASSERT_EQ(NavCreateChooseFolderDialog(&options, onEvent, nullptr, &client, &dialog), noErr);
        ASSERT_EQ(NavDialogRun(dialog), noErr);
        // root is a folder, so it is accepted and becomes the shown location. root + "/file" is a
        // plain file, so it gets paramErr and the chooser sees an empty location.
        EXPECT_EQ(client.result, target == root ? noErr : paramErr);
        EXPECT_EQ(seen, target == root ? root : "");
        AEDesc where {};
        AECreateDesc(typeFSRef, &rootRef, sizeof(rootRef), &where);
        // Once NavDialogRun has returned, even a folder is refused.
        EXPECT_EQ(NavCustomControl(dialog, kNavCtlSetLocation, &where), paramErr); // not running
        AEDisposeDesc(&where);
        NavDialogDispose(dialog);
    }
    MacStandIn::setNavHook(previous);
}

} // namespace
