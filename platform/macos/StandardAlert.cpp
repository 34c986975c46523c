// Standard alerts of the stand-in: answered by the hook; else an alert of one
// button is shown by the desktop's message program and left to the person,
// and any other, or one with no program or display to show it, goes to the
// standard error stream and is answered at once as its time-out would.

#include "platform/macos/CFObject.h"
#include "platform/macos/ChooserProgram.h"
#include "platform/macos/StandIn.h"

#include <Carbon/Carbon.h>
#include <cstdio>
#include <mutex>
#include <string>

// Holds the alert that CreateStandardAlert builds and SetDialogTimeout amends. RunStandardAlert
// copies it and then frees the dialog.
struct MacDialog {
    MacStandIn::Alert alert;
};

namespace {

constexpr OSStatus alertFailed = -1;

std::mutex hookGuard;
// The static is built on first use. Every read and write of it happens under hookGuard.
MacStandIn::AlertHook& hook()
{
    static MacStandIn::AlertHook h;
    return h;
}

// Null yields an empty text, which hasButton reads as no button. The -1 sentinel behind
// kAlertDefaultOKText and kAlertDefaultCancelText yields systemText.
std::string buttonText(CFStringRef text, const char* systemText)
{
    if (text == nullptr)
        return "";
    if (text == reinterpret_cast<CFStringRef>(static_cast<intptr_t>(-1)))
        return systemText;
    return MacStandIn::textOf(text);
}

// A button exists only when its text is non-empty. Any other number is never a button, including
// AlertUnanswered (0).
bool hasButton(const MacStandIn::Alert& alert, int button)
{
    switch (button) {
    case kAlertStdAlertOKButton:
        return !alert.defaultText.empty();
    case kAlertStdAlertCancelButton:
        return !alert.cancelText.empty();
    case kAlertStdAlertOtherButton:
        return !alert.otherText.empty();
    default:
        return false;
    }
}

} // namespace

namespace MacStandIn {

AlertHook setAlertHook(AlertHook replacement)
{
    std::lock_guard<std::mutex> lock(hookGuard);
    // The old hook is moved out before the new one goes in, so the caller gets it back. Both steps
    // share one lock.
    AlertHook previous = std::move(hook());
    hook() = std::move(replacement);
    return previous;
}

} // namespace MacStandIn

extern "C" {

OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamPtr param, UInt32 version)
{
    if (param == nullptr || version != kStdCFStringAlertVersionOne)
        return paramErr;
    *param = AlertStdCFStringAlertParamRec {};
    param->version = version;
    param->defaultText = kAlertDefaultOKText;
    param->defaultButton = kAlertStdAlertOKButton;
    param->position = kWindowDefaultPosition;
    return noErr;
}

OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
    const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert)
{
    if (outAlert == nullptr || !MacStandIn::isString(error))
        return paramErr;
    AlertStdCFStringAlertParamRec defaults;
    if (param == nullptr) {
        GetStandardAlertDefaultParams(&defaults, kStdCFStringAlertVersionOne);
        param = &defaults;
    }
    auto* dialog = new MacDialog;
    dialog->alert.kind = alertType;
    dialog->alert.message = MacStandIn::textOf(error);
    dialog->alert.explanation = MacStandIn::textOf(explanation);
    dialog->alert.defaultText = buttonText(param->defaultText, "OK");
    dialog->alert.cancelText = buttonText(param->cancelText, "Cancel");
    dialog->alert.otherText = buttonText(param->otherText, "Don't Save");
    *outAlert = dialog;
    return noErr;
}

OSStatus SetDialogTimeout(DialogRef inDialog, SInt16 inButtonToPress, UInt32 inSecondsToWait)
{
    if (inDialog == nullptr)
        return paramErr;
    // The seconds are only stored for a hook to read. Nothing here waits on them.
    inDialog->alert.timeoutButton = inButtonToPress;
    inDialog->alert.timeoutSeconds = inSecondsToWait;
    return noErr;
}

OSStatus RunStandardAlert(DialogRef inAlert, ModalFilterUPP, DialogItemIndex* outItemHit)
{
    if (inAlert == nullptr)
        return paramErr;
    // The alert is copied before the dialog is freed. The dialog is therefore disposed of on every
    // path past the null check, including AlertFails.
    const MacStandIn::Alert alert = inAlert->alert;
    DisposeDialog(inAlert);

    MacStandIn::AlertHook answer;
    {
        std::lock_guard<std::mutex> lock(hookGuard);
        // The hook is copied under the lock and called outside it, so a hook may call setAlertHook
        // without deadlocking.
        answer = hook();
    }
    int button = MacStandIn::AlertUnanswered;
    std::string why;
    if (answer) {
        button = answer(alert);
    } else if (alert.cancelText.empty() && alert.otherText.empty()
        && MacStandIn::showMessageProgram(alert, why)) {
        // A message of one button is shown by the desktop and left there:
        // nothing here waits for the person to close it.
        button = kAlertStdAlertOKButton;
    } else {
        std::fprintf(stderr, "[alert] %s\n%s%s", alert.message.c_str(), alert.explanation.c_str(),
            alert.explanation.empty() ? "" : "\n");
    }
    if (button == MacStandIn::AlertFails)
        return alertFailed;
    // An answer naming a missing button falls back. For example, an unanswered alert with time-out
    // button 3 hits 3; with no time-out and a cancel text it hits 2, else 1. The time-out button
    // itself is not checked against the alert's buttons.
    if (!hasButton(alert, button)) {
        if (alert.timeoutButton != 0)
            button = alert.timeoutButton;
        else
            button = hasButton(alert, kAlertStdAlertCancelButton) ? kAlertStdAlertCancelButton
                                                                  : kAlertStdAlertOKButton;
    }
    if (outItemHit != nullptr)
        *outItemHit = static_cast<DialogItemIndex>(button);
    return noErr;
}

void DisposeDialog(DialogRef theDialog)
{
    delete theDialog;
}

} // extern "C"
