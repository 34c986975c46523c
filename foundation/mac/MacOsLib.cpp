// Mac OS X body of the operating-system services: Core Foundation preferences,
// Carbon standard alerts, mach time and POSIX.

#include "foundation/OsLib.h"

#include <Carbon/Carbon.h>
#include <CoreFoundation/CoreFoundation.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mach/mach_time.h>

namespace {

const CFStringRef kStoreDomain = CFSTR("com.quarvel.mirandel");

// The buffer a stored value is read into: MaxValueBytes and the terminator.
constexpr CFIndex kReadBufferSize = OsLib_c::MaxValueBytes + 1;

// Milliseconds per mach time unit, from the timebase, taken once.
double millisecondsPerTick()
{
    static const double factor = [] {
        mach_timebase_info_data_t info {};
        if (mach_timebase_info(&info) != KERN_SUCCESS || info.denom == 0)
            return 1e-6;
        return static_cast<double>(info.numer) * 1e-6 / static_cast<double>(info.denom);
    }();
    return factor;
}

// A text as a system string: UTF-8, or else ISO Latin-1 (any byte is valid
// Latin-1, so old texts in that form still show).
CFStringRef createAlertString(const char* text)
{
    CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
    if (string == nullptr)
        string = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingISOLatin1);
    return string;
}

// A standard alert: the message as the bold line, the explanation under it.
// With yesNo a caution alert with "Yes" (button 1) and "No" (button 2), else
// a note alert with "OK". After 10 s button 2 is pressed for the user. True
// only when button 1 was hit.
bool ErrorAlert(const char* message, const char* explanation, bool yesNo)
{
    if (message == nullptr || explanation == nullptr)
        return false;
    CFStringRef messageString = createAlertString(message);
    CFStringRef explanationString = createAlertString(explanation);
    bool created = false;
    DialogItemIndex itemHit = 0;
    if (messageString != nullptr && explanationString != nullptr) {
        AlertStdCFStringAlertParamRec param;
        if (GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne) == noErr) {
            param.movable = true;
            param.helpButton = false;
            param.position = kWindowAlertPositionParentWindowScreen;
            if (yesNo) {
                param.defaultText = CFSTR("Yes");
                param.cancelText = CFSTR("No");
                param.defaultButton = kAlertStdAlertOKButton;
                param.cancelButton = kAlertStdAlertCancelButton;
            } else {
                param.defaultText = CFSTR("OK");
                param.defaultButton = kAlertStdAlertOKButton;
            }
            DialogRef alert = nullptr;
            if (CreateStandardAlert(yesNo ? kAlertCautionAlert : kAlertNoteAlert, messageString,
                    explanationString, &param, &alert)
                == noErr) {
                // RunStandardAlert disposes of the alert, also when it fails.
                if (SetDialogTimeout(alert, kAlertStdAlertCancelButton, 10) == noErr)
                    created = RunStandardAlert(alert, nullptr, &itemHit) == noErr;
                else
                    DisposeDialog(alert);
            }
        }
    }
    if (messageString != nullptr)
        CFRelease(messageString);
    if (explanationString != nullptr)
        CFRelease(explanationString);
    if (!created) {
        std::fprintf(stderr, "[Quarvel] Could not create Alert Dialog!\n");
        return false;
    }
    return itemHit == kAlertStdAlertOKButton;
}

} // namespace

int OsLib_c::getMilliseconds()
{
    // Through 64 bits: the count wraps at 32 bits instead of overflowing a
    // direct conversion after 49.7 days of uptime.
    const double milliseconds = static_cast<double>(mach_absolute_time()) * millisecondsPerTick();
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(milliseconds)));
}

void OsLib_c::xSleep(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    // nanosleep, not usleep: usleep may refuse a second or more.
    timespec remaining { milliseconds / 1000, (milliseconds % 1000) * 1000000L };
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) { }
}

int OsLib_c::getDoubleClickTreshold()
{
    double seconds = 1.0;
    CFPropertyListRef value = CFPreferencesCopyValue(CFSTR("com.apple.mouse.doubleClickThreshold"),
        kCFPreferencesAnyApplication, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    if (value != nullptr) {
        double stored = 0.0;
        // A value that is no number, or no positive time that fits the
        // millisecond count, counts as absent.
        if (CFGetTypeID(value) == CFNumberGetTypeID()
            && CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberDoubleType, &stored) && stored > 0.0
            && stored < 2147483.0)
            seconds = stored;
        CFRelease(value);
    }
    return static_cast<int>(seconds * 1000.0);
}

pthread_t OsLib_c::getCurrentThreadID()
{
    return pthread_self();
}

void OsLib_c::tellUser(const char* title, const char* text)
{
    ErrorAlert(title, text, false);
}

void OsLib_c::tellUser(const Qua::String_c& title, const Qua::String_c& text)
{
    ErrorAlert(title.c_str(), text.c_str(), false);
}

bool OsLib_c::askUser(const char* title, const char* question)
{
    return ErrorAlert(question, title, true);
}

bool OsLib_c::rememberStringCore(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr || *key == '\0' || *value == '\0')
        return false;
    // recallStringCore could not read a longer value back.
    if (std::strlen(value) > static_cast<size_t>(MaxValueBytes))
        return false;
    CFStringRef keyString = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    CFStringRef valueString = CFStringCreateWithCString(kCFAllocatorDefault, value, kCFStringEncodingUTF8);
    bool stored = false;
    if (keyString != nullptr && valueString != nullptr) {
        CFPreferencesSetValue(
            keyString, valueString, kStoreDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
        stored = CFPreferencesSynchronize(kStoreDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    }
    if (keyString != nullptr)
        CFRelease(keyString);
    if (valueString != nullptr)
        CFRelease(valueString);
    return stored;
}

bool OsLib_c::recallStringCore(const char* key, Qua::String_c* out)
{
    if (key == nullptr || *key == '\0' || out == nullptr)
        return false;
    out->clear();
    CFStringRef keyString = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    if (keyString == nullptr)
        return false;
    CFPropertyListRef value
        = CFPreferencesCopyValue(keyString, kStoreDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    CFRelease(keyString);
    if (value == nullptr)
        return false;
    bool found = false;
    if (CFGetTypeID(value) == CFStringGetTypeID()) {
        static_assert(kReadBufferSize == 16384);
        char* buffer = static_cast<char*>(std::malloc(kReadBufferSize));
        if (buffer != nullptr) {
            found = CFStringGetCString(
                static_cast<CFStringRef>(value), buffer, kReadBufferSize, kCFStringEncodingUTF8);
            if (found)
                out->assign(buffer);
            std::free(buffer);
        }
    }
    CFRelease(value);
    return found;
}
