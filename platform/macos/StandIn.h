#pragma once

// What the Mac OS X stand-in offers beyond the Mac API: the hooks through
// which a host or a test drives what a Mac would do by itself (the main
// thread's run loop, the user answering an alert or a file chooser, time
// passing).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct MacNavDialog* NavDialogRef;

namespace MacStandIn {

// ---- The main run loop ---------------------------------------------------

// The calling thread becomes the main thread: timers of the main run loop
// fire only inside runMainLoop on it. Until a thread takes the loop, a thread
// of the layer runs it.
void takeMainRunLoop();
// Gives the loop back to the layer's thread (which starts when a timer is
// due). Call it on the thread that took the loop.
void releaseMainRunLoop();
// One pass of the main run loop on the thread that took it: fires every timer
// that is due, waiting up to maxSeconds for the first one when none is due
// yet (0: only what is due now). Returns how many callouts ran.
int runMainLoop(double maxSeconds = 0.0);
// Whether the calling thread is the layer's own, which runs the loop while
// no thread has taken it: no host made it, and no host answers on it.
bool onLayerThread();

// ---- Alerts --------------------------------------------------------------

// An alert as RunStandardAlert is about to show it. Texts are UTF-8; a button
// text is empty when the alert has no such button.
struct Alert {
    int kind = 0; // kAlertStopAlert, kAlertNoteAlert, kAlertCautionAlert, kAlertPlainAlert
    std::string message;
    std::string explanation;
    std::string defaultText;
    std::string cancelText;
    std::string otherText;
    int timeoutButton = 0; // 0: no time-out
    unsigned timeoutSeconds = 0;
};

// What a hook returns: a button number (kAlertStdAlertOKButton, ...), or one
// of these.
constexpr int AlertUnanswered = 0; // nobody answers: the time-out decides
constexpr int AlertFails = -1; // RunStandardAlert reports an error

using AlertHook = std::function<int(const Alert&)>;
// Replaces the hook; an empty function removes it. Returns the previous one.
AlertHook setAlertHook(AlertHook hook);

// Without a hook an alert of one button (a message) is shown by the message
// box of the chooser program (see Navigation Services below: the program
// MIRANDEL_FILE_CHOOSER names, else zenity or kdialog on a display), which is
// started and left to itself, and the alert is answered with its button at
// once. Any other alert, and a message with no program or display to show
// it, goes to the standard error stream and is answered as its time-out
// would answer it.

// ---- Navigation Services -------------------------------------------------

// A Navigation Services dialog as NavDialogRun shows it. Texts are UTF-8.
struct NavChooser {
    enum Kind { GetFile, ChooseFolder, PutFile };
    Kind kind = GetFile;
    std::string windowTitle;
    std::string message;
    std::string saveFileName; // the proposed name of a put-file dialog
    uint32_t optionFlags = 0; // kNavSupportPackages, ...
    uint32_t modality = 0; // kWindowModalityAppModal, ...
    uint32_t fileType = 0; // of a put-file dialog
    uint32_t fileCreator = 0;
    // The folder the browser shows: where the client moved it with
    // kNavCtlSetLocation when the dialog started; empty when it did not.
    std::string location;
    // The name extensions the client told (setNavNameExtensions); empty
    // when it told none.
    std::vector<std::string> extensions;
    // What the browser lists: asks the dialog's object filter about the item
    // at the path as it would for one shown in the given filter mode
    // (kNavFilteringBrowserList, ...). Without a filter every existing item
    // is listed; a missing item never is. Valid only during the hook call.
    std::function<bool(const std::string& path, int filterMode)> lists;
};

// What the user chose: the POSIX path of the file or folder, or for a
// put-file dialog of the file to save (its folder and the typed name). An
// empty path cancels.
using NavHook = std::function<std::string(const NavChooser&)>;
// Replaces the hook; an empty function removes it. Returns the previous one.
NavHook setNavHook(NavHook hook);

// Without a hook a dialog shows a chooser program of the desktop: the one
// the environment variable MIRANDEL_FILE_CHOOSER names by its absolute path
// (set and empty: none), else zenity, else kdialog from the PATH (only on a
// display). A program whose name is "kdialog" is spoken to as kdialog is,
// any other as zenity is. It gets the dialog's title, start folder, proposed
// name and name extensions; its answer is checked as a Mac's dialog would
// have it. When the user cancels, when there is no program or it fails, or
// when it has not answered within MIRANDEL_FILE_CHOOSER_SECONDS (300 by
// default) the dialog is cancelled and the standard error stream says why.
//
// The name extensions a dialog's filter lists ("fxp"; "*" for any file),
// which a chooser program filters by, as it cannot ask the dialog's filter
// about each file: the client tells them before it runs the dialog.
void setNavNameExtensions(NavDialogRef dialog, std::vector<std::string> extensions);

// ---- Preferences ---------------------------------------------------------

// Forgets every domain held in memory, with changes not yet synchronised, as
// a fresh process would start; the next access reads the files again.
void resetPreferences();
// The folder that holds the domain files now (see CoreFoundation.h).
std::string preferencesFolder();

// ---- Time ----------------------------------------------------------------

// Moves mach_absolute_time forward by that many nanoseconds, as if the
// machine had been running that much longer.
void advanceMachTime(uint64_t nanoseconds);

} // namespace MacStandIn
