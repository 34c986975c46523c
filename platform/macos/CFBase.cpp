// Objects, strings and numbers of the stand-in.

#include "platform/macos/CFObject.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Every public entry that needs an object goes through here, so a null reference ends the process
// with the caller's name on stderr instead of being read through.
const MacCFObject* objectOf(CFTypeRef ref, const char* caller)
{
    if (ref == nullptr) {
        std::fprintf(stderr, "%s called with NULL\n", caller);
        std::abort();
    }
    return static_cast<const MacCFObject*>(ref);
}

// Works like objectOf, but also ends the process when the object's type is not the string type.
const MacCFString* stringOf(CFStringRef ref, const char* caller)
{
    const MacCFObject* object = objectOf(ref, caller);
    if (object->typeID != kMacStringTypeID) {
        std::fprintf(stderr, "%s called with an object that is not a string\n", caller);
        std::abort();
    }
    return static_cast<const MacCFString*>(object);
}

// Decodes one UTF-8 sequence at text[i]; false for a malformed one (overlong
// forms, surrogates and values above U+10FFFF included).
bool decodeUtf8(const std::string& text, size_t& i, uint32_t& codePoint)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    // The lead byte fixes the sequence length and the smallest value that length may carry, which
    // is how overlong forms are caught below.
    const unsigned char lead = byte(i);
    int extra = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        codePoint = lead & 0x1F, extra = 1, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        codePoint = lead & 0x0F, extra = 2, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        codePoint = lead & 0x07, extra = 3, minimum = 0x10000;
    } else {
        return false;
    }
    // Every continuation byte must lie before the end, so a two-byte lead as the last byte fails.
    if (i + extra >= text.size() && extra > 0)
        return false;
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds 6 bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return false;
    // i moves past the sequence only on success; on failure it stays at the bad lead.
    i += extra + 1;
    return true;
}

// Each Latin-1 byte is the code point of the same value, so bytes from 0x80 up become two UTF-8
// bytes: 0xE9 becomes C3 A9.
std::string latin1ToUtf8(const char* text)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p < 0x80) {
            out.push_back(static_cast<char>(*p));
        } else {
            out.push_back(static_cast<char>(0xC0 | (*p >> 6)));
            out.push_back(static_cast<char>(0x80 | (*p & 0x3F)));
        }
    }
    return out;
}

MacCFString& staticString(const char* text)
{
    // Never freed: constant strings outlive every other object.
    static std::mutex guard;
    // Each text is interned once under the lock, so repeated calls with the same text return the
    // same object.
    static auto* interned = new std::map<std::string, MacCFString*>;
    std::lock_guard<std::mutex> lock(guard);
    MacCFString*& entry = (*interned)[text];
    if (entry == nullptr) {
        entry = new MacCFString(text);
        // Immortal objects skip counting in CFRetain and CFRelease and are never deleted.
        entry->immortal = true;
    }
    return *entry;
}

} // namespace

namespace MacStandIn {

bool isValidUtf8(const std::string& bytes)
{
    // decodeUtf8 advances i itself, and the first malformed sequence ends the scan.
    for (size_t i = 0; i < bytes.size();) {
        uint32_t codePoint = 0;
        if (!decodeUtf8(bytes, i, codePoint))
            return false;
    }
    return true;
}

CFStringRef makeString(const std::string& utf8)
{
    return new MacCFString(utf8);
}

std::string textOf(CFTypeRef string)
{
    // Anything that is not a string, null included, reads as empty text.
    return isString(string) ? static_cast<const MacCFString*>(string)->utf8 : std::string();
}

bool isString(CFTypeRef object)
{
    return object != nullptr && static_cast<const MacCFObject*>(object)->typeID == kMacStringTypeID;
}

bool isNumber(CFTypeRef object)
{
    return object != nullptr && static_cast<const MacCFObject*>(object)->typeID == kMacNumberTypeID;
}

} // namespace MacStandIn

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;

