#pragma once

// Inside the stand-in: every Core Foundation object is a MacCFObject with a
// reference count, so CFRetain, CFRelease and CFGetTypeID work on any of them.

#include <CoreFoundation/CoreFoundation.h>

#include <atomic>
#include <string>

struct MacCFObject {
    explicit MacCFObject(CFTypeID type)
        : typeID(type)
    {
    }
    virtual ~MacCFObject() = default;
    MacCFObject(const MacCFObject&) = delete;
    MacCFObject& operator=(const MacCFObject&) = delete;

    const CFTypeID typeID;
    std::atomic<long> references { 1 };
    bool immortal = false; // constant strings
};

enum : CFTypeID { kMacStringTypeID = 7, kMacNumberTypeID = 22, kMacRunLoopTypeID = 43, kMacTimerTypeID = 44 };

struct MacCFString : MacCFObject {
    explicit MacCFString(std::string text)
        : MacCFObject(kMacStringTypeID)
        , utf8(std::move(text))
    {
    }
    const std::string utf8; // always valid UTF-8
};

struct MacCFNumber : MacCFObject {
    MacCFNumber()
        : MacCFObject(kMacNumberTypeID)
    {
    }
    bool isFloat = false;
    int64_t integer = 0;
    double real = 0.0;
};

namespace MacStandIn {

// A new string (one reference) from UTF-8 text that is known to be valid.
CFStringRef makeString(const std::string& utf8);
// The UTF-8 text of a string; empty for NULL or for an object of another type.
std::string textOf(CFTypeRef string);
bool isString(CFTypeRef object);
bool isNumber(CFTypeRef object);
bool isValidUtf8(const std::string& bytes);

} // namespace MacStandIn
