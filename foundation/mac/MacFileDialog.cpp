// The Mac OS X body of FileDialog_c::run: the Navigation Services choose-file,
// choose-folder and put-file dialogs. (Windows has its own body.)
#ifndef _WIN32

#include "foundation/FileDialog.h"
#include "foundation/PersonWait.h"
#include "foundation/mac/MacNavFilter.h"

#include <Carbon/Carbon.h>
#include <CoreServices/CoreServices.h>
#include <cstdio>
#include <vector>
#ifdef MIRANDEL_MAC_STAND_IN
#include "platform/macos/StandIn.h"

#include <string>
#endif

using Tool::Disk::Path_c;

namespace {

// The filter rules take Navigation Services' filter modes as they come.
static_assert(int(kNavFilteringBrowserList) == int(MacNavFilter::BrowserList)
    && int(kNavFilteringShortCutVolumes) == int(MacNavFilter::ShortCutVolumes)
    && int(kNavFilteringLocationPopup) == int(MacNavFilter::LocationPopup));

// The longest POSIX path taken from a reply, with its zero byte.
constexpr UInt32 kMaxPathBytes = 1024;
// Longer extensions than this are no extension anyone filters for.
constexpr CFIndex kMaxExtensionBytes = 256;

constexpr OSType kAnyCreator = 0x2A2A2A2A; // '****'

// What the callbacks need while the dialog runs.
struct NavClient {
    MacNavFilter::Matches_s matches;
    bool hasStartLocation = false;
    AEDesc startLocation { typeNull, nullptr };
};

// A text for the dialog: UTF-8, or else ISO Latin-1 (any byte is valid
// Latin-1, so old texts in that form still show). NULL for a null text.
CFStringRef createDialogString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
    if (string == nullptr)
        string = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingISOLatin1);
    return string;
}

void NavEventProc(NavEventCallbackMessage callBackSelector, NavCBRecPtr callBackParms, void* callBackUD)
{
    auto* client = static_cast<NavClient*>(callBackUD);
    if (callBackSelector == kNavCBStart && client != nullptr && callBackParms != nullptr
        && client->hasStartLocation)
        NavCustomControl(callBackParms->context, kNavCtlSetLocation, &client->startLocation);
}

// Reads what the filter rules need about one listed item.
Boolean NavObjectFilterProc(AEDesc* theItem, void* info, void* callBackUD, NavFilterModes filterMode)
{
    const auto* client = static_cast<const NavClient*>(callBackUD);
    if (client == nullptr || theItem == nullptr)
        return false;
    MacNavFilter::Item_s item;
    item.isFileSystemItem = theItem->descriptorType == typeFSRef;
    item.mode = static_cast<MacNavFilter::FilterMode_t>(filterMode);
    if (item.isFileSystemItem) {
        const auto* itemInfo = static_cast<const NavFileOrFolderInfo*>(info);
        item.isFolder = itemInfo != nullptr && itemInfo->isFolder;
    }
    if (item.isFileSystemItem && !item.isFolder) {
        FSRef ref;
        LSItemInfoRecord record {};
        if (AEGetDescDataSize(theItem) == sizeof(ref) && AEGetDescData(theItem, &ref, sizeof(ref)) == noErr
            && LSCopyItemInfoForRef(&ref, kLSRequestExtension | kLSRequestTypeCreator, &record) == noErr) {
            item.infoRead = true;
            item.fileType = record.filetype;
            if (record.extension != nullptr) {
                char text[kMaxExtensionBytes];
                if (CFStringGetCString(record.extension, text, sizeof(text), kCFStringEncodingUTF8)) {
                    item.hasExtension = true;
                    item.extension = text;
                }
                CFRelease(record.extension);
            }
        }
    }
    return MacNavFilter::showsItem(item, client->matches);
}

// path := the POSIX path of the file a put-file reply names: the existing
// file it replaces, or else a new empty one.
OSStatus makeSaveFile(const NavReplyRecord& reply, char* path)
{
    FSRef folderRef;
    OSStatus err = AEGetNthPtr(
        &reply.selection, 1, typeFSRef, nullptr, nullptr, &folderRef, sizeof(folderRef), nullptr);
    if (err != noErr || reply.saveFileName == nullptr) {
        std::fprintf(stderr, "[Quarvel] NavDialog error! Error code: %ld\n",
            static_cast<long>(err != noErr ? err : paramErr));
        return err != noErr ? err : paramErr;
    }
    const CFIndex length = CFStringGetLength(reply.saveFileName);
    std::vector<UniChar> name(static_cast<size_t>(length) + 1);
    CFStringGetCharacters(reply.saveFileName, CFRangeMake(0, length), name.data());
    FSRef fileRef;
    if (reply.replacing)
        err = FSMakeFSRefUnicode(
            &folderRef, static_cast<UniCharCount>(length), name.data(), kTextEncodingUnknown, &fileRef);
    else
        err = FSCreateFileUnicode(&folderRef, static_cast<UniCharCount>(length), name.data(), kFSCatInfoNone,
            nullptr, &fileRef, nullptr);
    if (err != noErr) {
        std::fprintf(
            stderr, "[Quarvel] Cannot create save filepath! Error code: %ld\n", static_cast<long>(err));
        return err;
    }
    err = FSRefMakePath(&fileRef, reinterpret_cast<UInt8*>(path), kMaxPathBytes);
    if (err != noErr)
        std::fprintf(stderr, "[Quarvel] NavDialog error! Error code: %ld\n", static_cast<long>(err));
    return err;
}

