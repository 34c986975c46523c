// Navigation Services dialogs of the stand-in: answered by the hook, or else
// by a chooser program of the desktop.

#include "platform/macos/CFObject.h"
#include "platform/macos/ChooserProgram.h"
#include "platform/macos/StandIn.h"

#include <Carbon/Carbon.h>
#include <cstring>
#include <mutex>
#include <string>

// State of one dialog from creation until NavDialogDispose deletes it. chooser holds what is
// shown. action and answer are set by NavDialogRun and read later by NavDialogGetUserAction and
// NavDialogGetReply.
struct MacNavDialog {
    MacStandIn::NavChooser chooser;
    NavEventUPP eventProc = nullptr;
    NavObjectFilterUPP filterProc = nullptr;
    void* clientData = nullptr;
    // True only while NavDialogRun is inside its run. It refuses re-entry there and gates
    // NavCustomControl and setNavNameExtensions.
    bool running = false;
    NavUserAction action = kNavUserActionNone;
    // The chosen path; empty means the dialog was cancelled.
    std::string answer;
};

namespace {

// Guards only the hook. NavDialogRun copies the hook under this lock and calls the copy after
// releasing it, so a hook may itself call setNavHook without deadlocking.
std::mutex hookGuard;
MacStandIn::NavHook& hook()
{
    static MacStandIn::NavHook h;
    return h;
}

// Callers check options for null before calling. The creation texts are copied into std::string,
// so the caller's CFStrings are not needed afterwards.
MacNavDialog* newDialog(const NavDialogCreationOptions* options, MacStandIn::NavChooser::Kind kind,
    NavEventUPP eventProc, NavObjectFilterUPP filterProc, void* clientData)
{
    auto* dialog = new MacNavDialog;
    dialog->chooser.kind = kind;
    dialog->chooser.windowTitle = MacStandIn::textOf(options->windowTitle);
    dialog->chooser.message = MacStandIn::textOf(options->message);
    dialog->chooser.saveFileName = MacStandIn::textOf(options->saveFileName);
    dialog->chooser.optionFlags = options->optionFlags;
    dialog->chooser.modality = options->modality;
    dialog->eventProc = eventProc;
    dialog->filterProc = filterProc;
    dialog->clientData = clientData;
    return dialog;
}

void sendEvent(MacNavDialog* dialog, NavEventCallbackMessage message)
{
    if (dialog->eventProc == nullptr)
        return;
    // The context is the dialog itself, so callbacks can pass record.context to NavCustomControl.
    // userAction is whatever action holds, which is None at kNavCBStart.
    NavCBRec record {};
    record.context = dialog;
    record.userAction = dialog->action;
    dialog->eventProc(message, &record, dialog->clientData);
}

// Returns false when the path does not resolve, and true for any resolvable path when there is no
// filter. Otherwise it returns the filter's verdict.
bool lists(MacNavDialog* dialog, const std::string& path, int filterMode)
{
    FSRef ref {};
    Boolean isFolder = false;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, &isFolder) != noErr)
        return false;
    if (dialog->filterProc == nullptr)
        return true;
    AEDesc item {};
    if (AECreateDesc(typeFSRef, &ref, sizeof(ref), &item) != noErr)
        return false;
    NavFileOrFolderInfo info {};
    info.isFolder = isFolder;
    const size_t slash = path.find_last_of('/');
    // A name starting with a dot is marked invisible: "/a/.b" compares ".b" at the index after the
    // last slash.
    info.visible = path.compare(slash == std::string::npos ? 0 : slash + 1, 1, ".") != 0;
    const bool listed
        = dialog->filterProc(&item, &info, dialog->clientData, static_cast<NavFilterModes>(filterMode));
    AEDisposeDesc(&item);
    return listed;
}

// The folder and the name of a file to save.
bool splitSavePath(const std::string& path, std::string& folder, std::string& name)
{
    const std::string::size_type slash = path.find_last_of('/');
    // For "/tmp/a.txt" this gives "/tmp" and "a.txt", and for "/a.txt" it gives "/" and "a.txt".
    // "a.txt" with no slash and "/tmp/" with nothing after the slash both return false.
    if (slash == std::string::npos || slash + 1 == path.size())
        return false;
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
    return true;
}

} // namespace

namespace MacStandIn {

NavHook setNavHook(NavHook replacement)
{
    std::lock_guard<std::mutex> lock(hookGuard);
    // The previous hook is returned so a caller, such as a test, can put it back.
    NavHook previous = std::move(hook());
    hook() = std::move(replacement);
    return previous;
}

void setNavNameExtensions(NavDialogRef dialog, std::vector<std::string> extensions)
{
    // Ignored for a null dialog or while it runs; NavDialogRun works on its own copy of chooser
    // anyway.
    if (dialog != nullptr && !dialog->running)
        dialog->chooser.extensions = std::move(extensions);
}

} // namespace MacStandIn