CFTypeRef CFRetain(CFTypeRef object)
{
    const MacCFObject* o = objectOf(object, "CFRetain");
    // Relaxed ordering is enough for a retain because it orders nothing; only the release that may
    // free the object needs ordering.
    if (!o->immortal)
        const_cast<MacCFObject*>(o)->references.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void CFRelease(CFTypeRef object)
{
    const MacCFObject* o = objectOf(object, "CFRelease");
    if (o->immortal)
        return;
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference;
    // acq_rel makes earlier writes by other owners visible before the delete.
    if (const_cast<MacCFObject*>(o)->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete o;
}

CFTypeID CFGetTypeID(CFTypeRef object)
{
    return objectOf(object, "CFGetTypeID")->typeID;
}

CFIndex CFGetRetainCount(CFTypeRef object)
{
    // Immortal objects report whatever count they were created with, as retains and releases never
    // change it.
    return objectOf(object, "CFGetRetainCount")->references.load(std::memory_order_relaxed);
}

CFTypeID CFStringGetTypeID(void)
{
    return kMacStringTypeID;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding)
{
    if (cStr == nullptr)
        return nullptr;
    // UTF-8 input is kept as it is once checked, and malformed input yields null; Latin-1 is
    // converted and cannot fail; any other encoding yields null.
    switch (encoding) {
    case kCFStringEncodingUTF8:
        return MacStandIn::isValidUtf8(cStr) ? MacStandIn::makeString(cStr) : nullptr;
    case kCFStringEncodingISOLatin1:
        return MacStandIn::makeString(latin1ToUtf8(cStr));
    default:
        return nullptr;
    }
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    const std::string& text = stringOf(theString, "CFStringGetCString")->utf8;
    // The string check comes first, so a null string aborts even when the buffer is unusable.
    if (buffer == nullptr || bufferSize <= 0)
        return false;
    std::string out;
    if (encoding == kCFStringEncodingUTF8) {
        out = text;
    } else if (encoding == kCFStringEncodingISOLatin1) {
        // A code point above 0xFF has no Latin-1 byte, so the whole call fails with the buffer
        // untouched.
        for (size_t i = 0; i < text.size();) {
            uint32_t codePoint = 0;
            decodeUtf8(text, i, codePoint);
            if (codePoint > 0xFF)
                return false;
            out.push_back(static_cast<char>(codePoint));
        }
    } else {
        return false;
    }
    // The terminating NUL must fit too: 5 bytes of text need a bufferSize of 6.
    if (out.size() + 1 > static_cast<size_t>(bufferSize))
        return false;
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return true;
}

CFIndex CFStringGetLength(CFStringRef theString)
{
    const std::string& text = stringOf(theString, "CFStringGetLength")->utf8;
    // Counts UTF-16 units, not code points: U+1F600 takes 4 UTF-8 bytes and counts as 2.
    CFIndex units = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint = 0;
        decodeUtf8(text, i, codePoint);
        units += codePoint > 0xFFFF ? 2 : 1;
    }
    return units;
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer)
{
    const std::string& text = stringOf(theString, "CFStringGetCharacters")->utf8;
    std::vector<UniChar> units;
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint = 0;
        decodeUtf8(text, i, codePoint);
        // Above the BMP a surrogate pair is written: U+1F600 minus 0x10000 is 0xF600, giving D800
        // + 0x3D = D83D and DC00 + 0x200 = DE00.
        if (codePoint > 0xFFFF) {
            codePoint -= 0x10000;
            units.push_back(static_cast<UniChar>(0xD800 + (codePoint >> 10)));
            units.push_back(static_cast<UniChar>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            units.push_back(static_cast<UniChar>(codePoint));
        }
    }
    // A Mac stops on a range outside the string as well.
    if (range.location < 0 || range.length < 0 || static_cast<size_t>(range.location) > units.size()
        || static_cast<size_t>(range.length) > units.size() - static_cast<size_t>(range.location)
        || (buffer == nullptr && range.length > 0)) {
        std::fprintf(stderr, "CFStringGetCharacters called with a range outside the string\n");
        std::abort();
    }
    // An empty range copies nothing, so a null buffer is accepted in that case.
    if (range.length > 0)
        std::memcpy(buffer, units.data() + range.location, static_cast<size_t>(range.length) * sizeof(UniChar));
}

CFStringRef __CFStringMakeConstantString(const char* cStr)
{
    // A null pointer is interned as empty text, and the result is immortal, so releasing it does
    // nothing.
    return &staticString(cStr != nullptr ? cStr : "");
}

CFTypeID CFNumberGetTypeID(void)
{
    return kMacNumberTypeID;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr)
{
    if (valuePtr == nullptr)
        return nullptr;
    // Every integer type widens into the 64-bit integer, both double types store a real, and an
    // unknown type frees the number and yields null.
    auto* number = new MacCFNumber;
    switch (theType) {
    case kCFNumberSInt32Type:
        number->integer = *static_cast<const int32_t*>(valuePtr);
        break;
    case kCFNumberIntType:
        number->integer = *static_cast<const int*>(valuePtr);
        break;
    case kCFNumberSInt64Type:
        number->integer = *static_cast<const int64_t*>(valuePtr);
        break;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
        number->isFloat = true;
        number->real = *static_cast<const double*>(valuePtr);
        break;
    default:
        delete number;
        return nullptr;
    }
    return number;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr)
{
    const MacCFObject* object = objectOf(number, "CFNumberGetValue");
    if (object->typeID != kMacNumberTypeID || valuePtr == nullptr)
        return false;
    const auto* n = static_cast<const MacCFNumber*>(object);
    if (theType == kCFNumberFloat64Type || theType == kCFNumberDoubleType) {
        const double value = n->isFloat ? n->real : static_cast<double>(n->integer);
        *static_cast<double*>(valuePtr) = value;
        // Integers beyond 2^53 may lose their lowest bits.
        return n->isFloat || (n->integer > -(INT64_C(1) << 53) && n->integer < (INT64_C(1) << 53));
    }
    // To an integer: truncated and clamped, exact only when nothing was lost.
    int64_t low = INT64_MIN, high = INT64_MAX;
    // Only the 32-bit and 64-bit integer types are read back; any other type fails without
    // writing.
    if (theType == kCFNumberSInt32Type || theType == kCFNumberIntType)
        low = INT32_MIN, high = INT32_MAX;
    else if (theType != kCFNumberSInt64Type)
        return false;
    int64_t value = 0;
    bool exact = true;
    // A real is truncated toward zero and clamped: 3.7 gives 3 and false, 5e9 read as a 32-bit
    // type gives INT32_MAX and false, and NaN gives 0 and false.
    if (n->isFloat) {
        if (std::isnan(n->real)) {
            exact = false;
        } else if (n->real <= static_cast<double>(low)) {
            value = low, exact = n->real == static_cast<double>(low);
        } else if (n->real >= static_cast<double>(high)) {
            value = high, exact = n->real == static_cast<double>(high);
        } else {
            value = static_cast<int64_t>(n->real);
            exact = static_cast<double>(value) == n->real;
        }
    } else {
        // An integer is clamped to the target range and is exact when it was already inside it.
        value = n->integer < low ? low : (n->integer > high ? high : n->integer);
        exact = value == n->integer;
    }
    // The 32-bit types write 4 bytes and the 64-bit type writes 8, matching the caller's buffer
    // type.
    if (high == INT32_MAX)
        *static_cast<int32_t*>(valuePtr) = static_cast<int32_t>(value);
    else
        *static_cast<int64_t*>(valuePtr) = value;
    return exact;
}

} // extern "C"