// path := the POSIX path of the first chosen item.
OSStatus readChosenItem(const NavReplyRecord& reply, char* path)
{
    FSRef ref;
    OSStatus err = AEGetNthPtr(&reply.selection, 1, typeFSRef, nullptr, nullptr, &ref, sizeof(ref), nullptr);
    if (err == noErr)
        err = FSRefMakePath(&ref, reinterpret_cast<UInt8*>(path), kMaxPathBytes);
    if (err != noErr)
        std::fprintf(stderr, "[Quarvel] NavDialog error! Error code: %ld\n", static_cast<long>(err));
    return err;
}

} // namespace

Path_c FileDialog_c::run()
{
    if (!prepareRun())
        return Path_c::EmptyPath;
    // Open for as long as the person browses: what this thread holds is let
    // go meanwhile.
    PersonWait_c person;

    NavClient client;
    client.matches = MacNavFilter::matchesOf(extensions);
    // A folder that does not exist gives no start location: the dialog opens
    // where the system likes.
    if (!folder.empty()) {
        FSRef startRef;
        client.hasStartLocation
            = FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), &startRef, nullptr) == noErr
            && AECreateDesc(typeFSRef, &startRef, sizeof(startRef), &client.startLocation) == noErr;
    }

    NavDialogCreationOptions options;
    OSStatus err = NavGetDefaultDialogCreationOptions(&options);
    if (err != noErr) {
        std::fprintf(
            stderr, "[Quarvel] Cannot get default dialog options! Error code: %ld\n", static_cast<long>(err));
        options = NavDialogCreationOptions {};
        options.version = kNavDialogCreationOptionsVersion;
        options.optionFlags = kNavDefaultNavDlogOptions;
        options.modality = kWindowModalityAppModal;
    }
    if (MacNavFilter::offersPackages(extensions))
        options.optionFlags |= kNavSupportPackages;
    options.windowTitle = createDialogString(title);
    options.message = createDialogString(typeText);

    NavEventUPP eventUPP = NewNavEventUPP(NavEventProc);
    NavObjectFilterUPP filterUPP = NewNavObjectFilterUPP(NavObjectFilterProc);
    NavDialogRef dialog = nullptr;
    switch (mode) {
    case OpenFile:
        err = NavCreateGetFileDialog(&options, nullptr, eventUPP, nullptr, filterUPP, &client, &dialog);
        break;
    case ChooseFolder:
        err = NavCreateChooseFolderDialog(&options, eventUPP, nullptr, &client, &dialog);
        break;
    case SaveFile:
        options.saveFileName = createDialogString(MacNavFilter::proposedSaveName(client.matches).c_str());
        err = NavCreatePutFileDialog(&options, 0, kAnyCreator, eventUPP, &client, &dialog);
        break;
    default:
        dialog = nullptr; // no such chooser: nothing is shown
        break;
    }

    char path[kMaxPathBytes] = "";
#ifdef MIRANDEL_MAC_STAND_IN
    // Outside a Mac the chooser is a program of the desktop, which filters
    // by name patterns rather than by asking the filter above.
    if (dialog != nullptr) {
        std::vector<std::string> texts;
        for (const Qua::String_c& text : client.matches.extensions)
            texts.emplace_back(text.c_str());
        MacStandIn::setNavNameExtensions(dialog, std::move(texts));
    }
#endif
    if (dialog != nullptr) {
        err = NavDialogRun(dialog);
        NavReplyRecord reply;
        if (err == noErr)
            err = NavDialogGetReply(dialog, &reply);
        NavDialogDispose(dialog);
        if (err != noErr) {
            std::fprintf(stderr, "[Quarvel] NavDialog error! Error code: %ld\n", static_cast<long>(err));
        } else {
            if (reply.validRecord) {
                if (mode == SaveFile) {
                    if (makeSaveFile(reply, path) == noErr)
                        NavCompleteSave(&reply, kNavTranslateInPlace);
                    else
                        path[0] = '\0';
                } else if (readChosenItem(reply, path) != noErr) {
                    path[0] = '\0';
                }
            }
            NavDisposeReply(&reply);
        }
    } else if (err != noErr) {
        std::fprintf(stderr, "[Quarvel] NavDialog error! Error code: %ld\n", static_cast<long>(err));
    }

    DisposeNavEventUPP(eventUPP);
    DisposeNavObjectFilterUPP(filterUPP);
    if (options.windowTitle != nullptr)
        CFRelease(options.windowTitle);
    if (options.message != nullptr)
        CFRelease(options.message);
    if (options.saveFileName != nullptr)
        CFRelease(options.saveFileName);
    if (client.hasStartLocation)
        AEDisposeDesc(&client.startLocation);

    const Path_c chosen(path);
    rememberChoice(chosen, chosen.getParent());
    return chosen;
}

#endif // _WIN32
