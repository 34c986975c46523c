// The preferences file of the Mac OS X stand-in is read from the user's
// folder, where anything may have written it. Any content must load without
// fault, and what loaded must come back the same after a rewrite.

#include "platform/macos/StandIn.h"
#include "tests/fuzz/FuzzPreferencesFolder.h"

#include <CoreFoundation/CoreFoundation.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

const CFStringRef kDomain = CFSTR("com.quarvel.fuzz");
const CFStringRef kKeys[] = {CFSTR("a"), CFSTR("b"), CFSTR("k\tey"), CFSTR("mirandelSysGlo")};

// A value as text with its kind, or nothing.
std::optional<std::string> describe(CFStringRef key)
{
    CFPropertyListRef value = CFPreferencesCopyValue(key, kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    if (value == nullptr)
        return std::nullopt;
    std::string text;
    if (CFGetTypeID(value) == CFStringGetTypeID()) {
        const CFIndex size = 4 * CFStringGetLength(static_cast<CFStringRef>(value)) + 1;
        std::string buffer(static_cast<size_t>(size), '\0');
        if (!CFStringGetCString(static_cast<CFStringRef>(value), buffer.data(), size, kCFStringEncodingUTF8))
            std::abort(); // a loaded string always converts to UTF-8
        text = "s" + std::string(buffer.c_str());
    } else {
        double real = 0.0;
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberDoubleType, &real);
        char number[64];
        std::snprintf(number, sizeof number, "n%.17g", real);
        text = number;
    }
    CFRelease(value);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = fuzzPreferencesFolder();
    const std::string file = folder + "/com.quarvel.fuzz.prefs";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        std::abort();
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    MacStandIn::resetPreferences();
    std::optional<std::string> before[std::size(kKeys)];
    for (size_t i = 0; i < std::size(kKeys); ++i)
        before[i] = describe(kKeys[i]);

    // A change forces a rewrite of everything that loaded.
    CFPreferencesSetValue(CFSTR("written"), CFSTR("1"), kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    if (!CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost))
        std::abort();
    MacStandIn::resetPreferences();
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        if (describe(kKeys[i]) != before[i])
            std::abort();
    }
    return 0;
}
