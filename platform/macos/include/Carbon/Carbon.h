#pragma once

// Stand-in for the Carbon standard alerts that the Mac bodies use (the
// Navigation Services dialogs are in HIToolbox/Navigation.h). Names and
// signatures are those of the Mac OS X API; the bodies are ours.
//
// There is no screen here. RunStandardAlert hands the alert to the hook that
// a test or host set with MacStandIn::setAlertHook. Without a hook, or when
// the hook leaves the alert unanswered, the alert is written to the standard
// error stream and answered at once as its time-out would answer it (the
// button given to SetDialogTimeout; without a time-out the cancel button, or
// the default button when there is none). It never blocks.

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>
#include <HIToolbox/Navigation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MacDialog* DialogRef;
typedef SInt16 DialogItemIndex;
typedef void* ModalFilterUPP;

typedef SInt16 AlertType;
enum { kAlertStopAlert = 0, kAlertNoteAlert = 1, kAlertCautionAlert = 2, kAlertPlainAlert = 3 };

enum { kAlertStdAlertOKButton = 1, kAlertStdAlertCancelButton = 2, kAlertStdAlertOtherButton = 3 };

enum { kStdCFStringAlertVersionOne = 1 };

// Alert positions.
enum {
    kWindowDefaultPosition = 0x0000,
    kWindowAlertPositionMainScreen = 0x300A,
    kWindowAlertPositionParentWindow = 0xB00A,
    kWindowAlertPositionParentWindowScreen = 0x700A
};

// Button texts: NULL leaves the button out; these two ask for the system's
// own "OK" and "Cancel".
#define kAlertDefaultOKText ((CFStringRef)(intptr_t)-1)
#define kAlertDefaultCancelText ((CFStringRef)(intptr_t)-1)

typedef struct {
    UInt32 version;
    Boolean movable;
    Boolean helpButton;
    CFStringRef defaultText;
    CFStringRef cancelText;
    CFStringRef otherText;
    SInt16 defaultButton;
    SInt16 cancelButton;
    UInt16 position;
    OptionBits flags;
} AlertStdCFStringAlertParamRec;
typedef AlertStdCFStringAlertParamRec* AlertStdCFStringAlertParamPtr;

// The system's defaults: an OK button as default button, nothing else.
OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamPtr param, UInt32 version);
// error is the bold line, explanation (may be NULL) the text under it.
OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
    const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert);
// After inSecondsToWait the button inButtonToPress is pressed for the user.
OSStatus SetDialogTimeout(DialogRef inDialog, SInt16 inButtonToPress, UInt32 inSecondsToWait);
// Runs the alert modally and disposes of it; outItemHit is the button hit.
OSStatus RunStandardAlert(DialogRef inAlert, ModalFilterUPP filterProc, DialogItemIndex* outItemHit);
void DisposeDialog(DialogRef theDialog);

#ifdef __cplusplus
}
#endif