extern "C" {

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions)
{
    if (outOptions == nullptr)
        return paramErr;
    *outOptions = NavDialogCreationOptions {};
    outOptions->version = kNavDialogCreationOptionsVersion;
    outOptions->optionFlags = kNavDefaultNavDlogOptions;
    // A location of -1,-1 leaves the dialog's placement unset.
    outOptions->location.h = -1;
    outOptions->location.v = -1;
    outOptions->modality = kWindowModalityAppModal;
    return noErr;
}

NavEventUPP NewNavEventUPP(NavEventProcPtr userRoutine)
{
    // A UPP is the routine pointer itself, so the matching Dispose calls have nothing to free.
    return userRoutine;
}

void DisposeNavEventUPP(NavEventUPP) { }

NavObjectFilterUPP NewNavObjectFilterUPP(NavObjectFilterProcPtr userRoutine)
{
    return userRoutine;
}

void DisposeNavObjectFilterUPP(NavObjectFilterUPP) { }

// The type list and preview routine are accepted but not used.
OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* inOptions, NavTypeListHandle,
    NavEventUPP inEventProc, NavPreviewUPP, NavObjectFilterUPP inFilterProc, void* inClientData,
    NavDialogRef* outDialog)
{
    if (inOptions == nullptr || outDialog == nullptr)
        return paramErr;
    *outDialog
        = newDialog(inOptions, MacStandIn::NavChooser::GetFile, inEventProc, inFilterProc, inClientData);
    return noErr;
}

OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* inOptions, NavEventUPP inEventProc,
    NavObjectFilterUPP inFilterProc, void* inClientData, NavDialogRef* outDialog)
{
    if (inOptions == nullptr || outDialog == nullptr)
        return paramErr;
    *outDialog
        = newDialog(inOptions, MacStandIn::NavChooser::ChooseFolder, inEventProc, inFilterProc, inClientData);
    return noErr;
}

OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* inOptions, OSType inFileType,
    OSType inFileCreator, NavEventUPP inEventProc, void* inClientData, NavDialogRef* outDialog)
{
    if (inOptions == nullptr || outDialog == nullptr)
        return paramErr;
    // Save dialogs take no object filter, so lists reports every resolvable path as shown.
    MacNavDialog* dialog
        = newDialog(inOptions, MacStandIn::NavChooser::PutFile, inEventProc, nullptr, inClientData);
    dialog->chooser.fileType = inFileType;
    dialog->chooser.fileCreator = inFileCreator;
    *outDialog = dialog;
    return noErr;
}

// Events go Start, then UserAction, then Terminate, all within this call. The result is noErr even
// on cancel, so callers must read the action. A call from inside a callback or hook of the same
// dialog gets paramErr.
OSStatus NavDialogRun(NavDialogRef inDialog)
{
    if (inDialog == nullptr || inDialog->running)
        return paramErr;
    inDialog->running = true;
    inDialog->action = kNavUserActionNone;
    inDialog->answer.clear();
    sendEvent(inDialog, kNavCBStart);

    MacStandIn::NavHook answer;
    {
        std::lock_guard<std::mutex> lock(hookGuard);
        answer = hook();
    }
    // The copy given out carries a lists closure bound to this dialog, which stays valid only
    // while this call runs.
    MacStandIn::NavChooser shown = inDialog->chooser;
    shown.lists
        = [inDialog](const std::string& path, int filterMode) { return lists(inDialog, path, filterMode); };
    // A set hook answers instead of the chooser program.
    inDialog->answer = answer ? answer(shown) : MacStandIn::runChooserProgram(shown);
    if (inDialog->answer.empty()) {
        inDialog->action = kNavUserActionCancel;
    } else {
        // Each kind maps to one action: GetFile to Open, ChooseFolder to Choose, PutFile to
        // SaveAs.
        switch (inDialog->chooser.kind) {
        case MacStandIn::NavChooser::GetFile:
            inDialog->action = kNavUserActionOpen;
            break;
        case MacStandIn::NavChooser::ChooseFolder:
            inDialog->action = kNavUserActionChoose;
            break;
        case MacStandIn::NavChooser::PutFile:
            inDialog->action = kNavUserActionSaveAs;
            break;
        }
    }
    sendEvent(inDialog, kNavCBUserAction);
    sendEvent(inDialog, kNavCBTerminate);
    inDialog->running = false;
    return noErr;
}

NavUserAction NavDialogGetUserAction(NavDialogRef inDialog)
{
    if (inDialog == nullptr)
        return kNavUserActionNone;
    return inDialog->action;
}

void NavDialogDispose(NavDialogRef inDialog)
{
    delete inDialog;
}

