#pragma once

// Stand-in for the Navigation Services dialogs that the Mac bodies use: the
// choose-file, choose-folder and put-file dialogs with their event and
// object-filter callbacks and their replies. Names and signatures are those
// of the Mac OS X API; the bodies are ours. Only what those bodies use is
// here, and the records carry only the fields they read or write.
//
// There is no screen here. NavDialogRun sends kNavCBStart to the event
// callback, then hands the dialog to the hook that a test or host set with
// MacStandIn::setNavHook, which answers with a path or cancels; the user's
// answer is then sent as kNavCBUserAction and kNavCBTerminate. Without a hook
// the dialog is written to the standard error stream and cancelled at once.
// It never blocks. For a put-file dialog the answer's folder and name come
// back as the reply's selection and saveFileName, and replacing is true when
// a regular file of that name exists; the client makes the file.

#include <AE/AE.h>
#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MacNavDialog* NavDialogRef;
typedef struct MacWindow* WindowRef;

typedef UInt32 WindowModality;
enum {
    kWindowModalityNone = 0,
    kWindowModalitySystemModal = 1,
    kWindowModalityAppModal = 2,
    kWindowModalityWindowModal = 3
};

typedef OptionBits NavDialogOptionFlags;
enum {
    kNavNoTypePopup = 0x00000002,
    kNavAllowPreviews = 0x00000004,
    kNavAllowStationery = 0x00000020,
    kNavDontAddTranslateItems = 0x00000040,
    kNavAllowMultipleFiles = 0x00000080,
    kNavAllowInvisibleFiles = 0x00000100,
    kNavSupportPackages = 0x00001000,
    kNavAllowOpenPackages = 0x00002000,
    kNavDefaultNavDlogOptions = 0x000000E4
};

enum { kNavDialogCreationOptionsVersion = 0 };

typedef struct NavDialogCreationOptions {
    UInt16 version;
    NavDialogOptionFlags optionFlags;
    Point location; // (-1, -1): the system's place
    CFStringRef clientName;
    CFStringRef windowTitle;
    CFStringRef actionButtonLabel;
    CFStringRef cancelButtonLabel;
    CFStringRef saveFileName; // proposed name of a put-file dialog
    CFStringRef message; // the line above the browser
    UInt32 preferenceKey;
    CFArrayRef popupExtension;
    WindowModality modality;
    WindowRef parentWindow;
    char reserved[16];
} NavDialogCreationOptions;

// The system's defaults: kNavDefaultNavDlogOptions, application-modal, no
// texts (the creator of the options keeps ownership of the texts it sets).
OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions);

// ---- Callbacks -----------------------------------------------------------

typedef SInt32 NavEventCallbackMessage;
enum {
    kNavCBEvent = 0,
    kNavCBCustomize = 1,
    kNavCBStart = 2,
    kNavCBTerminate = 3,
    kNavCBAdjustRect = 4,
    kNavCBNewLocation = 5,
    kNavCBShowDesktop = 6,
    kNavCBSelectEntry = 7,
    kNavCBPopupMenuSelect = 8,
    kNavCBAccept = 9,
    kNavCBCancel = 10,
    kNavCBAdjustPreview = 11,
    kNavCBUserAction = 12
};

typedef UInt32 NavUserAction;
enum {
    kNavUserActionNone = 0,
    kNavUserActionCancel = 1,
    kNavUserActionOpen = 2,
    kNavUserActionSaveAs = 3,
    kNavUserActionChoose = 4
};

typedef struct NavCBRec {
    UInt16 version;
    NavDialogRef context;
    WindowRef window;
    NavUserAction userAction;
} NavCBRec;
typedef NavCBRec* NavCBRecPtr;

typedef void (*NavEventProcPtr)(
    NavEventCallbackMessage callBackSelector, NavCBRecPtr callBackParms, void* callBackUD);
