#pragma once

// What the Mac OS X stand-in offers beyond the Mac API: the hooks through
// which a host or a test drives what a Mac would do by itself (the main
// thread's run loop, the user answering an alert, time passing).

#include <cstdint>
#include <functional>
#include <string>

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