OSStatus NavCustomControl(NavDialogRef inDialog, NavCustomControlMessage inSelector, void* ioParms)
{
    if (inDialog == nullptr || ioParms == nullptr)
        return paramErr;
    if (inSelector != kNavCtlSetLocation && inSelector != kNavCtlGetLocation)
        return paramErr;
    // Only usable during NavDialogRun, that is, from the event callback or the hook.
    if (!inDialog->running)
        return paramErr;
    auto* location = static_cast<AEDesc*>(ioParms);
    if (inSelector == kNavCtlGetLocation) {
        FSRef ref {};
        // Get reports fnfErr when no location was set or it no longer resolves.
        if (inDialog->chooser.location.empty()
            || FSPathMakeRef(
                   reinterpret_cast<const UInt8*>(inDialog->chooser.location.c_str()), &ref, nullptr)
                != noErr)
            return fnfErr;
        return AECreateDesc(typeFSRef, &ref, sizeof(ref), location);
    }
    FSRef ref {};
    Boolean isFolder = false;
    // The buffer matches hidden, so any path an FSRef can hold fits.
    UInt8 path[sizeof(ref.hidden)];
    // Set needs a descriptor holding exactly one FSRef. Its path is resolved again and must name
    // an existing folder.
    if (location->descriptorType != typeFSRef || AEGetDescDataSize(location) != sizeof(ref)
        || AEGetDescData(location, &ref, sizeof(ref)) != noErr
        || FSRefMakePath(&ref, path, sizeof(path)) != noErr || FSPathMakeRef(path, &ref, &isFolder) != noErr
        || !isFolder)
        return paramErr;
    inDialog->chooser.location = reinterpret_cast<const char*>(path);
    return noErr;
}

// A cancelled dialog yields noErr with validRecord false and a typeNull selection. For PutFile the
// selection is the containing folder, saveFileName is the last path part, and replacing is true
// only when the full path already exists as something other than a folder. ChooseFolder answers
// must be folders; GetFile answers may be either.
OSStatus NavDialogGetReply(NavDialogRef inDialog, NavReplyRecord* outReply)
{
    if (inDialog == nullptr || outReply == nullptr)
        return paramErr;
    *outReply = NavReplyRecord {};
    outReply->version = kNavReplyRecordVersion;
    outReply->selection.descriptorType = typeNull;
    if (inDialog->answer.empty())
        return noErr; // cancelled: not a valid record

    std::string item = inDialog->answer;
    std::string name;
    if (inDialog->chooser.kind == MacStandIn::NavChooser::PutFile) {
        std::string folder;
        if (!splitSavePath(inDialog->answer, folder, name))
            return paramErr;
        item = folder;
    }
    FSRef ref {};
    Boolean isFolder = false;
    OSStatus err = FSPathMakeRef(reinterpret_cast<const UInt8*>(item.c_str()), &ref, &isFolder);
    if (err != noErr)
        return err;
    if (inDialog->chooser.kind != MacStandIn::NavChooser::GetFile && !isFolder)
        return fnfErr;
    if (inDialog->chooser.kind == MacStandIn::NavChooser::PutFile) {
        if (!MacStandIn::isValidUtf8(name))
            return paramErr;
        outReply->saveFileName = MacStandIn::makeString(name);
        FSRef existing {};
        Boolean existingIsFolder = true;
        outReply->replacing = FSPathMakeRef(reinterpret_cast<const UInt8*>(inDialog->answer.c_str()),
                                  &existing, &existingIsFolder)
                == noErr
            && !existingIsFolder;
    }
    // The selection is a one-item list holding the FSRef.
    err = AECreateList(nullptr, 0, false, &outReply->selection);
    if (err == noErr)
        err = AEPutPtr(&outReply->selection, 0, typeFSRef, &ref, sizeof(ref));
    if (err != noErr) {
        // On failure the reply is disposed, which also releases any saveFileName already set.
        NavDisposeReply(outReply);
        return err;
    }
    outReply->validRecord = true;
    return noErr;
}

OSStatus NavDisposeReply(NavReplyRecord* inReply)
{
    if (inReply == nullptr)
        return paramErr;
    AEDisposeDesc(&inReply->selection);
    if (inReply->saveFileName != nullptr)
        CFRelease(inReply->saveFileName);
    // Nulling saveFileName keeps a second NavDisposeReply from releasing it again.
    inReply->saveFileName = nullptr;
    inReply->validRecord = false;
    return noErr;
}

OSStatus NavCompleteSave(NavReplyRecord* inReply, NavTranslationOptions)
{
    // Saving does nothing more here; only a valid reply is required.
    return inReply != nullptr && inReply->validRecord ? noErr : paramErr;
}

} // extern "C"