typedef NavEventProcPtr NavEventUPP;
NavEventUPP NewNavEventUPP(NavEventProcPtr userRoutine);
void DisposeNavEventUPP(NavEventUPP userUPP);

typedef Boolean (*NavPreviewProcPtr)(NavCBRecPtr callBackParms, void* callBackUD);
typedef NavPreviewProcPtr NavPreviewUPP;

// Where the dialog lists the item being filtered.
typedef SInt16 NavFilterModes;
enum {
    kNavFilteringBrowserList = 0,
    kNavFilteringFavorites = 1,
    kNavFilteringRecents = 2,
    kNavFilteringShortCutVolumes = 3,
    kNavFilteringLocationPopup = 4
};

// The info argument of an object filter, for items that are file-system
// references.
typedef struct NavFileOrFolderInfo {
    UInt16 version;
    Boolean isFolder;
    Boolean visible;
} NavFileOrFolderInfo;

// True when the item is listed.
typedef Boolean (*NavObjectFilterProcPtr)(
    AEDesc* theItem, void* info, void* callBackUD, NavFilterModes filterMode);
typedef NavObjectFilterProcPtr NavObjectFilterUPP;
NavObjectFilterUPP NewNavObjectFilterUPP(NavObjectFilterProcPtr userRoutine);
void DisposeNavObjectFilterUPP(NavObjectFilterUPP userUPP);

typedef struct NavTypeList** NavTypeListHandle; // pass NULL: no type list here

// ---- Dialogs -------------------------------------------------------------

OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* inOptions, NavTypeListHandle inTypeList,
    NavEventUPP inEventProc, NavPreviewUPP inPreviewProc, NavObjectFilterUPP inFilterProc, void* inClientData,
    NavDialogRef* outDialog);
OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* inOptions, NavEventUPP inEventProc,
    NavObjectFilterUPP inFilterProc, void* inClientData, NavDialogRef* outDialog);
OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* inOptions, OSType inFileType,
    OSType inFileCreator, NavEventUPP inEventProc, void* inClientData, NavDialogRef* outDialog);

// Runs the dialog modally until the user closes it.
OSStatus NavDialogRun(NavDialogRef inDialog);
NavUserAction NavDialogGetUserAction(NavDialogRef inDialog);
void NavDialogDispose(NavDialogRef inDialog);

typedef SInt32 NavCustomControlMessage;
enum { kNavCtlGetLocation = 7, kNavCtlSetLocation = 8 };
// kNavCtlSetLocation: parms is an AEDesc* of typeFSRef naming a folder, to
// which the browser moves; only while the dialog runs.
OSStatus NavCustomControl(NavDialogRef inDialog, NavCustomControlMessage inSelector, void* ioParms);

// ---- Replies -------------------------------------------------------------

typedef struct NavReplyRecord {
    UInt16 version;
    Boolean validRecord; // false when the user cancelled
    Boolean replacing; // put-file: the name is that of an existing file
    Boolean isStationery;
    Boolean translationNeeded;
    AEDescList selection; // typeFSRef items: the chosen items, or the folder of a put-file
    ScriptCode keyScript;
    Handle fileTranslation;
    UInt32 reserved1;
    CFStringRef saveFileName; // put-file: the typed name
    Boolean saveFileExtensionHidden;
    UInt8 reserved2;
    char reserved[225];
} NavReplyRecord;

enum { kNavReplyRecordVersion = 2 };

// outReply := the user's answer. Fails (fnfErr) when a chosen item or the
// chosen folder no longer exists; the reply then needs no disposing.
OSStatus NavDialogGetReply(NavDialogRef inDialog, NavReplyRecord* outReply);
OSStatus NavDisposeReply(NavReplyRecord* inReply);

typedef UInt32 NavTranslationOptions;
enum { kNavTranslateInPlace = 0, kNavTranslateCopy = 1 };
OSStatus NavCompleteSave(NavReplyRecord* inReply, NavTranslationOptions howToTranslate);

#ifdef __cplusplus
}
#endif
